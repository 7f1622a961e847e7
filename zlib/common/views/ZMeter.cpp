/*
 * Draws a segmented level meter with up to kMaxChannels channels, fed by document elements looked
 * up by name. The constructor reads the channel target names, the meter rectangle, and either
 * loaded bitmaps or colours for generated segments; DocumentChanged resolves the names to
 * elements. Each AnimationTick reads the levels, smooths them with an instant rise and an
 * exponential fall, tracks clip flags and a heartbeat, and invalidates the meter only when what is
 * drawn would change. AttachedToWindow builds the background, clip strip, segment and overlay
 * images; Draw composites them, showing the lit bar by drawing the unlit one clipped over it, and
 * caches a scale image on first use.
 */
#include "ZMeter.h"

#include "ZBitmap.h"
#include "ZDocument.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZFont.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZWindow.h"
#include "ZXMLElement.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace osmy {

namespace {

// Source name passed to exceptions thrown from the constructor.
const ZString kSource("..\\common\\ZMeter");

// Returns false when the attribute is absent, so a missing attribute never matches.
bool AttributeIs(const boost::shared_ptr<ZXMLElement>& element, const char* name, const char* value)
{
    const char* text = element->GetAttribute(name);
    return text && std::strcmp(text, value) == 0;
}

// from + (to - from) * f, rounded toward from.
std::uint8_t Blend(std::uint8_t from, std::uint8_t to, float f)
{
    // For example, from 100, to 200 and f 0.5 give a change of -50 and a result of 150; f is not
    // clamped to 0..1.
    const float change = (static_cast<float>(to) - static_cast<float>(from)) / 255.0f * f * -255.0f;
    return static_cast<std::uint8_t>(static_cast<int>(from) - static_cast<int>(change));
}

ZColor BlendColor(const ZColor& from, const ZColor& to, float f)
{
    return ZColor(Blend(from.red, to.red, f), Blend(from.green, to.green, f), Blend(from.blue, to.blue, f),
                  Blend(from.alpha, to.alpha, f));
}

} // namespace

// Per-tick decay factor: after fps * 0.3 ticks, which is 0.3 seconds at that rate, a level has
// fallen to 0.33 of itself. At 15 fps the exponent is 1 / 4.5 and the factor is about 0.78.
float ZMeter::FallFactorFor(float fps)
{
    const float exponent = 1.0f / (fps * 0.3f);
    return static_cast<float>(std::pow(0.33, static_cast<double>(exponent)));
}

