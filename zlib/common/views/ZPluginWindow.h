#pragma once

#include "ZStringView.h"
#include "ZWindow.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace osmy {

class ZBitmap;

// The window type of a plug-in editor, living inside a host window: it keeps
// every key for itself and tells its views when the host takes it away.
class ZPluginWindow : public ZWindow {
public:
    ZPluginWindow(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZPluginWindow() override;

    const char* GetClassName() const override { return "ZPluginWindowClass"; }
    long WindowProc(ZWindowHandle handle, unsigned message, uintptr_t wParam, intptr_t lParam) override;
    void DetachViews() override;

    static constexpr long kWantAllKeys = 4;
};

// The editor's branding strip: the logo image, or for ten seconds after a
// click the version text.
class ZPluginLogoView : public ZStringView {
public:
    ZPluginLogoView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZPluginLogoView() override;

    const char* GetClassName() const override { return "ZPluginLogoViewClass"; }
    void MouseDown(const ZPoint& point, std::uint32_t mods) override;
    bool HandleTimer(std::uint32_t id) override;
    void Draw(const ZRect& update) override;
    void DetachedFromWindow() override;

    bool IsShowingVersion() const { return mShowingVersion; }
    int GetTimerId() const { return mTimerId; }

    static constexpr std::int64_t kVersionShownMicroseconds = 10000000;

private:
    void StopVersionTimer();

    bool mShowingVersion = false;
    int mTimerId = -1;
    boost::shared_ptr<ZBitmap> mLogo;
};

// A titled background panel: a bevelled border and a gradient title tab,
// drawn once into an image.
class ZPluginBackground : public ZView {
public:
    ZPluginBackground(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZPluginBackground() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZPluginBackgroundClass"; }
    ZString GetClassNameString() override { return ZString("ZPluginBackgroundClass"); }
    ZRegion GetOpaqueRegion() override;
    void DrawBackground(const ZRect& rect) override;
    void Draw(const ZRect& update) override;
    void DetachedFromWindow() override;

    ZRect GetTitleFrame() const { return mTitleFrame; }
    bool HasCachedImage() const { return mCache != nullptr; }

private:
    void Render();

    ZRect mTitleFrame{0, 0, 0, 0};
    boost::shared_ptr<ZBitmap> mCache;
};

} // namespace osmy
