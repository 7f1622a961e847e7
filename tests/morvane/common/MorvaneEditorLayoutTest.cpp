// The editor layout checker: the two editor descriptions as the build signs and
// embeds them, checked against the processing document, the skin images the
// build draws and the view classes the layout may name.

#include "MorvaneTestSupport.h"

#include "ZClassRegistry.h"
#include "ZResources.h"
#include "ZXMLSignature.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace osmy::test {
namespace {

struct Size
{
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string ResourceText(const char* type, const char* name)
{
    auto bytes = ZResources::Find(type, name);
    return bytes.data() ? std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()) : std::string();
}

// Width and height from a PNG's header chunk; false when the bytes are no PNG.
bool PngSize(std::span<const unsigned char> bytes, Size& size)
{
    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin()) ||
        std::string(reinterpret_cast<const char*>(bytes.data()) + 12, 4) != "IHDR")
        return false;
    auto be32 = [&](size_t at) {
        return int(bytes[at]) << 24 | int(bytes[at + 1]) << 16 | int(bytes[at + 2]) << 8 | int(bytes[at + 3]);
    };
    size = {be32(16), be32(20)};
    return true;
}

const char* Attr(const boost::shared_ptr<ZXMLElement>& e, const char* name)
{
    const char* value = e->GetAttribute(name);
    return value ? value : "";
}

std::vector<boost::shared_ptr<ZXMLElement>> Children(const boost::shared_ptr<ZXMLElement>& e)
{
    std::vector<boost::shared_ptr<ZXMLElement>> list;
    for (int i = 0; i < e->CountChildren(); ++i)
        list.push_back(e->GetChild(i));
    return list;
}

// The size given by a view's bounds rectangle.
Size BoundsOf(const boost::shared_ptr<ZXMLElement>& view)
{
    for (const auto& child : Children(view))
        if (child->IsTag("rect") && std::string(Attr(child, "name")) == "bounds")
            return {ZXMLElement::ParseInt32(Attr(child, "width")), ZXMLElement::ParseInt32(Attr(child, "height"))};
    return {-1, -1};
}

// Visits every element below root with the nearest enclosing view (null above the views).
void Walk(const boost::shared_ptr<ZXMLElement>& root,
          const std::function<void(const boost::shared_ptr<ZXMLElement>&, const boost::shared_ptr<ZXMLElement>&)>& visit,
          boost::shared_ptr<ZXMLElement> view = {})
{
    for (const auto& child : Children(root)) {
        visit(child, view);
        Walk(child, visit, child->IsTag("view") ? child : view);
    }
}

// A parsed, embedded description.
struct Description
{
    explicit Description(const char* name) : text(ResourceText("XML", name))
    {
        document.reset(new ZXMLDocument(text.data(), static_cast<int>(text.size())));
        app = document->FindFirstChild("app");
        if (app)
            windowManager = app->FindFirstChild("windowmanager");
    }
    std::string text;
    boost::shared_ptr<ZXMLDocument> document;
    boost::shared_ptr<ZXMLElement> app, windowManager;
};

// The text from the window manager's start tag to the end of its end tag.
std::string WindowManagerText(const std::string& text)
{
    size_t start = text.find("\t<windowmanager ");
    size_t end = text.find("</windowmanager>\n");
    if (start == std::string::npos || end == std::string::npos)
        return {};
    return text.substr(start, end + 17 - start);
}

// The unsigned text: everything before the trailing signature element.
std::string Unsigned(const std::string& text)
{
    return text.substr(0, text.rfind("<signature"));
}