ZMeter::ZMeter(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZControl(element, looper), mFallFactor(FallFactorFor(15.0f))
{
    mLevelNames.fill(ZString("empty"));
    mClipNames.fill(ZString("empty"));
    const ZRect b = GetBounds();
    // A view narrower than it is tall is vertical; BuildMeterImages works this out again from the
    // bounds at attach time.
    mVertical = (b.right - b.left) < (b.bottom - b.top);
    if (element) {
        if (element->HasAttribute("numberscalemarks"))
            mScaleMarkCount = element->GetIntAttribute("numberscalemarks");
        mDrawScaleText = element->GetBoolAttribute("drawscaletext");
        if (AttributeIs(element, "scalelocation", "left"))
            mScaleLocation = 1;
        else if (AttributeIs(element, "scalelocation", "right"))
            mScaleLocation = 2;
        else if (AttributeIs(element, "scalelocation", "below"))
            mScaleLocation = 3;
        else if (AttributeIs(element, "scalelocation", "above"))
            mScaleLocation = 4;
        if (element->HasAttribute("numchannels")) {
            const int count = element->GetIntAttribute("numchannels");
            // More channels than the fixed per-channel arrays hold throws; a negative count
            // becomes 0.
            if (count > kMaxChannels)
                throw ZException(-1, ZString("Maximum Number of channels per meter exceeded"), kSource, __LINE__);
            mChannelCount = std::max(count, 0);
        }
        bool hasBitmaps = false;
        const int children = element->CountChildren();
        for (int i = 0; i < children; ++i) {
            auto child = element->GetChild(i);
            if (!child)
                continue;
            // For each channel c, the attributes MeterChanTarg<c> and ClipCountChanTarg<c> name
            // its level and clip-count elements; channels without one keep the name "empty".
            if (child->IsTag("element")) {
                for (int c = 0; c < mChannelCount; ++c) {
                    const std::string index = std::to_string(c);
                    if (const char* name = child->GetAttribute(("MeterChanTarg" + index).c_str()))
                        mLevelNames[static_cast<std::size_t>(c)] = ZString(name);
                    if (const char* name = child->GetAttribute(("ClipCountChanTarg" + index).c_str()))
                        mClipNames[static_cast<std::size_t>(c)] = ZString(name);
                }
                if (const char* name = child->GetAttribute("HeartbeatTarget"))
                    mHeartbeatName = ZString(name);
            } else if (child->IsTag("rect")) {
                // A rect named meter sets the meter rectangle from left, top, width and height;
                // any other rect resets it to the view bounds. Each rect child overwrites the
                // previous one, so the last one wins.
                if (AttributeIs(child, "name", "meter")) {
                    mMeterLeft = child->GetIntAttribute("left");
                    mMeterTop = child->GetIntAttribute("top");
                    mMeterRight = mMeterLeft + child->GetIntAttribute("width");
                    mMeterBottom = mMeterTop + child->GetIntAttribute("height");
                } else {
                    const ZRect bounds = GetBounds();
                    mMeterLeft = bounds.left;
                    mMeterTop = bounds.top;
                    mMeterRight = bounds.right;
                    mMeterBottom = bounds.bottom;
                }
            } else if (child->IsTag("bitmap")) {
                hasBitmaps = true;
                const char* id = child->GetAttribute("id");
                // Each bitmap child is loaded by its id, and an unlit bitmap also resizes the view
                // to its own size; types other than the four known ones are loaded and then
                // dropped.
                auto image = boost::shared_ptr<ZBitmap>(new ZBitmap(ZString(id ? id : ""), GetApp()));
                if (AttributeIs(child, "type", "unlit")) {
                    mUnlitImage = image;
                    SetSize(image->GetWidth(), image->GetHeight());
                } else if (AttributeIs(child, "type", "lit")) {
                    mLitImage = image;
                } else if (AttributeIs(child, "type", "clipunlit")) {
                    mClipUnlitImage = image;
                } else if (AttributeIs(child, "type", "cliplit")) {
                    mClipLitImage = image;
                }
            }
        }
        // Any bitmap child, even one of unknown type, turns generation off; otherwise the segment
        // size, transition point and colours come from attributes and color children, with
        // defaults 5, 2 and 0.7.
        if (!hasBitmaps) {
            mGenerated = true;
            mSegmentWidth = element->HasAttribute("segmentwidth") ? element->GetIntAttribute("segmentwidth") : 5;
            mSegmentHeight = element->HasAttribute("segmentheight") ? element->GetIntAttribute("segmentheight") : 2;
            mMeterTransition =
                element->HasAttribute("metertransition") ? element->GetFloatAttribute("metertransition") : 0.7f;
            for (int i = 0; i < children; ++i) {
                auto child = element->GetChild(i);
                if (!child || !child->IsTag("color"))
                    continue;
                const ZColor colour(child);
                if (AttributeIs(child, "name", "unlit"))
                    mUnlitColor = colour;
                else if (AttributeIs(child, "name", "stage1"))
                    mStageColors[0] = colour;
                else if (AttributeIs(child, "name", "stage2"))
                    mStageColors[1] = colour;
                else if (AttributeIs(child, "name", "stage3"))
                    mStageColors[2] = colour;
            }
        }
    }
    SetAnimated(true);
}

ZMeter::~ZMeter() = default;

bool ZMeter::IsKindOf(const char* className) const
{
    return (className && std::strcmp(className, "ZMeterClass") == 0) || ZControl::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZMeter::ExtractHeader()
{
    throw ZException(-2, ZString("Implement ExtractHeader\n"), ZString("zlib\\common\\ZMeter"), __LINE__);
}

void ZMeter::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    throw ZException(-2, ZString("Implement ExtractBody\n"), ZString("zlib\\common\\ZMeter"), __LINE__);
}

void ZMeter::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // A slider message sets the meter's own value; one that lacks SliderValue throws rather than
    // being ignored.
    if (message && message->mCode == ZSLIDER) {
        float value = 0.0f;
        if (!message->FindFloat("SliderValue", &value))
            ZTHROW(ZException::kFailed, "Couldn't find SliderValue in message");
        SetValue(value);
        Invalidate();
        return;
    }
    ZControl::HandleZMessage(message);
}

