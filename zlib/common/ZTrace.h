#pragma once

// Debug trace for diagnostic texts (route tracing, bay listings, error and warning traces).
// printf-style to stderr in debug builds; in release builds it compiles to nothing, but the
// arguments are still type-checked and count as used. Never call it on the audio thread.

#include <cstdio>

#ifndef NDEBUG
#define ZTRACE(...) ((void)std::fprintf(stderr, __VA_ARGS__))
#else
#define ZTRACE(...)                                                                                        \
    do                                                                                                     \
    {                                                                                                      \
        if (false)                                                                                         \
            std::fprintf(stderr, __VA_ARGS__);                                                             \
    } while (false)
#endif