// Image sizes the layout states for images that are not sized by their view's bounds.
const std::map<std::string, Size> kStatedSizes = {
    {"MorvaneBackground.png", {450, 452}}, {"MorvaneLogos.png", {450, 33}},
    {"WorkAreaBackground.png", {434, 290}}, {"ValueWellBkgd.png", {32, 20}},
    {"ValueWellBkgd40.png", {40, 20}}, {"MorvaneHorizSliderThumb.png", {33, 20}},
    {"MorvaneKnob.png", {32, 32}}, {"SpectroGramBase.png", {423, 94}},
    {"SpectroGramKey.png", {67, 30}}, {"HumLabel.png", {101, 11}},
    {"MorvaneRadioButtonOn.png", {15, 15}}, {"MorvaneRadioButtonOff.png", {15, 15}},
    {"SeeMoreLabelLower.png", {100, 15}}, {"SeeMoreLabelUpper.png", {100, 15}},
    {"HumMeterBackground.png", {165, 26}}, {"HumMeterHighlight.png", {165, 26}},
    {"HumMeterFade.png", {165, 26}}, {"RotatingSliderBase.png", {22, 117}},
    {"RotatingSliderThresholdPositions.png", {286, 13}}, {"NoiseGateWaveformBackground.png", {264, 79}},
    {"Bubbles.png", {421, 545}}, {"LaunchAreaTopWindowMask.png", {423, 163}},
    {"LaunchAreaTopWindowGradient.png", {423, 163}}, {"PurlaneProCreditLogo.png", {301, 54}},
    {"VerticalSeperator19.png", {1, 19}}, {"VertSeparator130.png", {1, 130}},
    {"BroadBandSeperator.png", {85, 5}}, {"PresetSeperator.png", {2, 26}},
    {"LaunchAreaBackground.png", {434, 290}}, {"HumRumbleBackground.png", {434, 290}},
    {"ClickCrackleBackground.png", {434, 290}}, {"BroadBandBackground.png", {434, 290}},
    {"NoiseGateBackground.png", {434, 290}}, {"NoiseGateWaveformWell.png", {41, 79}},
};

// Names the views look up in the document by themselves, not through `element`.
const char* const kSelfBoundElements[] = {
    "HumBandPower", "SpectrogramPlaying", "NoiseGateThreshold", "NoiseGateWaveformChannelView",
    "NoiseGateMonitor0", "NoiseGateMonitor1", "LastActiveTab", "ThresholdVsReduction",
};

// The classes the layout may name: the framework's and the product's view classes, and the windows.
const std::set<std::string> kLayoutClasses = {
    "ZViewClass", "ZPluginLogoViewClass", "ZStringViewClass", "ZBitmapButtonClass", "ZLabelButtonClass",
    "ZWorkAreaBackgroundClass", "ZTwoPaneViewClass", "ZScrollViewClass", "ZSimpleHTMLViewClass",
    "ZRadioButtonGroupClass", "ZBevelViewClass", "ZMetalSliderClass", "ZDiscreteSliderClass", "ZFloatEditClass",
    "ZArcKnobClass", "ZMetalPopupMenuClass", "ZSimpleTabMgrClass", "ZSimpleTabClass",
    "ZSpectrogramDataViewClass", "MorvaneSpectroGramViewClass", "MorvaneCreditsRollClass", "MorvaneMeterClass",
    "MorvaneBroadBandSliderGroupClass", "MorvaneNoiseGateWaveformClass", "MorvaneMiniHumRumbleClass",
    "MorvaneMiniClickCrackleClass", "MorvaneMiniBroadBandClass", "MorvaneMiniNoiseGateClass",
};

class MorvaneEditorLayoutTest : public ::testing::Test
{
protected:
    MorvaneModule module;
    Description view{"morvane_rtas_view.xml"};
    Description vst{"morvane_vst_editor.xml"};
};

TEST_F(MorvaneEditorLayoutTest, DescriptionsAreSignedAndVerify)
{
    for (const Description* d : {&view, &vst}) {
        ASSERT_FALSE(d->text.empty());
        EXPECT_TRUE(HasXMLHeader(d->text.data(), d->text.size()));
        EXPECT_TRUE(VerifyXMLSignature(d->text.data(), d->text.size()));
        EXPECT_FALSE(HasLineBreakInsideTag(d->text.data(), d->text.size()));
        // One changed byte in the layout breaks the signature.
        std::string tampered = d->text;
        size_t at = tampered.find("maxfps=\"");
        ASSERT_NE(at, std::string::npos);
        tampered[at + 8] = '9';
        EXPECT_FALSE(VerifyXMLSignature(tampered.data(), tampered.size()));
    }
}

