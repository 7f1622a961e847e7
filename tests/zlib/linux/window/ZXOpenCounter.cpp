#include "ZXOpenCounter.h"

#include <dlfcn.h>

#include <atomic>

namespace {
std::atomic<int> gCalls{0};
}

int osmy::test::GetXOpenDisplayCalls() { return gCalls.load(); }

// Stands in front of Xlib's own, so a test can tell whether anything in the
// binary opened a display.
extern "C" __attribute__((visibility("default"))) struct _XDisplay* XOpenDisplay(const char* name)
{
    ++gCalls;
    using Open = struct _XDisplay* (*)(const char*);
    static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "XOpenDisplay"));
    return real ? real(name) : nullptr;
}