// Without a document nothing is resolved. A name that is not found leaves its slot holding
// whatever element it held before.
void ZMeter::DocumentChanged()
{
    ZDocument* document = GetDocument();
    if (!document)
        return;
    auto lookup = [document](const ZString& name, boost::shared_ptr<ZElement>& slot) {
        boost::shared_ptr<ZElement> found;
        const std::string text = name.ToUTF8String();
        if (document->FindElement(text.c_str(), found) && found)
            slot = found;
    };
    for (int c = 0; c < mChannelCount; ++c) {
        lookup(mLevelNames[static_cast<std::size_t>(c)], mLevelElements[static_cast<std::size_t>(c)]);
        lookup(mClipNames[static_cast<std::size_t>(c)], mClipElements[static_cast<std::size_t>(c)]);
    }
    lookup(mHeartbeatName, mHeartbeatElement);
}

void ZMeter::SetFrameRate(float fps)
{
    ZControl::SetFrameRate(fps);
    // A zero or negative rate keeps the old factor, since FallFactorFor divides by fps.
    if (fps > 0.0f)
        mFallFactor = FallFactorFor(fps);
}

// Maps a value to 0..1 over the element's range, clamped at Min and Max; a null element, NaN or an
// infinity gives 0. With Min -60 and Range 60, a value of -15 gives 0.75.
float ZMeter::NormalizeValue(const boost::shared_ptr<ZElement>& element, float value)
{
    if (!element || !std::isfinite(value))
        return 0.0f;
    if (value <= element->Min())
        return 0.0f;
    if (value >= element->Max())
        return 1.0f;
    const float range = element->Range();
    return range > 0.0f ? (value - element->Min()) / range : 0.0f;
}

// Spreads the free space evenly over the n + 1 gaps around n bars: a vertical meter 40 wide with 2
// channels of width 5 gets (40 - 10) / 3 = 10.
int ZMeter::GetChannelGap()
{
    const int n = mChannelCount;
    if (mVertical)
        return ((mMeterRight - mMeterLeft) - n * mSegmentWidth) / (n + 1);
    return ((mMeterBottom - mMeterTop) - n * mSegmentHeight) / (n + 1);
}

void ZMeter::UpdateChannelLevel(int channel)
{
    const auto i = static_cast<std::size_t>(channel);
    const boost::shared_ptr<ZElement>& element = mLevelElements[i];
    if (!element)
        return;
    // After more than two ticks with an unchanged heartbeat, the source counts as stalled and the
    // bar falls toward zero.
    const float target = mStallCount > 2 ? 0.0f : NormalizeValue(element, element->GetZFloat());
    float& level = mLevels[i];
    // A rise is applied at once. A fall multiplies the level by mFallFactor each tick and snaps to
    // the target once the next step would pass it or the level is nearly zero; e.g. 0.5 with
    // factor 0.78 and target 0.2 goes 0.39, 0.30, 0.24, then snaps to 0.2.
    if (level < target) {
        level = target;
    } else if (level > target) {
        if (level < 0.001f || level * mFallFactor < target)
            level = target;
        else
            level *= mFallFactor;
    }
}