TEST_F(MorvaneEditorLayoutTest, EachDescriptionHasOneEditorWindowOfItsKind)
{
    struct Case
    {
        Description* d;
        const char* windowClass;
        const char* maxfps;
        const char* docClass;
    };
    for (const Case& c : {Case{&view, "DAE_PluginWindowClass", "25", "MorvaneDAEViewDocumentClass"},
                          Case{&vst, "ZWindowClass", "12", "MorvaneDocumentClass"}}) {
        SCOPED_TRACE(c.windowClass);
        ASSERT_TRUE(c.d->app && c.d->windowManager);
        std::vector<std::string> order;
        for (const auto& child : Children(c.d->app))
            order.push_back(child->GetTagName());
        EXPECT_EQ(order, (std::vector<std::string>{"commandlist", "windowmanager", "audiomanager",
                                                    "documentmanager", "startup"}));
        EXPECT_STREQ(Attr(c.d->windowManager, "name"), "WindowManager");
        auto types = c.d->windowManager->FindFirstChild("windowtypes");
        ASSERT_TRUE(types);
        ASSERT_EQ(types->CountChildrenWithTag("windowtype"), 1);
        auto window = types->FindFirstChild("windowtype");
        EXPECT_STREQ(Attr(window, "name"), "MorvaneWindow");
        EXPECT_STREQ(Attr(window, "class"), c.windowClass);
        EXPECT_STREQ(Attr(window, "child"), "true");
        EXPECT_STREQ(Attr(window, "titlestyle"), "app-doc");
        EXPECT_STREQ(Attr(window, "resize"), "false");
        EXPECT_STREQ(Attr(window, "maxfps"), c.maxfps);
        EXPECT_EQ(BoundsOf(window), (Size{450, 452}));
        auto map = c.d->windowManager->FindFirstChild("documenttypes")->FindFirstChild("documenttype");
        EXPECT_STREQ(Attr(map, "docname"), "Media File");
        EXPECT_STREQ(Attr(map, "winname"), "MorvaneWindow");
        auto doctype = c.d->app->FindFirstChild("documentmanager")->FindFirstChild("documenttypes")->FindFirstChild("doctype");
        EXPECT_STREQ(Attr(doctype, "class"), c.docClass);
    }
}

// Both come from one source: the VST description is the processing one with the editor window
// added, and the two windows differ only in their class and frame rate.
TEST_F(MorvaneEditorLayoutTest, DescriptionsCannotDrift)
{
    std::string processing = Unsigned(ResourceText("XML", "morvane_vst.xml"));
    std::string editor = Unsigned(vst.text);
    std::string window = WindowManagerText(editor);
    ASSERT_FALSE(window.empty());
    std::string withoutWindow = editor;
    withoutWindow.erase(withoutWindow.find(window), window.size());
    EXPECT_EQ(withoutWindow, processing);

    std::string daeWindow = WindowManagerText(view.text);
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        size_t at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    };
    std::string normalised = replace(replace(daeWindow, "class=\"DAE_PluginWindowClass\"", "class=\"ZWindowClass\""),
                                     "maxfps=\"25\"", "maxfps=\"12\"");
    EXPECT_EQ(normalised, window);
    // The DAE editor's document is the view document: no elements, no networks of its own.
    EXPECT_EQ(view.text.find("<networks>"), std::string::npos);
    EXPECT_EQ(view.text.find("<elements>"), std::string::npos);
}

