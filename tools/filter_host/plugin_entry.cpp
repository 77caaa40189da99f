/*
 * Opens a plug-in library through loadPluginLibrary and looks up its PluginMain export with dlsym,
 * returning it as the filter entry point.
 */
#include "tools/filter_host/plugin_entry.h"

#include "tools/corvalle_retouch/plugin_library.h"

#include <dlfcn.h>

namespace filter_host {

PluginEntryProc openFilterPlugin(const std::string& path, std::string& error)
{
    void* library = loadPluginLibrary(path, error);
    if (!library)
        return nullptr;
    // dlsym yields a void*, which is cast to the entry type; the plug-in must export the name
    // PluginMain unmangled.
    auto entry = reinterpret_cast<PluginEntryProc>(dlsym(library, "PluginMain"));
    if (!entry)
        error = path + " has no PluginMain";
    return entry;
}

} // namespace filter_host