void ZMeter::AnimationTick()
{
    // The heartbeat is compared tick by tick, and any change resets mStallCount; without a
    // heartbeat element this code never raises the count.
    if (mHeartbeatElement) {
        const float beat = mHeartbeatElement->GetZFloat();
        mStallCount = beat == mLastHeartbeat ? mStallCount + 1 : 0;
        mLastHeartbeat = beat;
    }
    bool changed = false;
    for (int c = 0; c < mChannelCount; ++c) {
        const auto i = static_cast<std::size_t>(c);
        UpdateChannelLevel(c);
        // Compares with the level last drawn, so ticks whose smoothing leaves the picture
        // unchanged cause no repaint.
        if (mDrawnLevels[i] != mLevels[i])
            changed = true;
        if (mClipElements[i]) {
            const bool flag = mClipElements[i]->GetZFloat() > 0.0f;
            if (flag != mClipFlags[i])
                changed = true;
            mClipFlags[i] = flag;
        }
    }
    // Only the meter rectangle is invalidated, not the scale.
    if (changed)
        InvalidateRect(GetMeterRect());
}

// A click inside the clip-strip band at the top of the meter clears the clip counts and writes 1
// and 0 in turn to the control's element; clicks elsewhere are ignored.
void ZMeter::MouseDown(const ZPoint& point, std::uint32_t)
{
    if (point.y < mMeterTop || point.y > mMeterTop + kClipStripHeight || point.x < mMeterLeft || point.x > mMeterRight)
        return;
    // Every channel's clip count is cleared, not just the first two.
    for (int c = 0; c < mChannelCount; ++c)
        if (const auto& clip = mClipElements[static_cast<std::size_t>(c)])
            clip->SetZFloat(0.0f, false);
    if (boost::shared_ptr<ZElement> element = GetElement()) {
        element->SetDiscrete(mClickToggle ? 1 : 0, false);
        mClickToggle = !mClickToggle;
    }
}

// Sizes are raised to at least 1 by 1, and the image uses the window's drawing context when there
// is a window.
boost::shared_ptr<ZBitmap> ZMeter::NewImage(int width, int height)
{
    boost::shared_ptr<ZDrawingContext> context = GetWindow() ? GetWindow()->GetDrawingContext() : nullptr;
    return boost::shared_ptr<ZBitmap>(new ZBitmap(std::max(width, 1), std::max(height, 1), context, 1, false));
}

// Returns the colour of a 1-based segment position out of count: the first mMeterTransition share
// of segments blends stage 1 into stage 2, and the rest blend stage 2 into stage 3. In a vertical
// meter position 1 is the top segment, so with count 10 and transition 0.7, position 1 gets j 10
// and the full stage 3 colour, while position 10 gets j 1 and a seventh of the way from stage 1 to
// stage 2.
ZColor ZMeter::StageColor(int position, int count) const
{
    const float t = mMeterTransition;
    const float stages = static_cast<float>(count) * t;
    const float upper = (1.0f - t) * static_cast<float>(count);
    if (mVertical) {
        const int j = count + 1 - position;
        if (static_cast<float>(j) > stages)
            return BlendColor(mStageColors[1], mStageColors[2],
                              upper > 0.0f ? (static_cast<float>(j) - stages) / upper : 0.0f);
        return BlendColor(mStageColors[0], mStageColors[1], stages > 0.0f ? static_cast<float>(j) / stages : 0.0f);
    }
    const int j = position - 1;
    if (j < static_cast<int>(stages))
        return BlendColor(mStageColors[0], mStageColors[1], stages > 0.0f ? static_cast<float>(j) / stages : 0.0f);
    return BlendColor(mStageColors[1], mStageColors[2],
                      upper > 0.0f ? (static_cast<float>(j) - stages) / upper : 0.0f);
}