TEST_F(MorvaneEditorLayoutTest, EveryElementTargetResolvesInTheProcessingDocument)
{
    SettingsFolder settings;
    MorvaneInstance product;
    ASSERT_TRUE(product.document);
    std::set<std::string> targets(std::begin(kSelfBoundElements), std::end(kSelfBoundElements));
    Walk(view.windowManager, [&](const boost::shared_ptr<ZXMLElement>& e, const boost::shared_ptr<ZXMLElement>&) {
        std::string tag = e->GetTagName();
        if (tag == "element") {
            for (const char* attr : {"target", "inputdata", "processeddata"})
                if (*Attr(e, attr))
                    targets.insert(Attr(e, attr));
        } else if (tag == "thresholdelement") {
            targets.insert(std::string(Attr(e, "target")) + "0");
            targets.insert(std::string(Attr(e, "target")) + "1");
        } else if (tag == "reductionelement" || tag == "tooltipselement" || tag == "heartbeatelement") {
            targets.insert(Attr(e, "target"));
        }
    });
    ASSERT_TRUE(targets.count("HumFrequency") && targets.count("NoiseOnlyMode") && targets.count("BBHeartbeat"));
    for (const auto& name : targets)
        EXPECT_TRUE(product.Find(name.c_str())) << "no element \"" << name << "\" in the document";
}

TEST_F(MorvaneEditorLayoutTest, EveryImageExistsAtItsSize)
{
    std::map<std::string, Size> expected; // by upper-cased name; {0, 0}: any size
    std::vector<std::string> conflicts;
    auto expect = [&](const std::string& name, Size size) {
        auto [it, added] = expected.emplace(Upper(name), size);
        if (!added && it->second == Size{})
            it->second = size;
        else if (!added && !(size == Size{}) && !(it->second == size))
            conflicts.push_back(name);
    };
    Walk(view.windowManager, [&](const boost::shared_ptr<ZXMLElement>& e, const boost::shared_ptr<ZXMLElement>& owner) {
        std::string tag = e->GetTagName();
        std::string cls = owner ? Attr(owner, "class") : "";
        std::vector<std::string> names;
        if (tag == "bitmap")
            names.push_back(Attr(e, "id"));
        else if (tag == "creditimage")
            names.push_back(Attr(e, "bitmap"));
        else if (tag == "bgbitmap" || tag == "backgrndbitmap" || tag == "productnamebitmap" ||
                 tag == "activeimageresource" || tag == "inactiveimageresource")
            for (const char* attr : {"resource", "disabled_resource"})
                if (*Attr(e, attr))
                    names.push_back(Attr(e, attr));
        for (const auto& name : names) {
            ASSERT_FALSE(name.empty()) << tag << " without a name";
            // Button and tab images fill their view; so do the tabs' colour fields.
            bool fillsView = (tag == "bitmap" && (cls == "ZBitmapButtonClass" || cls == "ZLabelButtonClass")) ||
                             tag == "activeimageresource" || tag == "inactiveimageresource" ||
                             (tag == "backgrndbitmap" && cls.rfind("MorvaneMini", 0) == 0);
            auto stated = kStatedSizes.find(name);
            expect(name, stated != kStatedSizes.end() ? stated->second : fillsView ? BoundsOf(owner) : Size{});
        }
    });
    // Taken by fixed name by the scroll bars.
    for (const char* name : {"ScrollBarUpArrow.png", "ScrollBarDownArrow.png", "ScrollBarLeftArrow.png",
                             "ScrollBarRightArrow.png", "ScrollBarVertTrack.png", "ScrollBarHorizTrack.png",
                             "ThumbVertBody.png", "ThumbHorizBody.png", "ThumbVertGripper.png",
                             "ThumbHorizGripper.png", "ThumbTopEnd.png", "ThumbBottomEnd.png", "ThumbLeftEnd.png",
                             "ThumbRightEnd.png"})
        expect(name, {});
    EXPECT_TRUE(conflicts.empty()) << "images wanted at two sizes, first: " << conflicts.front();
    ASSERT_TRUE(expected.count("CAMERABLANK_DOWN(GLOW).PNG"));
    for (const auto& [name, size] : expected) {
        auto bytes = ZResources::Find("IMAGE", name);
        ASSERT_TRUE(bytes.data()) << name << " is not embedded";
        Size actual;
        ASSERT_TRUE(PngSize(bytes, actual)) << name << " is not a PNG";
        if (!(size == Size{})) {
            EXPECT_EQ(actual, size) << name << " is " << actual.width << "x" << actual.height << ", wanted "
                                    << size.width << "x" << size.height;
        }
    }
}

