#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace osmy {

// A named thread over pthreads, started suspended: the body runs only after
// Resume. The body's result is the thread's exit code; an exception escaping
// the body is caught (the code is then -1), so it never ends the process.
// The object neither waits for nor stops a running thread when destroyed; a
// thread never resumed is released and ends without running its body. A thread
// never resumed, or whose end was seen, is joined when the object goes: its
// last steps (and a module's code in them) are over before a module unloads.
//
// Priority levels 0 to 5 (idle, below normal, normal, above normal, highest,
// time-critical) map to nice values; time-critical asks for SCHED_FIFO and
// falls back to the highest nice value permitted. Refused changes are ignored.
class ZThread
{
public:
    using EntryFunction = int (*)(void* userData);

    static constexpr int64_t kInfinite = 0xFFFFFFFF; // Wait without limit
    static constexpr uint32_t kWaitFailed = 0xFFFFFFFF;
    static constexpr size_t kSystemNameLength = 15; // the kernel's limit

    // Throws ZException (-1, "CreateThread failed") when no thread can be made.
    ZThread(const char* name, EntryFunction entry, void* userData);
    ZThread(const char* name, std::function<int()> body);
    ~ZThread();
    ZThread(const ZThread&) = delete;
    ZThread& operator=(const ZThread&) = delete;

    void Resume();
    bool IsStarted() const;

    // Stores the level; 0 to 5 are applied (now, or when the thread starts), others only kept.
    void SetPriority(int level);
    int GetPriority() const;

    // Waits for the thread's end: the time-out is in microseconds, waited in
    // whole milliseconds (2500 waits 2 ms), or kInfinite. Returns 0 when the
    // thread has ended, 1 on time-out.
    uint32_t Wait(int64_t timeoutMicroseconds);

    bool HasEnded() const;
    int GetExitCode() const; // valid once ended

    const std::string& GetName() const { return mName; }
    // The name as the system shows it: at most 15 bytes, never splitting a UTF-8 character.
    static std::string CutName(const std::string& name);
    // The nice value for a level; INT32_MIN for levels that are not applied.
    static int NiceForLevel(int level);

    struct State;

private:
    std::string mName;
    std::shared_ptr<State> mState;
};

} // namespace osmy
