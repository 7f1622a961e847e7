#pragma once

// Reads a FIFO to its end while a writer runs on a thread of its own: the FIFO is held open for
// reading first, so the writer finds a reader. Bounded: after `seconds` it stops reading and waits
// for the writer. When asked, it records when the first byte came and when the writer returned.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace osmy::test {

struct ZFifoTimes
{
    std::chrono::steady_clock::time_point firstByte{};  // unset when none came
    std::chrono::steady_clock::time_point writerDone{};
};

inline std::string ReadFifoWhile(const std::string& fifo, const std::function<void()>& writer, int seconds,
                                 ZFifoTimes* times = nullptr)
{
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    std::atomic<bool> done{false};
    std::thread thread(
        [&]
        {
            writer();
            if (times)
                times->writerDone = std::chrono::steady_clock::now();
            done = true;
        });
    std::string bytes;
    char buffer[65536];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (bool last = false; std::chrono::steady_clock::now() < deadline;)
    {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
        {
            if (times && bytes.empty())
                times->firstByte = std::chrono::steady_clock::now();
            bytes.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (last)
            break;
        last = done; // one more pass after the writer has finished drains what it left
        if (!last)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread.join();
    ::close(fd);
    return bytes;
}

} // namespace osmy::test
