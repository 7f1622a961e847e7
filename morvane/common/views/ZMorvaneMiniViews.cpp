/*
 * Small summary views for the tabs. Each binds a few document elements by name as their handler,
 * repaints when they change, and draws labelled bars or integer text. The shared base turns a
 * value into a fraction of its element's range and a bar of up to 64 pixels, and passes clicks on
 * to the parent. The broadband view also polls on animation ticks, caching its texts and the band
 * values it last drew so that it invalidates only when something moved.
 */
#include "ZMorvaneMiniViews.h"

#include "MorvaneViewSupport.h"
#include "ZElement.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace osmy {

namespace {

// Zero for a missing or non-float element, so polling and drawing need no bound element.
float FloatOf(const boost::shared_ptr<ZElement>& element)
{
    return element && element->GetType() == ZFLOAT ? element->GetZFloat() : 0.0f;
}

std::string IntegerText(const char* prefix, float value)
{
    // Non-finite values print as 0 and others clamp to ±1e9 before the cast, which truncates
    // toward zero: 12.7 gives the prefix then 12, and -3.9 gives -3.
    const float v = std::isfinite(value) ? std::clamp(value, -1e9f, 1e9f) : 0.0f;
    return std::string(prefix) + std::to_string(static_cast<long>(v));
}

} // namespace

ZMorvaneMiniView::ZMorvaneMiniView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZView(element, looper)
{
}

ZMorvaneMiniView::~ZMorvaneMiniView() = default;

boost::shared_ptr<ZXMLElement> ZMorvaneMiniView::ExtractHeader()
{
    ThrowNoExtractHeader();
}

void ZMorvaneMiniView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ThrowNoExtractBody();
}

void ZMorvaneMiniView::ElementChanged(ZElement*)
{
    // Any change of a bound element repaints the whole view, and Draw reads the values afresh.
    Invalidate();
}

void ZMorvaneMiniView::MouseDown(const ZPoint& point, std::uint32_t modifiers)
{
    // The point in the parent's coordinates, as the tab would have been given it.
    if (ZView* parent = GetParent())
        parent->MouseDown(ZPoint{point.x + GetFrame().left, point.y + GetFrame().top}, modifiers);
}

boost::shared_ptr<ZElement> ZMorvaneMiniView::Bind(const char* name, bool handle)
{
    // The element is returned even when handle is false; this view becomes its handler only when
    // asked.
    boost::shared_ptr<ZElement> element = FindDocumentElement(this, name);
    if (element && handle)
        element->AddHandler(this);
    return element;
}

void ZMorvaneMiniView::Unbind(boost::shared_ptr<ZElement>& element)
{
    DetachFromElement(element);
}

int ZMorvaneMiniView::BarWidth(float fraction)
{
    // NaN and infinities give 0, and the fraction is clamped to 0..1 over 64 pixels: 0.5 gives 32
    // and 1.3 gives 64.
    if (!std::isfinite(fraction))
        return 0;
    return static_cast<int>(64.0f * std::clamp(fraction, 0.0f, 1.0f));
}

float ZMorvaneMiniView::Fraction(ZElement& element)
{
    const float range = element.Range();
    // The value's offset from the minimum divided by Range(), with 0 for a zero range: min -20,
    // Range 40 and value 0 give 0.5.
    return range != 0.0f ? (element.GetZFloat() - element.Min()) / range : 0.0f;
}

void ZMorvaneMiniView::DrawText(const std::string& text, const ZPoint& at)
{
    const ZRect bounds = GetBounds();
    // The text box runs from the given point to the view's bottom-right corner.
    DrawString(ZString(text.c_str()), ZRect(at.x, at.y, bounds.right, bounds.bottom), 0, 1, 0);
}

void ZMorvaneMiniView::DrawBarRow(const char* label, const ZPoint& at, const ZRect& frame, const ZPoint& barStart,
                                  float fraction)
{
    // Draws the label, then a one-pixel frame, then a fill in the pen colour from barStart down to
    // the frame's bottom. Antialiasing is off for the pixel-aligned shapes and back on afterwards.
    DrawText(label, at);
    SetAntialias(false);
    SetPenWidth(1);
    FrameRect(frame.left, frame.top, frame.right, frame.bottom);
    SetBrushColor(GetPenColor());
    FillRect(barStart.x, barStart.y, barStart.x + BarWidth(fraction), frame.bottom);
    SetAntialias(true);
}

// ---------------------------------------------------------------------------
// Hum and rumble

ZMorvaneMiniHumRumbleView::~ZMorvaneMiniHumRumbleView()
{
    // Calls this class's own version by name so its bindings are detached during destruction.
    ZMorvaneMiniHumRumbleView::DetachElements();
}

void ZMorvaneMiniHumRumbleView::DocumentChanged()
{
    if (!GetDocument())
        return;
    // Rebinding on every document change replaces the previous pointers; Draw skips any that are
    // empty.
    mFrequency = Bind("HumFrequency", true);
    mQ = Bind("HumQ", true);
    mHarmonics = Bind("HumHarmonics", true);
    mRumble = Bind("RumbleFrequency", true);
}

