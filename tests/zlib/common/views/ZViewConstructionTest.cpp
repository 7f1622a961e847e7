/*
 * Checks how a ZView reads its XML description and what follows from it: attributes and child
 * elements with their defaults, align words, unknown or non-view classes in a window, search by
 * name, parenting, binding to document elements, write-back without defaults, registration and
 * text measuring. The fixture's Build wraps XML pieces in a view named v, and MakeWindow lays
 * subview descriptions into a FakeWindow. The attributes test is a table of cases, each pairing
 * XML pieces with a check that runs on the view built from them. Document tests send ZDOCUMENTNEW
 * and ZDOCUMENTCLOSED messages to the root view and count the element's handlers to see binding
 * and unbinding.
 */
#include "ViewTestSupport.h"

#include "ZDocument.h"
#include "ZException.h"
#include "ZClassRegistry.h"
#include "ZFont.h"

#include <gtest/gtest.h>

#include <functional>

using namespace osmy;
using namespace osmy::test;

namespace {

class ZViewConstructionTest : public ::testing::Test {
protected:
    // attrs goes straight into the opening tag after the class, so it must be whole attribute text
    // such as flex="3", or empty.
    boost::shared_ptr<ZView> Build(const std::string& inner, const std::string& attrs = "")
    {
        return boost::shared_ptr<ZView>(
            new ZView(ParseXML("<view name=\"v\" class=\"ZViewClass\" " + attrs + ">" + inner + "</view>"), &app));
    }

    // An error in a subview's class throws out of this call, which
    // UnregisteredClassLeavesTheWholeTree relies on.
    boost::shared_ptr<FakeWindow> MakeWindow(const std::string& subviews, int w = 200, int h = 100)
    {
        return boost::shared_ptr<FakeWindow>(new FakeWindow(ParseXML(WindowXML(w, h, subviews)), &app));
    }

