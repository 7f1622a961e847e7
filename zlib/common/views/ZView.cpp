/*
 * Implements a tree of views for a window: each view has a frame in its parent's coordinates and
 * bounds in its own, an owned list of subviews, and links to a window, a document and one element.
 * Views are built from an XML description (ReadDescription, then AddSubviews through the class
 * registry) and written back by ExtractHeader and ExtractBody. HandleZMessage is the central
 * dispatcher: attach, document, element, timer, scale and other codes update this view and are
 * mostly passed on to subviews over a snapshot of the list, while mouse events go to the topmost
 * visible subview under the point, translated into its coordinates. Paint walks the tree, skips
 * areas covered by opaque subviews and calls Draw only on views marked for redraw; RepaintAllIn
 * and PaintEach manage those marks across repaints. The drawing helpers forward to the shared
 * drawing context and do nothing when none is set.
 */
#include "ZView.h"

#include "ZApp.h"
#include "ZBitmap.h"
#include "ZClassRegistry.h"
#include "ZDocument.h"
#include "ZDrawingContext.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZFont.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZRegion.h"
#include "ZShading.h"
#include "ZSystem.h"
#include "ZToolTipControl.h"
#include "ZTrace.h"
#include "ZWindow.h"
#include "ZXMLElement.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstring>

