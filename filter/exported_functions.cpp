#include "filter/Corvalle.h"

#define CORVALLE_EXPORT __attribute__((visibility("default")))

extern "C" CORVALLE_EXPORT int getPluginVersion(void)
{
    return 1019;
}