    ViewTestApp app;
};

// One row of the attributes table: a label for the trace, text for the opening tag, child XML, and
// the check run on the view built from them.
struct ConstructionCase {
    const char* what;
    const char* attrs;
    const char* inner;
    std::function<void(ZView&)> check;
};

// Gives a std::string so EXPECT_EQ can compare with literals and print both sides.
std::string Text(const ZString& s)
{
    return s.ToStdString();
}

TEST_F(ZViewConstructionTest, AttributesAndTheirDefaults)
{
    // Pen and brush default to opaque black.
    const ZColor black(0, 0, 0, 255);
    // Frame stroke and frame fill default to opaque green.
    const ZColor green(0, 255, 0, 255);
    const ConstructionCase cases[] = {
        {"defaults", "", "",
         [&](ZView& v) {
             // With no rect, frame and bounds are both one pixel square at the origin.
             EXPECT_EQ(v.GetFrame(), ZRect(0, 0, 1, 1));
             EXPECT_EQ(v.GetBounds(), ZRect(0, 0, 1, 1));
             EXPECT_EQ(v.GetAlign(), 0);
             EXPECT_EQ(v.GetFlex(), 0);
             EXPECT_EQ(v.GetMinWidth(), 1);
             EXPECT_EQ(v.GetMinHeight(), 1);
             EXPECT_EQ(v.GetMaxWidth(), 10000);
             EXPECT_EQ(v.GetMaxHeight(), 10000);
             EXPECT_FALSE(v.GetFill());
             EXPECT_EQ(v.GetResizeFlags(), 0);
             EXPECT_EQ(v.GetPenColor(), black);
             EXPECT_EQ(v.GetBrushColor(), black);
             EXPECT_EQ(v.GetPenWidth(), 1);
             // The background colour defaults to opaque white but is not drawn until an element
             // turns drawing on.
             EXPECT_EQ(v.GetBackgroundColor(), ZColor(255, 255, 255, 255));
             EXPECT_FALSE(v.GetDrawsBackground());
             EXPECT_EQ(v.GetBackgroundBitmap(), nullptr);
             EXPECT_EQ(v.GetBackgroundBitmapStyle(), 0);
             EXPECT_TRUE(v.GetShaderName().IsEmpty());
             EXPECT_EQ(v.GetFrameStyle(), 0);
             EXPECT_EQ(v.GetFrameRadius(), 10);
             EXPECT_EQ(v.GetFrameWidth(), 1);
             EXPECT_EQ(v.GetStrokeColor(), green);
             EXPECT_EQ(v.GetFrameFillColor(), green);
             EXPECT_EQ(v.GetHorizontalScale(), 1.0f);
             EXPECT_EQ(v.GetVerticalScale(), 1.0f);
             EXPECT_FALSE(v.HasToolTip());
             EXPECT_FALSE(v.GetAnimated());
             EXPECT_FALSE(v.GetDefaultDraw());
             EXPECT_TRUE(v.IsVisible());
             EXPECT_TRUE(v.NeedsRedraw());
             EXPECT_TRUE(v.GetElementTarget().empty());
             // The idle interval defaults to 1000000.
             EXPECT_EQ(v.GetIdleInterval(), 1000000);
             ASSERT_TRUE(v.GetFont());
             EXPECT_EQ(Text(v.GetFont()->GetTypeface()), "Arial");
             EXPECT_EQ(v.GetFont()->GetHeight(), 12);
         }},
        {"bounds rect", "", R"(<rect name="bounds" left="5" top="6" width="10" height="20"/>)",
         [](ZView& v) {
             // The frame runs from the rect's left and top to left plus width and top plus height,
             // (5, 6) to (15, 26); the bounds keep that size at the origin.
             EXPECT_EQ(v.GetFrame(), ZRect(5, 6, 15, 26));
             EXPECT_EQ(v.GetBounds(), ZRect(0, 0, 10, 20));
         }},
        {"frame rect after bounds", "",
         R"(<rect name="bounds" left="5" top="6" width="10" height="20"/><rect name="frame" left="1" top="2" width="3" height="4"/>)",
         [](ZView& v) {
             // A later frame rect replaces the frame, (1, 2) to (1+3, 2+4), while the bounds keep
             // the size from the bounds rect.
             EXPECT_EQ(v.GetFrame(), ZRect(1, 2, 4, 6));
             EXPECT_EQ(v.GetBounds(), ZRect(0, 0, 10, 20));
         }},
        {"bounds without width", "", R"(<rect name="bounds" left="5" top="6" height="20"/>)",
         [](ZView& v) { EXPECT_EQ(v.GetFrame().right, 4); }},
        {"flex and fill", R"(flex="3" fill="true")", "",
         [](ZView& v) {
             EXPECT_EQ(v.GetFlex(), 3);
             EXPECT_TRUE(v.GetFill());
             // fill="true" sets four flag bits, giving 15.
             EXPECT_EQ(v.GetResizeFlags(), 15);
         }},
        {"fill not exactly true", R"(fill="TRUE")", "", [](ZView& v) { EXPECT_EQ(v.GetResizeFlags(), 0); }},
        {"animated and default draw", R"(animated="true" DoDefaultDraw="true")", "",
         [](ZView& v) {
             EXPECT_TRUE(v.GetAnimated());
             EXPECT_TRUE(v.GetDefaultDraw());
         }},
        {"constraint", "", R"(<constraint minwidth="5" maxheight="50"/>)",
         [](ZView& v) {
             // Only the named limits change; the others keep 1 and 10000.
             EXPECT_EQ(v.GetMinWidth(), 5);
             EXPECT_EQ(v.GetMinHeight(), 1);
             EXPECT_EQ(v.GetMaxWidth(), 10000);
             EXPECT_EQ(v.GetMaxHeight(), 50);
         }},
        {"element target, last wins", "", R"(<element target="A"/><element target="B"/>)",
         [](ZView& v) { EXPECT_EQ(v.GetElementTarget(), "B"); }},
        {"scale horizontal only", "", R"(<scale horizontal="2"/>)",
         [](ZView& v) {
             EXPECT_EQ(v.GetHorizontalScale(), 2.0f);
             // A direction the scale element leaves out reads as 0, not as the default 1.0.
             EXPECT_EQ(v.GetVerticalScale(), 0.0f);
         }},
        {"font", "", R"(<font typeface="Verdana" height="9"/>)",
         [](ZView& v) {
             EXPECT_EQ(Text(v.GetFont()->GetTypeface()), "Verdana");
             EXPECT_EQ(v.GetFont()->GetHeight(), 9);
         }},
        {"pen colour, absent parts 255", "", R"(<pencolor red="10" blue="3"/><brushcolor red="1" green="2" blue="3" alpha="4"/>)",
         [](ZView& v) {
             // Absent colour parts read as 255: red 10 and blue 3 with green and alpha missing
             // give (10, 255, 3, 255).
             EXPECT_EQ(v.GetPenColor(), ZColor(10, 255, 3, 255));
             EXPECT_EQ(v.GetBrushColor(), ZColor(1, 2, 3, 4));
         }},
        {"bgcolor draws", "", R"(<bgcolor red="1" green="2" blue="3"/>)",
         [](ZView& v) {
             EXPECT_EQ(v.GetBackgroundColor(), ZColor(1, 2, 3, 255));
             // A bgcolor element also turns background drawing on.
             EXPECT_TRUE(v.GetDrawsBackground());
         }},
        {"backgrndcolor wins over bgcolor and does not draw", "",
         R"(<bgcolor red="1" green="2" blue="3"/><backgrndcolor red="9" green="8" blue="7"/>)",
         [](ZView& v) {
             // Here backgrndcolor comes after bgcolor: its colour is kept and drawing ends up off.
             EXPECT_EQ(v.GetBackgroundColor(), ZColor(9, 8, 7, 255));
             EXPECT_FALSE(v.GetDrawsBackground());
         }},
        {"bgbitmap image and style", "", R"(<bgbitmap resource="TestBackground.png" style="tile"/>)",
         [](ZView& v) {
             ASSERT_NE(v.GetBackgroundBitmap(), nullptr);
             // The width of 8 shows the image loaded; the style text tile maps to 5.
             EXPECT_EQ(v.GetBackgroundBitmap()->GetWidth(), 8);
             EXPECT_EQ(v.GetBackgroundBitmapStyle(), 5);
             EXPECT_TRUE(v.GetDrawsBackground());
         }},
        {"bgbitmap style without resource is not read", "", R"(<bgbitmap style="tile"/>)",
         [](ZView& v) {
             // With no resource the style attribute is not read, so the style stays 0 and drawing
             // stays off.
             EXPECT_EQ(v.GetBackgroundBitmapStyle(), 0);
             EXPECT_FALSE(v.GetDrawsBackground());
         }},
        {"bgbitmap unknown style leaves origin", "", R"(<bgbitmap resource="TestBackground.png" style="Tile"/>)",
         [](ZView& v) { EXPECT_EQ(v.GetBackgroundBitmapStyle(), 0); }},
        {"bgbitmap shader only", "", R"(<bgbitmap shader="NyquistBkgd"/>)",
         [](ZView& v) {
             // A shader name alone turns drawing on without any image.
             EXPECT_EQ(Text(v.GetShaderName()), "NyquistBkgd");
             EXPECT_TRUE(v.GetDrawsBackground());
             EXPECT_EQ(v.GetBackgroundBitmap(), nullptr);
         }},
        {"backgrndbitmap keeps the image, does not draw", "", R"(<backgrndbitmap resource="TestBackground.png" style="center"/>)",
         [](ZView& v) {
             EXPECT_NE(v.GetBackgroundBitmap(), nullptr);
             // center maps to style 1; backgrndbitmap loads the image as bgbitmap does but leaves
             // drawing off.
             EXPECT_EQ(v.GetBackgroundBitmapStyle(), 1);
             EXPECT_FALSE(v.GetDrawsBackground());
         }},
        {"frame rect", "", R"(<frame style="rect" width="3"><strokecolor red="1" green="2" blue="3"/><fillcolor red="4"/></frame>)",
         [](ZView& v) {
             // The style text rect maps to 1.
             EXPECT_EQ(v.GetFrameStyle(), 1);
             EXPECT_EQ(v.GetFrameWidth(), 3);
             EXPECT_EQ(v.GetStrokeColor(), ZColor(1, 2, 3, 255));
             // The fill colour gives only red, so green, blue and alpha read as 255.
             EXPECT_EQ(v.GetFrameFillColor(), ZColor(4, 255, 255, 255));
             // A frame turns background drawing on.
             EXPECT_TRUE(v.GetDrawsBackground());
         }},
        {"frame rounded without radius", "", R"(<frame style="rounded" width="2"/>)",
         [](ZView& v) {
             EXPECT_EQ(v.GetFrameStyle(), 2);
             // Without a radius attribute the rounded frame's radius is -1, not the default 10.
             EXPECT_EQ(v.GetFrameRadius(), -1);
             EXPECT_EQ(v.GetFrameWidth(), 2);
         }},
        {"frame debug and unknown style", "", R"(<frame style="debug"/>)",
         [](ZView& v) { EXPECT_EQ(v.GetFrameStyle(), 3); }},
        {"frame off leaves the background off", "", R"(<frame style="off"/>)",
         [](ZView& v) { EXPECT_FALSE(v.GetDrawsBackground()); }},
        {"short tooltip, other types ignored", "", R"(<tooltip type="short" text="Gain"/><tooltip type="long" text="x"/>)",
         [](ZView& v) {
             EXPECT_TRUE(v.HasToolTip());
             // Only the short tooltip is read; the long one leaves the text as it was.
             EXPECT_EQ(Text(v.GetToolTip()), "Gain");
         }},
    };
    for (const auto& c : cases) {
        // Any failure inside the check carries the row's label, and each row builds a fresh view.
        SCOPED_TRACE(c.what);
        c.check(*Build(c.inner, c.attrs));
    }
}

TEST_F(ZViewConstructionTest, AlignTexts)
{
    // top, begin and left give 1; bottom, right and end give 2; center and middle give 0; stretch
    // and fill give 3. Matching is case-sensitive, so Left and the empty text fall back to 0.
    const std::pair<const char*, int> cases[] = {
        {"top", 1},    {"begin", 1},  {"left", 1},    {"bottom", 2}, {"right", 2}, {"end", 2},
        {"center", 0}, {"middle", 0}, {"stretch", 3}, {"fill", 3},   {"Left", 0},  {"", 0},
    };
    for (const auto& [text, align] : cases) {
        SCOPED_TRACE(text);
        // The text is always quoted, so the empty case writes align="" instead of leaving the
        // attribute out.
        EXPECT_EQ(Build("", std::string("align=\"") + text + "\"")->GetAlign(), align);
    }
}

TEST_F(ZViewConstructionTest, UnregisteredClassLeavesTheWholeTree)
{
    try {
        // The unknown class is the second subview; the valid first one does not keep construction
        // from throwing.
        MakeWindow(ViewXML("a", 0, 0, 10, 10) + ViewXML("x", 0, 0, 10, 10, "", "NoSuchViewClass"));
        FAIL() << "no exception";
    } catch (const ZException& e) {
        // The message names the class and ends in a newline, and the code is -1.
        EXPECT_EQ(e.GetMessage().ToStdString(), "Unregistered Class NoSuchViewClass found in xml\n");
        EXPECT_EQ(e.GetCode(), -1);
    }
}

TEST_F(ZViewConstructionTest, RegisteredNonViewBecomesAPlaceholderView)
{
    // ZElementClass is registered but does not make a view, so a plain view takes its place with
    // the described frame, (3, 4) to (3+20, 4+10).
    auto window = MakeWindow(ViewXML("a", 0, 0, 10, 10) + ViewXML("notaview", 3, 4, 20, 10, "", "ZElementClass"));
    auto root = window->GetRootView();
    ASSERT_EQ(root->CountSubviews(), 2);
    ZView* placeholder = Find(*window, "notaview");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetFrame(), ZRect(3, 4, 23, 14));
    EXPECT_EQ(placeholder->GetParent(), root.get());
}