// Rebuilds every generated image for the current bounds and meter rectangle, replacing any loaded
// lit and unlit bitmaps.
void ZMeter::BuildMeterImages()
{
    const ZRect b = GetBounds();
    const int viewWidth = b.right - b.left;
    const int viewHeight = b.bottom - b.top;
    mVertical = viewWidth < viewHeight;
    const int w = mMeterRight - mMeterLeft;
    const int h = mMeterBottom - mMeterTop;

    // A rounded black background with radius 8 fills the meter rectangle.
    mBackgroundImage = NewImage(w, h);
    {
        ZBitmap& img = *mBackgroundImage;
        img.SetAntialias(true);
        img.ResetPath();
        img.PathArc(ZPoint(8, 8), 8, 180.0f, 90.0f);
        img.PathArc(ZPoint(w - 8, 8), 8, 270.0f, 90.0f);
        img.PathArc(ZPoint(w - 8, h - 8), 8, 0.0f, 90.0f);
        img.PathArc(ZPoint(8, h - 8), 8, 90.0f, 90.0f);
        img.ClosePath();
        img.SetFillColor(ZColor(0, 0, 0, 255));
        img.FillPath();
        img.ResetPath();
    }
    // A red clip strip kClipStripHeight high, with rounded top corners and a flat bottom at row
    // 13.
    mClipStripImage = NewImage(w, kClipStripHeight);
    {
        ZBitmap& img = *mClipStripImage;
        img.SetAntialias(true);
        img.ResetPath();
        img.PathArc(ZPoint(9, 9), 8, 180.0f, 90.0f);
        img.PathArc(ZPoint(w - 9, 9), 8, 270.0f, 90.0f);
        img.PathLine(ZPoint(w - 9 + 8, 9), ZPoint(w - 1, 13));
        img.PathLine(ZPoint(w - 1, 13), ZPoint(1, 13));
        img.ClosePath();
        img.SetFillColor(ZColor(255, 0, 0, 255));
        img.FillPath();
        img.ResetPath();
    }
    int extent = 0;
    if (mVertical) {
        // The vertical bar is 25 rows shorter than the meter.
        mBarLength = h - 25;
        mUnlitImage = NewImage(mSegmentWidth, mBarLength);
        mLitImage = NewImage(mSegmentWidth, mBarLength);
        extent = mBarLength;
    } else {
        mUnlitImage = NewImage(viewWidth, mSegmentHeight);
        mLitImage = NewImage(viewWidth, mSegmentHeight);
        extent = viewWidth;
    }
    // Segments are set pixel by pixel: exact rows, whatever the context's pixel rules.
    mUnlitImage->LockPixels(false);
    mLitImage->LockPixels(false);
    mUnlitImage->FillPixels(ZColor(0, 0, 0, 255));
    mLitImage->FillPixels(ZColor(0, 0, 0, 255));
    // Segments repeat every mSegmentHeight + 1 pixels along the bar, and segment k starts at k *
    // pitch, so the first pitch pixels stay empty. With a bar 175 long and segment height 2, count
    // is 58; segment 58 would cover rows 174 and 175, and the bounds check drops row 175.
    const int pitch = mSegmentHeight + 1;
    const int count = pitch > 0 ? extent / pitch : 0;
    const int imageWidth = mLitImage->GetWidth();
    const int imageHeight = mLitImage->GetHeight();
    for (int k = 1; k <= count; ++k) {
        const int from = k * pitch;
        const ZColor lit = StageColor(k, count);
        for (int along = from; along < from + mSegmentHeight; ++along)
            for (int across = 0; across < mSegmentWidth; ++across) {
                // along runs the length of the bar and across runs its width; horizontal meters
                // swap their roles as x and y.
                const int x = mVertical ? across : along;
                const int y = mVertical ? along : across;
                if (x < 0 || y < 0 || x >= imageWidth || y >= imageHeight)
                    continue;
                mUnlitImage->SetPixel(x, y, mUnlitColor);
                mLitImage->SetPixel(x, y, lit);
            }
    }
    mUnlitImage->UnlockPixels();
    mLitImage->UnlockPixels();
    // Only vertical meters get the overlay highlights and the rule under the clip strip.
    if (!mVertical)
        return;
    mOverlayImage = NewImage(w, h);
    ZBitmap& img = *mOverlayImage;
    static constexpr int kA[8] = {9, 7, 6, 5, 4, 4, 5, 6};
    static constexpr int kB[8] = {10, 9, 8, 6, 7, 8, 9, 10};
    static constexpr std::uint8_t kAlpha[8] = {28, 66, 74, 71, 66, 54, 36, 13};
    img.SetPenWidth(1.0f);
    // Eight translucent white lines along the left and top inner edges, at offsets 2 to 9, each
    // with its own alpha and shortened at both ends by the kA and kB amounts.
    for (int i = 0; i < 8; ++i) {
        const int d = i + 2;
        img.SetPenColor(ZColor(255, 255, 255, kAlpha[i]));
        img.DrawLine(d, kA[i], d, h - kB[i]);
        img.DrawLine(kA[i], d, w - kB[i], d);
    }
    // The rule under the clip strip: dark at both ends, light in the middle.
    const int middle = (w - 2) / 2;
    // Fills one column at a time across rows 13 and 14, blending from dark to light up to middle
    // and back to dark after it; with w 40, middle is 19.
    for (int x = 1; x < w - 2; ++x) {
        const ZColor colour = x <= middle
            ? BlendColor(ZColor(58, 58, 57, 255), ZColor(105, 105, 104, 255),
                         middle > 1 ? static_cast<float>(x - 1) / static_cast<float>(middle - 1) : 1.0f)
            : BlendColor(ZColor(105, 105, 104, 255), ZColor(53, 53, 53, 255),
                         static_cast<float>(x - middle) / static_cast<float>(std::max(w - 1 - middle, 1)));
        img.SetFillColor(colour);
        img.FillRect(x, 13, x + 1, 15);
    }
}

