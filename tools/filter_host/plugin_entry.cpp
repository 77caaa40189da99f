#include "tools/filter_host/plugin_entry.h"

#include <dlfcn.h>

namespace filter_host {

PluginEntryProc openFilterPlugin(const std::string& path, std::string& error)
{
    // A name without "/" would be searched for in the system's library
    // folders instead of being taken as given.
    const std::string given = path.find('/') == std::string::npos ? "./" + path : path;
    // Never unloaded: the OpenCL runtime it brings in keeps worker threads.
    void* library = dlopen(given.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        const char* reason = dlerror();
        error = reason ? reason : "cannot load " + given;
        return nullptr;
    }
    auto entry = reinterpret_cast<PluginEntryProc>(dlsym(library, "PluginMain"));
    if (!entry)
        error = given + " has no PluginMain";
    return entry;
}

} // namespace filter_host
