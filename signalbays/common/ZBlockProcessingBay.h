#pragma once

#include "ZFixedBlocker.h"
#include "ZSignalBay.h"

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
    // can overflow or turn NaN whatever arrives.
    static constexpr float kSampleCeiling = 4.0f;
    static void GuardSamples(float* samples, uint32_t count);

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

    ZBuffer* GetInputBlock(unsigned channel) const { return mBlocker.GetInputBlock(channel); }
    ZBuffer* GetOutputBlock(unsigned channel) const { return mBlocker.GetOutputBlock(channel); }

private:
    void GuardInputBlocks();

    unsigned mChannels = 0;
    int mBlockSize = 0;
    bool mFollow = false;
    ZFixedBlocker mBlocker;
};

} // namespace osmy
