// PoCL's kernel compiler keeps LLVM objects for the whole process and never
// frees them; the leak checker of the ASan build would report them at exit
// of every process that built a program. Only allocations made inside PoCL
// and LLVM are ignored; leaks of our own code are still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpocl.so\n"
           "leak:libLLVM\n";
}
