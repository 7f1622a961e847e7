#pragma once

#include "ZRange.h"

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace osmy {

class ZAudioData;
class ZThread;

// A polyline for drawing a waveform outline: points in order, optionally
// closed. The drawing layer turns it into its own path.
class ZReduxPath
{
public:
    struct Point
    {
        float x = 0.0f;
        float y = 0.0f;
        bool operator==(const Point&) const = default;
    };

    void LineTo(float x, float y) { mPoints.push_back({x, y}); }
    void Append(const ZReduxPath& other) { mPoints.insert(mPoints.end(), other.mPoints.begin(), other.mPoints.end()); }
    void CloseFigure() { mClosed = true; }
    bool IsEmpty() const { return mPoints.empty(); }
    bool IsClosed() const { return mClosed; }
    const std::vector<Point>& GetPoints() const { return mPoints; }
    // The first and the last point; false when empty.
    bool GetStartPoint(Point& point) const;
    bool GetCurrentPoint(Point& point) const;

private:
    std::vector<Point> mPoints;
    bool mClosed = false;
};

using ZReduxPathPtr = boost::shared_ptr<ZReduxPath>;

// A reduced picture of audio data for drawing its waveform: per channel and
// per point of frames-per-point frames the smallest and largest sample, and
// outline paths cached per chunk of 32768 frames. The work runs once, on its
// own thread ("Audio Redux Thread"), started by the first question asked;
// queries answer from what has been computed so far (0 before).
//
// The destructor cancels the work and waits for the thread, so an overview
// may be let go at any time. The worker reads a read-only copy of the source
// when the source offers one (raw files do); otherwise the holder must not
// read the source while the work runs.
class ZRedux
{
public:
    static constexpr int64_t kChunkFrames = 32768;
    static constexpr int kPathStep = 256;

    // Frames per point below 1 count as 1.
    ZRedux(const boost::shared_ptr<ZAudioData>& source, int framesPerPoint);
    virtual ~ZRedux();
    ZRedux(const ZRedux&) = delete;
    ZRedux& operator=(const ZRedux&) = delete;

    // 0 before the work starts (and starts it), up to 0.5 while points are
    // reduced, 1 when everything is done (or the work failed or was cancelled).
    virtual float GetProgress();
    virtual int GetFramesPerPoint() const { return mFramesPerPoint; }
    virtual int GetChannels() const { return mChannels; }
    // 0 for frames at or below 0 and at or beyond the length, or out-of-range channels.
    virtual float GetLower(int channel, int64_t frame);
    virtual float GetUpper(int channel, int64_t frame);
    // Pieces covering the range: a fresh first piece up to the chunk grid, the
    // cached paths of whole chunks, a fresh last piece. False (and the work
    // started) before the work has begun.
    virtual bool GetPaths(const ZRange& range, int channel, std::vector<ZRange>& ranges,
                          std::vector<ZReduxPathPtr>& upper, std::vector<ZReduxPathPtr>& lower,
                          std::vector<ZReduxPathPtr>& outline);
    virtual void BuildPaths(const ZRange& range, int channel, ZReduxPathPtr& upper, ZReduxPathPtr& lower,
                            ZReduxPathPtr& outline);
    virtual void Start();

    int64_t GetPointCount() const { return mPointCount; }
    int64_t GetLength() const { return mLength; }
    // Stops the work as soon as it looks (the progress then becomes 1) and waits for the thread.
    void Cancel();
    // Waits for the work to end; true when it was started.
    bool Wait();
    // The worker caught an exception (the source failed); what was computed stays.
    bool HasFailed() const { return mFailed.load(); }

private:
    void StartThread();
    int Work();
    void ReducePoints(ZAudioData& source);
    void BuildCache();
    float Entry(const std::vector<std::unique_ptr<std::atomic<float>[]>>& list, int channel, int64_t frame) const;

    std::atomic<float> mProgress{0.0f};
    boost::shared_ptr<ZAudioData> mSource;
    boost::shared_ptr<ZAudioData> mReader;
    std::unique_ptr<ZThread> mThread;
    std::mutex mThreadMutex;
    int mFramesPerPoint;
    int mChannels;
    int64_t mLength;
    int64_t mPointCount;
    std::atomic<bool> mCancel{false};
    std::atomic<bool> mFailed{false};
    std::atomic<bool> mCacheReady{false};

    // Per channel, per chunk; filled by the worker, read under the mutex.
    std::mutex mCacheMutex;
    std::vector<std::vector<ZReduxPathPtr>> mUpperPaths;
    std::vector<std::vector<ZReduxPathPtr>> mLowerPaths;
    std::vector<std::vector<ZReduxPathPtr>> mOutlinePaths;

    // Per channel, one entry per point; written by the worker, read by anyone.
    std::vector<std::unique_ptr<std::atomic<float>[]>> mUpper;
    std::vector<std::unique_ptr<std::atomic<float>[]>> mLower;
};

} // namespace osmy
