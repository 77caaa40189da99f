// PluginMain: the filter entry point that the host calls for every step of a
// filter run. No exception crosses it.
#include "filter/exported_api.h"
#include "filter/filter_entry.h"

#include <cstdio>
#include <exception>

CORVALLE_EXPORT void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    if (!result)
        return;
    try {
        runFilterSelector(selector, record, data, result);
    } catch (const std::exception& error) {
        // The host shows only the code; the reason goes to its console.
        std::fprintf(stderr, "%s\n", error.what());
        *result = resultUnexpected;
    } catch (...) {
        *result = resultUnexpected;
    }
}
