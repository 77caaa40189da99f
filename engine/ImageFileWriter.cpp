#include "engine/ImageFileWriter.h"

#include <FreeImage.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace {

// A new, hidden file beside `path`, made here (O_EXCL, no symbolic link
// followed) so no other file is ever written through its name. Created with
// 0666 so the umask gives the saved file the user's usual permissions.
std::string createSiblingFile(const std::string& path)
{
    static std::atomic<unsigned> sequence{0};
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = folder + "." + name + "." + std::to_string(getpid()) + "-" +
                                      std::to_string(sequence.fetch_add(1)) + ".part";
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

} // namespace

bool writeImageFile(FIBITMAP* bitmap, int format, const std::string& path, int flags)
{
    const auto fif = FREE_IMAGE_FORMAT(format);
    if (!bitmap || path.empty() || fif == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(fif))
        return false;
    const std::string partial = createSiblingFile(path);
    if (partial.empty())
        return false;
    const bool written = FreeImage_Save(fif, bitmap, partial.c_str(), flags) &&
                         std::rename(partial.c_str(), path.c_str()) == 0;
    if (!written)
        std::remove(partial.c_str());
    return written;
}
