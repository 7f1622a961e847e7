/*
 * Lays out a box's subviews in a row or a column. Visible children with flex 0 keep their length
 * along the main axis, and children with flex above 0 share what is left by weight, each between
 * its own minimum and maximum. Each child is then placed along the main axis by the box's packing,
 * and across it by the child's own alignment. The XML constructor builds the children from a
 * "boxviews" element: registry-made views, spacers and splitter bars. A ZSplitterBar is itself a
 * box that holds a grip. Dragging it sends ZBOXREDISTIBUTE to its parent box, whose Redistribute
 * resizes one or two children, or a child and the box itself, by the drag offset and lays them out
 * again.
 */
#include "ZBox.h"

#include "ZApp.h"
#include "ZBitmap.h"
#include "ZClassRegistry.h"
#include "ZDrawingContext.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZViewXML.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace osmy {

namespace {

// Declared [[noreturn]] because ZTHROW leaves the function, so callers that check a message field
// need no return after calling it.
[[noreturn]] void Missing(const char* text)
{
    ZTHROW(ZException::kFailed, text);
}

// A null text and any unknown word both give 0, the same as "start". The values 0, 1 and 2 are the
// ones mPacking holds and SizeChanged switches on.
int ParsePacking(const char* text)
{
    if (text == nullptr)
        return 0;
    auto is = [text](const char* s) { return std::strcmp(text, s) == 0; };
    if (is("bottom") || is("right") || is("end"))
        return 1;
    if (is("center"))
        return 2;
    return 0;
}

// "grow" is accepted only for the after side. A before side of "grow", a missing attribute or an
// unknown word all fall back to kClosest.
int ParseSide(const char* text, bool after)
{
    if (text == nullptr)
        return ZSplitterBar::kClosest;
    if (std::strcmp(text, "farthest") == 0)
        return ZSplitterBar::kFarthest;
    if (after && std::strcmp(text, "grow") == 0)
        return ZSplitterBar::kGrow;
    if (std::strcmp(text, "none") == 0)
        return ZSplitterBar::kNone;
    return ZSplitterBar::kClosest;
}

// Integer attribute with a default for absence.
int IntOr(const boost::shared_ptr<ZXMLElement>& e, const char* name, int otherwise)
{
    return e->HasAttribute(name) ? e->GetIntAttribute(name) : otherwise;
}

} // namespace

