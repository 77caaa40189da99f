// Sanitizer builds of the programs that run the engine (corvalle-retouch,
// corvalle-editor, corvalle-filter-host, engine_probe) only: the editor
// window's OpenGL libraries stay loaded for the whole process
// (platform/gl_drivers.h). Without a display nothing loads.
#include "platform/gl_drivers.h"

#include <cstdlib>

namespace {

__attribute__((constructor)) void keepGlDriversLoadedFromTheStart()
{
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        keepGlDriversLoaded();
}

} // namespace
