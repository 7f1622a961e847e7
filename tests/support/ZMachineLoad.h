#pragma once

// Test helper: threads that keep processors busy while they live, so a module's own threads
// (the service thread's tick) and a render meet at other times in every run.

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace osmy
{

class ZMachineLoad
{
public:
    ZMachineLoad()
    {
        for (unsigned i = 0; i < std::clamp(std::thread::hardware_concurrency(), 2u, 4u); ++i)
            mThreads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!mStop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~ZMachineLoad()
    {
        mStop = true;
        for (auto& t : mThreads)
            t.join();
    }
    ZMachineLoad(const ZMachineLoad&) = delete;
    ZMachineLoad& operator=(const ZMachineLoad&) = delete;

private:
    std::atomic<bool> mStop{false};
    std::vector<std::thread> mThreads;
};

} // namespace osmy