TEST_F(ZViewConstructionTest, FindSubviewIsPreOrderAndSkipsItself)
{
    // "x" under the first child comes before the second child named "x".
    auto window = MakeWindow(ViewXML("first", 0, 0, 10, 10, "<subviews>" + ViewXML("x", 1, 1, 2, 2) + "</subviews>") +
                             ViewXML("x", 5, 5, 2, 2));
    boost::shared_ptr<ZView> found;
    // Search is pre-order: the x under first is met before the later sibling x.
    ASSERT_TRUE(window->GetRootView()->FindSubview("x", found));
    EXPECT_EQ(found->GetParent()->GetName(), std::string("first"));
    EXPECT_FALSE(window->GetRootView()->FindSubview("w", found)); // the view itself is not compared
    // Name matching is case-sensitive.
    EXPECT_FALSE(window->GetRootView()->FindSubview("X", found));
    EXPECT_TRUE(window->FindView("w", found)); // the window compares its root view
}

TEST_F(ZViewConstructionTest, AddSubviewOfAViewWithAParentChangesNothing)
{
    auto a = boost::make_shared<ZView>("a", &app, 0);
    auto b = boost::make_shared<ZView>("b", &app, 0);
    auto child = boost::make_shared<ZView>("c", &app, 0);
    a->AddSubview(child);
    // A child that already has a parent stays where it is, and b gains nothing.
    b->AddSubview(child);
    EXPECT_EQ(child->GetParent(), a.get());
    EXPECT_EQ(b->CountSubviews(), 0);
    b->RemoveSubview(child); // not b's child: nothing
    EXPECT_EQ(child->GetParent(), a.get());
    // Removing a child from its real parent clears its parent pointer and the parent's count.
    a->RemoveSubview(child);
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(a->CountSubviews(), 0);
}

