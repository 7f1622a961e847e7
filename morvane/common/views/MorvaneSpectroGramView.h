#pragma once

#include "ZScrollBar.h"
#include "ZScrollView.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace osmy {

class ZBitmap;
class ZElement;
class ZSpectrogramDataView;

// The frame around a spectrogram: a frequency scale over its data view, and,
// while the pointer is over it, a colour key and the clear and play/pause
// buttons that fade out after the pointer leaves. Play/pause is the document
// element "SpectrogramPlaying", shared by every spectrogram of the editor.
class MorvaneSpectroGramView : public ZZoomScrollView
{
public:
    static constexpr int kScrollBarThickness = 16;
    static constexpr std::int64_t kFadeTickMicroseconds = 33333;
    static constexpr std::int64_t kFadeMicroseconds = 750000;

    struct ScaleLabel {
        int y;            // line row, from the target's top
        ZRect textRect;   // right-aligned label rectangle
        std::string text; // "17KHz", "800Hz"
    };

    MorvaneSpectroGramView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~MorvaneSpectroGramView() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void ElementChanged(ZElement* element) override;
    void DetachElements() override;
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void DocumentChanged() override;
    void DrawOverSubviews(const ZRect& update) override;
    void MouseDown(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseMoved(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseEntered(const ZPoint& point) override;
    void MouseLeft() override;
    bool HandleTimer(std::uint32_t id) override;
    bool FindViewAt(const ZPoint& point, ZView*& found) override;

    // The four scale lines and labels: a given maximum in Hz, else the
    // processing side's Nyquist frequency in kHz.
    static std::vector<ScaleLabel> ScaleLabels(float maximumFrequency, float sampleRate, int boundsHeight);
    static bool OverClear(const ZPoint& point);
    static bool OverPlay(const ZPoint& point);
    // The faint images' alpha `elapsed` microseconds into the fade (0 once over).
    static float FadeAlpha(std::int64_t elapsed);

    ZSpectrogramDataView* GetDataView();
    bool IsShown() const { return mShown; }
    bool IsOverClear() const { return mOverClear; }
    bool IsOverPlay() const { return mOverPlay; }
    int GetFadeTimer() const { return mFadeTimer; }
    // The alpha the next draw uses (1 while shown without a fade).
    float CurrentAlpha();

private:
    void StopFade();
    void InvalidateTarget();

    bool mShown = false;
    bool mOverClear = false;
    bool mOverPlay = false;
    boost::shared_ptr<ZBitmap> mKey, mClearFaint, mClearSolid, mPauseFaint, mPauseSolid, mPlayFaint, mPlaySolid;
    boost::shared_ptr<ZElement> mPlaying;
    int mFadeTimer = 0;
    std::int64_t mFadeStart = 0;
    float mMaximumFrequency = 0.0f;
};

// The spectrogram's horizontal zoom bar: a slimmer track and thumb drawn in
// lines over the bar's end images, and no arrows.
class MorvaneSpectroGramScrollBar : public ZZoomScrollBar
{
public:
    MorvaneSpectroGramScrollBar(const char* name, const ZRect& frame, int orientation,
                                const boost::shared_ptr<ZMessage>& message, ZLooper* looper);
    ~MorvaneSpectroGramScrollBar() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void DrawTrack() override;
    void DrawThumb() override;
    void DrawArrows() override {}

    // Where the gripper goes between the thumb's end images (x1..x2).
    static int GripperLeft(int x1, int x2, int gripperWidth) { return x1 + (x2 - gripperWidth - x1) / 2; }
};

} // namespace osmy
