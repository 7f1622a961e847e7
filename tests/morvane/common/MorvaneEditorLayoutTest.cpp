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
#include <functional>
#include <map>
#include <set>
#include <sstream>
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

// The first view of that name below root, or null.
boost::shared_ptr<ZXMLElement> ViewNamed(const boost::shared_ptr<ZXMLElement>& root, const std::string& name)
{
    boost::shared_ptr<ZXMLElement> found;
    Walk(root, [&](const boost::shared_ptr<ZXMLElement>& e, const boost::shared_ptr<ZXMLElement>&) {
        if (!found && e->IsTag("view") && name == Attr(e, "name"))
            found = e;
    });
    return found;
}

// A child of the view: the first with that tag (and "name", when given).
boost::shared_ptr<ZXMLElement> ChildOf(const boost::shared_ptr<ZXMLElement>& view, const char* tag,
                                       const char* name = nullptr)
{
    for (const auto& child : Children(view))
        if (child->IsTag(tag) && (!name || std::string(Attr(child, "name")) == name))
            return child;
    return {};
}

// "left top width height" of a named rect child; "" when there is none.
std::string RectText(const boost::shared_ptr<ZXMLElement>& view, const char* name)
{
    auto rect = ChildOf(view, "rect", name);
    if (!rect)
        return {};
    return std::string(Attr(rect, "left")) + " " + Attr(rect, "top") + " " + Attr(rect, "width") + " " +
           Attr(rect, "height");
}

std::string ColourText(const boost::shared_ptr<ZXMLElement>& colour)
{
    if (!colour)
        return {};
    return std::string(Attr(colour, "red")) + " " + Attr(colour, "green") + " " + Attr(colour, "blue") + " " +
           Attr(colour, "alpha");
}

std::string FontText(const boost::shared_ptr<ZXMLElement>& view)
{
    auto font = ChildOf(view, "font");
    return font ? std::string(Attr(font, "typeface")) + " " + Attr(font, "height") : std::string();
}