TEST_F(ZViewConstructionTest, BindsByElementNameInTheDocument)
{
    auto window = MakeWindow(ViewXML("bound", 0, 0, 10, 10, R"(<element target="Gain"/>)") +
                             ViewXML("unbound", 0, 0, 10, 10, R"(<element target="Missing"/>)"));
    boost::shared_ptr<ZDocument> document(new ZDocument(ParseXML(R"(<document name="doc"/>)"), &app));
    auto gain = boost::make_shared<ZElement>("Gain", ZFLOAT, &app);
    document->AddChildElement(gain);

    auto message = boost::make_shared<ZMessage>(ZDOCUMENTNEW);
    message->AddDocument("Document", document);
    // The message carries the document under the key Document and is sent to the root, so it
    // reaches the whole tree.
    window->GetRootView()->HandleZMessage(message);

    ZView* bound = Find(*window, "bound");
    ZView* unbound = Find(*window, "unbound");
    // Only bound finds its element, but both views take the document.
    EXPECT_EQ(bound->GetElement(), gain);
    EXPECT_EQ(bound->GetDocument(), document.get());
    EXPECT_FALSE(unbound->GetElement());
    EXPECT_EQ(unbound->GetDocument(), document.get());
    // The single handler is bound's; unbound adds none.
    EXPECT_EQ(gain->CountHandlers(), 1);

    // A view added later to a tree with a document takes it and binds too.
    auto late = boost::shared_ptr<ZView>(new ZView(ParseXML(R"(<view name="late"><element target="Gain"/></view>)"), &app));
    // A view that joins after the document arrived takes it from the tree and binds as well.
    window->GetRootView()->AddSubview(late);
    EXPECT_EQ(late->GetElement(), gain);

    // A closed document leaves the views unbound from it.
    window->GetRootView()->HandleZMessage(boost::make_shared<ZMessage>(ZDOCUMENTCLOSED));
    EXPECT_EQ(bound->GetDocument(), nullptr);
    // The closed message clears each view's document and takes bound's handler off the element.
    EXPECT_EQ(gain->CountHandlers(), 0);
    window->GetRootView()->HandleZMessage(message);
    // Sending the same new-document message again binds bound and late, so the element has two
    // handlers.
    EXPECT_EQ(gain->CountHandlers(), 2);

    // Views that go leave the element's handlers.
    window.reset();
    late.reset();
    // The count is read only after both the window and the late view are released.
    EXPECT_EQ(gain->CountHandlers(), 0);
}