ZBox::ZBox(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZView(element, looper)
{
    // With no element the box keeps its member defaults and gets no children.
    if (!element)
        return;
    // Only an exact "vertical" makes a column; any other value, or none, makes a row.
    mOrientation = element->AttributeEquals("orient", "vertical") ? kVertical : kHorizontal;
    mPacking = ParsePacking(element->GetAttribute("packing"));
    if (boost::shared_ptr<ZXMLElement> boxviews = element->FindFirstChild("boxviews"))
        LayoutSubviews(boxviews);
}

// Builds an empty box with no XML; children must be added by the caller, as ZSplitterBar's
// constructor does.
ZBox::ZBox(const char* name, const ZRect& frame, int orientation, int packing, ZLooper* looper)
    : ZView(name, frame, looper, 0), mOrientation(orientation), mPacking(packing)
{
}

ZBox::~ZBox() = default;

bool ZBox::IsKindOf(const char* className) const
{
    if (className != nullptr && std::strcmp(className, "ZBoxClass") == 0)
        return true;
    return ZView::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZBox::ExtractHeader()
{
    ZTHROW(ZException::kNotImplemented, "Implement ExtractHeader\n");
}

void ZBox::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(ZException::kNotImplemented, "Implement ExtractBody\n");
}

void ZBox::LayoutSubviews(const boost::shared_ptr<ZXMLElement>& boxviews)
{
    // Only the tags view, spacer and splitter make children, and they are added in document order,
    // which is the layout order. Other tags are skipped.
    viewxml::ForEachChild(boxviews, [this](const boost::shared_ptr<ZXMLElement>& child) {
        if (child->IsTag("view")) {
            const char* className = child->GetAttribute("class");
            if (className == nullptr)
                ZTHROW(ZException::kFailed, "ERROR (ZView::LayoutSubviews) no class name found in XML!\n");
            const char* name = child->GetAttribute("name");
            boost::shared_ptr<ZView> view;
            try {
                // Without a registry, view stays null and the error below is thrown.
                if (ZClassRegistry* registry = ZClassRegistry::ForApp(GetApp()))
                    view = boost::dynamic_pointer_cast<ZView>(registry->CreateObject(className, child));
            } catch (const ZException& e) {
                // An unregistered class is reported as a view that cannot be made;
                // a failing constructor's own exception passes.
                if (std::string(e.GetMessage().ToStdString()).rfind("Unregistered Class ", 0) != 0)
                    throw;
            }
            // Reached both when the registry had no such class and when a created object is not a
            // ZView.
            if (!view) {
                std::string text = std::string("ERROR (ZView::LayoutSubviews) '") + className + "' class (name='" +
                                   (name ? name : "") + "') found in XML, unable to make instance!\n";
                ZTHROW(ZException::kFailed, text.c_str());
            }
            AddSubview(view, false);
        } else if (child->IsTag("spacer")) {
            // A spacer is a plain view, 2 pixels thick across the main axis and "size" long along
            // it. Its minimum and maximum come from the attributes, each 0 when absent.
            auto spacer = boost::shared_ptr<ZView>(new ZView(child, GetLooper()));
            const int size = IntOr(child, "size", 0);
            const int minSize = IntOr(child, "minsize", 0);
            const int maxSize = IntOr(child, "maxsize", 0);
            if (mOrientation == kHorizontal) {
                spacer->SetSizeQuietly(size, 2);
                spacer->SetMinWidth(minSize);
                spacer->SetMaxWidth(maxSize);
            } else {
                spacer->SetSizeQuietly(2, size);
                spacer->SetMinHeight(minSize);
                spacer->SetMaxHeight(maxSize);
            }
            // Red marks a flexible spacer and green a fixed one, but the colour is only drawn when
            // the "debug" attribute is true.
            spacer->SetBackgroundColor(spacer->GetFlex() > 0 ? ZColor(255, 0, 0, 255) : ZColor(0, 255, 0, 255));
            spacer->SetDrawsBackground(child->GetBoolAttribute("debug"));
            AddSubview(spacer, false);
        } else if (child->IsTag("splitter")) {
            // The bar runs across the box: a row gets a vertical bar "size" pixels wide (5 by
            // default) and as tall as the box. Flex 0 and stretch alignment keep that thickness
            // and let Place fill the cross axis.
            const int size = IntOr(child, "size", 5);
            const int across = mOrientation == kHorizontal ? kVertical : kHorizontal;
            ZRect frame = mOrientation == kHorizontal ? ZRect(0, 0, size, GetHeight()) : ZRect(0, 0, GetWidth(), size);
            auto bar = boost::shared_ptr<ZSplitterBar>(new ZSplitterBar("splitter", frame, across, kPackCentre, GetLooper()));
            bar->SetBefore(ParseSide(child->GetAttribute("before"), false));
            bar->SetAfter(ParseSide(child->GetAttribute("after"), true));
            bar->SetFlex(0);
            bar->SetAlign(kAlignStretch);
            bar->SetBackgroundColor(ZColor(190, 190, 210, 255));
            bar->SetDrawsBackground(true);
            bar->SetGrippy(child->GetBoolAttribute("grippy"));
            AddSubview(bar, false);
        }
    });
}

std::vector<boost::shared_ptr<ZView>> ZBox::Children() const
{
    // Keeps subview order. An entry is null if GetSubview gives nothing, so every caller checks
    // for null before using it.
    std::vector<boost::shared_ptr<ZView>> out;
    for (int i = 0, n = CountSubviews(); i < n; ++i) {
        boost::shared_ptr<ZView> v;
        GetSubview(i, v);
        out.push_back(v);
    }
    return out;
}

int ZBox::MainLength(const ZView& v) const { return mOrientation == kHorizontal ? v.GetWidth() : v.GetHeight(); }
int ZBox::CrossLength(const ZView& v) const { return mOrientation == kHorizontal ? v.GetHeight() : v.GetWidth(); }
int ZBox::MainMin(const ZView& v) const { return mOrientation == kHorizontal ? v.GetMinWidth() : v.GetMinHeight(); }
int ZBox::MainMax(const ZView& v) const { return mOrientation == kHorizontal ? v.GetMaxWidth() : v.GetMaxHeight(); }

// With layOut the new length goes through SetSize, with the other dimension unchanged. Otherwise
// only SetWidth or SetHeight is called, which Redistribute uses for trial lengths.
void ZBox::SetMainLength(ZView& v, int length, bool layOut)
{
    const int w = mOrientation == kHorizontal ? length : v.GetWidth();
    const int h = mOrientation == kHorizontal ? v.GetHeight() : length;
    if (layOut)
        v.SetSize(w, h);
    else if (mOrientation == kHorizontal)
        v.SetWidth(w);
    else
        v.SetHeight(h);
}

void ZBox::ElementChanged(ZElement*)
{
    Invalidate();
}

void ZBox::AttachedToWindow()
{
    // Lays the children out once the box joins a window.
    SizeChanged();
}

void ZBox::Place(ZView& child, int along, int length)
{
    // C is the box's cross length and c the child's. For centre, with C=30 and c=11, pos is
    // 15-5=10.
    const int C = mOrientation == kHorizontal ? GetHeight() : GetWidth();
    const int c = CrossLength(child);
    const int crossMin = mOrientation == kHorizontal ? child.GetMinHeight() : child.GetMinWidth();
    const int crossMax = mOrientation == kHorizontal ? child.GetMaxHeight() : child.GetMaxWidth();
    int pos = 0;
    int size = c;
    switch (child.GetAlign()) {
    case kAlignCentre: pos = C / 2 - c / 2; break;
    case kAlignBegin: pos = 0; break;
    case kAlignEnd: pos = C - c; break;
    // Stretch fills C when C lies within the child's cross limits. Otherwise it centres the child
    // at its limit: with C=100 and max 60, pos=50-30=20 and size=60. When min is above C, pos goes
    // negative and the child overhangs both edges.
    case kAlignStretch:
        if (crossMin <= C && C <= crossMax) {
            pos = 0;
            size = C;
        } else if (crossMax < C) {
            pos = C / 2 - crossMax / 2;
            size = crossMax;
        } else {
            pos = C / 2 - crossMin / 2;
            size = crossMin;
        }
        break;
    // Any other alignment leaves the child at cross position 0 with its current cross size.
    default: break;
    }
    if (mOrientation == kHorizontal) {
        child.SetFrameOrigin(ZPoint(along, pos));
        child.SetSize(length, size);
    } else {
        child.SetFrameOrigin(ZPoint(pos, along));
        child.SetSize(size, length);
    }
}

void ZBox::SizeChanged()
{
    const std::vector<boost::shared_ptr<ZView>> children = Children();
    const std::size_t n = children.size();
    // remaining ends as the box length minus the fixed visible children. Flexible children start
    // at their minimum, and minTotal sums those minimums.
    const int L = OwnMainLength();
    int remaining = L;
    int fixedTotal = 0;
    std::vector<float> weight(n, 0.0f), size(n, 0.0f), minimum(n, 0.0f), maximum(n, 0.0f);
    std::vector<std::size_t> flexible;
    float minTotal = 0.0f;
    float weightTotal = 0.0f;
    auto shown = [](const boost::shared_ptr<ZView>& v) { return v && v->IsVisible(); };
    for (std::size_t i = 0; i < n; ++i) {
        if (!shown(children[i]))
            continue;
        const ZView& v = *children[i];
        if (v.GetFlex() <= 0) {
            remaining -= MainLength(v);
            fixedTotal += MainLength(v);
        } else {
            flexible.push_back(i);
            weight[i] = static_cast<float>(v.GetFlex());
            minimum[i] = static_cast<float>(MainMin(v));
            maximum[i] = static_cast<float>(MainMax(v));
            size[i] = minimum[i];
            minTotal += minimum[i];
            weightTotal += weight[i];
        }
    }
    // Growth happens only when there is room beyond the minimums. Otherwise flexible children keep
    // their minimum, even if that overflows the box.
    if (static_cast<float>(remaining) > minTotal && !flexible.empty()) {
        // Grow the whole list together; each pass freezes the child that
        // reaches its maximum first.
        float grown = minTotal;
        float l = weightTotal;
        for (;;) {
            std::size_t chosen = flexible.front();
            float step = 100000.0f;
            bool found = false;
            for (std::size_t i : flexible) {
                if (weight[i] <= 0.0f)
                    continue;
                // v is the total growth, shared by weight among the still-growing children, at
                // which child i reaches its maximum. Example: 300 to share, weights 1 and 2,
                // maxima 50 and 1000, l=3. Child 1 gives 150 and child 2 gives 1500. Child 1 is
                // frozen at 50 while child 2 reaches 100, and the last 150 all goes to child 2,
                // ending at 250.
                float v = l * (maximum[i] - size[i]) / weight[i];
                // Limits 100000 or more away are not candidates. If no child qualifies, step stays
                // 100000 and the pass is usually the last.
                if (v < 100000.0f && (!found || v < step)) {
                    step = v;
                    chosen = i;
                    found = true;
                }
            }
            // The final pass hands out only what is left, so the flexible sizes sum to remaining.
            const bool last = grown + step >= static_cast<float>(remaining);
            const float share = last ? static_cast<float>(remaining) - grown : step;
            for (std::size_t i : flexible)
                if (weight[i] > 0.0f)
                    size[i] += share * weight[i] / l;
            if (last)
                break;
            grown += step;
            l -= weight[chosen];
            weight[chosen] = 0.0f;
            // Once every child is frozen at its maximum, any space still left stays unused.
            if (std::none_of(flexible.begin(), flexible.end(), [&](std::size_t i) { return weight[i] > 0.0f; }))
                break;
        }
    }
    // Flexible sizes are truncated to whole pixels, and S sums the truncated flexible lengths.
    std::vector<int> length(n, 0);
    int S = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!shown(children[i]))
            continue;
        if (children[i]->GetFlex() <= 0) {
            length[i] = MainLength(*children[i]);
        } else {
            length[i] = static_cast<int>(size[i]);
            S += length[i];
        }
    }
    // The pixels lost to truncation go one each to the first flexible
    // children; every child, hidden or fixed, counts one off.
    int r = remaining - S;
    // Example: r=2 with children fixed, flexible, flexible. The fixed child uses up one pixel, the
    // second child gains 1 and the third gains none. A negative r, from overflowing minimums, is
    // treated as 0.
    for (std::size_t i = 0; i < n; ++i) {
        if (r < 0)
            r = 0;
        if (children[i] && children[i]->GetFlex() > 0 && r > 0)
            length[i] += 1;
        r -= 1;
    }
    switch (mPacking) {
    case kPackStart:
    case kPackCentre: {
        // Centre starts at half the unused length: with L=400, S=200 and fixedTotal=100, the first
        // child goes at 50.
        int a = mPacking == kPackStart ? 0 : static_cast<int>((L - S - fixedTotal) * 0.5);
        for (std::size_t i = 0; i < n; ++i) {
            if (!shown(children[i]))
                continue;
            Place(*children[i], a, length[i]);
            a += length[i];
        }
        break;
    }
    case kPackEnd: {
        // End packing walks the children from the last one back, so the last child ends flush with
        // the box's far edge.
        int p = L;
        for (std::size_t i = n; i-- > 0;) {
            if (!shown(children[i]))
                continue;
            p -= length[i];
            Place(*children[i], p, length[i]);
        }
        break;
    }
    // Any other packing value moves nothing.
    default: break;
    }
}

