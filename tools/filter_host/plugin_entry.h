// The filter entry point of a plug-in loaded at run time, as a host loads it.
#pragma once

#include "filter/host/filter_record.h"

#include <string>

namespace filter_host {

// Loads the plug-in at `path` (kept loaded for the life of the process) and
// finds PluginMain. Null, with the reason in `error`, when either fails.
PluginEntryProc openFilterPlugin(const std::string& path, std::string& error);

} // namespace filter_host