TEST_F(ZViewConstructionTest, ADocumentThatDiesFirstIsNeverTouchedAgain)
{
    auto window = MakeWindow(ViewXML("bound", 0, 0, 10, 10, R"(<element target="Gain"/>)"));
    auto gain = boost::make_shared<ZElement>("Gain", ZFLOAT, &app);
    {
        boost::shared_ptr<ZDocument> document(new ZDocument(ParseXML(R"(<document name="doc"/>)"), &app));
        document->AddChildElement(gain);
        auto message = boost::make_shared<ZMessage>(ZDOCUMENTNEW);
        message->AddDocument("Document", document);
        window->GetRootView()->HandleZMessage(message);
        // Inside this scope the document's only shared owner is the local pointer, so it dies at
        // the closing brace.
        ASSERT_EQ(Find(*window, "bound")->GetDocument(), document.get());
    }
    // The document is gone; the views forget it (ASan sees any use of the freed document).
    ZView* bound = Find(*window, "bound");
    // The view reports no document once it died, without any closed message.
    EXPECT_EQ(bound->GetDocument(), nullptr);
    auto changed = boost::make_shared<ZMessage>(ZELEMENTCHANGED);
    changed->AddInt32("elementid", 12345);
    // An element-changed message for an id that matches no element reaches the view after its
    // document died.
    bound->HandleZMessage(changed);
    auto late = boost::shared_ptr<ZView>(new ZView(ParseXML(R"(<view name="late"/>)"), &app));
    window->GetRootView()->AddSubview(late);
    // A view added afterwards takes no document from the tree.
    EXPECT_EQ(late->GetDocument(), nullptr);
    // A closed message sent when there is no document still has to pass through the tree.
    window->GetRootView()->HandleZMessage(boost::make_shared<ZMessage>(ZDOCUMENTCLOSED));
    window.reset();
    late.reset();
    EXPECT_EQ(gain->CountHandlers(), 0);
}

