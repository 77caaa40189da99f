/*
 * Builds one time-stamped entry, opens the log file for appending with checks against links, pipes
 * and foreign files, writes the entry in full, and drops it silently on any failure.
 */
#include "utils/debug_log.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string tempLogPath(const std::string& fileName)
{
    const char* dir = std::getenv("CORVALLE_LOG_DIR");
    // An unset or empty variable falls back to /tmp.
    std::string folder = (dir && *dir) ? dir : "/tmp";
    return folder + "/" + fileName;
}

std::string formatLogEntry(const std::tm& t, const std::string& text)
{
    // Fields are unpadded and the month stays 0-based, so 9:05 prints as "9:5".
    return std::to_string(t.tm_year + 1900) + "-" + std::to_string(t.tm_mon) + "-" +
           std::to_string(t.tm_mday) + " " + std::to_string(t.tm_hour) + ":" +
           std::to_string(t.tm_min) + ":" + std::to_string(t.tm_sec) + " " + text + "\n\n";
}

void addLineToTempLog(std::string fileName, std::string text)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local))
        return;
    const std::string entry = formatLogEntry(local, text);

    // The folder may be shared: never append through a planted link, never
    // wait on a planted pipe, never write into someone else's file.
    int fd = open(tempLogPath(fileName).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                  0600);
    if (fd < 0)
        return;
    struct stat st {};
    // Checked on the opened descriptor, so the file tested is the one written.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return;
    }
    size_t done = 0;
    // Partial writes resume at `done`, and EINTR retries; an error or zero-byte write stops with
    // the entry cut short.
    while (done < entry.size()) {
        ssize_t n = write(fd, entry.data() + done, entry.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
}
