// Sanitizer settings of the programs that run the engine (corvalle-retouch,
// corvalle-editor, corvalle-filter-host, engine_probe), compiled into their
// ASan and TSan builds: the test processes have theirs in tests/support.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

// PoCL's kernel compiler keeps LLVM objects for the whole process and never
// frees them; without this the leak checker would fail every run that built
// an OpenCL program. GLib (loaded with the GTK file chooser) keeps per-thread
// allocations the checker does not scan (use_tls=0 below), and so does the
// loader's table of them, which grows when the plug-in brings GTK's libraries
// in. The editor window loads Mesa's OpenGL driver, which Mesa opens with
// RTLD_GLOBAL; the loader's array of globally visible libraries, which grows
// then, and its lists of each loaded library's dependencies are held only
// from the loader's own bookkeeping. Leaks of our own code are still
// reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpocl.so\n"
           "leak:libLLVM\n"
           "leak:libglib-2.0.so\n"
           "leak:_dl_resize_dtv\n"
           "leak:add_to_global_resize\n"
           "leak:_dl_map_object_deps\n";
}

// The leak checker's thread tracer crashes now and then while it scans the
// thread-local storage of PoCL's worker threads at exit; our own objects
// never live only in thread-local storage.
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0";
}

// Mesa's software renderer (llvmpipe, in swrast_dri.so) synchronises its
// rasteriser threads with atomics the uninstrumented library hides from the
// race detector, which then reports its fences being destroyed while a
// worker still signals them. Only races with a frame inside that driver are
// ignored; races in our own code are still reported.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\n";
}

namespace {

// Mesa's GLX vendor library and its software driver are loaded when the
// editor window opens and unloaded when it ends; what they allocated for the
// process's life would then be reported as leaked from an unknown module.
// Kept loaded for the whole process it stays reachable (and a sanitizer's
// stack traces into them stay readable). Without a display nothing loads.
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
