// Sanitizer settings of every executable of ours: the test processes, the
// fuzz targets and the programs that run the engine. An object of each of
// them: as a member of a static library that nothing references, it would
// not be linked and the settings would be lost. In a build without
// sanitizers nothing reads them.

// PoCL's kernel compiler keeps LLVM objects for the whole process and never
// frees them; the leak checker of the ASan build would report them at the
// exit of every test process that built a program. GLib (loaded with the GTK
// file chooser) keeps per-thread allocations that the checker does not scan
// (use_tls=0 below), and so does the loader's table of them, which grows when
// the plug-in brings GTK's libraries in. Only allocations made there are
// ignored; leaks of our own code are still reported.
//
// Editor windows load Mesa's OpenGL driver, which Mesa opens with RTLD_GLOBAL,
// beside GTK's libraries. The dynamic loader's array of globally visible
// libraries, which grows then, and the dependency lists it keeps for each
// library opened at run time are held only from the loader's own
// bookkeeping, which the checker does not scan: they are not leaks.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpocl.so\n"
           "leak:libLLVM\n"
           "leak:libglib-2.0.so\n"
           "leak:_dl_resize_dtv\n"
           "leak:add_to_global_resize\n"
           "leak:_dl_map_object_deps\n";
}

// LeakSanitizer's thread tracer crashes now and then while it scans the
// thread-local storage of PoCL's worker threads at exit; our own objects
// never live only in thread-local storage, so that scan is left out.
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

// ASan runs each thread's signal handlers on an alternate stack it maps
// itself, and unmaps whatever alternate stack the thread has when the thread
// ends. LLVM inside PoCL installs a heap-allocated stack of its own instead
// when the one it finds is smaller than 64 KiB plus the CPU's signal frame,
// which on CPUs with large vector state (AVX-512, AMX) is always the case;
// ASan then fails to unmap LLVM's stack and aborts the thread's exit. Without
// ASan's own alternate stack, LLVM's is the only one and is left to LLVM.
// The cost is the stack-overflow report, which becomes a plain SEGV report.
extern "C" const char* __asan_default_options()
{
    return "use_sigaltstack=0";
}
