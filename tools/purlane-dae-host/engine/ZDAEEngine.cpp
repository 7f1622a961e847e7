// The host's engine library (soname "libDAE.so"): keeps the open and close
// procedures a module hands to its hook, for the host to call.

#include "DAETypes.h"

namespace {
DAEPlugInOpenCloseProc gOpen = nullptr;
DAEPlugInOpenCloseProc gClose = nullptr;
} // namespace

extern "C" __attribute__((visibility("default"))) void SetPlugInOpenAndCloseProcs(DAEPlugInOpenCloseProc open,
                                                                                 DAEPlugInOpenCloseProc close)
{
    gOpen = open;
    gClose = close;
}

// The host's side: the procedures the last module handed over (null when none did).
extern "C" __attribute__((visibility("default"))) DAEPlugInOpenCloseProc DAEEngineOpenProc()
{
    return gOpen;
}

extern "C" __attribute__((visibility("default"))) DAEPlugInOpenCloseProc DAEEngineCloseProc()
{
    return gClose;
}

extern "C" __attribute__((visibility("default"))) void DAEEngineForgetProcs()
{
    gOpen = gClose = nullptr;
}
