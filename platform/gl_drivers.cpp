#include "platform/gl_drivers.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

void keepGlDriversLoaded()
{
    dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
    const char* folder = std::getenv("LIBGL_DRIVERS_PATH");
    const std::string driver = std::string(folder && *folder ? folder : CORVALLE_DRI_DRIVER_DIR) + "/swrast_dri.so";
    // As Mesa itself loads it, so its own dlopen finds this copy.
    dlopen(driver.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}
