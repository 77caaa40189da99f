// FreeImage's plug-in registry, shared by every engine in the process.
//
// FreeImage's own initialisation count is not thread-safe, and two engines may
// be created on two threads by an embedding program; so the engines count
// themselves here, under a lock, and only the first initialises and the last
// de-initialises.
#pragma once

#include <memory>

struct FIBITMAP;

class FreeImageLibrary {
public:
    // An engine starts using FreeImage.
    static void acquire();
    // An engine stops using FreeImage; exceptions from FreeImage are swallowed.
    static void release();
    // Engines currently using FreeImage (for tests and diagnostics).
    static int userCount();
};

// Owner of one FreeImage bitmap: unloads it when dropped.
struct FreeImageUnloader {
    void operator()(FIBITMAP* bitmap) const;
};
using FreeImageBitmap = std::unique_ptr<FIBITMAP, FreeImageUnloader>;
