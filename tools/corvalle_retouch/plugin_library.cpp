/*
 * Opens the plug-in's shared library with dlopen and binds its exported functions by name to a
 * PluginLibrary's pointers. open loads the file through loadPluginLibrary, then looks up the
 * symbols in turn. At the first missing symbol it returns null, with that name in `error`.
 * pluginBesideProgram derives the default plug-in path from the running executable's own path.
 */
#include "tools/corvalle_retouch/plugin_library.h"

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// Stores the symbol, cast to the member's pointer type, in `function`. `error` is written only
// when the symbol is absent.
template <typename Function>
bool lookUp(void* handle, const char* name, Function& function, std::string& error)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function)
        error = std::string("the plug-in has no function ") + name;
    return function != nullptr;
}

} // namespace

void* loadPluginLibrary(const std::string& path, std::string& error)
{
    // A name without "/" would be searched for in the system's library
    // folders (and LD_LIBRARY_PATH) instead of being taken as given.
    const std::string given = path.find('/') == std::string::npos ? "./" + path : path;
    // Never unmapped: the OpenCL runtime it brings in keeps worker threads
    // and state that do not survive being unloaded.
    void* handle = dlopen(given.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        // dlerror gives the loader's own reason; the fallback message covers a null reply.
        const char* reason = dlerror();
        error = reason ? reason : "cannot load " + given;
    }
    return handle;
}

std::unique_ptr<PluginLibrary> PluginLibrary::open(const std::string& path, std::string& error)
{
    void* handle = loadPluginLibrary(path, error);
    if (!handle)
        return nullptr;
    std::unique_ptr<PluginLibrary> library(new PluginLibrary(handle));
    // The || chain stops at the first missing symbol. The early return destroys `library`, whose
    // destructor calls dlclose on the handle.
    if (!lookUp(handle, "createInstance", library->createInstance, error) ||
        !lookUp(handle, "processImageFromFile", library->processImageFromFile, error) ||
        !lookUp(handle, "processImageFromArray", library->processImageFromArray, error) ||
        !lookUp(handle, "showPluginWithImage", library->showPluginWithImage, error) ||
        !lookUp(handle, "getSettingsInJson", library->getSettingsInJson, error) ||
        !lookUp(handle, "setSettingsFromJson", library->setSettingsFromJson, error) ||
        !lookUp(handle, "getPluginVersion", library->getPluginVersion, error) ||
        !lookUp(handle, "clearInstance", library->clearInstance, error))
        return nullptr;
    return library;
}

PluginLibrary::~PluginLibrary()
{
    // Drops this handle's reference. Because of RTLD_NODELETE, the library's code stays mapped.
    dlclose(handle_);
}

std::string pluginBesideProgram()
{
    char program[PATH_MAX];
    // readlink writes no terminating null, so the string is built from `length`. A failed or empty
    // read yields the empty path.
    const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
    if (length <= 0)
        return {};
    const std::string path(program, size_t(length));
    // Only the executable's folder is kept. For /usr/bin/corvalle-retouch this gives
    // /usr/bin/Corvalle.plugin/Contents/Linux/Corvalle.so.
    return path.substr(0, path.rfind('/')) + "/Corvalle.plugin/Contents/Linux/Corvalle.so";
}
