#pragma once

#include "ZView.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace osmy {

class ZElement;

// A small summary of one module's settings on its tab button. Reads
// document elements only; a click goes to the tab underneath.
class ZMorvaneMiniView : public ZView
{
public:
    ZMorvaneMiniView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZMorvaneMiniView() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void ElementChanged(ZElement* element) override;
    void MouseDown(const ZPoint& point, std::uint32_t modifiers) override;

    // Width of the bar for a fraction of its 64-pixel travel.
    static int BarWidth(float fraction);
    // (value - min) / range of a float element; 0 for an empty range.
    static float Fraction(ZElement& element);

protected:
    // A label with a framed bar; `fraction` sets the bar's width.
    void DrawBarRow(const char* label, const ZPoint& at, const ZRect& frame, const ZPoint& barStart, float fraction);
    void DrawText(const std::string& text, const ZPoint& at);
    boost::shared_ptr<ZElement> Bind(const char* name, bool handle);
    void Unbind(boost::shared_ptr<ZElement>& element);
};

class ZMorvaneMiniHumRumbleView : public ZMorvaneMiniView
{
public:
    using ZMorvaneMiniView::ZMorvaneMiniView;
    ~ZMorvaneMiniHumRumbleView() override;
    void DocumentChanged() override;
    void DetachElements() override;
    void Draw(const ZRect& update) override;

private:
    boost::shared_ptr<ZElement> mFrequency, mQ, mHarmonics, mRumble;
};

class ZMorvaneMiniClickCrackleView : public ZMorvaneMiniView
{
public:
    using ZMorvaneMiniView::ZMorvaneMiniView;
    ~ZMorvaneMiniClickCrackleView() override;
    void DocumentChanged() override;
    void DetachElements() override;
    void Draw(const ZRect& update) override;

private:
    boost::shared_ptr<ZElement> mClick, mCrackle;
};

class ZMorvaneMiniNoiseGateView : public ZMorvaneMiniView
{
public:
    using ZMorvaneMiniView::ZMorvaneMiniView;
    ~ZMorvaneMiniNoiseGateView() override;
    void DocumentChanged() override;
    void DetachElements() override;
    void Draw(const ZRect& update) override;

private:
    boost::shared_ptr<ZElement> mRelease, mAttack, mThreshold, mReduction;
};

class ZMorvaneMiniBroadBandView : public ZMorvaneMiniView
{
public:
    ZMorvaneMiniBroadBandView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZMorvaneMiniBroadBandView() override;
    void DocumentChanged() override;
    void DetachElements() override;
    void Draw(const ZRect& update) override;
    void AnimationTick() override;

private:
    boost::shared_ptr<ZElement> mAttack, mAdaptTime, mRelease, mFloorOffset;
    boost::shared_ptr<ZElement> mThresholds[12];
    boost::shared_ptr<ZElement> mReductions[12];
    std::string mAttackText, mAdaptText, mReleaseText, mOffsetText;
    float mAttackValue = 0.0f, mAdaptValue = 0.0f, mReleaseValue = 0.0f, mOffsetValue = 0.0f;
    float mBandValues[24] = {};
};

} // namespace osmy
