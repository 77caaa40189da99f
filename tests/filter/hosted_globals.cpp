/*
 * Builds Globals through the filter's own InitGlobals inside a host call, with sSPBasic set to the
 * record's basic suite only while the work runs.
 */
#include "tests/filter/hosted_globals.h"

#include "filter/filter_entry.h"
#include "filter/host/host_kit.h"

namespace filter_test {

void withHostedGlobals(filter_host::FilterHost& host, const std::function<void(Globals&)>& work)
{
    host.insideCall([&](FilterRecord& record) {
        int16_t result = resultNoError;
        Globals globals;
        globals.result = &result;
        globals.filterRecord = &record;
        sSPBasic = record.sSPBasic;
        InitGlobals(&globals);
        // Reset after InitGlobals so the work starts at 0 whatever initialisation left.
        result = resultNoError;
        work(globals);
        sSPBasic = nullptr;
    });
}

} // namespace filter_test