// A rectangle of the layout, right and bottom exclusive.
struct Box
{
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Meets(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
    Box Moved(int x, int y) const { return {left + x, top + y, right + x, bottom + y}; }
};

Box RectNamed(const boost::shared_ptr<ZXMLElement>& view, const char* name)
{
    for (const auto& child : Children(view))
        if (child->IsTag("rect") && std::string(Attr(child, "name")) == name) {
            const int left = ZXMLElement::ParseInt32(Attr(child, "left"));
            const int top = ZXMLElement::ParseInt32(Attr(child, "top"));
            return {left, top, left + ZXMLElement::ParseInt32(Attr(child, "width")),
                    top + ZXMLElement::ParseInt32(Attr(child, "height"))};
        }
    return {};
}

std::vector<boost::shared_ptr<ZXMLElement>> Subviews(const boost::shared_ptr<ZXMLElement>& view)
{
    std::vector<boost::shared_ptr<ZXMLElement>> views;
    for (const auto& child : Children(view))
        if (child->IsTag("subviews"))
            for (const auto& sub : Children(child))
                if (sub->IsTag("view"))
                    views.push_back(sub);
    return views;
}

std::string BackgroundImage(const boost::shared_ptr<ZXMLElement>& view)
{
    for (const auto& child : Children(view))
        if (child->IsTag("bgbitmap") || child->IsTag("backgrndbitmap"))
            return Attr(child, "resource");
    return {};
}

// The labels skingen draws into each image (resources/skin/labels.txt).
std::map<std::string, std::vector<std::pair<Box, std::string>>> SkinLabels()
{
    std::map<std::string, std::vector<std::pair<Box, std::string>>> labels;
    std::ifstream in(PURLANE_SKIN_LABELS);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string file, align, ink, text;
        int x = 0, y = 0, w = 0, h = 0;
        words >> file >> x >> y >> w >> h >> align >> ink;
        std::getline(words >> std::ws, text);
        labels[file].push_back({Box{x, y, x + w, y + h}, text});
    }
    return labels;
}

// Every label drawn into a view's background lies clear of everything drawn over that
// background: controls, images and the buttons of a radio group (which then draws no label
// of its own). Labels on a button's own images are its face and are not checked here.
TEST_F(MorvaneEditorLayoutTest, SkinLabelsStayClearOfTheControls)
{
    const auto labels = SkinLabels();
    ASSERT_FALSE(labels.empty()) << PURLANE_SKIN_LABELS;
    std::set<std::string> checked;
    std::function<void(const boost::shared_ptr<ZXMLElement>&, int, int, const std::vector<std::pair<Box, std::string>>&)>
        clear = [&](const boost::shared_ptr<ZXMLElement>& parent, int x, int y,
                    const std::vector<std::pair<Box, std::string>>& boxes) {
            for (const auto& sub : Subviews(parent)) {
                const std::string cls = Attr(sub, "class");
                const std::string name = Attr(sub, "name");
                const Box rect = RectNamed(sub, "bounds").Moved(x, y);
                const bool container = !Subviews(sub).empty();
                if (cls == "ZStringViewClass")
                    continue; // labels of their own (left without text where the skin has it)
                for (const auto& [box, text] : boxes) {
                    if (cls == "ZRadioButtonGroupClass") {
                        // The buttons' images: 15 x 15 at each button's left, centred in a vertical group's rows.
                        const Box button = RectNamed(sub, "buttonbounds");
                        const bool vertical = std::string(Attr(sub, "orient")) == "vertical";
                        const int bw = button.right - button.left, bh = button.bottom - button.top;
                        const int count = vertical ? (rect.bottom - rect.top) / bh : (rect.right - rect.left) / bw;
                        for (int i = 0; i < count; ++i) {
                            const int bx = rect.left + (vertical ? 0 : i * bw);
                            const int by = rect.top + (vertical ? i * bh + (bh - 15) / 2 : 0);
                            EXPECT_FALSE(box.Meets(Box{bx, by, bx + 15, by + 15})) << text << " over " << name;
                        }
                        if (box.Meets(rect)) {
                            EXPECT_STREQ(Attr(sub, "labellocation"), "none") << name << " would draw over " << text;
                        }
                    } else if (!container || !BackgroundImage(sub).empty()) {
                        EXPECT_FALSE(box.Meets(rect)) << text << " under " << name;
                    }
                }
                if (container)
                    clear(sub, rect.left, rect.top, boxes);
            }
        };
    Walk(view.windowManager, [&](const boost::shared_ptr<ZXMLElement>& e, const boost::shared_ptr<ZXMLElement>&) {
        if (!e->IsTag("view"))
            return;
        const auto found = labels.find(BackgroundImage(e));
        if (found == labels.end())
            return;
        SCOPED_TRACE(found->first);
        const Box own = RectNamed(e, "bounds");
        for (const auto& [box, text] : found->second)
            EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= own.right - own.left &&
                        box.bottom <= own.bottom - own.top)
                << text << " outside " << Attr(e, "name");
        clear(e, 0, 0, found->second);
        checked.insert(found->first);
    });
    // Every labelled image is a background the layout shows, or a button's own face.
    for (const auto& [file, boxes] : labels)
        EXPECT_TRUE(checked.count(file) || view.text.find("id=\"" + file + "\"") != std::string::npos)
            << file << " is labelled but not shown";
    EXPECT_GE(checked.size(), 6u) << "five pages and the gate's channel well";
}