int ZBox::GetMinWidth() const
{
    int result = 0;
    for (const auto& v : Children()) {
        if (!v || !v->IsVisible())
            continue;
        // In a row, widths add up, counting the minimum for flexible children and the current
        // width for fixed ones. An empty box gives 0.
        if (mOrientation == kHorizontal)
            result += v->GetFlex() > 0 ? v->GetMinWidth() : v->GetWidth();
        else
            result = std::max(result, v->GetMinWidth()); // across a column: the widest minimum
    }
    return result;
}

int ZBox::GetMaxWidth() const
{
    int result = 0;
    for (const auto& v : Children()) {
        if (!v || !v->IsVisible())
            continue;
        if (mOrientation == kHorizontal)
            result += v->GetFlex() > 0 ? v->GetMaxWidth() : v->GetWidth();
        else
            result += v->GetMaxWidth();
    }
    return result;
}

int ZBox::GetMinHeight() const
{
    // An empty column falls back to the view's own limit, while an empty row gives 0.
    if (mOrientation == kVertical && CountSubviews() == 0)
        return ZView::GetMinHeight();
    int result = 0;
    for (const auto& v : Children()) {
        if (!v || !v->IsVisible())
            continue;
        // In a row the tallest minimum counts, and in a column the heights add up as in
        // GetMinWidth.
        if (mOrientation == kHorizontal)
            result = std::max(result, v->GetMinHeight());
        else
            result += v->GetFlex() > 0 ? v->GetMinHeight() : v->GetHeight();
    }
    return result;
}

