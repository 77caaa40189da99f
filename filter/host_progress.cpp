#include "filter/host_progress.h"

#include "filter/Globals.h"

#include <cmath>

namespace {

// Truncation towards zero, held in 32 bits: converting a double beyond the
// range of int32_t is undefined.
int32_t truncated(double value)
{
    if (value >= double(INT32_MAX))
        return INT32_MAX;
    if (value <= double(INT32_MIN))
        return INT32_MIN;
    return int32_t(value);
}

} // namespace

void progress_callback(void* context, int32_t /*unused1*/, int32_t /*unused2*/, double total, double done)
{
    const Globals* globals = static_cast<const Globals*>(context);
    if (!globals || !globals->filterRecord || !globals->filterRecord->progressProc)
        return;
    if (std::isnan(total) || std::isnan(done))
        return;
    globals->filterRecord->progressProc(truncated(done), truncated(total));
}
