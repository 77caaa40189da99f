// The settings every executable of ours carries into the sanitizer builds
// (cmake/sanitizer_options.cpp).

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace {

// What LLVM inside PoCL does on the thread that first builds a program when
// the alternate signal stack it finds is smaller than it wants: a stack of
// its own from the heap. ASan, when it keeps alternate stacks of its own,
// unmaps the thread's stack at the thread's exit and aborts the process on
// this one, which is not a mapping. Whether LLVM replaces the stack depends
// on the CPU's signal-frame size, so the test replaces it on every CPU.
TEST(SanitizerOptions, AThreadMayEndOnAHeapAllocatedAlternateSignalStack)
{
    const long minimum = sysconf(_SC_MINSIGSTKSZ);
    const size_t size = 64 * 1024 + static_cast<size_t>(minimum > 0 ? minimum : MINSIGSTKSZ);
    void* heapStack = std::malloc(size);
    ASSERT_NE(heapStack, nullptr);

    bool installed = false;
    std::thread thread([&] {
        stack_t stack = {};
        stack.ss_sp = heapStack;
        stack.ss_size = size;
        installed = sigaltstack(&stack, nullptr) == 0;
    });
    thread.join();

    EXPECT_TRUE(installed);
    std::free(heapStack);
}

} // namespace