int ZBox::GetMaxHeight() const
{
    if (mOrientation == kVertical && CountSubviews() == 0)
        return ZView::GetMaxHeight();
    int result = 0;
    for (const auto& v : Children()) {
        if (!v || !v->IsVisible())
            continue;
        if (mOrientation == kHorizontal)
            result = std::max(result, v->GetFlex() > 0 ? v->GetMaxHeight() : v->GetHeight());
        else
            result += v->GetMaxHeight();
    }
    return result;
}

void ZBox::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // Only splitter messages are handled here, and every other code goes to ZView.
    if (message && message->GetCode() == ZBOXREDISTIBUTE) {
        Redistribute(*message);
        return;
    }
    ZView::HandleZMessage(message);
}

void ZBox::Redistribute(const ZMessage& m)
{
    // Mode and Offset are required, and a missing one throws. The index fields are read only for
    // the mode that needs them.
    ZResizeTargetMode mode = kResizeOneView;
    if (!m.FindItem<ZResizeTargetMode>("Mode", &mode))
        Missing("Couldn't find mode in Message");
    std::int32_t offset = 0;
    if (!m.FindInt32("Offset", &offset))
        Missing("Couldn't find Offset in Message");
    auto child = [this](std::int32_t index) {
        boost::shared_ptr<ZView> v;
        // A negative index, which a splitter sends for a side of "none" or "grow" or for a missing
        // neighbour, gives null and the request is dropped.
        if (index >= 0)
            GetSubview(index, v);
        return v;
    };
    auto within = [this](const ZView& v, int length) { return MainMin(v) <= length && length <= MainMax(v); };
    if (mode == kResizeOneView || mode == kResizeViewAndBox) {
        std::int32_t index = 0;
        if (!m.FindInt32("View", &index))
            Missing("Couldn't find View in Message");
        boost::shared_ptr<ZView> v = child(index);
        if (!v)
            return;
        // Example: a child 100 long with Offset 20 asks for 120. In one-view mode it is applied
        // only within the child's limits, then every child is laid out again.
        const int next = MainLength(*v) + offset;
        if (mode == kResizeOneView) {
            if (!within(*v, next))
                return;
            SetMainLength(*v, next, true);
            SizeChanged();
            Invalidate();
            return;
        }
        // Box mode needs both the child and the box to be fixed, so that the new lengths are not
        // overwritten by flex layout.
        if (v->GetFlex() != 0 || GetFlex() != 0 || !within(*v, next))
            return;
        // The box's limits follow its children: judge them with the child at its new length.
        const int before = MainLength(*v);
        SetMainLength(*v, next, false);
        // MainMin and MainMax of the box call its own GetMin/Max overrides, which add up the
        // children, so the child must already hold its trial length. A failed check restores the
        // old length.
        const int boxNext = OwnMainLength() + offset;
        if (!within(*this, boxNext)) {
            SetMainLength(*v, before, false);
            return;
        }
        SetMainLength(*v, next, true);
        SetMainLength(*this, boxNext, true);
        // The parent is told the box changed size and is redrawn. The box's own children are laid
        // out through the SetSize calls.
        if (ZView* parent = GetParent()) {
            parent->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZCHILDRESIZED)));
            parent->Invalidate();
        }
        return;
    }
    if (mode == kResizeTwoViews) {
        std::int32_t i1 = 0, i2 = 0;
        if (!m.FindInt32("View1", &i1))
            Missing("Couldn't find View1 in Message");
        if (!m.FindInt32("View2", &i2))
            Missing("Couldn't find View2 in Message");
        boost::shared_ptr<ZView> a = child(i1);
        boost::shared_ptr<ZView> b = child(i2);
        if (!a || !b || a->GetFlex() != 0 || b->GetFlex() != 0)
            return;
        // Two views trade pixels so their total stays the same: Offset 10 takes a 100/200 pair to
        // 110/190. If either result is outside its limits, nothing changes, and both views must be
        // fixed.
        const int na = MainLength(*a) + offset;
        const int nb = MainLength(*b) - offset;
        if (!within(*a, na) || !within(*b, nb))
            return;
        SetMainLength(*a, na, false);
        SetMainLength(*b, nb, false);
        SizeChanged();
        Invalidate();
    }
}

