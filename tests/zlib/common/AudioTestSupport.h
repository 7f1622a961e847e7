/*
 * Test doubles for audio code. FakeAudioData serves computed samples and records every read and
 * write under its mutex. ProgressCapture installs a maker that hands out FakeProgress objects, all
 * logging into the capture's one ProgressLog. A ProgressCapture must outlive every FakeProgress it
 * made, because each one writes to that log by reference.
 */
#pragma once

// Test doubles of the audio engine's neighbours: audio data in memory and a
// progress dialog that records what it is told.

#include "ZAudioData.h"
#include "ZAudioManager.h"
#include "ZBuffer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace osmy::test {

// Audio data held in memory: reads give sample value = channel * 100000 +
// frame, writes append, and every call is recorded.
class FakeAudioData : public ZAudioData
{
public:
    FakeAudioData(int channels, int64_t frames = 0) : mChannels(channels), mFrames(frames)
    {
        // A negative channel count leaves no per-channel storage for writes.
        written.resize(static_cast<std::size_t>(std::max(channels, 0)));
    }

    float GetSampleRate() const override { return 44100.0f; }
    int GetChannels() const override { return mChannels; }
    int GetBytesPerSample() const override { return 2; }
    int64_t GetLength() const override { return mFrames; }
    int64_t GetPosition() const override { return 0; }
    void SetPosition(int64_t) override {}
    void CloseFile() override { ++closes; }

    int64_t Read(ZBuffer* const* buffers, int channels, int64_t frames, int64_t start) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        reads.push_back({start, frames});
        // Frames past the end are not filled: with 100 frames, start 90 and 32 requested, count is
        // 10. A start at or past the end gives 0, though the call is still recorded.
        const int64_t count = std::clamp<int64_t>(mFrames - start, 0, frames);
        for (int c = 0; c < channels; ++c)
            for (int64_t i = 0; i < count; ++i)
                buffers[c]->GetData()[i] = static_cast<float>(c * 100000 + start + i);
        return count;
    }
    int64_t Write(ZBuffer* const* buffers, int channels, int64_t frames) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        writes.push_back({channels, frames});
        // Channels beyond the constructor's count are dropped, yet every frame is reported as
        // written.
        for (int c = 0; c < channels && c < mChannels; ++c)
            written[static_cast<std::size_t>(c)].insert(written[static_cast<std::size_t>(c)].end(),
                                                        buffers[c]->GetData(), buffers[c]->GetData() + frames);
        return frames;
    }
    void Flush() override { ++flushes; }

    // Takes the lock so it can be polled while another thread writes.
    std::size_t WriteCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return writes.size();
    }

    struct Call
    {
        int64_t a;
        int64_t b;
        bool operator==(const Call&) const = default;
    };
    std::mutex mutex;
    std::vector<Call> reads;  // start, frames
    std::vector<Call> writes; // channels, frames
    std::vector<std::vector<float>> written;
    // These counters are atomic because Flush and CloseFile change them without the mutex.
    std::atomic<int> flushes{0};
    std::atomic<int> closes{0};

private:
    int mChannels;
    int64_t mFrames;
};

// Records the dialog's life; cancels once `cancelAfter` progress reports were made.
struct ProgressLog
{
    std::vector<std::string> events;
    std::vector<float> progress;
    std::string templateName;
    std::string text;
    // A negative value never cancels, 0 cancels at once, and N cancels once N SetProgress calls
    // were made.
    int cancelAfter = -1;
};

class FakeProgress : public ZBounceProgress
{
public:
    explicit FakeProgress(ProgressLog& log) : mLog(log) {}
    ~FakeProgress() override { mLog.events.push_back("destroyed"); }
    void Show() override { mLog.events.push_back("show"); }
    void Hide() override { mLog.events.push_back("hide"); }
    void SetProgress(float fraction) override { mLog.progress.push_back(fraction); }
    bool IsCancelled() override
    {
        return mLog.cancelAfter >= 0 && static_cast<int>(mLog.progress.size()) >= mLog.cancelAfter;
    }

private:
    ProgressLog& mLog;
};

// Installs FakeProgress for one scope.
class ProgressCapture
{
public:
    ProgressCapture()
    {
        // The maker captures this, so the destructor clears it. Each new dialog's name and text
        // overwrite the previous ones in the log.
        ZAudioManager::SetProgressMaker([this](const ZString& name, const ZString& text, ZApp*) {
            log.templateName = name.ToUTF8String();
            log.text = text.ToUTF8String();
            return std::unique_ptr<ZBounceProgress>(new FakeProgress(log));
        });
    }
    ~ProgressCapture() { ZAudioManager::SetProgressMaker(nullptr); }
    ProgressLog log;
};

} // namespace osmy::test
