// Checks inside a forked child (runInChild): GoogleTest's assertions do not
// reach the parent from there, so a failed check prints its place and
// expression and makes the child return 1; the parent expects 0.
#pragma once

#include <cstdio>

#define CHILD_CHECK(condition)                                                                  \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "%s:%d: child check failed: %s\n", __FILE__, __LINE__, #condition); \
            return 1;                                                                           \
        }                                                                                       \
    } while (0)
