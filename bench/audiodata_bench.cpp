// Waveform overviews: one hour of stereo audio at 48 kHz reduced on the
// overview's own thread, how fast a running overview is cancelled, and the
// decoding of a raw 16-bit file.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "ZAudioData.h"
#include "ZBuffer.h"
#include "ZFile.h"
#include "ZRawData.h"
#include "ZRedux.h"

using namespace osmy;

namespace {

// One hour at 48 kHz, 48000 × 3600 = 172,800,000 frames, formed in 64 bits to match the frame
// counts and positions the audio classes use.
constexpr int64_t kHourFrames = int64_t{48000} * 3600;

// Stereo audio computed on the fly from one period of a tone.
class ToneAudio : public ZAudioData
{
public:
    // The period table holds 480 samples, so at 48 kHz the tone repeats 100 times a second;
    // samples are computed from it on demand rather than stored for the whole hour.
    explicit ToneAudio(int64_t length) : ZAudioData(48000.0f, 2, 2), mLength(length), mPeriod(480)
    {
        for (int i = 0; i < 480; ++i)
            mPeriod[i] = 0.8f * std::sin(2.0f * 3.14159265f * static_cast<float>(i) / 480.0f);
    }
    int64_t GetLength() const override { return mLength; }
    int64_t GetPosition() const override { return mPosition; }
    // Positions are held inside [0, length]; for example, SetPosition(-5) gives 0 and
    // SetPosition(length + 10) gives length.
    void SetPosition(int64_t frame) override { mPosition = std::clamp<int64_t>(frame, 0, mLength); }
    // A negative start continues from the current position. The count is min(frames, remaining)
    // and never below zero: with length 100, position 90 and 32 frames asked, 10 are written. Each
    // buffer needs room for `frames` samples, and channel 1 gets the tone inverted.
    int64_t Read(ZBuffer* const* buffers, int count, int64_t frames, int64_t start) override
    {
        if (start >= 0)
            SetPosition(start);
        const int64_t n = std::clamp<int64_t>(mLength - mPosition, 0, frames);
        for (int c = 0; c < count; ++c) {
            float* out = buffers[c]->GetData();
            for (int64_t i = 0; i < n; ++i)
                out[i] = mPeriod[static_cast<std::size_t>((mPosition + i) % 480)] * (c ? -1.0f : 1.0f);
        }
        // Advanced once after all channels, so every channel reads the same frames.
        mPosition += n;
        return n;
    }

private:
    int64_t mLength;
    int64_t mPosition = 0;
    std::vector<float> mPeriod;
};

// Start and Wait are both timed, so each iteration covers the whole reduction on the overview's
// thread plus one GetUpper lookup at the middle of the hour.
void BM_OverviewOfAnHourOfStereo(benchmark::State& state)
{
    for (auto _ : state) {
        ZRedux redux(boost::shared_ptr<ZAudioData>(new ToneAudio(kHourFrames)), 256);
        redux.Start();
        redux.Wait();
        benchmark::DoNotOptimize(redux.GetUpper(0, kHourFrames / 2));
    }
    state.SetItemsProcessed(state.iterations() * kHourFrames);
    // kIsRate divides the iteration count by the elapsed time and kInvert turns that into time per
    // iteration, that is, seconds to reduce one hour.
    state.counters["seconds_per_hour"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OverviewOfAnHourOfStereo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_CancelARunningOverview(benchmark::State& state)
{
    for (auto _ : state) {
        // Construction, Start and the wait for 1% progress are left out of the timing; only the
        // destruction below is measured. The loop spins without sleeping while the overview runs.
        state.PauseTiming();
        auto redux = std::make_unique<ZRedux>(boost::shared_ptr<ZAudioData>(new ToneAudio(kHourFrames)), 256);
        redux->Start();
        while (redux->GetProgress() < 0.01f) {
        }
        state.ResumeTiming();
        redux.reset(); // cancels and joins
    }
}
BENCHMARK(BM_CancelARunningOverview)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(5);

void BM_OverviewOfARawFile(benchmark::State& state)
{
    const int64_t frames = int64_t{48000} * 60; // one minute of stereo 16-bit
    // The process id in the path keeps two runs of the benchmark from sharing a file.
    const std::string path = "/tmp/audiodata_bench_" + std::to_string(::getpid()) + ".raw";
    {
        ZFilePtr file(new ZFile(ZString("bench.raw"), ZString(path.c_str()), ZString("raw")));
        ZRawData writer(file, 48000.0f, 2, 2, 2);
        ToneAudio tone(frames);
        ZBuffer left(32768, "l"), right(32768, "r");
        ZBuffer* both[2] = {&left, &right};
        // One minute is 2,880,000 frames, so there are 88 chunks of 32768; the last is 2,880,000 −
        // 87 × 32768 = 29,184 frames. Passing `at` as the start positions the tone explicitly each
        // time.
        for (int64_t at = 0; at < frames; at += 32768) {
            const int64_t n = tone.Read(both, 2, 32768, at);
            writer.Write(both, 2, n);
        }
        // The written file is closed before the timed loop opens the same path again.
        writer.CloseFile();
    }
    for (auto _ : state) {
        // A new file object and reader are made every iteration, so each reduction reads the file
        // from a fresh start.
        ZFilePtr file(new ZFile(ZString("bench.raw"), ZString(path.c_str()), ZString("raw")));
        ZRedux redux(boost::shared_ptr<ZAudioData>(new ZRawData(file, 48000.0f, 2, 2, 1)), 256);
        redux.Start();
        redux.Wait();
    }
    ::unlink(path.c_str());
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_OverviewOfARawFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