// The layout's text-only views, as the editor's design lists them: every one in the pixel face
// at 5, black unless given; no other string view exists.
TEST_F(MorvaneEditorLayoutTest, TextLabelsAreTheDesignsOwn)
{
    struct Label
    {
        const char* name;
        const char* text;
        const char* bounds;
        const char* align;
        const char* pen = "0 0 0 255";
    };
    const char* const white = "255 255 255 255";
    const Label labels[] = {
        {"Presets", "PRESETS:", "8 23 50 10", "left", "172 172 172 255"},
        {"ShowToolTipsLabel", "ENABLE TOOLTIPS", "319 8 116 15", "left"},
        {"Step1", "STEP 1", "67 278 40 10", "left", white},
        {"Step2", "STEP 2", "165 278 40 10", "left", white},
        {"Step3", "STEP 3", "259 278 40 10", "left", white},
        {"Step4", "STEP 4", "356 278 40 10", "left", white},
        {"HumFrequencyLabel", "FREQ", "7 71 32 15", "right"},
        {"HumQLabel", "Q", "7 94 32 15", "right"},
        {"HumDepthLabel", "DEPTH", "7 118 32 15", "right"},
        {"HumHarmonicsLabel", "HARMONICS", "227 15 56 15", "right"},
        {"HumTiltLabel", "TILT", "391 13 56 15", "left"},
        {"RumbleFrequencyLabel", "FREQ", "8 32 27 15", "left"},
        {"ClickMeterLabel", "CLICK METER", "183 65 80 15", "left"},
        {"ClickThresholdLabel", "CLICK THRESHOLD", "10 94 80 15", "left"},
        {"CrackleThresholdLabel", "CRACKLE THRESHOLD", "10 123 80 15", "left"},
        {"ShowSliderHelpLabel", "SLIDER VALUES", "250 116 116 15", "left"},
        {"PreserveAttacksLabel", "PRESERVE ATTACKS", "367 112 80 15", "left"},
        {"BroadBandSpeedLabel", "SPEED", "298 11 36 15", "center"},
        {"BroadBandAttackLabel", "ATTACK", "344 11 44 15", "center"},
        {"BroadBandAttackTiltLabel", "TILT", "391 11 26 15", "center"},
        {"BroadBandFloorOffsetLabel", "OFFSET", "298 82 38 15", "center"},
        {"BroadBandReleaseLabel", "RELEASE", "344 82 44 15", "center"},
        {"BroadBandReleaseTiltLabel", "TILT", "391 82 26 15", "center"},
        {"NGViewLabel", "VIEW", "9 10 31 15", "left"},
        {"NGWaveFormTimeLabel", "TIME", "48 90 292 15", "center"},
        {"NoiseGateAttackLabel", "ATTACK", "373 12 50 15", "left"},
        {"NoiseGateReleaseLabel", "RELEASE", "370 84 50 15", "left"},
        {"NoiseGateThresholdLabel", "THRESHOLD", "40 107 60 15", "right"},
        {"NoiseGateReductionLabel", "REDUCTION", "40 130 60 15", "right"},
    };
    std::set<std::string> listed;
    for (const Label& l : labels) {
        SCOPED_TRACE(l.name);
        listed.insert(l.name);
        auto v = ViewNamed(view.windowManager, l.name);
        ASSERT_TRUE(v);
        EXPECT_STREQ(Attr(v, "class"), "ZStringViewClass");
        EXPECT_EQ(RectText(v, "bounds"), l.bounds);
        EXPECT_EQ(FontText(v), "Vosk 5pt 5");
        EXPECT_EQ(ColourText(ChildOf(v, "pencolor")), l.pen);
        auto label = ChildOf(v, "label");
        ASSERT_TRUE(label);
        EXPECT_STREQ(Attr(label, "text"), l.text);
        EXPECT_STREQ(Attr(label, "align"), l.align);
    }
    // Each label sits in its own region: the gate's channel well, the rumble well, a tool's well.
    for (const auto& [parent, child] : {std::pair{"WaveformChannelWell", "NGViewLabel"},
                                        std::pair{"RumbleWell", "RumbleFrequencyLabel"},
                                        std::pair{"BroadBandWell", "BroadBandReleaseTiltLabel"},
                                        std::pair{"Launch Area", "Step4"}})
        EXPECT_TRUE(ViewNamed(ViewNamed(view.windowManager, parent), child)) << child << " not in " << parent;
    Walk(view.windowManager, [&](const boost::shared_ptr<ZXMLElement>& e, const boost::shared_ptr<ZXMLElement>&) {
        if (e->IsTag("view") && std::string(Attr(e, "class")) == "ZStringViewClass") {
            EXPECT_TRUE(listed.count(Attr(e, "name"))) << Attr(e, "name") << " is a string view of no design";
        }
    });
}

