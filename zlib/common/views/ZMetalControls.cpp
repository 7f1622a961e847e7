/*
 * Renders the metal look for four controls. ZMetalButton builds six state bitmaps each time it is
 * attached to a window: a face from RenderFace, red-tinted copies of it, and two faces shifted as
 * if pressed. It draws its label into each one and registers them with ZBitmapButton by state
 * name. ZMetalPopupMenu paints a rounded, tinted menu image on its first Draw and then lets
 * ZPopupMenu draw. ZMetalDividerView draws a dark line and a light line side by side. ZMetalSlider
 * draws its track directly and caches its scale marks in a bitmap built on the first call; the
 * helpers in the anonymous namespace share the rounded-frame geometry and the clipped fill.
 */
#include "ZMetalControls.h"

#include "ZBitmap.h"
#include "ZDrawingContext.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZPath.h"
#include "ZShading.h"
#include "ZXMLElement.h"

#include <cstring>
#include <string>

namespace osmy {

namespace {

// A rectangle with quarter arcs of radius 2; the upper arcs may sit lower.
ZPath RoundedFrame(const ZRect& f, int upperTop)
{
    // Each arc sweeps 90 degrees from the start angle given, one per corner, and Close joins them
    // into one outline; with f 0,0,20,10 and upperTop 0 the arc centres are (2,2), (18,2), (18,8)
    // and (2,8).
    ZPath path;
    path.AddArc(ZPoint(f.left + 2, upperTop + 2), 2, 180, 90);
    path.AddArc(ZPoint(f.right - 2, upperTop + 2), 2, 270, 90);
    path.AddArc(ZPoint(f.right - 2, f.bottom - 2), 2, 0, 90);
    path.AddArc(ZPoint(f.left + 2, f.bottom - 2), 2, 90, 90);
    path.Close();
    return path;
}

ZRect Moved(const ZRect& r, int dx, int dy)
{
    return ZRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}

// The fill is clipped to the path but covers only the frame's rectangle; the state is saved and
// restored so the clip and fill colour do not carry into later drawing on the same image.
void FillClipped(ZBitmap& image, const ZPath& clip, const ZRect& frame, const ZColor& color)
{
    ZDrawingContext::ZSavedGraphicsState* state = image.SaveState(0);
    image.SetClipPath(clip);
    image.SetFillColor(color);
    image.FillRect(frame.left, frame.top, frame.right, frame.bottom);
    image.RestoreState(state);
}

} // namespace

// ---------------------------------------------------------------------------
// ZMetalButton

ZMetalButton::ZMetalButton(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZBitmapButton(element, looper)
{
    // Without an element the button keeps its defaults: an empty label, alignment 0, no button
    // frame and black label colours.
    if (!element)
        return;
    if (auto label = element->FindFirstChild("label")) {
        if (const char* text = label->GetAttribute("text"))
            mLabel = ZString(text);
        // The alignment is stored as a number that is passed straight to DrawString: 1 for left, 2
        // for right, and 0 for any other or missing value.
        if (label->AttributeEquals("align", "left"))
            mLabelAlign = 1;
        else if (label->AttributeEquals("align", "right"))
            mLabelAlign = 2;
    }
    const int count = element->CountChildren();
    for (int i = 0; i < count; ++i) {
        boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
        if (!child)
            continue;
        // A rect child named buttonframe gives the face's position and size; width and height are
        // added to left and top, so left 4, top 2, width 60, height 20 gives 4,2,64,22. A later
        // child of this kind replaces an earlier one.
        if (child->IsTag("rect") && child->AttributeEquals("name", "buttonframe")) {
            const int left = child->GetIntAttribute("left");
            const int top = child->GetIntAttribute("top");
            mButtonFrame =
                ZRect(left, top, left + child->GetIntAttribute("width"), top + child->GetIntAttribute("height"));
            mHasButtonFrame = true;
        } else if (child->IsTag("color") && child->AttributeEquals("name", "labeloffcolor")) {
            mLabelOffColor = ZColor(child);
        } else if (child->IsTag("color") && child->AttributeEquals("name", "disabledcolor")) {
            mDisabledColor = ZColor(child);
        }
    }
}

ZMetalButton::~ZMetalButton() = default;

// Answers true for its own class name and otherwise defers to ZBitmapButton, so type checks
// against base class names still match.
bool ZMetalButton::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZMetalButtonClass") == 0)
        return true;
    return ZBitmapButton::IsKindOf(className);
}

// Builds one face bitmap as large as the view: a drop shadow made from a black mask of the frame,
// a flat grey fill, a vertical gradient and, for raised faces, edge strokes. The frame may be
// smaller than the view; everything outside it stays empty apart from the shadow.
boost::shared_ptr<ZBitmap> ZMetalButton::RenderFace(const ZRect& f, float shadowOpacity, bool strokeEdges)
{
    const int w = GetWidth();
    const int h = GetHeight();
    const ZPath frame = RoundedFrame(f, f.top);
    // The mask is drawn only so that CreateDropShadow has the frame's shape; it is not part of the
    // result.
    ZBitmap mask(w, h, static_cast<ZDrawingContext*>(nullptr), 0, false);
    mask.SetAntialias(true);
    mask.AddPath(frame);
    mask.SetFillColor(ZColor(0, 0, 0, 255));
    mask.FillPath();
    boost::shared_ptr<ZBitmap> shadow = mask.CreateDropShadow(0, 2, 2, ZColor(0, 0, 0, 255));

    boost::shared_ptr<ZBitmap> image(new ZBitmap(w, h, static_cast<ZDrawingContext*>(nullptr), 0, false));
    image->SetAntialias(true);
    // If CreateDropShadow gives null, the face is drawn without a shadow.
    if (shadow)
        image->DrawBitmapAt(*shadow, 0, 0, shadowOpacity);
    // The grey fill shows wherever the gradient leaves the frame uncovered, such as the top row of
    // a pressed face, whose gradient clip starts one pixel lower.
    FillClipped(*image, frame, f, ZColor(170, 170, 170, 255));
    {
        // The gradient of a pressed face stays inside the frame with lowered upper arcs.
        const ZPath gradientClip = strokeEdges ? frame : RoundedFrame(f, f.top + 1);
        ZDrawingContext::ZSavedGraphicsState* state = image->SaveState(0);
        image->SetClipPath(gradientClip);
        // The gradient runs from the darker bottom edge to the lighter top edge.
        ZShader shader(ZShadingFunction::CreateLinearGradient(ZColor(137, 137, 137, 255), ZColor(193, 193, 193, 255),
                                                              0.5f, 0.5f),
                       ZPoint(f.left, f.bottom), ZPoint(f.left, f.top));
        image->ShadeRect(shader, f);
        image->RestoreState(state);
    }
    // Raised faces get a black outline on the right, bottom and left, a dark grey stroke along the
    // two upper arcs, and a translucent line just inside the bottom edge; pressed faces skip all
    // of this.
    if (strokeEdges) {
        image->SetPenWidth(1);
        image->ResetPath();
        image->PathLine(ZPoint(f.right, f.top + 2), ZPoint(f.right, f.bottom - 2));
        image->PathArc(ZPoint(f.right - 2, f.bottom - 2), 2, 0, 90);
        image->PathArc(ZPoint(f.left + 2, f.bottom - 2), 2, 90, 90);
        image->PathLine(ZPoint(f.left, f.bottom - 2), ZPoint(f.left, f.top + 2));
        image->SetPenColor(ZColor(0, 0, 0, 255));
        image->StrokePath();
        image->ResetPath();
        image->PathArc(ZPoint(f.left + 2, f.top + 2), 2, 180, 90);
        image->PathArc(ZPoint(f.right - 2, f.top + 2), 2, 270, 90);
        image->SetPenColor(ZColor(45, 45, 45, 255));
        image->StrokePath();
        image->ResetPath();
        image->SetPenColor(ZColor(57, 57, 57, 125));
        image->DrawLine(f.right - 1, f.bottom - 1, f.left + 1, f.bottom - 1);
    }
    return image;
}

void ZMetalButton::DrawLabel(ZBitmap& image, const ZRect& rect, const ZColor& color)
{
    // The font and pen colour are set on the target image every time, because the same label is
    // drawn into several images in different colours.
    image.SetFont(GetFont());
    image.SetPenColor(color);
    image.DrawString(mLabel, rect, 0, mLabelAlign, 0);
}

void ZMetalButton::DrawOffLabel(const ZRect& rect)
{
    // Each of these label hooks draws only when its image exists, which is after AttachedToWindow
    // has built them; the off, over and on images all use the label-off colour.
    if (mOff)
        DrawLabel(*mOff, rect, mLabelOffColor);
}

void ZMetalButton::DrawOverLabel(const ZRect& rect)
{
    if (mOver)
        DrawLabel(*mOver, rect, mLabelOffColor);
}

void ZMetalButton::DrawOnLabel(const ZRect& rect)
{
    if (mOn)
        DrawLabel(*mOn, rect, mLabelOffColor);
}

void ZMetalButton::DrawDisabledLabel(const ZRect& rect)
{
    // The disabled image is the only one drawn with mDisabledColor.
    if (mDisabled)
        DrawLabel(*mDisabled, rect, mDisabledColor);
}

void ZMetalButton::AttachedToWindow()
{
    // Without a buttonframe child, the whole view bounds become the face.
    const ZRect f = mHasButtonFrame ? mButtonFrame : GetBounds();
    // The off face is rendered first because the over, on and disabled images all start as copies
    // of it.
    mOff = RenderFace(f, 0.3f, true);
    const ZPath frame = RoundedFrame(f, f.top);
    // Copies the off face into a new bitmap and lays a tint over the frame area only, leaving the
    // shadow outside the frame untouched.
    auto tinted = [&](const ZColor& tint) {
        boost::shared_ptr<ZBitmap> image(new ZBitmap(GetWidth(), GetHeight(), static_cast<ZDrawingContext*>(nullptr), 0,
                                                     false));
        image->DrawBitmapAt(*mOff, 0, 0, 1.0f);
        FillClipped(*image, frame, f, tint);
        return image;
    };
    // The over image has a faint red tint (alpha 25) and the on image a stronger one (alpha 89);
    // the two pressed images below reuse these same alphas.
    mOver = tinted(ZColor(255, 0, 0, 25));
    mOn = tinted(ZColor(255, 0, 0, 89));
    mDisabled.reset(new ZBitmap(GetWidth(), GetHeight(), static_cast<ZDrawingContext*>(nullptr), 0, false));
    mDisabled->DrawBitmapAt(*mOff, 0, 0, 1.0f);

    // Pressed faces sit one pixel right and down, with a heavier shadow (0.45 against 0.3) and no
    // edge strokes.
    const ZRect pressed = Moved(f, 1, 1);
    const ZPath pressedFrame = RoundedFrame(pressed, pressed.top);
    mPressWhileOn = RenderFace(pressed, 0.45f, false);
    FillClipped(*mPressWhileOn, pressedFrame, pressed, ZColor(255, 0, 0, 89));
    mPressWhileOff = RenderFace(pressed, 0.45f, false);
    FillClipped(*mPressWhileOff, pressedFrame, pressed, ZColor(255, 0, 0, 25));

    // The label band is centred vertically in the face; with a face 24 high and text 14 high, top
    // is f.top + 5 and the band covers 14 rows.
    const int textHeight = static_cast<int>(GetTextHeight(mLabel));
    const int top = f.top + ((f.bottom - f.top) - textHeight) / 2;
    const ZRect label(f.left, top, f.right, top + textHeight);
    DrawOffLabel(label);
    DrawOverLabel(label);
    DrawOnLabel(label);
    DrawDisabledLabel(label);
    // Pressed labels are drawn two pixels right and down, directly rather than through a virtual
    // hook.
    DrawLabel(*mPressWhileOn, Moved(label, 2, 2), mLabelOffColor);
    DrawLabel(*mPressWhileOff, Moved(label, 2, 2), mLabelOffColor);

    // All six images are rebuilt and registered on every attach, and UpdateStateBitmap runs before
    // the base class finishes attaching.
    SetStateImage("off", mOff);
    SetStateImage("over", mOver);
    SetStateImage("on", mOn);
    SetStateImage("disabled_off", mDisabled);
    SetStateImage("presswhileon", mPressWhileOn);
    SetStateImage("presswhileoff", mPressWhileOff);
    UpdateStateBitmap();
    ZBitmapButton::AttachedToWindow();
}

// ---------------------------------------------------------------------------
// ZMetalDividerView

ZMetalDividerView::ZMetalDividerView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZView(element, looper)
{
}

ZMetalDividerView::~ZMetalDividerView() = default;

bool ZMetalDividerView::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZMetalDividerViewClass") == 0)
        return true;
    return ZView::IsKindOf(className);
}