// ---------------------------------------------------------------------------

ZSplitterBar::ZSplitterBar(const char* name, const ZRect& frame, int orientation, int packing, ZLooper* looper)
    : ZBox(name, frame, orientation, packing, looper)
{
    // The bar is a box with two flexible fillers of equal weight, one on each side of a grip. The
    // fillers share the space the grip leaves, so the grip sits between them. The grip is 40
    // pixels along the bar and 2 less than the bar's thickness across it.
    const int w = frame.right - frame.left;
    const int h = frame.bottom - frame.top;
    auto top = boost::shared_ptr<ZView>(new ZView("flextop", ZRect(0, 0, 1, 1), looper, 0));
    top->SetFlex(1);
    AddSubview(top);
    const bool horizontalBar = orientation == kHorizontal;
    ZRect gripFrame = horizontalBar ? ZRect(0, 0, 40, h - 2) : ZRect(0, 0, w - 2, 40);
    mGripView = boost::shared_ptr<ZView>(new ZView("grippy", gripFrame, looper, 0));
    mGripView->SetFlex(0);
    ZApp* app = looper != nullptr ? looper->GetApp() : nullptr;
    mGripView->SetBackgroundBitmap(
        new ZBitmap(ZString(horizontalBar ? "splitter_grip_horz.png" : "splitter_grip_vert.png"), app));
    mGripView->SetBackgroundBitmapStyle(horizontalBar ? kBgStretchHeight : kBgStretchWidth);
    mGripView->SetBackgroundColor(ZColor(180, 180, 180, 255));
    mGripView->SetDrawsBackground(true);
    mGripView->SetAlign(kAlignCentre);
    AddSubview(mGripView);
    auto bottom = boost::shared_ptr<ZView>(new ZView("flexbottom", ZRect(0, 0, 1, 1), looper, 0));
    bottom->SetFlex(1);
    AddSubview(bottom);
}

