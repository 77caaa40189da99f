// Sanitizer builds of the programs that run the engine (corvalle-retouch,
// corvalle-editor, corvalle-filter-host, engine_probe) only.
//
// Mesa's GLX vendor library and its software driver are loaded when the
// editor window opens and unloaded when it ends; what they allocated for the
// process's life would then be reported as leaked from an unknown module.
// Kept loaded for the whole process it stays reachable, and a sanitizer's
// stack traces into them stay readable. (Test processes do the same when
// they start their private display.) Without a display nothing loads.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

__attribute__((constructor)) void keepGlDriversLoaded()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return;
    dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
    const char* folder = std::getenv("LIBGL_DRIVERS_PATH");
    const std::string driver = std::string(folder && *folder ? folder : CORVALLE_DRI_DRIVER_DIR) + "/swrast_dri.so";
    // As Mesa itself loads it, so its own dlopen finds this copy.
    dlopen(driver.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

} // namespace
