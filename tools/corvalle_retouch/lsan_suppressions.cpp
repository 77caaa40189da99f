// ASan builds only. PoCL's kernel compiler keeps LLVM objects for the whole
// process and never frees them; without this the leak checker would fail
// every run that built an OpenCL program. GLib (loaded with the GTK file
// chooser) keeps per-thread allocations the checker does not scan (use_tls=0
// below), and so does the loader's table of them, which grows when the
// plug-in brings GTK's libraries in. Leaks of our own code are still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpocl.so\n"
           "leak:libLLVM\n"
           "leak:libglib-2.0.so\n"
           "leak:_dl_resize_dtv\n";
}

// The leak checker's thread tracer crashes now and then while it scans the
// thread-local storage of PoCL's worker threads at exit; our own objects
// never live only in thread-local storage.
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0";
}