ZSplitterBar::~ZSplitterBar()
{
    // The grip's background bitmap is cleared before the bar's members are released.
    if (mGripView)
        mGripView->SetBackgroundBitmap(nullptr);
}

void ZSplitterBar::SetGrippy(bool grippy)
{
    mGripShown = grippy;
    // Showing or hiding the grip changes which children SizeChanged counts, so the fillers are
    // laid out again to take up or give back its space.
    if (grippy)
        mGripView->Show();
    else
        mGripView->Hide();
    SizeChanged();
}

void ZSplitterBar::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message) {
        ZView::HandleZMessage(message);
        return;
    }
    ZPoint p;
    std::uint32_t mods = 0;
    switch (message->GetCode()) {
    // Each mouse message must carry its point and modifier fields, and a missing field throws.
    // mPressPoint is stored after MouseDown and is the origin for every drag offset.
    case ZMOUSEDOWN:
        if (!message->FindPoint("ClickPoint", &p))
            Missing("Couldn't find ClickPoint in Message");
        if (!message->FindUInt32("MouseMods", &mods))
            Missing("Couldn't find MouseMods in message");
        SetCursor(SizingCursor());
        MouseDown(p, mods);
        mPressPoint = p;
        return;
    case ZMOUSEUP:
        if (!message->FindPoint("UpPoint", &p))
            Missing("Couldn't find UpPoint in message");
        if (!message->FindUInt32("MouseMods", &mods))
            Missing("Couldn't find MouseMods in message");
        SetCursor(5);
        MouseUp(p, mods);
        return;
    case ZMOUSEMOVED:
        if (!message->FindPoint("MovePoint", &p))
            Missing("Couldn't find MovePoint in message");
        if (!message->FindUInt32("MouseMods", &mods))
            Missing("Couldn't find MouseMods in message");
        SetCursor(SizingCursor());
        // Moves are ignored unless a press started tracking.
        if (IsTracking())
            MouseMoved(p, mods);
        return;
    default:
        ZView::HandleZMessage(message);
        return;
    }
}