void ZMeter::AttachedToWindow()
{
    // Images are built only for a nonzero segment width; the check runs on every attach, so a
    // meter that is attached again rebuilds them.
    if (mSegmentWidth != 0)
        BuildMeterImages();
}

void ZMeter::DetachedFromWindow()
{
    // Generated lit and unlit images are freed on detach and rebuilt on the next attach, while
    // loaded bitmaps are kept.
    if (mGenerated) {
        mLitImage.reset();
        mUnlitImage.reset();
    }
}

void ZMeter::DrawMeterBackground()
{
    if (mBackgroundImage)
        DrawBitmapAt(mBackgroundImage.get(), mMeterLeft, mMeterTop);
}

void ZMeter::DrawClipIndicator()
{
    // The strip is drawn once if any channel is clipping.
    if (!mClipStripImage)
        return;
    for (int c = 0; c < mChannelCount; ++c)
        if (mClipFlags[static_cast<std::size_t>(c)]) {
            DrawBitmapAt(mClipStripImage.get(), mMeterLeft, mMeterTop);
            return;
        }
}

// Draws a red strip directly on the context, using only the clip elements of channels 0 and 1, and
// only when either is nonzero. The corner radius c is 4 when the meter is at least 14 high,
// otherwise (h - 6) / 2, and never more than (w - 6) / 2; h 10 gives 2.
void ZMeter::DrawClipOverlay()
{
    if (!mClipElements[0] || !mClipElements[1])
        return;
    if (mClipElements[0]->GetZFloat() == 0.0f && mClipElements[1]->GetZFloat() == 0.0f)
        return;
    auto context = GetDrawingContext();
    if (!context)
        return;
    const int w = mMeterRight - mMeterLeft;
    const int h = mMeterBottom - mMeterTop;
    int c = h >= 14 ? 4 : (h - 6) / 2;
    c = std::min(c, (w - 6) / 2);
    ZGraphicsStateScope scope(context, 0);
    context->Translate(mMeterLeft, mMeterTop);
    context->SetAntialias(true);
    context->ResetPath();
    context->PathArc(ZPoint(c + 3, c + 3), c, 180.0f, 90.0f);
    context->PathArc(ZPoint(w - c - 3, c + 3), c, 270.0f, 90.0f);
    context->PathLine(ZPoint(w - 3, c + 3), ZPoint(w - 3, 14));
    context->PathLine(ZPoint(w - 3, 14), ZPoint(3, 14));
    context->PathLine(ZPoint(3, 14), ZPoint(3, c + 3));
    context->SetFillColor(ZColor(255, 0, 0, 255));
    context->FillPath();
    context->ResetPath();
}

