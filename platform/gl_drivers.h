// Mesa's OpenGL libraries kept loaded for the life of the process.
//
// Mesa's GLX vendor library and its software driver are loaded when a window
// opens and unloaded when GLFW ends. Unloaded, what they allocated for the
// process's life is reported by the sanitizers as leaked from an unknown
// module; kept loaded it stays reachable, and a sanitizer's stack traces into
// them stay readable. The sanitizer builds of the programs that run the
// engine call this at start, test processes once their private display runs.
#pragma once

// Loads both for good (nothing happens for one that is missing).
void keepGlDriversLoaded();
