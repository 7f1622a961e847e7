#pragma once

namespace osmy {

class ZRunLoop;

// The module's service thread: the stand-in for the host's window thread that
// the framework expects. One per module (each plug-in module has its own
// copy), started on first use. It pumps one run loop on the real clock: the
// idle ticks and window timers of every application in the module. Each
// dispatch holds the framework lock (ZFrameworkLock).
class ZServiceThread
{
public:
    // The service loop; starts the thread when it is not running.
    static ZRunLoop& GetRunLoop();
    static bool IsRunning();
    static bool IsServiceThread();

    // Module detach: stops the loop and joins the thread. Call it without the
    // framework lock held (the thread may be waiting for that lock to dispatch);
    // called with it held (a process ending from inside the module), it waits a
    // short while and then leaves the thread to end with the process.
    // Timers still registered are dropped. A later GetRunLoop starts afresh.
    static void Shutdown();
    // Module unload: frees the loops of services that Shutdown joined (kept
    // until now for callers that might still hold a reference; once the
    // module goes, none can). A service ended from its own thread stays.
    static void ReleaseRetired();
};

} // namespace osmy