// Draws the bitmap clipped to clip by way of cairo's save, clip and restore; a clip with negative
// size is clamped to empty and draws nothing.
void ZMeter::DrawBitmapClipped(ZBitmap* bitmap, int x, int y, const ZRect& clip)
{
    auto context = GetDrawingContext();
    if (!bitmap || !context || !context->GetGraphics())
        return;
    cairo_t* cr = context->GetGraphics();
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, clip.left, clip.top, std::max(0, clip.right - clip.left), std::max(0, clip.bottom - clip.top));
    cairo_clip(cr);
    DrawBitmapAt(bitmap, x, y);
    cairo_restore(cr);
}

void ZMeter::Draw(const ZRect&)
{
    // Draws the background, clip indicator, bars, scale and extras in that order, with the overlay
    // last so its highlights lie over everything.
    DrawMeterBackground();
    DrawClipIndicator();
    for (int c = 0; c < mChannelCount; ++c) {
        const auto i = static_cast<std::size_t>(c);
        // Records the level drawn so AnimationTick can tell when a repaint is needed.
        mDrawnLevels[i] = mLevels[i];
        ZBitmap* clipImage = mClipFlags[i] ? mClipLitImage.get() : mClipUnlitImage.get();
        if (mVertical) {
            const int gap = GetChannelGap();
            // With gap 10 and segment width 5, channel 0 starts at mMeterLeft + 10 and channel 1
            // at mMeterLeft + 25.
            const int x = mMeterLeft + gap + c * (mSegmentWidth + gap);
            int y = mMeterTop;
            if (clipImage) {
                DrawBitmapAt(clipImage, x, y);
                y += clipImage->GetHeight();
            }
            // Without a clip image, the unlit clip starts at the top of the bar.
            if (y == mMeterTop)
                y = mMeterTop + kBarTop;
            // The whole lit bar is drawn, then the unlit bar is drawn over its top part only: with
            // a bar 175 long and level 0.4, 175 - 70 = 105 rows stay unlit.
            if (mLitImage)
                DrawBitmapAt(mLitImage.get(), x, mMeterTop + kBarTop);
            const int unlitRows = mBarLength - static_cast<int>(static_cast<float>(mBarLength) * mLevels[i]);
            if (mUnlitImage)
                DrawBitmapClipped(mUnlitImage.get(), x, mMeterTop + kBarTop,
                                  ZRect(x, y, x + mSegmentWidth, y + unlitRows));
        } else {
            const ZRect b = GetBounds();
            int bar = b.right - b.left;
            // The clip image sits at the right end of the view and shortens the bar; lit pixels
            // run from 0 to k and unlit ones from k to the end of the bar, e.g. a bar of 100 at
            // level 0.25 gives k 25.
            if (clipImage) {
                DrawBitmapAt(clipImage, bar - clipImage->GetWidth(), 0);
                bar -= clipImage->GetWidth();
            }
            const int k = static_cast<int>(static_cast<float>(bar) * mLevels[i]);
            if (mUnlitImage)
                DrawBitmapClipped(mUnlitImage.get(), 0, 0, ZRect(k, 0, bar, mSegmentHeight));
            if (mLitImage && k > 0)
                DrawBitmapRect(mLitImage.get(), 0, 0, k, mSegmentHeight, 0, 0, k, mSegmentHeight);
        }
    }
    DrawScale();
    DrawExtras();
    if (mOverlayImage)
        DrawBitmapAt(mOverlayImage.get(), mMeterLeft, mMeterTop);
}

