// Command line of corvalle-filter-host.
#pragma once

#include "tools/filter_host/document_files.h"
#include "tools/filter_host/filter_host.h"

#include <string>
#include <vector>

namespace filter_host {

struct HostOptions {
    std::string image;
    std::string output;
    // Empty: the bundle beside the program.
    std::string plugin;
    std::vector<Flow> flows = {Flow::repeat};
    bool dialog = false;
    std::string descriptor; // KEY=VALUE,... (parseDescriptor)
    DocumentOptions document;
    std::optional<Rect32> bounds;
    HostSetup setup;
    bool help = false;
};

struct ParsedHostOptions {
    HostOptions options;
    // Empty when the command line is usable.
    std::string error;
};

ParsedHostOptions parseHostOptions(const std::vector<std::string>& arguments);

// The text of --help.
std::string hostUsage();

const char* flowName(Flow flow);

} // namespace filter_host
