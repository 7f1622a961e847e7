#pragma once

#include "ZObject.h"

namespace osmy {

class ZSignalLooper;

// Decides when the signal looper pulls its network. This base is the
// plug-in's driver: it has no thread, the host's calls drive the blocks; it
// only holds the format and the open and running state.
class ZSignalDriver : public ZObject
{
public:
    ZSignalDriver();
    ~ZSignalDriver() override;

    virtual int Open();
    virtual int Close();
    virtual void SetBlockSize(int frames) { mBlockSize = frames; }
    virtual void SetSampleRate(float rate) { mSampleRate = rate; }
    virtual int GetBlockSize() { return mBlockSize; }
    virtual float GetSampleRate() { return mSampleRate; }
    virtual bool IsStopped() { return !mRunning; }
    virtual bool IsRunning() { return mRunning; }
    virtual void Stop() { mRunning = false; }
    virtual void Start() { mRunning = true; }

    bool IsOpen() const { return mOpened; }
    void SetLooper(ZSignalLooper* looper) { mLooper = looper; }
    ZSignalLooper* GetLooper() const { return mLooper; }

protected:
    ZSignalLooper* mLooper = nullptr;
    int mBlockSize = 0;
    float mSampleRate = 0.0f;
    bool mOpened = false;
    bool mRunning = false;
};

} // namespace osmy
