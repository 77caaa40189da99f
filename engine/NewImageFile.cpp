#include "engine/NewImageFile.h"

#include "engine/ImageFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Gives `from` the name `to` unless `to` exists. Returns 0 or an errno value.
int renameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return error;
    // A file system without the no-replace rename: a hard link fails on an
    // existing name the same way.
    if (link(from.c_str(), to.c_str()) != 0)
        return errno;
    unlink(from.c_str());
    return 0;
}

} // namespace

NewFileResult writeNewImageFile(FIBITMAP* bitmap, int format, const std::string& path, int flags,
                                std::string& why, const StillWanted& stillWanted)
{
    if (path.empty()) {
        why = "no file name";
        return NewFileResult::Failed;
    }
    bool stopped = false;
    const StillWanted wanted = [&] {
        stopped = stillWanted && !stillWanted();
        return !stopped;
    };
    const std::string hidden = siblingTempPath(path, ".new");
    if (!writeImageFile(bitmap, format, hidden, flags, why, wanted))
        return stopped ? NewFileResult::Stopped : NewFileResult::Failed;
    // The hidden file is whole; a stop that came since is still in time.
    if (!wanted()) {
        std::remove(hidden.c_str());
        return NewFileResult::Stopped;
    }
    const int error = renameNoReplace(hidden, path);
    if (error == 0)
        return NewFileResult::Written;
    std::remove(hidden.c_str());
    if (error == EEXIST)
        return NewFileResult::AlreadyExists;
    why = "the file could not be put in place (" + std::string(std::strerror(error)) + ")";
    return NewFileResult::Failed;
}