namespace osmy {

namespace {

// Stands in for a registered class that is not a view: shows the class name.
class ZClassNamePlaceholder : public ZView {
public:
    // Passes the element to the ZView constructor, so the placeholder reads frame, colours and
    // subviews like any view; only the class name text is added.
    ZClassNamePlaceholder(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper, const char* className)
        : ZView(element, looper), mText(className, 0)
    {
    }
    // Draws the class name across the whole bounds with the view's font and pen colour; the update
    // rectangle is ignored.
    void Draw(const ZRect&) override { DrawString(mText, GetBounds(), 0, 0, 0); }

private:
    ZString mText;
};

// Default placeholder maker; AddSubviews calls whatever gPlaceholderMaker holds when the registry
// returns an object that is not a view.
boost::shared_ptr<ZView> MakeClassNamePlaceholder(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper,
                                                  const char* className)
{
    return boost::shared_ptr<ZView>(new ZClassNamePlaceholder(element, looper, className));
}

// Current placeholder maker; SetPlaceholderMaker replaces it, and a null argument restores this
// default, so that path never leaves it null.
ZView::PlaceholderMaker gPlaceholderMaker = &MakeClassNamePlaceholder;

// Wraps a new message with the given code in a shared pointer, the form HandleZMessage and
// SendToSubviews take.
boost::shared_ptr<ZMessage> NewMessage(int code)
{
    return boost::shared_ptr<ZMessage>(new ZMessage(code));
}

// Throws a kFailed exception with the text; message handlers call it when a required item is
// missing, so the rest of that case never runs.
[[noreturn]] void MissingInView(const char* text)
{
    ZTHROW(ZException::kFailed, text);
}

// Inclusive on all four edges: the rect (0,0,10,10) contains (10,10), so a point on the right or
// bottom edge counts as inside.
bool InsideView(const ZRect& r, const ZPoint& p)
{
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

// With b as a child's frame top-left this moves a point into the child's coordinates, e.g. (30,40)
// minus (10,5) gives (20,35).
ZPoint Minus(const ZPoint& a, const ZPoint& b)
{
    return ZPoint(a.x - b.x, a.y - b.y);
}

// Shifts both corners and keeps the size; used to turn local rectangles into window coordinates by
// adding the window origin.
ZRect Offset(const ZRect& r, int dx, int dy)
{
    return ZRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}

// Maps an align attribute to 0 (null or unknown), 1 (top, begin, left), 2 (bottom, right, end) or
// 3 (stretch, fill); ExtractHeader writes 1..3 back as begin, end and stretch, so other spellings
// come back under those names.
int ParseAlign(const char* text)
{
    if (text == nullptr)
        return 0;
    auto is = [text](const char* s) { return std::strcmp(text, s) == 0; };
    if (is("top") || is("begin") || is("left"))
        return 1;
    if (is("bottom") || is("right") || is("end"))
        return 2;
    if (is("stretch") || is("fill"))
        return 3;
    return 0;
}

// Returns the index of the name in the six-entry list, or current for a null or unknown name, so a
// bad style keeps the previous one instead of resetting it; BackgroundStyleName uses the same
// order.
int ParseBackgroundStyle(const char* text, int current)
{
    if (text == nullptr)
        return current;
    static const char* const kNames[] = {"origin", "center", "stretch", "stretchwidth", "stretchheight", "tile"};
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(text, kNames[i]) == 0)
            return i;
    return current;
}

// Any index outside 0..5 gives null, and ExtractBody then leaves the style attribute out.
const char* BackgroundStyleName(int style)
{
    static const char* const kNames[] = {"origin", "center", "stretch", "stretchwidth", "stretchheight", "tile"};
    return style >= 0 && style < 6 ? kNames[style] : nullptr;
}

// Every child element in document order.
template <class Visit>
void ForEachChild(const boost::shared_ptr<ZXMLElement>& element, Visit visit)
{
    // The count is read once before the loop, and null children are skipped.
    int n = element->CountChildren();
    for (int i = 0; i < n; ++i)
        if (boost::shared_ptr<ZXMLElement> child = element->GetChild(i))
            visit(child);
}

} // namespace

// Frame and bounds stay default-constructed; only the options and the default font are set.
ZView::ZView(const char* name, ZLooper* looper, int options) : ZHandler(name, looper), mOptions(options)
{
    InitDefaults();
}

// Bounds start at the origin with the frame's size, e.g. frame (10,20,110,70) gives bounds
// (0,0,100,50).
ZView::ZView(const char* name, const ZRect& frame, ZLooper* looper, int options)
    : ZHandler(name, looper), mFrame(frame),
      mBounds(0, 0, frame.right - frame.left, frame.bottom - frame.top), mOptions(options)
{
    InitDefaults();
}

// Defaults are set first so the description overwrites them; a null element leaves a view with
// defaults only.
ZView::ZView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZHandler(element, looper)
{
    InitDefaults();
    if (element)
        ReadDescription(element);
}

void ZView::InitDefaults()
{
    // Every view starts with an Arial font of size 12; a font child in the description replaces
    // it.
    mFont = boost::shared_ptr<ZFont>(new ZFont(ZString("Arial"), 12));
}

ZView::~ZView()
{
    // Teardown order: leave the document, cut subviews loose from this view and its window, leave
    // the window, drop the owned list, then leave the element.
    if (ZDocument* document = LiveDocument())
        document->RemoveHandler(this);
    // Subviews kept alive elsewhere must not point at this view or its window.
    for (const auto& child : mSubviews) {
        child->ForgetWindow();
        child->mParent = nullptr;
    }
    if (mWindow != nullptr)
        mWindow->RemoveView(this);
    mWindow = nullptr;
    // Releases this view's references; subviews held elsewhere survive with a null parent, so
    // AddSubview accepts them again.
    mSubviews.clear();
    if (mElement)
        mElement->RemoveHandler(this);
}

// Clears the window link depth-first over the whole subtree and resets the tooltip flags, since
// the tooltip tool belonged to that window; a later attach registers it again through
// AddToolTipTool.
void ZView::ForgetWindow()
{
    for (const auto& child : mSubviews)
        child->ForgetWindow();
    if (mWindow != nullptr)
        mWindow->RemoveView(this);
    mWindow = nullptr;
    mHasToolControl = false;
    mToolTipShown = false;
}

bool ZView::IsKindOf(const char* className) const
{
    // True for ZViewClass itself; every other name is left to ZHandler.
    if (className != nullptr && std::strcmp(className, "ZViewClass") == 0)
        return true;
    return ZHandler::IsKindOf(className);
}

ZString ZView::GetClassNameString()
{
    return ZString("ZViewClass");
}

void ZView::AddFrameworkClasses()
{
    // Registers the name ZViewClass with a creator for plain ZView, which AddSubviews reaches
    // through the class registry.
    AddFrameworkClass("ZViewClass", &MakeStandardCreator<ZView>);
}

void ZView::SetPlaceholderMaker(PlaceholderMaker maker)
{
    gPlaceholderMaker = maker != nullptr ? maker : &MakeClassNamePlaceholder;
}

// ---------------------------------------------------------------------------
// Construction from a description

void ZView::ReadDescription(const boost::shared_ptr<ZXMLElement>& element)
{
    // Every element child with a target attribute overwrites the name, so the last one wins;
    // TakeDocument later looks this name up in the document.
    ForEachChild(element, [this](const boost::shared_ptr<ZXMLElement>& child) {
        if (child->IsTag("element") && child->HasAttribute("target"))
            mElementTarget = child->GetAttribute("target");
    });
    // Only the first constraint child counts; when it exists, any limit it leaves out is reset to
    // 1 for minimums and 10000 for maximums, the same defaults ExtractBody tests before writing.
    if (boost::shared_ptr<ZXMLElement> c = element->FindFirstChild("constraint")) {
        auto read = [&c](const char* name, int fallback) {
            return c->HasAttribute(name) ? ZXMLElement::ParseInt32(c->GetAttribute(name)) : fallback;
        };
        mMinHeight = read("minheight", 1);
        mMinWidth = read("minwidth", 1);
        mMaxHeight = read("maxheight", 10000);
        mMaxWidth = read("maxwidth", 10000);
    }
    if (element->HasAttribute("flex"))
        mFlex = ZXMLElement::ParseInt32(element->GetAttribute("flex"));
    // align is always assigned, and ParseAlign gives 0 for a null attribute; flex above changes
    // only when present.
    mAlign = ParseAlign(element->GetAttribute("align"));
    mAnimated = element->GetBoolAttribute("animated");
    mDefaultDraw = element->GetBoolAttribute("DoDefaultDraw");
    mFill = element->GetBoolAttribute("fill");
    // fill selects kResizeAll and no fill clears the mask, so FollowParentResize and RecordMargins
    // have no effect unless the mask is set again.
    mResizeMask = mFill ? kResizeAll : 0;

    // A rect child stores left, top, width and height; right and bottom are derived, e.g.
    // 10,20,100,50 gives (10,20,110,70).
    auto readRect = [](const boost::shared_ptr<ZXMLElement>& r) {
        int left = r->GetIntAttribute("left");
        int top = r->GetIntAttribute("top");
        return ZRect(left, top, left + r->GetIntAttribute("width"), top + r->GetIntAttribute("height"));
    };
    // A bounds rect sets both frame and bounds (bounds at the origin); the frame pass runs after
    // it, so a frame rect overrides the frame while the bounds keep the bounds rect's size.
    ForEachChild(element, [&](const boost::shared_ptr<ZXMLElement>& child) {
        if (child->IsTag("rect") && child->AttributeEquals("name", "bounds")) {
            mFrame = readRect(child);
            mBounds = ZRect(0, 0, child->GetIntAttribute("width"), child->GetIntAttribute("height"));
        }
    });
    ForEachChild(element, [&](const boost::shared_ptr<ZXMLElement>& child) {
        if (child->IsTag("rect") && child->AttributeEquals("name", "frame"))
            mFrame = readRect(child);
    });
    if (boost::shared_ptr<ZXMLElement> s = element->FindFirstChild("scale")) {
        mHScale = s->GetFloatAttribute("horizontal");
        mVScale = s->GetFloatAttribute("vertical");
    }
    if (boost::shared_ptr<ZXMLElement> f = element->FindFirstChild("font"))
        mFont = boost::shared_ptr<ZFont>(NewZFontFromXML(f));
    if (boost::shared_ptr<ZXMLElement> c = element->FindFirstChild("pencolor"))
        mPenColor = ZColor(c);
    if (boost::shared_ptr<ZXMLElement> c = element->FindFirstChild("brushcolor"))
        mBrushColor = ZColor(c);
    // bgcolor and backgrndcolor both set the colour but differ in whether the background is
    // painted; backgrndcolor is read second, so when both are present it wins and turns background
    // drawing off.
    if (boost::shared_ptr<ZXMLElement> c = element->FindFirstChild("bgcolor")) {
        mBackgroundColor = ZColor(c);
        mDrawsBackground = true;
    }
    if (boost::shared_ptr<ZXMLElement> c = element->FindFirstChild("backgrndcolor")) {
        mBackgroundColor = ZColor(c);
        mDrawsBackground = false;
    }
    // Same split for bitmaps: the bg form turns background drawing on, the backgrnd form off. A
    // resource loads a bitmap the view then owns and may change the style; a shader stores only a
    // name, which DrawBackground renders into a bitmap on first draw.
    auto readBitmap = [this](const boost::shared_ptr<ZXMLElement>& b, bool draws) {
        if (b->HasAttribute("resource")) {
            SetBackgroundBitmap(new ZBitmap(ZString(b->GetAttribute("resource")), GetApp()));
            mDrawsBackground = draws;
            mBackgroundStyle = ParseBackgroundStyle(b->GetAttribute("style"), mBackgroundStyle);
        }
        if (b->HasAttribute("shader")) {
            mShaderName = ZString(b->GetAttribute("shader"));
            mDrawsBackground = draws;
        }
    };
    if (boost::shared_ptr<ZXMLElement> b = element->FindFirstChild("bgbitmap"))
        readBitmap(b, true);
    if (boost::shared_ptr<ZXMLElement> b = element->FindFirstChild("backgrndbitmap"))
        readBitmap(b, false);
    // Only known styles change mFrameStyle, so an unknown or missing style keeps the current one;
    // any frame style other than off turns background drawing on, since DrawBackground paints the
    // frame.
    if (boost::shared_ptr<ZXMLElement> f = element->FindFirstChild("frame")) {
        const char* style = f->GetAttribute("style");
        if (style != nullptr) {
            if (std::strcmp(style, "off") == 0) {
                mFrameStyle = kFrameOff;
            } else if (std::strcmp(style, "rect") == 0) {
                mFrameStyle = kFrameRect;
                mFrameWidth = f->GetIntAttribute("width");
            } else if (std::strcmp(style, "debug") == 0) {
                mFrameStyle = kFrameDebug;
            } else if (std::strcmp(style, "rounded") == 0) {
                mFrameStyle = kFrameRounded;
                mFrameRadius = f->GetIntAttribute("radius");
                mFrameWidth = f->GetIntAttribute("width");
            }
        }
        if (boost::shared_ptr<ZXMLElement> c = f->FindFirstChild("strokecolor"))
            mStrokeColor = ZColor(c);
        if (boost::shared_ptr<ZXMLElement> c = f->FindFirstChild("fillcolor"))
            mFrameFillColor = ZColor(c);
        if (mFrameStyle != kFrameOff)
            mDrawsBackground = true;
    }
    // Only short tooltips are read, the last one wins, and a missing text gives an empty tip that
    // still counts as set.
    ForEachChild(element, [this](const boost::shared_ptr<ZXMLElement>& child) {
        if (child->IsTag("tooltip") && child->AttributeEquals("type", "short")) {
            const char* text = child->GetAttribute("text");
            mToolTipText = ZString(text != nullptr ? text : "");
            mHasToolTip = true;
        }
    });
    // Only the first subviews child is used.
    if (boost::shared_ptr<ZXMLElement> s = element->FindFirstChild("subviews"))
        AddSubviews(s);
}

void ZView::AddSubviews(const boost::shared_ptr<ZXMLElement>& subviews)
{
    if (!subviews)
        return;
    // Non-view children are skipped. Each view child is built by the registry from its class
    // attribute (an empty name when missing); a result that is not a ZView is replaced by the
    // placeholder, so every view element yields one subview, appended at the back.
    ForEachChild(subviews, [this](const boost::shared_ptr<ZXMLElement>& child) {
        if (!child->IsTag("view"))
            return;
        const char* name = child->GetAttribute("name");
        const char* className = child->GetAttribute("class");
        ZTRACE("View (%s): Adding %s instance named '%s' \n", GetName(), className ? className : "",
               name ? name : "");
        // The registry is looked up per child and a missing registry throws, which stops the
        // remaining children from being added.
        ZClassRegistry* registry = ZClassRegistry::ForApp(GetApp());
        if (registry == nullptr)
            ZTHROW(ZException::kFailed, "No class registry to build the views\n");
        boost::shared_ptr<ZObject> object = registry->CreateObject(className ? className : "", child);
        boost::shared_ptr<ZView> view = boost::dynamic_pointer_cast<ZView>(object);
        if (!view)
            view = gPlaceholderMaker(child, GetLooper(), className ? className : "");
        AddSubview(view, false);
    });
}

// ---------------------------------------------------------------------------
// Write-back

boost::shared_ptr<ZXMLElement> ZView::ExtractHeader()
{
    // Writes the view element's class and name; flex only when nonzero and align only for 1..3, so
    // a view with those defaults gets no attribute for them.
    auto element = boost::make_shared<ZXMLElement>("view");
    element->SetAttribute("class", GetClassNameString().ToStdString().c_str());
    element->SetAttribute("name", GetName());
    if (mFlex != 0)
        element->SetIntAttribute("flex", mFlex);
    static const char* const kAlign[] = {nullptr, "begin", "end", "stretch"};
    if (mAlign >= 1 && mAlign <= 3)
        element->SetAttribute("align", kAlign[mAlign]);
    // fill is written only for exactly kResizeAll, the mask ReadDescription sets for a fill
    // attribute.
    if (mResizeMask == kResizeAll)
        element->SetAttribute("fill", "true");
    return element;
}

void ZView::ExtractBody(boost::shared_ptr<ZXMLElement> parent)
{
    // A null parent writes nothing.
    if (!parent)
        return;
    auto child = [](const char* tag) {
        auto element = boost::make_shared<ZXMLElement>(tag);
        return element;
    };
    // Writes the four channels as integers and returns the same element so the call can be nested
    // inside WriteChild.
    auto colour = [](const boost::shared_ptr<ZXMLElement>& e, const ZColor& c) {
        e->SetIntAttribute("red", c.red);
        e->SetIntAttribute("green", c.green);
        e->SetIntAttribute("blue", c.blue);
        e->SetIntAttribute("alpha", c.alpha);
        return e;
    };
    if (!mElementTarget.empty()) {
        auto e = child("element");
        e->SetAttribute("target", mElementTarget.c_str());
        parent->WriteChild(e, 0);
    }
    // The constraint element appears only when a minimum is above 1 or a maximum below 10000, and
    // inside it only limits that differ from those defaults are written.
    if (mMinHeight > 1 || mMinWidth > 1 || mMaxWidth < 10000 || mMaxHeight < 10000) {
        auto e = child("constraint");
        if (mMinHeight != 1)
            e->SetIntAttribute("minheight", mMinHeight);
        if (mMinWidth != 1)
            e->SetIntAttribute("minwidth", mMinWidth);
        if (mMaxWidth != 10000)
            e->SetIntAttribute("maxwidth", mMaxWidth);
        if (mMaxHeight != 10000)
            e->SetIntAttribute("maxheight", mMaxHeight);
        parent->WriteChild(e, 0);
    }
    {
        // The frame is always written as a rect named bounds with left, top, width and height;
        // reading it back gives that frame with bounds at the origin.
        auto e = child("rect");
        e->SetAttribute("name", "bounds");
        e->SetIntAttribute("left", mFrame.left);
        e->SetIntAttribute("top", mFrame.top);
        e->SetIntAttribute("width", mFrame.right - mFrame.left);
        e->SetIntAttribute("height", mFrame.bottom - mFrame.top);
        parent->WriteChild(e, 0);
    }
    if (mHScale != 1.0f || mVScale != 1.0f) {
        auto e = child("scale");
        if (mHScale != 1.0f)
            e->SetFloatAttribute("horizontal", mHScale);
        if (mVScale != 1.0f)
            e->SetFloatAttribute("vertical", mVScale);
        parent->WriteChild(e, 0);
    }
    if (mFont)
        parent->WriteChild(mFont->ExtractElement(), 0);
    // Pen and brush colours are always written; the background colour only when the view draws its
    // background, and then always under the bgcolor tag.
    parent->WriteChild(colour(child("pencolor"), mPenColor), 0);
    parent->WriteChild(colour(child("brushcolor"), mBrushColor), 0);
    if (mDrawsBackground)
        parent->WriteChild(colour(child("bgcolor"), mBackgroundColor), 0);
    // The bitmap is written by its resource name, with a style name only when the style is in
    // 0..5.
    if (mBackgroundImage) {
        auto e = child("bgbitmap");
        e->SetStringAttribute("resource", mBackgroundImage->GetResourceName());
        if (const char* style = BackgroundStyleName(mBackgroundStyle))
            e->SetAttribute("style", style);
        parent->WriteChild(e, 0);
    }
    // The frame element carries the style-specific attributes plus both colours; a style other
    // than rect, rounded or debug writes the colours without a style.
    if (mFrameStyle != kFrameOff) {
        auto e = child("frame");
        if (mFrameStyle == kFrameRect) {
            e->SetAttribute("style", "rect");
            e->SetIntAttribute("width", mFrameWidth);
        } else if (mFrameStyle == kFrameRounded) {
            e->SetAttribute("style", "rounded");
            e->SetIntAttribute("radius", mFrameRadius);
            e->SetIntAttribute("width", mFrameWidth);
        } else if (mFrameStyle == kFrameDebug) {
            e->SetAttribute("style", "debug");
        }
        e->WriteChild(colour(child("strokecolor"), mStrokeColor), 0);
        e->WriteChild(colour(child("fillcolor"), mFrameFillColor), 0);
        parent->WriteChild(e, 0);
    }
    // Each subview writes itself through Extract, in list order.
    if (!mSubviews.empty()) {
        auto e = child("subviews");
        for (const auto& view : mSubviews)
            e->WriteChild(view->Extract(), 0);
        parent->WriteChild(e, 0);
    }
}

// ---------------------------------------------------------------------------
// Tree

std::vector<boost::shared_ptr<ZView>> ZView::SnapshotSubviews() const
{
    // Returns a copy, so callers can loop while handlers add or remove subviews, and each child
    // stays alive for the loop.
    return mSubviews;
}

void ZView::AddSubview(const boost::shared_ptr<ZView>& child, bool atFront)
{
    // Ignored for null, for a child that already has a parent (including a second add to the same
    // parent), and for the view itself, so a view sits in at most one list.
    if (!child || child->mParent != nullptr || child.get() == this)
        return;
    // atFront puts the child first, which makes it the bottom of the stack: FindVisibleSubviewAt
    // scans from the back and Paint draws in list order.
    if (atFront)
        mSubviews.insert(mSubviews.begin(), child);
    else
        mSubviews.push_back(child);
    child->mParent = this;
    // The child and its whole subtree take this view's drawing context.
    child->SetDrawingContext(mContext);
    // When this view is already in a window, the child gets an attach message at once, which
    // attaches its subtree too.
    if (mWindow != nullptr) {
        auto message = NewMessage(ZATTACHED);
        message->AddItem<ZWindow*>("AttachedWindow", mWindow);
        child->HandleZMessage(message);
    }
    // A document is handed only to a child without one. If the document has a shared owner, the
    // child gets a new-document message, which also reaches its subviews; otherwise the child
    // takes the raw pointer through TakeDocument, without that propagation.
    if (LiveDocument() != nullptr && child->LiveDocument() == nullptr) {
        boost::shared_ptr<ZDocument> document;
        try {
            document = boost::dynamic_pointer_cast<ZDocument>(mDocument->shared_from_this());
        } catch (const boost::bad_weak_ptr&) {
        }
        if (document) {
            auto message = NewMessage(ZDOCUMENTNEW);
            message->AddDocument("Document", document);
            child->HandleZMessage(message);
        } else {
            child->TakeDocument(mDocument);
        }
    }
}

void ZView::RemoveSubview(const boost::shared_ptr<ZView>& child)
{
    // Only a direct child is removed.
    if (!child || child->mParent != this)
        return;
    // Holds a reference so the child survives the erase when this list was its only owner, since
    // it is still used below.
    boost::shared_ptr<ZView> keep = child;
    mSubviews.erase(std::remove(mSubviews.begin(), mSubviews.end(), child), mSubviews.end());
    child->mParent = nullptr;
    // The detach message and context reset only happen when attached to a window; otherwise the
    // child keeps the old drawing context.
    if (mWindow != nullptr) {
        child->HandleZMessage(NewMessage(ZDETACHED));
        child->SetDrawingContext(boost::shared_ptr<ZDrawingContext>());
    }
}

bool ZView::GetSubview(int index, boost::shared_ptr<ZView>& out) const
{
    // out is left untouched when the index is out of range.
    if (index < 0 || index >= static_cast<int>(mSubviews.size()))
        return false;
    out = mSubviews[static_cast<std::size_t>(index)];
    return true;
}

bool ZView::IndexOfSubview(const ZView* view, int& index) const
{
    // Compares raw pointers; index is written only on success.
    for (std::size_t i = 0; i < mSubviews.size(); ++i) {
        if (mSubviews[i].get() == view) {
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool ZView::FindSubview(const char* name, boost::shared_ptr<ZView>& out)
{
    // Depth-first, so a match under an earlier child wins over a later direct child with the same
    // name; the list is copied under mChildLock and searched without holding it.
    if (name == nullptr)
        return false;
    std::vector<boost::shared_ptr<ZView>> children;
    {
        ZSemaphoreLocker lock(mChildLock);
        children = mSubviews;
    }
    for (const auto& child : children) {
        if (std::strcmp(child->GetName(), name) == 0) {
            out = child;
            return true;
        }
        if (child->FindSubview(name, out))
            return true;
    }
    return false;
}

void ZView::SendToSubviews(const boost::shared_ptr<ZMessage>& message)
{
    // Over a snapshot: a subview may add or remove views while it handles the message.
    for (const auto& child : SnapshotSubviews())
        child->HandleZMessage(message);
}

void ZView::BroadcastCode(int code)
{
    SendToSubviews(NewMessage(code));
}

void ZView::SetDrawingContext(const boost::shared_ptr<ZDrawingContext>& context)
{
    {
        // Sets the context on the whole subtree under mChildLock, children before this view.
        ZSemaphoreLocker lock(mChildLock);
        for (const auto& child : mSubviews)
            child->SetDrawingContext(context);
    }
    mContext = context;
}

// ---------------------------------------------------------------------------
// Window, document and element

void ZView::Attach(ZWindow* window)
{
    // Runs when the attach message arrives, before subviews see it; the window is non-null because
    // HandleZMessage throws otherwise. A fill view first takes the parent's size minus the margins
    // recorded earlier, then margins are measured again from the new frame.
    mWindow = window;
    if ((mOptions & kNavigable) != 0)
        window->AddNavigableView(this);
    if (mFill && mParent != nullptr)
        SetSizeQuietly(mParent->GetWidth() - mMargins.left - mMargins.right,
                       mParent->GetHeight() - mMargins.top - mMargins.bottom);
    if (mResizeMask != 0 && mParent != nullptr)
        RecordMargins();
    AddToolTipTool();
    if (mAnimated)
        window->AddAnimatedView(this);
    // The window origin is refreshed last, after any size change.
    UpdateWindowOrigin();
}

void ZView::Detach()
{
    // Subviews detach before DetachedFromWindow runs, and the window link is cleared only
    // afterwards, so that hook still sees the window.
    if (mAnimated && mWindow != nullptr)
        mWindow->RemoveAnimatedView(this);
    BroadcastCode(ZDETACHED);
    DetachedFromWindow();
    if (mWindow != nullptr)
        mWindow->RemoveView(this);
    mWindow = nullptr;
    mHasToolControl = false;
    mToolTipShown = false;
}

void ZView::TakeDocument(ZDocument* document)
{
    // Moves registration from the previous document to the new one. shared_from_this is tried so
    // the view can hold an owning reference; a document without a shared owner is kept only as a
    // raw pointer.
    if (ZDocument* previous = LiveDocument())
        previous->RemoveHandler(this);
    mDocument = document;
    mDocumentOwner.reset();
    mDocumentShared = false;
    if (mDocument != nullptr) {
        try {
            mDocumentOwner = mDocument->shared_from_this();
            mDocumentShared = true;
        } catch (const boost::bad_weak_ptr&) {
            // Not shared (a document on the stack or being made): the caller keeps it alive.
        }
        mDocument->AddHandler(this);
    }
    // The element link is resolved again: the handler leaves the current element and, if the
    // description named a target, the matching element of the new document is attached.
    DetachElements();
    if (!mElementTarget.empty() && mDocument != nullptr) {
        boost::shared_ptr<ZElement> element;
        if (mDocument->FindElement(mElementTarget.c_str(), element) && element)
            SetElement(element);
    }
    // DocumentChanged runs after both links are updated, also for a null document.
    DocumentChanged();
}

void ZView::DropDocument()
{
    if (ZDocument* document = LiveDocument())
        document->RemoveHandler(this);
    DetachElements();
    // DocumentClosed runs while mDocument still points at the document; it is cleared only
    // afterwards.
    DocumentClosed();
    mDocument = nullptr;
    mDocumentOwner.reset();
    mDocumentShared = false;
}

void ZView::SetElement(const boost::shared_ptr<ZElement>& element)
{
    // ElementAttached runs between the swap and the registration, and animated views are not
    // registered as handlers of their element.
    if (mElement)
        mElement->RemoveHandler(this);
    mElement = element;
    ElementAttached();
    if (!mAnimated && mElement)
        mElement->AddHandler(this);
}

void ZView::DetachFromElement(const boost::shared_ptr<ZElement>& element)
{
    if (element)
        element->RemoveHandler(this);
}

void ZView::DetachElements()
{
    DetachFromElement(mElement);
}

// The default does nothing; the pointer can be null when the id matches neither the current
// element nor one in the document.
void ZView::ElementChanged(ZElement*) {}

// ---------------------------------------------------------------------------
// Messages

void ZView::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    const ZMessage& m = *message;
    switch (m.GetCode()) {
    // Attach order: this view attaches, the same message goes to the subviews, then
    // AttachedToWindow runs, so the hook sees the whole subtree attached.
    case ZATTACHED: {
        ZWindow* window = nullptr;
        if (!m.FindItem<ZWindow*>("AttachedWindow", &window) || window == nullptr)
            MissingInView("Couldn't find Window in Message");
        Attach(window);
        SendToSubviews(message);
        AttachedToWindow();
        break;
    }
    case ZDETACHED:
        // Detach sends its own detach message to the subviews.
        Detach();
        break;
    // Climbs to the root: each ancestor in turn runs ChildResized with the same message.
    case ZCHILDRESIZED:
        ChildResized();
        if (mParent != nullptr)
            mParent->HandleZMessage(message);
        break;
    case ZSHOW:
        Show();
        break;
    case ZHIDE:
        Hide();
        break;
    // The rect is the parent's new frame; FollowParentResize uses only its width and height.
    case ZRESIZE: {
        ZRect rect;
        if (!m.FindRect("ResizeRect", &rect))
            MissingInView("Couldn't find SizedRect in Message");
        FollowParentResize(rect);
        break;
    }
    // Both codes carry a document under different keys; the view takes it, null included, before
    // its subviews get the message.
    case ZDOCUMENTNEW:
    case ZDOCUMENTCHANGED: {
        boost::shared_ptr<ZDocument> document;
        bool created = m.GetCode() == ZDOCUMENTNEW;
        if (!m.FindDocument(created ? "Document" : "NewDocument", &document))
            MissingInView("Couldn't find NewDocument in msg");
        if (!created)
            ZTRACE("%s view: 'ZDOCUMENTCHANGED to %s'\n", GetName(), document ? document->GetName() : "");
        TakeDocument(document.get());
        SendToSubviews(message);
        break;
    }
    case ZDOCUMENTCLOSED:
        DropDocument();
        SendToSubviews(message);
        break;
    // The id is matched against the current element first, then looked up in the live document;
    // with neither, ElementChanged gets null.
    case ZELEMENTCHANGED:
    case ZATTACHEDTOELEMENT: {
        std::int32_t id = 0;
        if (!m.FindInt32("elementid", &id))
            MissingInView("Couldn't find elementid in Message");
        ZElement* element = nullptr;
        if (mElement && mElement->GetElementId() == static_cast<std::uint32_t>(id))
            element = mElement.get();
        else if (ZDocument* document = LiveDocument())
            element = document->FindElementById(static_cast<std::uint32_t>(id));
        ElementChanged(element);
        break;
    }
    case ZMOUSEDOUBLECLICK:
    case ZMOUSEDOWN:
        DispatchMouseDown(m, m.GetCode());
        break;
    // The topmost visible subview under the point gets its own mouse-up in its coordinates; unlike
    // mouse down and wheel, this view's MouseUp also runs when a subview took the event.
    case ZMOUSEUP: {
        ZPoint p;
        std::uint32_t mods = 0;
        if (!m.FindPoint("UpPoint", &p))
            MissingInView("Couldn't find UpPoint in Message");
        if (!m.FindUInt32("MouseMods", &mods))
            MissingInView("Couldn't find MouseMods in Message");
        if (ZView* s = FindVisibleSubviewAt(p)) {
            p = Minus(p, s->mFrame.TopLeft());
            auto down = NewMessage(ZMOUSEUP);
            down->AddPoint("UpPoint", p);
            down->AddUInt32("MouseMods", mods);
            s->HandleZMessage(down);
        }
        MouseUp(p, mods);
        break;
    }
    // While tracking, this view keeps every move and no subview sees it; otherwise the move goes
    // to the topmost visible subview under the point and this view's MouseMoved is not called.
    case ZMOUSEMOVED: {
        ZPoint p;
        std::uint32_t mods = 0;
        if (!m.FindPoint("MovePoint", &p))
            MissingInView("Couldn't find MovePoint in Message");
        if (!m.FindUInt32("MouseMods", &mods))
            MissingInView("Couldn't find MouseMods in Message");
        // The last point is stored and a shown tracking tip follows it before dispatch.
        mLastMousePoint = p;
        UpdateToolTip(p);
        if (mTracking) {
            MouseMoved(p, mods);
        } else if (ZView* s = FindVisibleSubviewAt(p)) {
            auto move = NewMessage(ZMOUSEMOVED);
            move->AddPoint("MovePoint", Minus(p, s->mFrame.TopLeft()));
            move->AddUInt32("MouseMods", mods);
            s->HandleZMessage(move);
        }
        break;
    }
    case ZMOUSEENTERED: {
        ZPoint p;
        if (!m.FindPoint("EnteredPoint", &p))
            MissingInView("Couldn't find EnteredPoint in Message");
        // The point minus mWindowOrigin is tested against the tooltip rectangle, so EnteredPoint
        // is taken as window coordinates.
        if (ShowsToolTip() && InsideView(GetToolTipRect(), Minus(p, mWindowOrigin)))
            ShowTrackingToolTip(true);
        MouseEntered(p);
        if (mWindow != nullptr)
            mWindow->SetMouseOverView(this);
        break;
    }
    case ZMOUSELEFT:
        if (ShowsToolTip())
            ShowTrackingToolTip(false);
        MouseLeft();
        break;
    // All four items are required; the event goes to the topmost visible subview under the point,
    // else to this view's MouseWheel.
    case ZMOUSEWHEEL_CODE: {
        ZPoint p;
        std::uint32_t mods = 0;
        std::uint16_t axis = 0;
        std::int32_t delta = 0;
        if (!m.FindPoint("WheelPoint", &p))
            MissingInView("Couldn't find WheelPoint in Message");
        if (!m.FindUInt32("MouseMods", &mods))
            MissingInView("Couldn't find MouseMods in Message");
        if (!m.FindUInt16("WheelAxis", &axis))
            MissingInView("Couldn't find WheelAxis in Message");
        if (!m.FindInt32("WheelDelta", &delta))
            MissingInView("Couldn't find WheelDelta in Message");
        if (ZView* s = FindVisibleSubviewAt(p)) {
            auto wheel = NewMessage(ZMOUSEWHEEL_CODE);
            wheel->AddPoint("WheelPoint", Minus(p, s->mFrame.TopLeft()));
            wheel->AddUInt32("MouseMods", mods);
            wheel->AddUInt16("WheelAxis", axis);
            wheel->AddInt32("WheelDelta", delta);
            s->HandleZMessage(wheel);
        } else {
            MouseWheel(p, mods, axis, delta);
        }
        break;
    }
    case ZTIMER: {
        std::uint32_t id = 0;
        if (!m.FindUInt32("TimerID", &id))
            MissingInView("Couldn't find Timer in Message");
        // A timer this view does not handle is offered to every subview.
        if (!HandleTimer(id))
            SendToSubviews(message);
        break;
    }
    // Origins are recomputed top-down: this view first, from its parent's updated origin, then its
    // subviews.
    case ZWINDOWOFFSETCHANGED:
        UpdateWindowOrigin();
        SendToSubviews(message);
        break;
    // The scale is set here and passed on, so the whole subtree takes the same factor, and each
    // view invalidates itself.
    case ZSCALEHORIZONTAL:
    case ZSCALEVERTICAL: {
        float scale = 0.0f;
        if (!m.FindFloat("Scale", &scale))
            MissingInView("Couldn't find Scale in Message");
        if (m.GetCode() == ZSCALEHORIZONTAL)
            SetHorizontalScale(scale);
        else
            SetVerticalScale(scale);
        SendToSubviews(message);
        break;
    }
    // These codes need nothing from the view itself and are only forwarded.
    case ZENABLE:
    case ZDISABLE:
    case ZRELEASEMOVIE:
    case ZPREFSCHANGED:
    case ZSAMPLERATECHANGED:
    case ZQTEVENT:
        SendToSubviews(message);
        break;
    // Any other code is dropped without reaching subviews.
    default:
        break;
    }
}

void ZView::DispatchMouseDown(const ZMessage& m, int code)
{
    ZPoint p;
    std::uint32_t mods = 0;
    if (!m.FindPoint("ClickPoint", &p))
        MissingInView("Couldn't find ClickPoint in Message");
    if (!m.FindUInt32("MouseMods", &mods))
        MissingInView("Couldn't find MouseMods in Message");
    // A single click first looks for a view in the subtree that claims it, this view first, then
    // each subview in order; the claiming view gets the point minus its window origin. Double
    // clicks skip this.
    if (code == ZMOUSEDOWN) {
        if (ZView* c = FindClaimingView(p)) {
            c->MouseDown(Minus(p, c->mWindowOrigin), mods);
            return;
        }
    }
    // Otherwise the topmost visible subview under the point gets a new message in its coordinates,
    // and only when there is none does this view handle the click.
    if (ZView* s = FindVisibleSubviewAt(p)) {
        auto down = NewMessage(code);
        down->AddPoint("ClickPoint", Minus(p, s->mFrame.TopLeft()));
        down->AddUInt32("MouseMods", mods);
        s->HandleZMessage(down);
        return;
    }
    if (code == ZMOUSEDOWN)
        MouseDown(p, mods);
    else
        MouseDoubleClick(p);
}

// ---------------------------------------------------------------------------
// Input

ZView* ZView::FindClaimingView(const ZPoint& point)
{
    // Depth-first in list order, with the point moved into each child's frame at every level; the
    // first claim wins.
    if (ClaimsMouseDown(point))
        return this;
    for (const auto& child : SnapshotSubviews())
        if (ZView* found = child->FindClaimingView(Minus(point, child->mFrame.TopLeft())))
            return found;
    return nullptr;
}

ZView* ZView::FindVisibleSubviewAt(const ZPoint& point)
{
    // Scans from the back, so the last-added visible child under the point wins, edges included;
    // the returned pointer is owned by the list, not by the caller.
    ZSemaphoreLocker lock(mChildLock);
    for (auto it = mSubviews.rbegin(); it != mSubviews.rend(); ++it)
        if ((*it)->mVisible && InsideView((*it)->mFrame, point))
            return it->get();
    return nullptr;
}

// Tests the point against this view's own size, then descends into the topmost visible subview;
// e.g. point (50,50) in a 100x100 view with a child at (40,40,60,60) tests (10,10) in the child.
// found stays this view when no subview is hit.
bool ZView::FindViewAt(const ZPoint& point, ZView*& found)
{
    if (!InsideView(ZRect(0, 0, GetWidth(), GetHeight()), point))
        return false;
    found = this;
    // The topmost visible subview under the point, as mouse-down finds it.
    ZView* sub = FindVisibleSubviewAt(point);
    ZView* deeper = nullptr;
    if (sub != nullptr && sub->FindViewAt(Minus(point, sub->mFrame.TopLeft()), deeper))
        found = deeper;
    return true;
}

void ZView::SetTracking(bool on, bool capture)
{
    // The window is told in both directions, with capture passed as given.
    mTracking = on;
    if (mWindow != nullptr)
        mWindow->SetTrackingView(on, this, capture);
}

void ZView::SetFocus(bool focus)
{
    // Only gaining focus reaches the window; SetFocus(false) does nothing.
    if (mWindow != nullptr && focus)
        mWindow->SetFocusView(this);
}

bool ZView::HasFocus() const
{
    return mWindow != nullptr && mWindow->GetFocusView() == this;
}

void ZView::SetCursor(int kind)
{
    // Kinds outside 1..10 are sent as 0.
    if (mWindow != nullptr)
        mWindow->SetCursor(kind >= 1 && kind <= 10 ? kind : 0);
}

void ZView::Show()
{
    // The flag is set before subviews are told and before ViewShown runs.
    mVisible = true;
    BroadcastCode(ZSHOW);
    ViewShown();
}

void ZView::Hide()
{
    mVisible = false;
    // A tracking tip of a hidden view must not stay on screen.
    if (mToolTipShown)
        ShowTrackingToolTip(false);
    BroadcastCode(ZHIDE);
    ViewHidden();
}

void ZView::SetFrameRate(float fps)
{
    // The base only forwards the rate to the whole subtree.
    for (const auto& child : SnapshotSubviews())
        child->SetFrameRate(fps);
}

void ZView::SetAnimated(bool animated)
{
    // Window registration follows the flag only while attached; an unattached view just records it
    // and Attach registers it later.
    if (mAnimated && mWindow != nullptr && !animated)
        mWindow->RemoveAnimatedView(this);
    else if (!mAnimated && mWindow != nullptr && animated)
        mWindow->AddAnimatedView(this);
    mAnimated = animated;
}

// ---------------------------------------------------------------------------
// Tooltips

void ZView::AddToolTipTool()
{
    // Runs at most once per attachment; Detach and ForgetWindow clear mHasToolControl so the next
    // attach registers again.
    if (mWindow == nullptr || mHasToolControl || !ShowsToolTip())
        return;
    ZToolTipControl* control = mWindow->GetOrCreateToolTipControl();
    // Track mode registers an empty rectangle and is shown on demand by ShowTrackingToolTip;
    // otherwise the tool covers the bounds moved by the freshly updated window origin, and the
    // control is activated.
    if (mToolTipTrackMode) {
        control->AddTool(this, ZRect(), true);
    } else {
        UpdateWindowOrigin();
        control->AddTool(this, Offset(mBounds, mWindowOrigin.x, mWindowOrigin.y), false);
        control->Activate(true);
    }
    mHasToolControl = true;
}

// Registers tools for this view, then its whole subtree.
void ZView::AddToolTipTools()
{
    AddToolTipTool();
    for (const auto& subview : SnapshotSubviews())
        subview->AddToolTipTools();
}

bool ZView::ShowsToolTip() const
{
    // A tip needs both the global setting and a text set on this view.
    return GetToolTipsEnabled() && mHasToolTip;
}

ZString ZView::GetToolTipText(const ZPoint&, int)
{
    return mToolTipText;
}

void ZView::SetToolTip(const ZString& text)
{
    // Any text, even empty, enables the tip; the tool itself is registered only at the next
    // AddToolTipTool.
    mToolTipText = text;
    mHasToolTip = true;
}

void ZView::ShowTrackingToolTip(bool on)
{
    // Only track mode can show the tip; every other call hides it and clears the shown flag, even
    // without a window or control.
    ZToolTipControl* control = mWindow != nullptr ? mWindow->GetToolTipControl() : nullptr;
    if (mToolTipTrackMode && on) {
        if (control != nullptr) {
            control->TrackActivate(this, true);
            control->SetMaxTipWidth(ZToolTipControl::kTrackMaxWidth);
        }
        mToolTipShown = true;
    } else {
        if (control != nullptr)
            control->TrackActivate(this, false);
        mToolTipShown = false;
    }
}

void ZView::UpdateToolTip(const ZPoint& point)
{
    // Only a shown tracking tip moves. With a major system version of 5 the text is refreshed and
    // the tip sits 2 pixels below the view; otherwise it sits 15 pixels right of and below the
    // point, e.g. point (10,20) with window origin (100,50) gives client (125,85) before
    // conversion to the screen.
    if (!mToolTipTrackMode || !mToolTipShown || mWindow == nullptr)
        return;
    ZToolTipControl* control = mWindow->GetToolTipControl();
    if (control == nullptr)
        return;
    ZPoint offset;
    if (ZSystem::GetMajorVersion() == 5) {
        control->SetToolText(this, GetToolTipText(point, 0));
        offset = ZPoint(0, GetHeight() + 2);
    } else {
        offset = ZPoint(point.x + 15, point.y + 15);
    }
    control->TrackPosition(
        mWindow->ClientToScreen(ZPoint(mWindowOrigin.x + offset.x, mWindowOrigin.y + offset.y)));
}

// ---------------------------------------------------------------------------
// Geometry

ZRect ZView::GetWindowFrame() const
{
    // Spans the view's size from its window origin, the window position of local (0,0).
    return ZRect(mWindowOrigin.x, mWindowOrigin.y, mWindowOrigin.x + GetWidth(), mWindowOrigin.y + GetHeight());
}

void ZView::UpdateWindowOrigin()
{
    // The window origin is where local (0,0) lands in the window: parent origin plus frame offset
    // minus bounds origin, e.g. parent (100,50), frame left/top (10,20), bounds origin (0,5) give
    // (110,65). It reads the parent's stored origin, so parents must be updated first.
    ZPoint base = mParent != nullptr ? mParent->mWindowOrigin : ZPoint(0, 0);
    mWindowOrigin = ZPoint(base.x + mFrame.left - mBounds.left, base.y + mFrame.top - mBounds.top);
    WindowOriginChanged();
}

void ZView::RecordMargins()
{
    // Margins hold the distance from each frame edge to the matching parent edge, e.g. parent
    // 300x200 and frame (10,20,250,180) give margins (10,20,50,20).
    if (mParent == nullptr)
        return;
    mMargins = ZRect(mFrame.left, mFrame.top, mParent->GetWidth() - mFrame.right,
                     mParent->GetHeight() - mFrame.bottom);
}

void ZView::SetSize(int width, int height)
{
    // Resizes, re-measures margins when the view follows its parent, sends the new frame so
    // subviews with a resize mask follow, then calls SizeChanged.
    SetSizeQuietly(width, height);
    if (mResizeMask != 0 && mParent != nullptr)
        RecordMargins();
    auto message = NewMessage(ZRESIZE);
    message->AddRect("ResizeRect", mFrame);
    SendToSubviews(message);
    SizeChanged();
}

void ZView::SetSizeQuietly(int width, int height)
{
    // Changes the size of frame and bounds alike and keeps both origins; no message and no margin
    // update.
    mFrame.right = mFrame.left + width;
    mFrame.bottom = mFrame.top + height;
    mBounds.right = mBounds.left + width;
    mBounds.bottom = mBounds.top + height;
}

void ZView::SetWidth(int width)
{
    mFrame.right = mFrame.left + width;
    mBounds.right = mBounds.left + width;
}

void ZView::SetHeight(int height)
{
    mFrame.bottom = mFrame.top + height;
    mBounds.bottom = mBounds.top + height;
}

void ZView::SetFrameOrigin(const ZPoint& origin)
{
    // Keeps the size. When attached under a parent, the offset message refreshes the window
    // origins of this view and its subtree, so WindowOriginChanged runs twice here in that case.
    mFrame = ZRect(origin.x, origin.y, origin.x + GetWidth(), origin.y + GetHeight());
    if (mParent != nullptr && mWindow != nullptr)
        HandleZMessage(NewMessage(ZWINDOWOFFSETCHANGED));
    WindowOriginChanged();
}

void ZView::SetBoundsOrigin(int x, int y)
{
    // Moves the local origin and keeps the size, which shifts the content; window origins are
    // refreshed only when attached under a parent.
    mBounds = ZRect(x, y, x + (mBounds.right - mBounds.left), y + (mBounds.bottom - mBounds.top));
    if (mParent != nullptr && mWindow != nullptr)
        HandleZMessage(NewMessage(ZWINDOWOFFSETCHANGED));
}

void ZView::FollowParentResize(const ZRect& p)
{
    // p is the parent's new frame. With the right bit the right edge keeps its margin; without the
    // left bit the view shifts instead of growing. E.g. margin right 50, parent width 400, frame
    // (10,20,250,180): right becomes 350, and with only the right bit left becomes 110 and the
    // width stays 240. Bottom works the same.
    int left = mFrame.left;
    int top = mFrame.top;
    int right = mFrame.right;
    int bottom = mFrame.bottom;
    if ((mResizeMask & kResizeRight) != 0) {
        right = (p.right - p.left) - mMargins.right;
        if ((mResizeMask & kResizeLeft) == 0)
            left = mFrame.left + (right - mFrame.right);
    }
    if ((mResizeMask & kResizeBottom) != 0) {
        bottom = (p.bottom - p.top) - mMargins.bottom;
        if ((mResizeMask & kResizeTop) == 0)
            top = mFrame.top + (bottom - mFrame.bottom);
    }
    // The origin is set first, because SetSize adds the width to mFrame.left; in the other order
    // the right edge would land off by the shift.
    if (left != mFrame.left || top != mFrame.top)
        SetFrameOrigin(ZPoint(left, top));
    if ((mResizeMask & (kResizeRight | kResizeBottom)) != 0)
        SetSize(right - left, bottom - top);
}

// ---------------------------------------------------------------------------
// Invalidation

void ZView::InvalidateWindowRect(const ZRect& windowRect)
{
    // Clips to the parent's window frame and marks this view for Draw even when nothing is left,
    // then skips an empty result; a window is required, and both callers check for it.
    ZRect r = windowRect;
    if (mParent != nullptr)
        r = r.Intersect(mParent->GetWindowFrame());
    mNeedsRedraw = true;
    if (r.right < r.left || r.bottom < r.top)
        return;
    mWindow->InvalidateRect(r);
}

void ZView::Invalidate()
{
    if (mWindow == nullptr || !mVisible)
        return;
    InvalidateWindowRect(GetWindowFrame());
}

void ZView::InvalidateRect(const ZRect& rect)
{
    if (mWindow == nullptr || !mVisible)
        return;
    // rect is in local coordinates and is moved into the window by the window origin.
    InvalidateWindowRect(Offset(rect, mWindowOrigin.x, mWindowOrigin.y));
}

void ZView::RedrawNow()
{
    if (mWindow == nullptr)
        return;
    // Invalidates and then asks the window to update at once.
    Invalidate();
    mWindow->UpdateNow();
}

void ZView::MarkSubtreeForRedraw()
{
    // Marks the subtree, but not this view itself.
    for (const auto& child : mSubviews) {
        child->mNeedsRedraw = true;
        child->MarkSubtreeForRedraw();
    }
}

void ZView::SetHorizontalScale(float scale)
{
    mHScale = scale;
    Invalidate();
}

void ZView::SetVerticalScale(float scale)
{
    mVScale = scale;
    Invalidate();
}

void ZView::AddDrawHook(const boost::shared_ptr<ZDrawHook>& hook)
{
    // Hooks draw over the view after its subviews in Paint, in the order added.
    mDrawHooks.push_back(hook);
    Invalidate();
}

void ZView::RemoveDrawHook(const boost::shared_ptr<ZDrawHook>& hook)
{
    // Removes every copy of the hook and repaints only when something was removed.
    std::size_t before = mDrawHooks.size();
    mDrawHooks.erase(std::remove(mDrawHooks.begin(), mDrawHooks.end(), hook), mDrawHooks.end());
    if (mDrawHooks.size() != before)
        Invalidate();
}

void ZView::SetBackgroundBitmap(ZBitmap* bitmap)
{
    // Takes ownership of bitmap; passing the bitmap already held is a no-op so it is not deleted
    // under the view, and null releases the current one.
    if (bitmap != mBackgroundImage.get())
        mBackgroundImage.reset(bitmap);
}

// ---------------------------------------------------------------------------
// Painting

ZRegion ZView::GetOpaqueRegion()
{
    // A base view reports no opaque area, so Paint excludes nothing for it and IsOpaque is false
    // for non-empty bounds.
    return ZRegion();
}

void ZView::Paint(const ZRect& update)
{
    // update is in the parent's coordinates: it is clipped to the frame, moved into local
    // coordinates and clipped to the bounds, e.g. frame (10,10,110,60), bounds (0,0,100,50) and
    // update (0,0,50,50) give r (0,0,40,40).
    if (!mVisible || !mContext || !update.Intersects(mFrame))
        return;
    ZRect r = update.Intersect(mFrame);
    r = Offset(r, mBounds.left - mFrame.left, mBounds.top - mFrame.top).Intersect(mBounds);

    ZRegion region(r);
    // Opaque parts of visible subviews, moved by their frame origin, are removed from what this
    // view must draw; the root skips this and draws its whole region.
    if (mParent != nullptr) {
        for (const auto& child : mSubviews) {
            if (!child->mVisible)
                continue;
            ZRegion opaque = child->GetOpaqueRegion();
            opaque.Translate(child->mFrame.left, child->mFrame.top);
            region.Exclude(opaque);
        }
    }

    // The outer scope undoes the translation afterwards so siblings paint untranslated; only the
    // root begins a frame on the context.
    ZGraphicsStateScope outer(mContext, 0);
    if (mParent == nullptr)
        mContext->BeginFrame();
    mContext->Translate(mFrame.left - mBounds.left, mFrame.top - mBounds.top);
    {
        // The inner scope limits the clip to r for background, Draw and subviews, but not for draw
        // hooks and DrawOverSubviews.
        ZGraphicsStateScope inner(mContext, 0);
        mContext->SetClipRect(r);
        // The background is painted whenever some region remains, but Draw runs only on a marked
        // view, and drawing clears the mark.
        if (!region.IsEmpty(mContext)) {
            ZRect b = region.GetBounds(mContext);
            if (mDrawsBackground)
                DrawBackground(b);
            if (mNeedsRedraw) {
                Draw(b);
                mNeedsRedraw = false;
            }
        }
        // Subviews get r in this view's local coordinates, which is the parent space each Paint
        // expects.
        for (const auto& child : SnapshotSubviews())
            child->Paint(r);
    }
    // Hooks are called over a copy, so a hook may add or remove hooks.
    for (const auto& hook : std::vector<boost::shared_ptr<ZDrawHook>>(mDrawHooks))
        hook->DrawOver(this, r);
    DrawOverSubviews(r);
}

// b is the clip area in local coordinates; only the plain colour fill uses it.
void ZView::DrawBackground(const ZRect& b)
{
    if (!mContext)
        return;
    const int w = GetWidth();
    const int h = GetHeight();
    // A shader background is rendered once into an owned bitmap of the current size, shaded from
    // the left to the right middle point; later draws reuse that bitmap.
    if (!mShaderName.IsEmpty() && !mBackgroundImage) {
        auto image = std::make_unique<ZBitmap>(w, h, mContext, 0, false);
        boost::shared_ptr<ZShadingFunction> function = ZShadingFunction::CreateByName(mShaderName);
        ZShader shader(function, ZPoint(0, h / 2), ZPoint(w, h / 2));
        image->ShadeRect(shader, ZRect(0, 0, w, h));
        mBackgroundImage = std::move(image);
    }
    if (ZBitmap* image = mBackgroundImage.get()) {
        const int bw = image->GetWidth();
        const int bh = image->GetHeight();
        // Placement uses the bounds size, not the clip.
        const int W = mBounds.right - mBounds.left;
        const int H = mBounds.bottom - mBounds.top;
        switch (mBackgroundStyle) {
        case kBgOrigin:
            // Origin style draws the whole bitmap when the view is marked; otherwise it only
            // redraws the bitmap under subviews about to draw without a background of their own.
            if (mNeedsRedraw)
                DrawBitmapAt(image, 0, 0);
            else
                RestoreBackgroundUnder(this, 0, 0, image);
            break;
        case kBgCentre: {
            // Centred, e.g. bounds 100x50 and bitmap 40x20 put it at (30,15).
            int x = W / 2 - bw / 2;
            int y = H / 2 - bh / 2;
            DrawBitmapRect(image, 0, 0, bw, bh, x, y, x + bw, y + bh);
            break;
        }
        case kBgStretch:
            DrawBitmapRect(image, 0, 0, bw, bh, mBounds.left, mBounds.top, mBounds.right, mBounds.bottom);
            break;
        case kBgStretchWidth:
            DrawBitmapRect(image, 0, 0, bw, bh, 0, 0, W, bh);
            break;
        case kBgStretchHeight:
            DrawBitmapRect(image, 0, 0, bw, bh, 0, 0, bw, H);
            break;
        case kBgTile:
            // The guard avoids dividing by zero; one extra row and column cover a remainder, e.g.
            // width 100 with bitmap width 30 draws 4 columns from x 0.
            if (bw <= 0 || bh <= 0)
                break;
            for (int j = 0; j <= h / bh; ++j)
                for (int i = 0; i <= w / bw; ++i)
                    DrawBitmapRect(image, 0, 0, bw, bh, i * bw, j * bh, i * bw + bw, j * bh + bh);
            break;
        default:
            break;
        }
    }
    // With a bitmap, colour fills and frames are skipped, except the outline style, which strokes
    // over the bitmap.
    if (mBackgroundImage && mFrameStyle != kFrameOutline)
        return;

    // Copies of the member colours, since the frame code draws through the members; the off case
    // restores the brush and the outline case the pen.
    const ZColor pen = mPenColor;
    const ZColor brush = mBrushColor;
    switch (mFrameStyle) {
    case kFrameOff:
        // No frame: the background colour is borrowed as brush to fill the clip bounds.
        mBrushColor = mBackgroundColor;
        FillRect(b.left, b.top, b.right, b.bottom);
        mBrushColor = brush;
        break;
    case kFrameRect:
        // The path is built once for the fill and built again after ResetPath for the stroke pass.
        ResetPath();
        DrawFrameLines();
        mBrushColor = mFrameFillColor;
        FillPath();
        ResetPath();
        DrawFrameLines();
        mPenWidth = mFrameWidth;
        mPenColor = mStrokeColor;
        StrokePath();
        ResetPath();
        break;
    case kFrameRounded:
        // Antialiasing is on only for the rounded path and switched off afterwards.
        SetAntialias(true);
        ResetPath();
        AddRoundedFrame();
        mBrushColor = mFrameFillColor;
        FillPath();
        ResetPath();
        AddRoundedFrame();
        mPenWidth = mFrameWidth;
        mPenColor = mStrokeColor;
        StrokePath();
        ResetPath();
        SetAntialias(false);
        break;
    case kFrameDebug:
        ResetPath();
        DrawFrameLines();
        // Debug draws a 1-pixel opaque red outline.
        mPenWidth = 1;
        mPenColor = ZColor(255, 0, 0, 255);
        StrokePath();
        ResetPath();
        break;
    case kFrameOutline:
        ResetPath();
        DrawFrameLines();
        mPenWidth = mFrameWidth;
        mPenColor = mStrokeColor;
        StrokePath();
        ResetPath();
        mPenColor = pen;
        break;
    default:
        break;
    }
}

void ZView::DrawFrameLines()
{
    const ZRect& b = mBounds;
    PathLineTo(ZPoint(b.left, b.top), ZPoint(b.right, 0));
    PathLineTo(ZPoint(b.right, 0), ZPoint(b.right, b.bottom));
    PathLineTo(ZPoint(b.right, b.bottom), ZPoint(0, b.bottom));
    PathLineTo(ZPoint(b.left, b.bottom), ZPoint(b.left, b.top));
}

void ZView::AddRoundedFrame()
{
    const int W = mBounds.right - mBounds.left;
    const int H = mBounds.bottom - mBounds.top;
    // The path is inset by half the pen width, and the radius is cut to half the inset height or
    // width when too large, e.g. height 20, width 4 and radius 15 give r = (20 - 4) / 2 = 8.
    const int half = mFrameWidth / 2;
    int r = mFrameRadius;
    if (H - 2 * half < 2 * r)
        r = (H - 2 * half) / 2;
    if (W - 2 * half < 2 * r)
        r = (W - 2 * half) / 2;
    const int L = mBounds.left + half;
    const int T = mBounds.top + half;
    const int R = mBounds.right - half;
    const int B = mBounds.bottom - half;
    // Four 90-degree arcs, corner by corner from the top-left, joined by ClosePath.
    PathArc(ZPoint(L + r, T + r), r, 180.0f, 90.0f);
    PathArc(ZPoint(R - r, T + r), r, 270.0f, 90.0f);
    PathArc(ZPoint(R - r, B - r), r, 0.0f, 90.0f);
    PathArc(ZPoint(L + r, B - r), r, 90.0f, 90.0f);
    ClosePath();
}

void ZView::RestoreBackgroundUnder(ZView* view, int dx, int dy, ZBitmap* image)
{
    // dx and dy accumulate frame offsets into this view's space; each marked, visible child
    // without its own background gets the bitmap redrawn clipped to its frame, and any other child
    // is searched deeper.
    if (view == nullptr || image == nullptr || !mContext)
        return;
    for (const auto& s : view->mSubviews) {
        if (s->mNeedsRedraw && s->mVisible && !s->mDrawsBackground) {
            ZGraphicsStateScope scope(mContext, 0);
            mContext->SetClipRect(Offset(s->mFrame, dx, dy));
            DrawBitmapAt(image, 0, 0);
        } else {
            RestoreBackgroundUnder(s.get(), dx + s->mFrame.left, dy + s->mFrame.top, image);
        }
    }
}

bool ZView::IsOpaque()
{
    if (!mContext)
        return false;
    // Opaque when the opaque region covers all of the bounds; without a context the answer is
    // false.
    ZRegion uncovered(mBounds);
    uncovered.Exclude(GetOpaqueRegion());
    return uncovered.IsEmpty(mContext);
}

namespace {
bool IsEmptyRect(const ZRect& r)
{
    // Zero width or height counts as empty, unlike InsideView, which treats edges as inside.
    return r.right <= r.left || r.bottom <= r.top;
}
} // namespace

void ZView::CollectTranslucentRedraws(const ZRect& update, std::vector<ZRect>& out)
{
    // Collects window rectangles where a marked child draws without a repainted background under
    // it: marked translucent children are recorded, marked opaque ones are not, and unmarked
    // children are searched within their clipped area.
    for (const auto& child : mSubviews) {
        if (!child->mVisible)
            continue;
        const ZRect r = Offset(child->mFrame, mWindowOrigin.x, mWindowOrigin.y).Intersect(update);
        if (IsEmptyRect(r))
            continue;
        if (child->mNeedsRedraw) {
            // Subviews of a view that draws again land on its fresh picture; an opaque
            // one covers whatever it was drawn over.
            if (!child->IsOpaque())
                out.push_back(r);
            continue;
        }
        // A scaled view paints its subviews elsewhere than their window frames say.
        if (child->mHScale == 1.0f && child->mVScale == 1.0f)
            child->CollectTranslucentRedraws(r, out);
    }
}

void ZView::MarkForRepaintIn(const ZRect& rect, std::vector<ZView*>& marked)
{
    // Marks each visible descendant whose window frame meets rect, and records only views it newly
    // marked so the caller can undo exactly those.
    for (const auto& child : mSubviews) {
        if (!child->mVisible)
            continue;
        const ZRect r = Offset(child->mFrame, mWindowOrigin.x, mWindowOrigin.y).Intersect(rect);
        if (IsEmptyRect(r))
            continue;
        if (!child->mNeedsRedraw) {
            child->mNeedsRedraw = true;
            marked.push_back(child.get());
        }
        child->MarkForRepaintIn(r, marked);
    }
}

void ZView::RepaintAllIn(const ZRect& rect)
{
    // Forces a full repaint of rect: this view and every overlapping descendant are marked, then
    // painted.
    std::vector<ZView*> marked;
    if (!mNeedsRedraw) {
        mNeedsRedraw = true;
        marked.push_back(this);
    }
    MarkForRepaintIn(rect, marked);
    Paint(rect);
    // Views covered by opaque ones did not draw: none keeps a mark it did not have.
    for (ZView* view : marked)
        view->mNeedsRedraw = false;
}

void ZView::CollectMarked(std::vector<ZView*>& marked)
{
    // Pre-order: this view before its subviews.
    if (mNeedsRedraw)
        marked.push_back(this);
    for (const auto& child : mSubviews)
        child->CollectMarked(marked);
}

void ZView::PaintEach(const std::vector<ZRect>& rects)
{
    // With zero or one rectangle, no mark bookkeeping is needed.
    if (rects.size() <= 1) {
        for (const ZRect& r : rects)
            Paint(r);
        return;
    }
    // A paint clears the mark of a view that drew: in the next rectangle it would have its
    // background painted over the part of its picture there, and no picture.
    std::vector<ZView*> marked;
    CollectMarked(marked);
    std::vector<bool> drew(marked.size(), false);
    // Every view marked at the start is marked again before each paint so it draws in every
    // rectangle; afterwards a view stays marked only if no paint drew it, such as a view outside
    // every rectangle.
    for (const ZRect& r : rects) {
        for (ZView* view : marked)
            view->mNeedsRedraw = true;
        Paint(r);
        for (size_t i = 0; i < marked.size(); ++i)
            drew[i] = drew[i] || !marked[i]->mNeedsRedraw;
    }
    for (size_t i = 0; i < marked.size(); ++i)
        marked[i]->mNeedsRedraw = !drew[i];
}

// ---------------------------------------------------------------------------
// Drawing helpers

void ZView::DrawLine(int x1, int y1, int x2, int y2)
{
    DrawLine(ZPoint(x1, y1), ZPoint(x2, y2));
}

// The helpers apply the member pen or brush before each call, so colour changes take effect at the
// next call; without a context each does nothing.
void ZView::DrawLine(const ZPoint& from, const ZPoint& to)
{
    if (!mContext)
        return;
    mContext->SetPenColor(mPenColor);
    mContext->SetPenWidth(static_cast<float>(mPenWidth));
    mContext->DrawLine(from, to);
}

void ZView::FrameRect(int l, int t, int r, int b)
{
    if (!mContext)
        return;
    mContext->SetPenColor(mPenColor);
    mContext->SetPenWidth(static_cast<float>(mPenWidth));
    mContext->FrameRect(l, t, r, b);
}

void ZView::FillRect(int l, int t, int r, int b)
{
    if (!mContext)
        return;
    mContext->SetFillColor(mBrushColor);
    mContext->FillRect(l, t, r, b);
}

void ZView::InvertRect(int l, int t, int r, int b)
{
    if (mContext)
        mContext->InvertRect(l, t, r, b);
}

// Font, pen colour and pen width are applied; the three integers are passed on unchanged.
void ZView::DrawString(const ZString& text, const ZRect& rect, int unused1, int alignment, int unused2)
{
    if (!mContext)
        return;
    mContext->SetFont(mFont);
    mContext->SetPenColor(mPenColor);
    mContext->SetPenWidth(static_cast<float>(mPenWidth));
    mContext->DrawString(text, rect, unused1, alignment, unused2);
}

void ZView::DrawBitmap(ZBitmap* bitmap, const ZPoint& point)
{
    // Drawn at full opacity; a null bitmap is ignored.
    if (mContext && bitmap != nullptr)
        mContext->DrawBitmap(*bitmap, point, 1.0f);
}

void ZView::DrawBitmap(const boost::shared_ptr<ZBitmap>& bitmap, const ZPoint& point)
{
    DrawBitmap(bitmap.get(), point);
}

void ZView::DrawBitmapAt(ZBitmap* bitmap, int x, int y)
{
    if (mContext && bitmap != nullptr)
        mContext->DrawBitmapAt(*bitmap, x, y, 1.0f);
}

// Source corners come first, then destination corners, as DrawBackground uses them to stretch a
// bitmap.
void ZView::DrawBitmapRect(ZBitmap* bitmap, int sl, int st, int sr, int sb, int dl, int dt, int dr, int db)
{
    if (mContext && bitmap != nullptr)
        mContext->DrawBitmapRect(*bitmap, sl, st, sr, sb, dl, dt, dr, db, 1.0f);
}

void ZView::StrokePath()
{
    if (!mContext)
        return;
    mContext->SetPenColor(mPenColor);
    mContext->SetPenWidth(static_cast<float>(mPenWidth));
    mContext->StrokePath();
}

void ZView::FillPath()
{
    if (!mContext)
        return;
    mContext->SetFillColor(mBrushColor);
    mContext->FillPath();
}

void ZView::PathMoveTo(const ZPoint& point)
{
    if (mContext)
        mContext->PathMoveTo(point);
}

// DrawFrameLines builds the frame path from four of these segments.
void ZView::PathLineTo(const ZPoint& from, const ZPoint& to)
{
    if (mContext)
        mContext->PathLine(from, to);
}

void ZView::PathArc(const ZPoint& centre, int radius, float start, float sweep)
{
    if (mContext)
        mContext->PathArc(centre, radius, start, sweep);
}

void ZView::ClosePath()
{
    if (mContext)
        mContext->ClosePath();
}

void ZView::ResetPath()
{
    if (mContext)
        mContext->ResetPath();
}

void ZView::SetCompositing(bool on)
{
    if (mContext)
        mContext->SetCompositing(on);
}

void ZView::SetAntialias(bool on)
{
    if (mContext)
        mContext->SetAntialias(on);
}

void ZView::SetPenCaps(bool roundStart, bool roundEnd)
{
    if (mContext)
        mContext->SetPenCaps(roundStart, roundEnd);
}

void ZView::SetTextNoWrap(bool noWrap)
{
    if (mContext)
        mContext->SetTextNoWrap(noWrap);
}

void ZView::TranslateContext(int dx, int dy)
{
    if (mContext)
        mContext->Translate(dx, dy);
}

void ZView::RotateContext(const ZPoint& centre, float degrees)
{
    if (mContext)
        mContext->Rotate(centre.x, centre.y, degrees);
}

float ZView::GetTextWidth(const ZString& text)
{
    if (!mContext)
        return 0.0f;
    // Measuring runs inside a ZWindowDrawingScope for this view's window, with mFont applied
    // first; without a context the width is 0.
    ZWindowDrawingScope scope(mContext, mWindow);
    mContext->SetFont(mFont);
    return mContext->GetTextWidth(text);
}

float ZView::GetTextHeight(const ZString& text)
{
    if (!mContext)
        return 0.0f;
    // Same as GetTextWidth, for the height.
    ZWindowDrawingScope scope(mContext, mWindow);
    mContext->SetFont(mFont);
    return mContext->GetTextHeight(text);
}

} // namespace osmy
