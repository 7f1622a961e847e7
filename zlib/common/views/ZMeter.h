/*
 * Declares a level meter whose per-channel data sits in parallel fixed arrays of kMaxChannels
 * slots: slot i of the level and clip name arrays pairs with slot i of the matching element
 * arrays, and also with slot i of the levels and clip flags. The ZControl overrides cover document
 * load and save, attachment, messages, animation ticks and drawing. The virtual hooks (value
 * normalisation, channel gap, scale and clip drawing, per-channel update, DrawExtras) let a
 * subclass change the mapping or the look without touching that flow. The getters give read-only
 * access to the geometry, images and state that the meter computes.
 */
#pragma once

#include "ZControl.h"

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>

namespace osmy {

class ZBitmap;
class ZElement;

// The level meter: up to eight channels read from float elements at each
// animation tick, with instant attack and a fall-off of 33 % per 0.3 s, clip
// flags from clip-count elements and an optional heartbeat element that
// drops every bar when its producer stops. Segment images are generated
// unless the description names its own.
class ZMeter : public ZControl
{
public:
    // Sizes every per-channel std::array below. A channel number passed to any indexed getter must
    // therefore lie in 0..7.
    static constexpr int kMaxChannels = 8;
    static constexpr int kClipStripHeight = 13;
    static constexpr int kBarTop = 22;

    ZMeter(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZMeter() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZMeterClass"; }
    ZString GetClassNameString() override { return ZString("ZMeterClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void DocumentChanged() override;
    void Draw(const ZRect& update) override;
    void MouseDown(const ZPoint& point, std::uint32_t modifiers) override;
    void AnimationTick() override;
    void SetFrameRate(float fps) override;

    virtual float NormalizeValue(const boost::shared_ptr<ZElement>& element, float value);
    virtual int GetChannelGap();
    // The scale bounds are plain stored floats. The setters neither check nor swap their order.
    virtual float GetScaleTop() { return mScaleTop; }
    virtual void SetScaleTop(float value) { mScaleTop = value; }
    virtual float GetScaleBottom() { return mScaleBottom; }
    virtual void SetScaleBottom(float value) { mScaleBottom = value; }
    virtual void DrawScale();
    virtual void DrawMeterBackground();
    virtual void DrawClipIndicator();
    virtual void DrawClipOverlay();
    virtual void DrawExtras() {}
    virtual void UpdateChannelLevel(int channel);

    // Being static, it can turn a frame rate into a fall factor without any meter instance.
    static float FallFactorFor(float fps);

    int GetChannelCount() const { return mChannelCount; }
    bool IsVertical() const { return mVertical; }
    // These getters cast the channel to size_t and use operator[] with no range check. A negative
    // channel or one of 8 or more is undefined behaviour, not an error.
    float GetLevel(int channel) const { return mLevels[static_cast<std::size_t>(channel)]; }
    bool GetClipFlag(int channel) const { return mClipFlags[static_cast<std::size_t>(channel)]; }
    float GetFallFactor() const { return mFallFactor; }
    unsigned GetStallCount() const { return mStallCount; }
    // Builds a fresh ZRect from the four stored edges on each call, in left, top, right, bottom
    // order.
    ZRect GetMeterRect() const { return ZRect(mMeterLeft, mMeterTop, mMeterRight, mMeterBottom); }
    int GetScaleLocation() const { return mScaleLocation; }
    int GetScaleMarkCount() const { return mScaleMarkCount; }
    int GetSegmentWidth() const { return mSegmentWidth; }
    int GetSegmentHeight() const { return mSegmentHeight; }
    int GetBarLength() const { return mBarLength; }
    const ZString& GetLevelTarget(int channel) const { return mLevelNames[static_cast<std::size_t>(channel)]; }
    const ZString& GetClipTarget(int channel) const { return mClipNames[static_cast<std::size_t>(channel)]; }
    const ZString& GetHeartbeatTarget() const { return mHeartbeatName; }
    const boost::shared_ptr<ZBitmap>& GetLitImage() const { return mLitImage; }
    const boost::shared_ptr<ZBitmap>& GetUnlitImage() const { return mUnlitImage; }
    const boost::shared_ptr<ZBitmap>& GetScaleImage() const { return mScaleImage; }
    // The label written at scale mark k.
    int ScaleLabel(int mark) const;
    // Colour of the lit segment at position k (1-based) of n.
    ZColor StageColor(int position, int count) const;

protected:
    void BuildMeterImages();
    void DrawBitmapClipped(ZBitmap* bitmap, int x, int y, const ZRect& clip);
    boost::shared_ptr<ZBitmap> NewImage(int width, int height);

    // The count starts at one, but every array always holds kMaxChannels slots. Slots past the
    // count keep their defaults: empty names, null elements, zero levels and false clip flags.
    int mChannelCount = 1;
    std::array<ZString, kMaxChannels> mLevelNames;
    // Holds the element resolved for each name in mLevelNames, at the same index.
    std::array<boost::shared_ptr<ZElement>, kMaxChannels> mLevelElements;
    std::array<ZString, kMaxChannels> mClipNames;
    std::array<boost::shared_ptr<ZElement>, kMaxChannels> mClipElements;
    // The heartbeat name defaults to the literal text "empty", not to an empty string.
    ZString mHeartbeatName{"empty"};
    boost::shared_ptr<ZElement> mHeartbeatElement;
    bool mVertical = false;
    // Value-initialised, so every clip flag starts false.
    std::array<bool, kMaxChannels> mClipFlags{};
    boost::shared_ptr<ZBitmap> mBackgroundImage;
    boost::shared_ptr<ZBitmap> mClipStripImage;
    boost::shared_ptr<ZBitmap> mUnlitImage;
    boost::shared_ptr<ZBitmap> mLitImage;
    boost::shared_ptr<ZBitmap> mClipUnlitImage;
    boost::shared_ptr<ZBitmap> mClipLitImage;
    boost::shared_ptr<ZBitmap> mOverlayImage;
    // GetLevel reads this array, not mDrawnLevels. Both start at zero.
    std::array<float, kMaxChannels> mLevels{};
    std::array<float, kMaxChannels> mDrawnLevels{};
    int mSegmentHeight = 0;
    int mSegmentWidth = 0;
    int mBarLength = 0;
    float mMeterTransition = 0.7f;
    // The unlit colour and all three stage colours start as the same opaque colour, so the stages
    // look alike until the description sets them.
    ZColor mUnlitColor{0, 255, 0, 255};
    std::array<ZColor, 3> mStageColors{ZColor(0, 255, 0, 255), ZColor(0, 255, 0, 255), ZColor(0, 255, 0, 255)};
    int mMeterLeft = 0;
    int mMeterTop = 0;
    int mMeterRight = 0;
    int mMeterBottom = 0;
    int mScaleMarkCount = -1;
    bool mDrawScaleText = false;
    int mScaleLocation = 0;
    // By default the scale runs from 0 at the top down to -90 at the bottom.
    float mScaleTop = 0.0f;
    float mScaleBottom = -90.0f;
    int mLabelHeight = 0;
    boost::shared_ptr<ZBitmap> mScaleImage;
    bool mClickToggle = false;
    float mFallFactor;
    float mLastHeartbeat = 0.0f;
    unsigned mStallCount = 0;
    bool mGenerated = false;
};

} // namespace osmy
