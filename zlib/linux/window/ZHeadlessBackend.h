#pragma once

#include "ZWindowBackend.h"

#include <cstdint>
#include <vector>

namespace osmy {

// Native windows in memory: no display, nothing drawn anywhere but into each
// window's "screen" image, which keeps what the window presented. Input is
// injected through ZNativeWindow's On... calls; time comes from the events
// (and, for timers, from the run loop's virtual clock). A top-level window
// iconifies and comes back from its icon at once, as under a window manager.
class ZHeadlessBackend : public ZWindowBackend
{
public:
    ZHeadlessBackend() = default;
    const char* GetName() const override { return "headless"; }

    // The pixels presented to the window so far (0xAARRGGBB rows of its client
    // width); empty for an unknown handle.
    std::vector<uint32_t> GetScreenPixels(ZWindowHandle handle) const;

protected:
    std::unique_ptr<ZNativeWindow> MakeWindow(const ZNativeCreateParams& params) override;

private:
    uintptr_t mNextHandle = 0x10000;
};

} // namespace osmy