void ZMorvaneMiniHumRumbleView::DetachElements()
{
    ZView::DetachElements();
    // Pointers to the members, so each member itself is handed to Unbind.
    for (auto* element : {&mFrequency, &mQ, &mHarmonics, &mRumble})
        Unbind(*element);
}

void ZMorvaneMiniHumRumbleView::Draw(const ZRect& update)
{
    DrawBackground(update);
    if (mFrequency)
        DrawBarRow("F", ZPoint{5, 4}, ZRect(14, 4, 81, 11), ZPoint{16, 6}, Fraction(*mFrequency));
    if (mQ)
        DrawBarRow("Q", ZPoint{5, 16}, ZRect(14, 15, 81, 22), ZPoint{16, 17}, Fraction(*mQ));
    if (mRumble)
        DrawBarRow("R", ZPoint{5, 27}, ZRect(14, 27, 81, 34), ZPoint{16, 29}, Fraction(*mRumble));
    if (mHarmonics) {
        // Harmonics is discrete: the string for its current index is shown, or nothing when no
        // string comes back.
        boost::shared_ptr<ZString> name = mHarmonics->GetDiscreteString(mHarmonics->GetDiscrete());
        DrawText(std::string("H:  ") + (name ? name->ToStdString() : std::string()), ZPoint{4, 38});
    }
}

// ---------------------------------------------------------------------------
// Click and crackle

ZMorvaneMiniClickCrackleView::~ZMorvaneMiniClickCrackleView()
{
    ZMorvaneMiniClickCrackleView::DetachElements();
}

void ZMorvaneMiniClickCrackleView::DocumentChanged()
{
    if (!GetDocument())
        return;
    mClick = Bind("ClickThreshold", true);
    mCrackle = Bind("CrackleThreshold", true);
}

void ZMorvaneMiniClickCrackleView::DetachElements()
{
    ZView::DetachElements();
    Unbind(mClick);
    Unbind(mCrackle);
}

void ZMorvaneMiniClickCrackleView::Draw(const ZRect& update)
{
    DrawBackground(update);
    // Crackle is drawn first but sits lower (y 27) than the click row (y 16).
    if (mCrackle)
        DrawBarRow("CR", ZPoint{1, 27}, ZRect(14, 27, 81, 34), ZPoint{16, 29}, Fraction(*mCrackle));
    // The minimum is subtracted here too: a threshold at its minimum shows an empty bar.
    if (mClick)
        DrawBarRow("CL", ZPoint{1, 16}, ZRect(14, 16, 81, 23), ZPoint{16, 18}, Fraction(*mClick));
}

// ---------------------------------------------------------------------------
// Noise gate

ZMorvaneMiniNoiseGateView::~ZMorvaneMiniNoiseGateView()
{
    ZMorvaneMiniNoiseGateView::DetachElements();
}

void ZMorvaneMiniNoiseGateView::DocumentChanged()
{
    if (!GetDocument())
        return;
    mRelease = Bind("NoiseGateRelease", true);
    mAttack = Bind("NoiseGateAttack", true);
    mThreshold = Bind("NoiseGateThreshold", true);
    mReduction = Bind("NoiseGateReduction", true);
}

void ZMorvaneMiniNoiseGateView::DetachElements()
{
    ZView::DetachElements();
    for (auto* element : {&mRelease, &mAttack, &mThreshold, &mReduction})
        Unbind(*element);
}

void ZMorvaneMiniNoiseGateView::Draw(const ZRect& update)
{
    DrawBackground(update);
    if (mThreshold) {
        const float range = mThreshold->Range();
        // The threshold bar uses the value's magnitude against the range rather than its offset
        // from the minimum: -15 with range 60 gives 1 - 0.25 = 0.75. A zero range gives an empty
        // bar.
        const float fraction = range != 0.0f ? 1.0f - std::fabs(mThreshold->GetZFloat() / range) : 0.0f;
        DrawBarRow("T", ZPoint{5, 5}, ZRect(15, 5, 82, 12), ZPoint{17, 7}, fraction);
    }
    if (mReduction)
        DrawBarRow("R", ZPoint{5, 16}, ZRect(15, 16, 82, 23), ZPoint{17, 18}, Fraction(*mReduction));
    // Release and attack are shown as whole numbers on one row, with attack on the left.
    if (mRelease)
        DrawText(IntegerText("R: ", mRelease->GetZFloat()), ZPoint{48, 27});
    if (mAttack)
        DrawText(IntegerText("A: ", mAttack->GetZFloat()), ZPoint{5, 27});
}

// ---------------------------------------------------------------------------
// Broadband

ZMorvaneMiniBroadBandView::ZMorvaneMiniBroadBandView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZMorvaneMiniView(element, looper)
{
    // Animated, so AnimationTick polls the bound values each frame as well as receiving element
    // notices.
    SetAnimated(true);
}