TEST_F(ZViewConstructionTest, WriteBackOmitsDefaults)
{
    auto plain = Build(R"(<rect name="bounds" left="1" top="2" width="3" height="4"/><tooltip type="short" text="t"/>)");
    auto header = plain->ExtractHeader();
    // ExtractHeader makes the opening element and ExtractBody adds its children, so the header is
    // checked after both calls.
    plain->ExtractBody(header);
    EXPECT_EQ(std::string(header->GetAttribute("class")), "ZViewClass");
    EXPECT_EQ(std::string(header->GetAttribute("name")), "v");
    // flex, align and fill at their defaults are left off.
    for (const char* absent : {"flex", "align", "fill"})
        EXPECT_FALSE(header->HasAttribute(absent)) << absent;
    // Unset children are not written, and the tooltip is not written even though the description
    // had one.
    for (const char* absent : {"element", "constraint", "scale", "bgcolor", "bgbitmap", "frame", "subviews", "tooltip"})
        EXPECT_FALSE(header->FindFirstChild(absent)) << absent;
    auto rect = header->FindFirstChild("rect");
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->GetIntAttribute("left"), 1);
    EXPECT_EQ(rect->GetIntAttribute("height"), 4);
    // Pen colour, brush colour and font are written even at their defaults.
    EXPECT_TRUE(header->FindFirstChild("pencolor"));
    EXPECT_TRUE(header->FindFirstChild("brushcolor"));
    EXPECT_TRUE(header->FindFirstChild("font"));

    auto rich = Build(R"(<constraint minwidth="5"/><scale horizontal="2" vertical="1"/><element target="G"/>)"
                      R"(<frame style="rounded" radius="4" width="2"/><subviews><view name="s" class="ZViewClass"/></subviews>)",
                      R"(flex="2" align="end" fill="true")");
    header = rich->ExtractHeader();
    rich->ExtractBody(header);
    EXPECT_EQ(header->GetIntAttribute("flex"), 2);
    EXPECT_EQ(std::string(header->GetAttribute("align")), "end");
    EXPECT_EQ(std::string(header->GetAttribute("fill")), "true");
    auto constraint = header->FindFirstChild("constraint");
    ASSERT_TRUE(constraint);
    EXPECT_EQ(constraint->GetIntAttribute("minwidth"), 5);
    // Only minwidth differs from its default, so the constraint carries one attribute.
    EXPECT_EQ(constraint->CountAttributes(), 1);
    auto scale = header->FindFirstChild("scale");
    ASSERT_TRUE(scale);
    EXPECT_TRUE(scale->HasAttribute("horizontal"));
    // vertical="1" equals the default and is dropped.
    EXPECT_FALSE(scale->HasAttribute("vertical"));
    EXPECT_EQ(std::string(header->FindFirstChild("element")->GetAttribute("target")), "G");
    auto frame = header->FindFirstChild("frame");
    ASSERT_TRUE(frame);
    EXPECT_EQ(std::string(frame->GetAttribute("style")), "rounded");
    EXPECT_EQ(frame->GetIntAttribute("radius"), 4);
    EXPECT_TRUE(frame->FindFirstChild("strokecolor"));
    EXPECT_TRUE(header->FindFirstChild("bgcolor")); // a frame makes the view draw its background
    auto subviews = header->FindFirstChild("subviews");
    ASSERT_TRUE(subviews);
    EXPECT_EQ(std::string(subviews->FindFirstChild("view")->GetAttribute("name")), "s");

    // What is written reads back to the same settings.
    ZView again(header, &app);
    EXPECT_EQ(again.GetMinWidth(), 5);
    // The align text end reads back as 2.
    EXPECT_EQ(again.GetAlign(), 2);
    // The radius written as 4 reads back as 4, not as -1.
    EXPECT_EQ(again.GetFrameRadius(), 4);
    EXPECT_EQ(again.CountSubviews(), 1);
}

