// OpenCL platform and device discovery, one at a time in the whole process.
//
// The ICD loader reads its vendor list, and PoCL sets up its devices, at the
// first platform and device queries of a process; neither is safe when
// several threads make those first queries at once (one thread then sees no
// platform, others crash inside PoCL's device queries). Every listing of
// platforms or devices in the program holds this lock, and the first holder
// makes the setup queries once, so every later listing finds the libraries
// ready.
#pragma once

#include <mutex>

// Held while the caller lists platforms and devices or reads their
// properties; release it before building programs or running kernels.
std::unique_lock<std::mutex> lockOpenCLDiscovery();