// Returns the scale value for a mark index, stepping evenly from mScaleTop down to mScaleBottom;
// with top 0, bottom -60 and 7 marks the step is 10 and mark 3 reads -30. With fewer than two
// marks, every mark reads mScaleTop.
int ZMeter::ScaleLabel(int mark) const
{
    if (mScaleMarkCount < 2)
        return static_cast<int>(mScaleTop);
    const float step = (mScaleTop - mScaleBottom) / static_cast<float>(mScaleMarkCount - 1);
    return static_cast<int>(mScaleTop - step * static_cast<float>(mark));
}

void ZMeter::DrawScale()
{
    // Horizontal meters have no scale; they draw none rather than fail at paint.
    if (!mVertical)
        return;
    // Built once and cached; later calls only draw the cached image.
    if (!mScaleImage) {
        const ZRect b = GetBounds();
        const int width = b.right - b.left;
        mScaleImage = NewImage(width, b.bottom - b.top);
        ZBitmap& img = *mScaleImage;
        img.SetAntialias(false);
        img.SetPenWidth(1.0f);
        img.SetFont(GetFont());
        int firstEnd = 0, secondEnd = 0, labelStart = 0, labelWidth = 0;
        // Location 2 (right) and location 1 (left) set the mark extents and the label column; any
        // other location leaves them all at 0, so marks shrink to a point and labels get no width.
        if (mScaleLocation == 2) {
            firstEnd = mMeterRight;
            // With text the mark is a 4-pixel tick beside the meter; without text it runs to the
            // edge of the view.
            secondEnd = mDrawScaleText ? mMeterRight + 4 : width;
            labelStart = mMeterRight + 5;
            labelWidth = width - mMeterRight - 5;
        } else if (mScaleLocation == 1) {
            firstEnd = mMeterLeft;
            secondEnd = mDrawScaleText ? mMeterLeft - 4 : 0;
            labelStart = 0;
            labelWidth = std::max(mMeterLeft - 5, 0);
        }
        // The label height is measured once from a two-digit sample, plus one pixel, and only when
        // a font is set.
        if (mLabelHeight == 0 && GetFont())
            mLabelHeight = static_cast<int>(img.GetTextHeight(ZString("99"))) + 1;
        // One mark has no spacing: it is drawn at the first position only.
        const int spacing = mScaleMarkCount > 1 ? ((mMeterBottom - mMeterTop) - 27) / (mScaleMarkCount - 1) : 0;
        for (int k = 0; k < mScaleMarkCount; ++k) {
            // Marks start 26 rows below the meter top; with a meter 200 high and 7 marks the
            // spacing is 173 / 6 = 28, placing marks at 26, 54 and so on up to 194.
            const int y = mMeterTop + 26 + k * spacing;
            if (mDrawScaleText) {
                const int hh = mLabelHeight;
                img.SetPenColor(ZColor(51, 51, 51, 255));
                const ZString text(std::to_string(ScaleLabel(k)).c_str());
                // The label box is centred on the mark row and raised by one pixel.
                img.DrawString(text, ZRect(labelStart, y - hh / 2 - 1, labelStart + labelWidth, y - hh / 2 - 1 + hh), 1,
                               0, 1);
            }
            img.SetPenColor(ZColor(0, 0, 0, 117));
            img.DrawLine(firstEnd, y, secondEnd, y);
            img.SetPenColor(ZColor(255, 255, 255, 28));
            img.DrawLine(firstEnd, y + 1, secondEnd, y + 1);
        }
    }
    DrawBitmapAt(mScaleImage.get(), 0, 0);
}

} // namespace osmy