// The recall buttons carry their letters, the learn button its word, the five radio groups their
// choices to the right of the buttons; the pages share the one work-area image.
TEST_F(MorvaneEditorLayoutTest, ButtonsAndRadioGroupsDrawTheirOwnLabels)
{
    for (const char letter : {'A', 'B', 'C', 'D'}) {
        const std::string name = std::string("PresetRecall") + letter;
        SCOPED_TRACE(name);
        auto v = ViewNamed(view.windowManager, name);
        ASSERT_TRUE(v);
        EXPECT_STREQ(Attr(v, "class"), "ZLabelButtonClass");
        EXPECT_EQ(RectText(v, "bounds"), "17 2 16 16");
        EXPECT_EQ(RectText(v, "labelframe"), "2 4 12 5");
        EXPECT_EQ(FontText(v), "Vosk 5pt 5");
        EXPECT_EQ(ColourText(ChildOf(v, "color", "labeloffcolor")), "0 0 0 255");
        auto label = ChildOf(v, "label");
        ASSERT_TRUE(label);
        EXPECT_EQ(Attr(label, "text"), std::string(1, letter));
        EXPECT_STREQ(Attr(label, "align"), "center");
        // One set of button faces for all four: the letter is the button's, not the image's.
        std::set<std::string> faces;
        for (const auto& bitmap : Children(v))
            if (bitmap->IsTag("bitmap"))
                faces.insert(std::string(Attr(bitmap, "type")) + " " + Attr(bitmap, "id"));
        EXPECT_EQ(faces, (std::set<std::string>{"off PresetTransferRecallUp.png", "over PresetTransferRecallOver.png",
                                                "press PresetTransferRecallDown.png"}));
    }
    struct Group
    {
        const char* name;
        const char* orient;
        const char* bounds;
        const char* buttons;
    };
    for (const Group& g : {Group{"HumMode", "horizontal", "131 111 120 15", "0 0 60 15"},
                           Group{"ClickMode", "horizontal", "131 111 120 15", "0 0 60 15"},
                           Group{"BroadBandMode", "horizontal", "116 111 120 15", "0 0 60 15"},
                           Group{"NoiseGateMode", "horizontal", "131 111 120 15", "0 0 60 15"},
                           Group{"NoiseGateChannelView", "vertical", "2 15 39 64", "0 0 39 17"}}) {
        SCOPED_TRACE(g.name);
        auto v = ViewNamed(view.windowManager, g.name);
        ASSERT_TRUE(v);
        EXPECT_STREQ(Attr(v, "class"), "ZRadioButtonGroupClass");
        EXPECT_STREQ(Attr(v, "orient"), g.orient);
        EXPECT_STREQ(Attr(v, "labellocation"), "right");
        EXPECT_EQ(RectText(v, "bounds"), g.bounds);
        EXPECT_EQ(RectText(v, "buttonbounds"), g.buttons);
        EXPECT_EQ(FontText(v), "Vosk 5pt 5");
    }
    for (const char* page : {"Launch Area", "Hum & Rumble", "Click & Crackle", "BroadBand", "Noise Gate"}) {
        auto v = ViewNamed(view.windowManager, page);
        ASSERT_TRUE(v) << page;
        auto background = ChildOf(v, "bgbitmap");
        ASSERT_TRUE(background) << page;
        EXPECT_STREQ(Attr(background, "resource"), "WorkAreaBackground.png") << page;
    }
}

// No skin image paints a word the layout draws itself: the word would show twice, or once
// beside where the layout puts it.
TEST_F(MorvaneEditorLayoutTest, SkinPaintsNoWordTheLayoutDraws)
{
    SettingsFolder settings;
    MorvaneInstance product;
    ASSERT_TRUE(product.document);
    std::set<std::string> drawn;
    Walk(view.windowManager, [&](const boost::shared_ptr<ZXMLElement>& e, const boost::shared_ptr<ZXMLElement>& owner) {
        const std::string cls = owner ? Attr(owner, "class") : "";
        if (e->IsTag("label") && (cls == "ZStringViewClass" || cls == "ZLabelButtonClass"))
            drawn.insert(Upper(Attr(e, "text")));
        if (e->IsTag("element") && cls == "ZRadioButtonGroupClass") {
            auto element = product.Find(Attr(e, "target"));
            ASSERT_TRUE(element) << Attr(e, "target");
            for (int i = 0; i < element->CountDiscreteValues(); ++i)
                drawn.insert(Upper(element->GetDiscreteString(i)->ToStdString()));
        }
    });
    ASSERT_TRUE(drawn.count("ENABLE TOOLTIPS") && drawn.count("A") && drawn.count("LEARN") && drawn.count("ON"));
    std::ifstream inventory(PURLANE_SKIN_INVENTORY);
    ASSERT_TRUE(inventory) << PURLANE_SKIN_INVENTORY;
    std::string line;
    int images = 0;
    while (std::getline(inventory, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        ++images;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            if (word.rfind("text=", 0) != 0)
                continue;
            std::string text = word.substr(5);
            std::replace(text.begin(), text.end(), '_', ' ');
            EXPECT_FALSE(drawn.count(Upper(text))) << line;
        }
    }
    EXPECT_GT(images, 100);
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