TEST_F(ZViewConstructionTest, RegistersInTheFrameworkClassSet)
{
    ZFrameworkClassSetSwap swap;
    // The class is added to the set this scope swapped in, and the app is made only after that
    // add.
    ZView::AddFrameworkClasses();
    ViewTestApp fresh;
    boost::shared_ptr<ZObject> made =
        fresh.GetClassRegistry()->CreateObject("ZViewClass", ParseXML(R"(<view name="made"/>)"));
    // CreateObject hands back a ZObject; the cast shows that a ZView was made.
    auto view = boost::dynamic_pointer_cast<ZView>(made);
    ASSERT_TRUE(view);
    EXPECT_EQ(std::string(view->GetName()), "made");
    EXPECT_EQ(std::string(view->GetClassName()), "ZViewClass");
    EXPECT_EQ(Text(view->GetClassNameString()), "ZViewClass");
    // IsKindOf reports true for the class's own name and for ZHandlerClass and ZObject, but false
    // for the unrelated ZWindowClass.
    for (const char* kind : {"ZViewClass", "ZHandlerClass", "ZObject"})
        EXPECT_TRUE(view->IsKindOf(kind)) << kind;
    EXPECT_FALSE(view->IsKindOf("ZWindowClass"));
}

TEST_F(ZViewConstructionTest, ViewsOutlivingTheirWindowForgetIt)
{
    auto window = MakeWindow(ViewXML("a", 0, 0, 10, 10, "<subviews>" + ViewXML("b", 0, 0, 5, 5) + "</subviews>"));
    window->AttachViews();
    boost::shared_ptr<ZView> b;
    window->FindView("b", b);
    // b stays alive through the test's pointer after the window that held it is released.
    window.reset();
    // Both the window pointer and the parent pointer are cleared.
    EXPECT_EQ(b->GetWindow(), nullptr);
    EXPECT_EQ(b->GetParent(), nullptr);
    // Invalidate and SetFocus on a view with no window have to return without reaching the
    // released window.
    b->Invalidate();
    b->SetFocus(true);
}

TEST_F(ZViewConstructionTest, MeasuresTextWithItsOwnFontOutsidePainting)
{
    auto small = Build(R"(<font typeface="Arial" height="10"/>)");
    auto large = Build(R"(<font typeface="Arial" height="30"/>)");
    auto context = boost::shared_ptr<ZDrawingContext>(new ZDrawingContext());
    // Both views share one context that was never given graphics, as happens outside painting.
    small->SetDrawingContext(context);
    large->SetDrawingContext(context);
    const ZString text("Noise reduction");
    EXPECT_GT(small->GetTextWidth(text), 0.0f);
    // The 30-pixel font is three times the 10-pixel one; the check asks only for more than twice
    // the width.
    EXPECT_GT(large->GetTextWidth(text), 2.0f * small->GetTextWidth(text));
    EXPECT_GT(large->GetTextHeight(text), small->GetTextHeight(text));
    EXPECT_EQ(context->GetGraphics(), nullptr); // the measuring surface went with the scope
}

} // namespace