TEST_F(MorvaneEditorLayoutTest, LayoutNamesOnlyKnownClasses)
{
    std::set<std::string> named;
    Walk(view.windowManager, [&](const boost::shared_ptr<ZXMLElement>& e, const boost::shared_ptr<ZXMLElement>&) {
        if (e->IsTag("view"))
            named.insert(Attr(e, "class"));
    });
    for (const auto& cls : named)
        EXPECT_TRUE(kLayoutClasses.count(cls)) << cls << " is no view class the layout may name";
}

// Every class being registered is checked with the view classes, in productviews_tests.

TEST_F(MorvaneEditorLayoutTest, HelpPageIsSimpleHtml)
{
    std::string html = ResourceText("HTML", "tips.html");
    ASSERT_FALSE(html.empty());
    ZSimpleHTMLDocument page(html.data(), static_cast<int>(html.size()));
    ASSERT_GT(page.CountChildren(), 0);
    EXPECT_TRUE(page.GetChild(0)->IsTag("h1"));
    for (int i = 0; i < page.CountChildren(); ++i) {
        auto block = page.GetChild(i);
        EXPECT_TRUE(block->IsTag("h1") || block->IsTag("p")) << block->GetTagName();
        // Markup inside a block would be drawn character for character.
        std::string text(block->GetText(), block->GetTextLength());
        EXPECT_EQ(text.find('<'), std::string::npos) << text;
    }
    EXPECT_NE(html.find("White = Input Red = Output"), std::string::npos);
}

TEST_F(MorvaneEditorLayoutTest, CreditsStartWithTheLogoAndTheVersion)
{
    boost::shared_ptr<ZXMLElement> list;
    Walk(view.windowManager, [&](const boost::shared_ptr<ZXMLElement>& e, const boost::shared_ptr<ZXMLElement>&) {
        if (e->IsTag("creditslist"))
            list = e;
    });
    ASSERT_TRUE(list);
    auto lines = Children(list);
    ASSERT_EQ(lines.size(), 45u); // the roll's height follows from its lines
    EXPECT_TRUE(lines[0]->IsTag("creditimage"));
    EXPECT_STREQ(Attr(lines[1], "text"), "v. 2");
    EXPECT_STREQ(Attr(lines[1], "style"), "bold");
    for (const auto& line : lines)
        EXPECT_TRUE(line->IsTag("creditimage") || line->IsTag("credittext")) << line->GetTagName();
}

} // namespace
} // namespace osmy::test