// The update rect is ignored and the whole line pair is redrawn.
void ZMetalDividerView::Draw(const ZRect&)
{
    boost::shared_ptr<ZDrawingContext> context = GetDrawingContext();
    if (!context)
        return;
    const int w = GetWidth();
    const int h = GetHeight();
    context->SetAntialias(false);
    SetPenWidth(1);
    // A view taller than wide gets a vertical pair; square or wider views get a horizontal pair.
    // Each pair is a faint dark line followed by a translucent white line one pixel further on,
    // e.g. at x 1 and 2 for a view 4 wide.
    if (w < h) {
        SetPenColor(ZColor(0, 0, 0, 15));
        DrawLine(w / 2 - 1, 0, w / 2 - 1, h);
        SetPenColor(ZColor(255, 255, 255, 77));
        DrawLine(w / 2, 0, w / 2, h);
    } else {
        SetPenColor(ZColor(0, 0, 0, 15));
        DrawLine(0, h / 2, w, h / 2);
        SetPenColor(ZColor(255, 255, 255, 77));
        DrawLine(0, h / 2 + 1, w, h / 2 + 1);
    }
}

// ---------------------------------------------------------------------------
// ZMetalPopupMenu

ZMetalPopupMenu::ZMetalPopupMenu(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZPopupMenu(element, looper)
{
    // Only the tint is read here; without a tintcolor child the tint keeps its default light grey.
    if (element)
        if (auto tint = element->FindFirstChild("tintcolor"))
            mTint = ZColor(tint);
}

ZMetalPopupMenu::~ZMetalPopupMenu() = default;

bool ZMetalPopupMenu::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZMetalPopupMenuClass") == 0)
        return true;
    return ZPopupMenu::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZMetalPopupMenu::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZMetalPopupMenu::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

// The image is built at the first draw, when the view's size is known, and reused afterwards;
// ZPopupMenu::Draw runs after it in every case.
void ZMetalPopupMenu::Draw(const ZRect& update)
{
    if (!mMenuBitmap)
        BuildMenuImage();
    ZPopupMenu::Draw(update);
}

// Paints the menu face: a rounded outline of radius 6 filled with the tint, 18 shaded rows at the
// top, a 17-pixel strip down the right edge with its own shading and two arrows, and a
// half-transparent border stroke.
void ZMetalPopupMenu::BuildMenuImage()
{
    const int w = GetWidth();
    const int h = GetHeight();
    boost::shared_ptr<ZBitmap> image(new ZBitmap(w, h, static_cast<ZDrawingContext*>(nullptr), 0, false));
    // If the bitmap has no image, mMenuBitmap stays null, so the next Draw tries again.
    if (!image->HasImage())
        return;
    // Each entry is the grey level of one row, drawn as a line across the image for rows 1 to 18;
    // kStrip does the same across the strip.
    static const int kFace[18] = {251, 249, 246, 245, 245, 245, 245, 245, 233, 233, 233, 233, 233, 234, 236, 239, 244, 134};
    static const int kStrip[18] = {227, 209, 206, 201, 199, 194, 191, 186, 169, 154, 148, 142, 137, 132, 127, 124, 146, 137};
    image->SetAntialias(true);
    ZPath outline;
    outline.AddArc(ZPoint(6, 6), 6, 180, 90);
    outline.AddArc(ZPoint(w - 6, 6), 6, 270, 90);
    outline.AddArc(ZPoint(w - 6, h - 6), 6, 0, 90);
    outline.AddArc(ZPoint(6, h - 6), 6, 90, 90);
    outline.Close();
    // The outline clip stays in force for the tint, the rows, the strip and the arrows, so none of
    // them spill past the rounded corners.
    ZDrawingContext::ZSavedGraphicsState* outer = image->SaveState(0);
    image->SetClipPath(outline);
    image->SetFillColor(mTint);
    image->FillRect(0, 0, w, h);
    image->SetPenWidth(1);
    for (int y = 1; y <= 18; ++y) {
        const auto g = static_cast<std::uint8_t>(kFace[y - 1]);
        image->SetPenColor(ZColor(g, g, g, 255));
        image->DrawLine(0, y, w, y);
    }
    {
        // A second clip limits the strip to its column with the outline's rounded right corners;
        // restoring it returns to the outline clip alone.
        ZDrawingContext::ZSavedGraphicsState* strip = image->SaveState(0);
        ZPath right;
        right.MoveTo(ZPoint(w - 17, 0));
        right.AddArc(ZPoint(w - 6, 6), 6, 270, 90);
        right.AddArc(ZPoint(w - 6, h - 6), 6, 0, 90);
        right.LineTo(ZPoint(w - 17, h));
        right.Close();
        image->SetClipPath(right);
        image->SetFillColor(ZColor(176, 176, 176, 255));
        image->FillRect(w - 17, 0, w, h);
        for (int y = 1; y <= 18; ++y) {
            const auto g = static_cast<std::uint8_t>(kStrip[y - 1]);
            image->SetPenColor(ZColor(g, g, g, 255));
            image->DrawLine(w - 17, y, w, y);
        }
        image->RestoreState(strip);
    }
    // Up and down arrows on the strip.
    auto arrow = [&](int x, int y, float sy) {
        ZDrawingContext::ZSavedGraphicsState* state = image->SaveState(0);
        image->Translate(x, y);
        image->Scale(0.5f, sy);
        image->ResetPath();
        image->PathLine(ZPoint(12, 8), ZPoint(0, 8));
        image->PathLine(ZPoint(0, 8), ZPoint(6, 0));
        image->ClosePath();
        image->SetFillColor(ZColor(0, 0, 0, 255));
        image->FillPath();
        image->ResetPath();
        image->RestoreState(state);
    };
    arrow(w - 13, 4, 0.5f);
    arrow(w - 13, 15, -0.5f);
    // The outline is stroked after the outer clip is removed, so the clip does not cut off the
    // outer half of the 2-pixel stroke.
    image->RestoreState(outer);
    image->ResetPath();
    image->AddPath(outline);
    image->SetPenWidth(2);
    image->SetPenColor(ZColor(0, 0, 0, 128));
    image->StrokePath();
    image->ResetPath();
    mMenuBitmap = image;
}

// ---------------------------------------------------------------------------
// ZMetalSlider

ZMetalSlider::ZMetalSlider(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZSlider(element, looper)
{
    // Only the thumb height is read here; everything else comes from ZSlider.
    if (element)
        SetThumbHeight(element->GetIntAttribute("thumbheight"));
}

ZMetalSlider::~ZMetalSlider() = default;

boost::shared_ptr<ZXMLElement> ZMetalSlider::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZMetalSlider::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

// Draws two 2-pixel lines along the track between the thumb margins: a grey line offset by one
// pixel, with a black line that is half transparent when the element is disabled. For a horizontal
// slider with ts 8 and w 100, the black line runs from x 8 to 92 and the grey one to 93.
void ZMetalSlider::DrawTrack(const ZRect&)
{
    boost::shared_ptr<ZDrawingContext> context = GetDrawingContext();
    if (!context)
        return;
    const int w = GetWidth();
    const int h = GetHeight();
    const int ts = mThumbSize;
    const int th = mThumbHeight;
    const std::uint8_t alpha = ElementEnabled() ? 255 : 128;
    context->SetAntialias(true);
    SetPenWidth(2);
    if (mVertical) {
        SetPenColor(ZColor(182, 182, 182, 255));
        DrawLine(th / 2 - 1, ts, th / 2 - 1, h - ts);
        SetPenColor(ZColor(0, 0, 0, alpha));
        DrawLine(th / 2, ts, th / 2, h - ts);
    } else {
        SetPenColor(ZColor(182, 182, 182, 255));
        DrawLine(ts, th / 2 + 1, w + 1 - ts, th / 2 + 1);
        SetPenColor(ZColor(0, 0, 0, alpha));
        DrawLine(ts, th / 2, w - ts, th / 2);
    }
    SetPenWidth(1);
}

// The marks and labels are drawn once into a cached image the size of the view, which is then
// drawn on every call; changing the range or mark count after the first draw does not rebuild it.
void ZMetalSlider::DrawScaleMarks()
{
    boost::shared_ptr<ZDrawingContext> context = GetDrawingContext();
    const int n = mScaleMarks;
    if (!context || n < 1)
        return;
    if (!mScaleImage) {
        mScaleImage.reset(new ZBitmap(GetWidth(), GetHeight(), context, 0, false));
        ZBitmap& image = *mScaleImage;
        const int iw = image.GetWidth();
        const int ih = image.GetHeight();
        const int ts = mThumbSize;
        const int th = mThumbHeight;
        image.SetAntialias(false);
        image.SetPenWidth(1);
        image.SetFont(GetFont());
        for (int k = 0; k < n; ++k) {
            // A single mark stands at the track's start and reads the minimum (or maximum).
            const float step = n > 1 ? (mMax - mMin) / static_cast<float>(n - 1) * static_cast<float>(k) : 0.0f;
            if (!mVertical) {
                // The spacing is an integer; with iw 200, ts 8 and 5 marks it is (200 - 16 - 1) /
                // 4 = 45, placing marks at x 8, 53, 98, 143 and 188.
                const int x = ts + (n > 1 ? k * ((iw - 2 * ts - 1) / (n - 1)) : 0);
                int bottom = ih;
                ZString text;
                int textHeight = 0;
                if (mDrawScaleText) {
                    // The cast truncates the label to an integer, so 12.7 reads 12.
                    text = ZString(std::to_string(static_cast<long long>(mMin + step)).c_str());
                    textHeight = static_cast<int>(image.GetTextHeight(text));
                    // With text, the mark line stops above the label row at the bottom of the
                    // image.
                    bottom = ih - textHeight;
                }
                image.SetPenColor(ZColor(0, 0, 0, 117));
                image.DrawLine(x, th / 2 + 3, x, bottom);
                image.SetPenColor(ZColor(255, 255, 255, 28));
                image.DrawLine(x + 1, th / 2 + 3, x + 1, bottom);
                if (mDrawScaleText) {
                    const int tw = static_cast<int>(image.GetTextWidth(text));
                    image.SetPenColor(ZColor(51, 51, 51, 255));
                    // The text rect reaches tw pixels to each side of the mark.
                    image.DrawString(text, ZRect(x - tw, ih - textHeight, x + tw + 1, ih), 0, 0, 0);
                }
            } else {
                // The spacing is (ih - 2 * ts) / (n - 1), and marks start one pixel below the
                // thumb margin.
                const int y = ts + 1 + (n > 1 ? k * ((ih - 2 * ts) / (n - 1)) : 0);
                image.SetPenColor(ZColor(0, 0, 0, 117));
                image.DrawLine(th / 2 + 1, y, th / 2 + 5, y);
                image.SetPenColor(ZColor(255, 255, 255, 28));
                image.DrawLine(th / 2 + 1, y + 1, th / 2 + 5, y + 1);
                if (mDrawScaleText) {
                    // Vertical labels count down from the maximum at the top, so mark k reads mMax
                    // - step.
                    const ZString text(std::to_string(static_cast<long long>(mMax - step)).c_str());
                    const int textHeight = static_cast<int>(image.GetTextHeight(text));
                    const int tw = static_cast<int>(image.GetTextWidth(text));
                    image.SetPenColor(ZColor(51, 51, 51, 255));
                    // Labels sit right of the short tick, starting 8 pixels past the track centre.
                    image.DrawString(text, ZRect(th / 2 + 8, y - textHeight / 2, th / 2 + 8 + tw + 1, y + textHeight),
                                     0, 1, 0);
                }
            }
        }
    }
    context->DrawBitmapAt(*mScaleImage, 0, 0, 1.0f);
}

} // namespace osmy
