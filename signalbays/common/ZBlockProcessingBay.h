#pragma once

#include "ZFixedBlocker.h"
#include "ZSignalBay.h"

#include <vector>

namespace osmy {

// Base of the product processing bays: collects whatever the network pulls into
// fixed blocks per channel, hands each full block to ProcessFixedBlock and answers
// every pull from the previous block's output, so each frame leaves exactly one
// block after it entered. Ports per channel: "input" (audio import) and "output"
// (audio export), made in the order input 0, output 0, input 1, output 1.
class ZBlockProcessingBay : public ZSignalBay
{
public:
    static constexpr unsigned kMaxChannels = ZFixedBlocker::kMaxChannels;
    // Largest sample magnitude a bay's processing sees (+12 dBFS): louder
    // samples are held there, non-finite ones are silence, so no bay's state
    // can overflow or turn NaN whatever arrives. What a held sample lost is
    // given back to the output (see RestoreHeldSamples): hot finite audio is
    // never clipped, and a bay that passes its input passes it bit-exact.
    static constexpr float kSampleCeiling = 4.0f;
    static void GuardSamples(float* samples, uint32_t count);
    // out[k] is the bay's output for the held sample raw[k] (|raw[k]| beyond the
    // ceiling, finite): the raw sample plus what the processing changed, so an
    // untouched sample comes back exactly and the processing's correction is kept.
    // With `replaced`, a sample the processing changed is a repair and stays as it is;
    // only an untouched one comes back.
    static void RestoreHeldSamples(const float* raw, float* out, uint32_t count, bool replaced = false);

    // Reads "numchannels" (ports for at most 2 channels).
    ZBlockProcessingBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app);
    ~ZBlockProcessingBay() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override;
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    boost::shared_ptr<ZBay> Clone() override;
    void SampleRateChanged() override;
    void AllocateBuffers() override;
    bool Prepare() override;
    void Reset() override;
    void ProcessBlock(int64_t position, uint64_t count, int exportCount) override;
    // Stores frames + the block size: a derived bay gives only its algorithm's latency.
    void SetLatency(int frames) override;

    // n < 0 follows the network's maximum buffer. Remakes the blocks; not for the audio thread.
    void SetBlockSize(int frames);
    int GetBlockSize() const { return mBlockSize; }
    unsigned GetChannelCount() const { return mChannels; }
    int GetFillPosition() const { return mBlocker.GetFillPosition(); }

    // Adds "ZBlockProcessingBayClass" and the product bays of this library (the
    // difference monitor too) to the framework class set.
    static void AddFrameworkClasses();

protected:
    // A float parameter element of this bay: range, value and default, the three labels (the
    // medium one may be null), its unit (kUnits*), archivable and exposed to the host.
    boost::shared_ptr<ZElement> MakeFloat(const char* name, float minimum, float maximum, float value,
                                          const char* full, const char* medium, const char* shortLabel,
                                          int units = 0);
    ZBlockProcessingBay(const ZBlockProcessingBay& other);

    virtual void CreatePorts();
    // Called with full input blocks; writes the output blocks. Here: a copy.
    virtual void ProcessFixedBlock();

    // True while the bay's state is what Reset makes it: nothing processed and
    // nothing remade since the last Reset. Set-up resets every bay many times
    // over; a derived Reset returns at once while this holds.
    bool IsPristine() const { return mPristine; }
    // Call after changing state outside Reset and the processing (objects made
    // or remade by a set-up), so the next Reset clears everything.
    void StateChanged() { mPristine = false; }

    // True for a bay whose processing replaces samples (a repair) rather than
    // adding a correction to them: a held sample it changed keeps the repair.
    virtual bool ReplacesSamples() const { return false; }

    // Writes the output blocks from the input exactly as it arrived (before any
    // holding at the ceiling), delayed by the bay's own latency: a bypass that is
    // bit-exact whatever the samples. For ProcessFixedBlock.
    void PassInput();

    ZBuffer* GetInputBlock(unsigned channel) const { return mBlocker.GetInputBlock(channel); }
    ZBuffer* GetOutputBlock(unsigned channel) const { return mBlocker.GetOutputBlock(channel); }

private:
    void GuardInputBlocks();
    void RestoreHeldOutput();
    void SizeRawInput();
    // Sizes the fixed blocks; unchanged blocks are kept.
    void RemakeBlocks(int frames);

    unsigned mChannels = 0;
    int mBlockSize = 0;
    int mAlgorithmLatency = 0;
    bool mFollow = false;
    ZFixedBlocker mBlocker;
    // The last latency + block raw (finite) input frames per channel, to give
    // held samples back at the output they reach; sized off the audio thread.
    std::vector<float> mRaw[kMaxChannels];
    uint32_t mRawAt = 0;
    // Frames for which a held sample may still be on its way to the output.
    uint32_t mHeldPending = 0;
    bool mPassed = false; // this block's output is the raw input already
    bool mPassedWhole = false; // ... on every channel
    // The frames collected so far into each input block came from ports that
    // were known safe (see ZSignalPort::IsSafe): the guard skips its scan.
    bool mInputSafe[kMaxChannels] = {};
    // The output block being answered is raw input that held nothing loud.
    bool mOutputSafe = false;
    bool mPristine = false;
};

} // namespace osmy