ZMorvaneMiniBroadBandView::~ZMorvaneMiniBroadBandView()
{
    ZMorvaneMiniBroadBandView::DetachElements();
}

void ZMorvaneMiniBroadBandView::DocumentChanged()
{
    if (!GetDocument())
        return;
    // A handler of its elements like the other summaries: a loaded preset, a recall or automation
    // shows at once, not only when an animation frame comes (the editor may run none meanwhile).
    mAttack = Bind("BroadBandAttack", true);
    mAdaptTime = Bind("BBAdaptTime", true);
    mRelease = Bind("BroadBandRelease", true);
    mFloorOffset = Bind("BBFloorOffset", true);
    // Band elements are numbered 1 to 12 and stored at index n - 1.
    for (int n = 1; n <= 12; ++n) {
        mThresholds[n - 1] = Bind(("ThresholdSliderValues" + std::to_string(n)).c_str(), true);
        mReductions[n - 1] = Bind(("ReductionSliderValues" + std::to_string(n)).c_str(), true);
    }
}

void ZMorvaneMiniBroadBandView::DetachElements()
{
    ZView::DetachElements();
    for (auto* element : {&mAttack, &mAdaptTime, &mRelease, &mFloorOffset})
        Unbind(*element);
    for (int i = 0; i < 12; ++i) {
        Unbind(mThresholds[i]);
        Unbind(mReductions[i]);
    }
}

void ZMorvaneMiniBroadBandView::AnimationTick()
{
    // Compares the current values with those recorded at the last Draw, and the band loop stops at
    // the first difference. mBandValues holds thresholds at 0..11 and reductions at 12..23.
    bool changed = FloatOf(mAttack) != mAttackValue || FloatOf(mAdaptTime) != mAdaptValue ||
                   FloatOf(mRelease) != mReleaseValue || FloatOf(mFloorOffset) != mOffsetValue;
    for (int i = 0; i < 12 && !changed; ++i)
        changed = FloatOf(mThresholds[i]) != mBandValues[i] || FloatOf(mReductions[i]) != mBandValues[12 + i];
    if (changed)
        Invalidate();
}

void ZMorvaneMiniBroadBandView::Draw(const ZRect& update)
{
    DrawBackground(update);
    SetPenColor(ZColor(255, 255, 255, 255));
    const auto refresh = [](std::string& text, float& made, const char* prefix, float value, bool whenEmpty) {
        // Rebuilds the cached text only when the value differs from the one it was made from, or
        // when the text is still empty.
        if (value != made || (whenEmpty && text.empty()) || text.empty()) {
            text = IntegerText(prefix, value);
            made = value;
        }
    };
    refresh(mAdaptText, mAdaptValue, "S: ", FloatOf(mAdaptTime), false);
    refresh(mAttackText, mAttackValue, "A: ", FloatOf(mAttack), false);
    DrawText(mAdaptText, ZPoint{6, 27});
    DrawText(mAttackText, ZPoint{49, 27});
    SetAntialias(false);
    SetPenWidth(1);
    // A dotted separator: single pixels at every other x from 6 to 80 at y 36.
    for (int x = 6; x <= 80; x += 2)
        DrawLine(x, 36, x, 36);
    SetAntialias(true);
    refresh(mOffsetText, mOffsetValue, "O: ", FloatOf(mFloorOffset), true);
    refresh(mReleaseText, mReleaseValue, "R: ", FloatOf(mRelease), false);
    DrawText(mOffsetText, ZPoint{6, 38});
    DrawText(mReleaseText, ZPoint{49, 38});

    // Draws twelve columns: an underline in the set's colour at y 21, then a grey line for each
    // bound band, 3 pixels apart. Each line rises from y 19 by up to 16 pixels with the normalized
    // value, so 0.5 reaches y 11.
    const auto columns = [this](const boost::shared_ptr<ZElement>* bands, int left, const ZColor& underline, int lx1,
                                int lx2) {
        SetPenWidth(2);
        SetPenColor(underline);
        DrawLine(lx1, 21, lx2, 21);
        SetAntialias(false);
        SetPenColor(ZColor(128, 128, 128, 255));
        for (int i = 0; i < 12; ++i) {
            if (!bands[i])
                continue;
            const float v = std::clamp(bands[i]->GetNormalizedValue(), 0.0f, 1.0f);
            DrawLine(left + 3 * i, 19, left + 3 * i, 19 - static_cast<int>(16.0f * v));
        }
        SetAntialias(true);
    };
    columns(mThresholds, 7, ZColor(43, 115, 160, 255), 6, 41);
    columns(mReductions, 47, ZColor(219, 214, 16, 255), 46, 81);
    // Records the drawn band values so that the next AnimationTick sees them as unchanged.
    for (int i = 0; i < 12; ++i) {
        mBandValues[i] = FloatOf(mThresholds[i]);
        mBandValues[12 + i] = FloatOf(mReductions[i]);
    }
}

} // namespace osmy
