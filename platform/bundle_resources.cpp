/*
 * Finds the plug-in's bundle from the resolved path of the shared object that holds testfn, and
 * reads files under its Contents/Resources folder. Every lookup goes through findResource, which
 * gives a path only for an existing regular file, so getLibPath and both loadResource overloads
 * give nothing for a missing file or a folder. The clipboard is read through GLFW, which is
 * initialised for just that read when it is not already running.
 */
#include "platform/bundle_resources.h"

#include "platform/display_available.h"
#include "platform/kept_character_type.h"

#include <GLFW/glfw3.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

extern "C" void testfn() {}

namespace {

// "<dir>/Contents/Linux/lib.so" -> "<dir>/Contents/Resources/name.type".
// Worked on as text: "lib.so/../../" does not resolve through a file here.
std::string resourcePath(const std::string& execPath, const char* name, const char* type)
{
    std::string folder = execPath.substr(0, execPath.rfind('/')); // .../Contents/Linux
    folder = folder.substr(0, folder.rfind('/'));                 // .../Contents
    std::string path = folder + "/Resources/" + name;
    // A null or empty type adds no extension, so the name can carry its own.
    if (type && *type)
        path += std::string(".") + type;
    return path;
}

// Path of an existing regular file of the bundle, or empty.
std::string findResource(const char* name, const char* type)
{
    if (!name)
        return {};
    const std::string exec = getExecPath();
    if (exec.empty())
        return {};
    std::string path = resourcePath(exec, name, type);
    struct stat st;
    // stat follows links, so a link to a regular file counts, while folders and devices do not.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return path;
}

bool readFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A read stopped by an I/O error reports false instead of handing back a short file.
    return !in.bad();
}

} // namespace

std::string getExecPath()
{
    Dl_info info{};
    // dladdr names the object that maps testfn's address, which is the plug-in's own library and
    // not the host executable.
    if (dladdr(reinterpret_cast<void*>(&testfn), &info) == 0 || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    // Resolving links here lets the text-only walk in resourcePath reach the real Contents folder.
    if (!realpath(info.dli_fname, resolved))
        return {};
    return resolved;
}

std::string getLibPath(const char* name, const char* type)
{
    return findResource(name, type);
}

void loadResource(const char* name, const char* type, unsigned char*& data, uint64_t& size)
{
    const std::string path = findResource(name, type);
    std::vector<unsigned char> bytes;
    if (path.empty() || !readFile(path, bytes))
        return;
    // malloc(0) may give null; one spare byte keeps "found" distinguishable.
    auto* buffer = static_cast<unsigned char*>(std::malloc(bytes.size() + 1));
    if (!buffer)
        return;
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    // data and size are written only after every step has succeeded, so the caller's values stay
    // as they were on any failure.
    data = buffer;
    size = bytes.size();
}

std::vector<unsigned char> loadResource(const char* name, const char* type)
{
    std::vector<unsigned char> bytes;
    const std::string path = findResource(name, type);
    if (path.empty() || !readFile(path, bytes))
        bytes.clear();
    return bytes;
}

std::string getClipboardText()
{
    if (!displayAvailable())
        return {};
    // The window shell keeps GLFW initialised while a window is open; outside
    // it, initialise just for this read.
    glfwGetError(nullptr);
    const char* text = glfwGetClipboardString(nullptr);
    if (glfwGetError(nullptr) == GLFW_NOT_INITIALIZED) {
        const KeptCharacterType characterType;
        if (!glfwInit())
            return {};
        text = glfwGetClipboardString(nullptr);
        // The text is copied before glfwTerminate, because terminating frees the string GLFW
        // returned.
        std::string copy = text ? text : "";
        glfwTerminate();
        return copy;
    }
    return text ? text : "";
}
