/*
 * Reduces audio to per-channel minimum and maximum points, one per mFramesPerPoint frames, on a
 * background thread, then builds drawable paths for each 32768-frame chunk. Getters start the
 * thread lazily while progress is 0. The worker runs ReducePoints (progress up to 0.5) and then
 * BuildCache, and sets progress to 1 even after a failure or cancellation. Points live in relaxed
 * atomic arrays read while being written. Cached paths are guarded by mCacheMutex and used by
 * GetPaths only once mCacheReady is set. Cancel and the destructor set the flag and join the
 * thread.
 */
#include "ZRedux.h"

#include "ZAudioData.h"
#include "ZBuffer.h"
#include "ZException.h"
#include "ZThread.h"

#include <algorithm>

namespace osmy {

bool ZReduxPath::GetStartPoint(Point& point) const
{
    if (mPoints.empty())
        return false;
    point = mPoints.front();
    return true;
}

bool ZReduxPath::GetCurrentPoint(Point& point) const
{
    if (mPoints.empty())
        return false;
    point = mPoints.back();
    return true;
}

namespace {

// Points are read in blocks of about one chunk: far fewer source calls than one per point.
constexpr int64_t kReadFrames = ZRedux::kChunkFrames;

} // namespace

ZRedux::ZRedux(const boost::shared_ptr<ZAudioData>& source, int framesPerPoint)
    : mSource(source), mFramesPerPoint(std::max(framesPerPoint, 1)), mChannels(source ? std::max(source->GetChannels(), 0) : 0),
      mLength(source ? std::max<int64_t>(source->GetLength(), 0) : 0), mPointCount((mLength + mFramesPerPoint - 1) / mFramesPerPoint)
{
    if (mPointCount > 0) {
        for (int c = 0; c < mChannels; ++c) {
            mLower.emplace_back(new std::atomic<float>[static_cast<std::size_t>(mPointCount)]);
            mUpper.emplace_back(new std::atomic<float>[static_cast<std::size_t>(mPointCount)]);
            for (int64_t k = 0; k < mPointCount; ++k) {
                // Zeroed so getters called before the worker reaches a point return 0.
                mLower.back()[k].store(0.0f, std::memory_order_relaxed);
                mUpper.back()[k].store(0.0f, std::memory_order_relaxed);
            }
        }
    }
}

ZRedux::~ZRedux()
{
    // The worker's lambda captures this, so the thread is joined before the members go.
    Cancel();
}

void ZRedux::Cancel()
{
    mCancel.store(true);
    Wait();
}

bool ZRedux::Wait()
{
    // Holding the thread mutex while waiting keeps StartThread from creating a thread mid-join;
    // returns false when no thread was ever started.
    std::lock_guard<std::mutex> lock(mThreadMutex);
    if (!mThread)
        return false;
    mThread->Wait(ZThread::kInfinite);
    return true;
}

void ZRedux::StartThread()
{
    std::lock_guard<std::mutex> lock(mThreadMutex);
    // One thread per object: once made, it is never restarted, even after it ends.
    if (mThread)
        return;
    // The worker reads its own copy of the source where there is one, so the
    // holder may go on reading the source meanwhile.
    try {
        mReader = mSource ? mSource->ReadOnlyCopy() : nullptr;
    } catch (...) {
        // A failed copy falls back to reading the source directly.
        mReader.reset();
    }
    if (!mReader)
        mReader = mSource;
    mThread.reset(new ZThread("Audio Redux Thread", [this] { return Work(); }));
    mThread->SetPriority(2);
    mThread->Resume();
}

void ZRedux::Start()
{
    if (mProgress.load() == 0.0f)
        StartThread();
}

float ZRedux::GetProgress()
{
    // The answer is the progress when asked: the work this question starts may finish at once.
    const float progress = mProgress.load();
    if (progress <= 0.0f)
        StartThread();
    return progress;
}

int ZRedux::Work()
{
    try {
        // With nothing to reduce, the worker still goes straight to progress 1.
        if (mReader && mPointCount > 0 && mChannels > 0) {
            ReducePoints(*mReader);
            BuildCache();
        }
    } catch (...) {
        // Every failure ends the work; what was computed stays readable.
        mFailed.store(true);
    }
    mReader.reset();
    // Progress 1 is set last, after the cache flag, so it marks the end of all work whatever the
    // outcome.
    mProgress.store(1.0f);
    return 0;
}

void ZRedux::ReducePoints(ZAudioData& source)
{
    const int64_t pointsPerRead = std::max<int64_t>(kReadFrames / mFramesPerPoint, 1);
    // Blocks hold whole points so none straddles two reads. With 300 frames per point that is 109
    // points and 32700 frames; with 50000 it is 1 point of 50000 frames.
    const int64_t blockFrames = pointsPerRead * mFramesPerPoint;
    std::vector<std::unique_ptr<ZBuffer>> buffers;
    std::vector<ZBuffer*> pointers;
    for (int c = 0; c < mChannels; ++c) {
        buffers.emplace_back(new ZBuffer(static_cast<uint32_t>(blockFrames), "ZBuffer"));
        pointers.push_back(buffers.back().get());
    }
    for (int64_t first = 0; first < mPointCount; first += pointsPerRead) {
        if (mCancel.load())
            return;
        const int64_t start = first * mFramesPerPoint;
        int64_t got = source.Read(pointers.data(), mChannels, blockFrames, start);
        got = std::clamp<int64_t>(got, 0, blockFrames);
        // Past the end of the audio the points take in zeros, whatever the source left there.
        for (ZBuffer* b : pointers)
            if (got < blockFrames)
                b->ClearRange(got, blockFrames - got);
        const int64_t last = std::min(first + pointsPerRead, mPointCount);
        for (int c = 0; c < mChannels; ++c) {
            const float* data = pointers[c]->GetData();
            for (int64_t k = first; k < last; ++k) {
                const float* p = data + (k - first) * mFramesPerPoint;
                // Every point spans at least one frame, so these starting values are always
                // replaced.
                float lo = 100.0f;
                float hi = -100.0f;
                for (int i = 0; i < mFramesPerPoint; ++i) {
                    lo = std::min(lo, p[i]);
                    hi = std::max(hi, p[i]);
                }
                // The last point may include the zeroed tail: with length 1000 and 256 frames per
                // point it covers 768 .. 1023, so its lower is at most 0 and its upper at least 0.
                mLower[c][k].store(lo, std::memory_order_relaxed);
                mUpper[c][k].store(hi, std::memory_order_relaxed);
            }
        }
        const double done = static_cast<double>(std::min(last * mFramesPerPoint, mLength)) / static_cast<double>(mLength);
        // The fraction of audio frames covered, halved, so point reduction fills progress 0 ..
        // 0.5.
        mProgress.store(static_cast<float>(0.5 * done));
    }
}

void ZRedux::BuildCache()
{
    const int64_t chunks = (mLength + kChunkFrames - 1) / kChunkFrames;
    {
        std::lock_guard<std::mutex> lock(mCacheMutex);
        // Reset under the lock so no stale paths from earlier sit in the lists while they are
        // refilled.
        mUpperPaths.assign(static_cast<std::size_t>(mChannels), {});
        mLowerPaths.assign(static_cast<std::size_t>(mChannels), {});
        mOutlinePaths.assign(static_cast<std::size_t>(mChannels), {});
    }
    for (int c = 0; c < mChannels; ++c) {
        for (int64_t k = 0; k < chunks; ++k) {
            if (mCancel.load())
                return;
            const int64_t s = k * kChunkFrames;
            const ZRange chunk(s, std::min(s + kChunkFrames, mLength));
            ZReduxPathPtr upper, lower, outline;
            BuildPaths(chunk, c, upper, lower, outline);
            // Locked only for the appends; BuildPaths runs unlocked because it reads only the
            // atomic points.
            std::lock_guard<std::mutex> lock(mCacheMutex);
            mUpperPaths[c].push_back(upper);
            mLowerPaths[c].push_back(lower);
            mOutlinePaths[c].push_back(outline);
        }
    }
    // Set only after every chunk of every channel; a cancelled build returns earlier and its
    // partial cache is never used.
    mCacheReady.store(true);
}

float ZRedux::Entry(const std::vector<std::unique_ptr<std::atomic<float>[]>>& list, int channel, int64_t frame) const
{
    // Bad channels, frame 0 and frames at or past the length all read 0. Otherwise the point is
    // frame / mFramesPerPoint: frame 600 at 256 frames per point reads point 2.
    if (channel < 0 || channel >= static_cast<int>(list.size()) || frame <= 0 || frame >= mLength)
        return 0.0f;
    return list[static_cast<std::size_t>(channel)][frame / mFramesPerPoint].load(std::memory_order_relaxed);
}

float ZRedux::GetLower(int channel, int64_t frame)
{
    // Lazy start; until the worker reaches the point the zeroed value is returned.
    if (mProgress.load() == 0.0f)
        StartThread();
    return Entry(mLower, channel, frame);
}

float ZRedux::GetUpper(int channel, int64_t frame)
{
    if (mProgress.load() == 0.0f)
        StartThread();
    return Entry(mUpper, channel, frame);
}

void ZRedux::BuildPaths(const ZRange& range, int channel, ZReduxPathPtr& upper, ZReduxPathPtr& lower,
                        ZReduxPathPtr& outline)
{
    upper.reset(new ZReduxPath);
    lower.reset(new ZReduxPath);
    outline.reset(new ZReduxPath);
    const int64_t start = range.GetStart();
    const int64_t last = start + range.GetLength() - 1;
    // Both paths take one sample every kPathStep frames with y the negated peak. Upper runs
    // forward from offset 0, while lower runs backward from the last frame with mirrored x, so
    // both share chunk-relative x.
    for (int64_t o = 0; start + o < last; o += kPathStep) {
        upper->LineTo(static_cast<float>(o), -Entry(mUpper, channel, start + o));
        lower->LineTo(static_cast<float>((last - start) - o), -Entry(mLower, channel, last - o));
    }
    ZReduxPath::Point upperStart, upperEnd, lowerStart, lowerEnd;
    // A range of one frame or less yields no points, and the three paths stay empty.
    if (!upper->GetStartPoint(upperStart))
        return; // nothing to outline
    upper->GetCurrentPoint(upperEnd);
    lower->GetStartPoint(lowerStart);
    lower->GetCurrentPoint(lowerEnd);
    outline->Append(*upper);
    // The outline traces upper, steps to the axis one point past its end, jumps to lower's start,
    // traces lower, steps to the axis one point before lower's end, and closes back at upper's
    // start.
    outline->LineTo(upperEnd.x + static_cast<float>(mFramesPerPoint), 0.0f);
    outline->LineTo(lowerStart.x, lowerStart.y);
    outline->Append(*lower);
    outline->LineTo(lowerEnd.x - static_cast<float>(mFramesPerPoint), 0.0f);
    outline->LineTo(upperStart.x, upperStart.y);
    outline->CloseFigure();
}

bool ZRedux::GetPaths(const ZRange& range, int channel, std::vector<ZRange>& ranges,
                      std::vector<ZReduxPathPtr>& upper, std::vector<ZReduxPathPtr>& lower,
                      std::vector<ZReduxPathPtr>& outline)
{
    ranges.clear();
    upper.clear();
    lower.clear();
    outline.clear();
    // With no progress yet the worker is started and false is returned with all four lists empty.
    if (mProgress.load() <= 0.0f) {
        StartThread();
        return false;
    }
    auto fresh = [&](const ZRange& piece) {
        ZReduxPathPtr u, l, o;
        BuildPaths(piece, channel, u, l, o);
        ranges.push_back(piece);
        upper.push_back(u);
        lower.push_back(l);
        outline.push_back(o);
    };
    const int64_t end = range.GetEnd();
    int64_t s = range.GetStart();
    if (range.GetLength() <= 0)
        return true;
    // One chunk grid for the cache and for the pieces: chunk k is [k * 32768, (k + 1) * 32768).
    auto chunkOf = [](int64_t frame) {
        // Floor division so negative frames land in the right chunk: -1 and -32768 give -1, -32769
        // gives -2.
        return frame >= 0 ? frame / kChunkFrames : -((-frame + kChunkFrames - 1) / kChunkFrames);
    };
    if (s % kChunkFrames != 0) {
        // An unaligned start gets a fresh piece up to the next boundary: start 40000 gives a piece
        // ending at 65536.
        const int64_t chunkEnd = (chunkOf(s) + 1) * kChunkFrames;
        fresh(ZRange(s, std::min(chunkEnd, end)));
        s = std::min(chunkEnd, end);
    }
    const bool cached = mCacheReady.load() && channel >= 0 && channel < mChannels;
    while (s < end) {
        const bool inAudio = s >= 0 && s < mLength;
        int64_t chunkEnd = (chunkOf(s) + 1) * kChunkFrames;
        if (inAudio)
            chunkEnd = std::min(chunkEnd, mLength); // the audio's last chunk may be shorter
        if (chunkEnd > end)
            break;
        if (cached && inAudio) {
            // In the audio with the cache ready, chunk s / kChunkFrames exists for every channel.
            const std::size_t k = static_cast<std::size_t>(s / kChunkFrames);
            std::lock_guard<std::mutex> lock(mCacheMutex);
            ranges.push_back(ZRange(s, chunkEnd));
            upper.push_back(mUpperPaths[channel][k]);
            lower.push_back(mLowerPaths[channel][k]);
            outline.push_back(mOutlinePaths[channel][k]);
        } else {
            // Not cached (yet, or outside the audio): made fresh from what has been computed.
            fresh(ZRange(s, chunkEnd));
        }
        s = chunkEnd;
    }
    if (s < end)
        fresh(ZRange(s, end));
    return true;
}

} // namespace osmy
