/*
 * Plans one target path per photo and marks photos whose result cannot be written. planTargets
 * chooses each target from the output setting, then records it in a map keyed by target. A later
 * photo that lands on the same path gets an error naming the earlier one. Entries with errors stay
 * in the plan, in input order.
 */
#include "tools/corvalle_retouch/targets.h"

#include <map>

namespace {

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "a.jpg" has the folder ".", and "/a.jpg" has "/".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withoutTrailingSlashes(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    // Avoids a doubled slash under the root: ("/", "x") gives "/x".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string retouchedName(const std::string& photo)
{
    const std::string name = fileNameOf(photo);
    const std::string extension = fileExtension(photo);
    // Only the last extension is kept apart, so "a.tar.gz" becomes "a.tar_retouched.gz".
    return name.substr(0, name.size() - extension.size()) + "_retouched" + extension;
}

} // namespace

std::string fileExtension(const std::string& path)
{
    const std::string name = fileNameOf(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::vector<PhotoTarget> planTargets(const std::vector<std::string>& photos, const std::string& output,
                                     bool outputIsFolder)
{
    std::vector<PhotoTarget> plan;
    std::map<std::string, std::string> photoByTarget;
    for (const std::string& photo : photos) {
        PhotoTarget entry{photo, {}, {}};
        // An output file is used as is for every photo, so with two photos the second is refused
        // by the duplicate check below.
        if (!output.empty() && !outputIsFolder) {
            entry.target = output;
        } else if (fileExtension(photo).empty()) {
            entry.error = "the photo's name has no extension to choose the output format; give --output FILE.png";
        } else {
            const std::string folder =
                output.empty() ? joinPath(folderOf(photo), "Retouched") : withoutTrailingSlashes(output);
            entry.target = joinPath(folder, retouchedName(photo));
        }

        if (entry.error.empty()) {
            // Targets are compared as exact strings. Photos already in error take no slot in the
            // map.
            const auto [earlier, inserted] = photoByTarget.emplace(entry.target, photo);
            if (!inserted)
                entry.error = "its result " + entry.target + " would overwrite the result of " + earlier->second;
        }
        plan.push_back(entry);
    }
    return plan;
}
