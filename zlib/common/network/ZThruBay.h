#pragma once

#include "ZSignalBay.h"

namespace osmy {

// Passes its inputs to its outputs unchanged; outputs beyond the inputs
// repeat the last input (one input feeding two outputs duplicates mono).
class ZThruBay : public ZSignalBay
{
public:
    ZThruBay(const char* name, int channels);
    // Reads "numchannels" (absent: no ports).
    ZThruBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app);
    ~ZThruBay() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override;
    // Writes "numchannels" too, so a network written back reads back with its ports.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    boost::shared_ptr<ZBay> Clone() override;
    // Throws ZException -1 "Cannot have more input channels than outputs" for
    // more inputs than outputs; the ports stay as they were then.
    void SetInputChannelCount(int count) override;
    int GetInputChannelCount() override { return mInputCount; }
    void ProcessBlock(int64_t position, uint64_t count, int exportCount) override;

protected:
    ZThruBay(const ZThruBay& other);

private:
    void MakePorts(int channels);

    int mInputCount = 0;
    int mOutputCount = 0;
};

} // namespace osmy
