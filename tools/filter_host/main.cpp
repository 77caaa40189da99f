// corvalle-filter-host: a test host for the filter plug-in. Loads Corvalle.so,
// makes a document from an image file, runs the filter's flows over it and
// writes the result.
//
//   corvalle-filter-host [options] IMAGE      (corvalle-filter-host --help)
#include "tools/corvalle_retouch/plugin_library.h"
#include "tools/filter_host/document_files.h"
#include "tools/filter_host/filter_host.h"
#include "tools/filter_host/host_options.h"
#include "tools/filter_host/plugin_entry.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

// Exit status 1 is for a flow that ends with a nonzero result or an output that cannot be saved.
// Status 2 is for a bad command line, an unreadable image or a plug-in that will not load.
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

// Writes the prefixed message to standard error and hands back `status`, so each caller can end
// main with `return fail(...)`.
int fail(const std::string& message, int status)
{
    std::cerr << "corvalle-filter-host: " << message << "\n";
    return status;
}

// Prints one line per flow: the flow's name, then each call's selector name and result, joined by
// ", ". The host's recorded descriptor follows on its own line, as it stands after this flow.
void printRun(filter_host::Flow flow, const filter_host::FlowRun& run, const filter_host::FilterHost& host)
{
    std::cout << filter_host::flowName(flow) << ":";
    for (size_t i = 0; i < run.calls.size(); ++i)
        std::cout << (i ? ", " : " ") << filter_host::selectorName(run.calls[i].selector) << " "
                  << run.calls[i].result;
    std::cout << "\n";
    if (host.recordedDescriptor)
        std::cout << "  recorded: " << filter_host::describeDescriptor(*host.recordedDescriptor) << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    // argv[0], the program's own path, is left out of the arguments.
    const filter_host::ParsedHostOptions parsed =
        filter_host::parseHostOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty())
        return fail(parsed.error + " (--help lists the options)", exitUsage);
    const filter_host::HostOptions& options = parsed.options;
    // --help is honoured only once the whole command line has parsed. A parse error wins over it.
    if (options.help) {
        std::cout << filter_host::hostUsage();
        return 0;
    }

    std::string error;
    // The image is loaded before the plug-in, so a bad image is reported without opening any
    // library.
    std::optional<filter_host::TestDocument> document = filter_host::loadDocument(options.image, options.document, error);
    if (!document)
        return fail(error, exitUsage);
    // Set before the host is made, so every flow sees the overriding bounds from the start.
    document->reportedBounds = options.bounds;

    // An empty --plugin falls back to pluginBesideProgram().
    const std::string plugin = options.plugin.empty() ? pluginBesideProgram() : options.plugin;
    const PluginEntryProc entry = filter_host::openFilterPlugin(plugin, error);
    if (!entry)
        return fail("cannot load the plug-in: " + error, exitUsage);

    filter_host::FilterHost host(entry, *document, options.setup);
    // The descriptor is recorded before the first flow runs, so that flow already finds it.
    if (!options.descriptor.empty())
        host.recordedDescriptor = filter_host::parseDescriptor(options.descriptor);

    // `last` ends as the result of the final flow and is what "result:" prints. With an empty flow
    // list it stays 0 and allDone stays true.
    int16_t last = 0;
    bool allDone = true;
    // Flows run in the order given, all on the same host and document. A later flow starts from
    // what the earlier ones left.
    for (filter_host::Flow flow : options.flows) {
        const filter_host::FlowRun run = host.runFlow(flow, options.dialog);
        printRun(flow, run, host);
        last = run.result;
        allDone = allDone && run.result == 0;
    }
    std::cout << "result: " << last << "\n";

    // The document is written even when a flow failed, and a write failure exits with 1 before the
    // flows' status is looked at.
    if (!options.output.empty()) {
        if (!filter_host::saveDocument(*document, options.output, error))
            return fail(error, exitFailed);
        std::cout << "wrote " << options.output << "\n";
    }
    // Status 0 only when every flow returned 0.
    return allDone ? 0 : exitFailed;
}