void ZSplitterBar::MouseDown(const ZPoint&, std::uint32_t)
{
    SetTracking(true, true);
}

void ZSplitterBar::MouseUp(const ZPoint&, std::uint32_t)
{
    if (IsTracking())
        SetTracking(false, true);
}

void ZSplitterBar::MouseMoved(const ZPoint& point, std::uint32_t)
{
    // A vertical bar, which sits in a row, measures the drag along x, and a horizontal bar
    // measures it along y. d is the distance from the press point, not from the previous move.
    const int d = GetOrientation() == kVertical ? point.x - mPressPoint.x : point.y - mPressPoint.y;
    ZView* parent = GetParent();
    int i = 0;
    if (parent == nullptr || !parent->IndexOfSubview(this, i))
        return;
    const int n = parent->CountSubviews();
    // Closest uses the neighbour in the parent's subview order, farthest uses the first or last
    // subview, and any other side gives -1. At either end of the parent, closest also gives an
    // out-of-range index, which Redistribute ignores.
    const int first = mBefore == kClosest ? i - 1 : mBefore == kFarthest ? 0 : -1;
    const int second = mAfter == kClosest ? i + 1 : mAfter == kFarthest ? n - 1 : -1;
    auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZBOXREDISTIBUTE));
    const bool before = mBefore == kClosest || mBefore == kFarthest;
    const bool after = mAfter == kClosest || mAfter == kFarthest;
    if (before && after) {
        message->AddItem<ZResizeTargetMode>("Mode", kResizeTwoViews);
        message->AddInt32("View1", first);
        message->AddInt32("View2", second);
        message->AddInt32("Offset", d);
    } else if (before && mAfter == kGrow) {
        message->AddItem<ZResizeTargetMode>("Mode", kResizeViewAndBox);
        message->AddInt32("View", first);
        message->AddInt32("Offset", d);
    } else if (before && mAfter == kNone) {
        message->AddItem<ZResizeTargetMode>("Mode", kResizeOneView);
        message->AddInt32("View", first);
        message->AddInt32("Offset", d);
    } else if (mBefore == kNone && after) {
        message->AddItem<ZResizeTargetMode>("Mode", kResizeOneView);
        message->AddInt32("View", second);
        message->AddInt32("Offset", -d);
    } else {
        return;
    }
    // The request is handled at once by the parent box's Redistribute.
    parent->HandleZMessage(message);
}

void ZSplitterBar::DrawOverSubviews(const ZRect&)
{
    boost::shared_ptr<ZDrawingContext> context = GetDrawingContext();
    if (!context)
        return;
    // The scope restores the graphics state changed below once drawing ends.
    ZGraphicsStateScope state(context, 0);
    const int w = GetWidth();
    const int h = GetHeight();
    SetPenWidth(1);
    SetAntialias(false);
    // Drawn over the children: a half-transparent white line on the top or left edge and a
    // half-transparent black line on the bottom or right edge, each one pixel wide and not
    // antialiased.
    SetPenColor(ZColor(255, 255, 255, 128));
    if (GetOrientation() == kHorizontal)
        DrawLine(0, 0, w - 1, 0);
    else
        DrawLine(0, 0, 0, h - 1);
    SetPenColor(ZColor(0, 0, 0, 128));
    if (GetOrientation() == kHorizontal)
        DrawLine(0, h - 1, w - 1, h - 1);
    else
        DrawLine(w - 1, 0, w - 1, h - 1);
}

} // namespace osmy
