#pragma once

#include "ZSignalBay.h"

#include <memory>

namespace osmy {

class ZBuffer;

// Turns the value of one element into a signal, so a parameter can be routed
// into a control import: a float element exports one sample per block, a
// buffer element its whole buffer, a discrete element nothing.
class ZElementBay : public ZSignalBay
{
public:
    // Reads the child "element"; throws ZException -1 "No Element XML chunk
    // found in Element Bay." without one.
    ZElementBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app);
    ~ZElementBay() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override;
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // The element itself, so the network's element tree adopts it directly.
    boost::shared_ptr<ZElement> GetElement() override;
    // A float element takes the control port's range.
    void ControlRangeChanged(ZPort* port) override;
    void SetDefaults() override;
    bool Prepare() override;
    void ProcessBlock(int64_t position, uint64_t count, int exportCount) override;

private:
    boost::shared_ptr<ZElement> mValue;
    std::unique_ptr<ZBuffer> mSpectralBuffer;
};

} // namespace osmy
