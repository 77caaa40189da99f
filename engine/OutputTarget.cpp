#include "engine/OutputTarget.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Only "/" separates folders here: "\" is an ordinary character of a file
// name ("x\y.png" is one file), and treating it as a separator would
// look for folders that do not exist.
const char separator = '/';

} // namespace

std::string pathFolderPart(const std::string& path)
{
    const size_t last = path.rfind(separator);
    if (last == std::string::npos)
        return ".";
    return path.substr(0, last);
}

std::string pathFileName(const std::string& path)
{
    const size_t last = path.rfind(separator);
    return last == std::string::npos ? path : path.substr(last + 1);
}

OutputTarget outputTargetFor(const std::string& inputPath, const std::string& outputPath)
{
    OutputTarget target;
    if (outputPath.empty()) {
        target.folder = pathFolderPart(inputPath) + "/Retouched";
        target.besideInput = true;
        // The extension comes from the file name: a "." in a folder name
        // ("/x.y/pic") is not one.
        const std::string name = pathFileName(inputPath);
        const size_t dot = name.rfind('.');
        const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
        target.file = target.folder + "/" + stem + "_retouched" + extension;
    } else if (outputPath.find('.') != std::string::npos) {
        target.file = outputPath;
        // A bare file name needs no folder made: it is the current one.
        if (outputPath.find(separator) != std::string::npos)
            target.folder = pathFolderPart(outputPath);
    } else {
        target.folder = outputPath;
    }
    return target;
}

FolderState ensureFolder(const std::string& folder, std::string* why)
{
    const auto failed = [&](const std::string& reason) {
        if (why)
            *why = reason;
        return FolderState::Failed;
    };
    struct stat st;
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? FolderState::Existed : failed("a file of that name is in the way");
    if (mkdir(folder.c_str(), 0777) == 0)
        return FolderState::Created;
    const int error = errno;
    // Made meanwhile by somebody else: as good as existing, if a folder.
    if (error == EEXIST && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return FolderState::Existed;
    return failed(error == ENOENT ? "the folder it would be in does not exist" : std::strerror(error));
}
