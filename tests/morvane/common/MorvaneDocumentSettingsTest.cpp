/*
 * Tests how the Morvane document reads help switches and the last tab from the settings store and
 * writes them back, and how its rules drive the editor. The fixture gives each test a module, a
 * settings folder and an alert capture, and Stored reads back one stored integer. FakeEditor is
 * installed through EditorInstalled for a test's lifetime and records the label, latch, tooltips
 * and tooltip switch the document sends it. Tests set element values and call Tick, then check
 * stored values, enabled states and what the editor recorded. The lock tests add twelve-value lock
 * arrays to the document and compare their contents.
 */
#include "MorvaneTestSupport.h"

#include "MorvaneEditorLink.h"
#include "ZBuffer.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace osmy;
using namespace osmy::test;

namespace {

class MorvaneDocumentSettingsTest : public ::testing::Test
{
protected:
    MorvaneModule mModule;
    SettingsFolder mSettings;
    ZAlertCapture mAlerts;

    // Returns nullopt when the store has no entry of that name, so a test can tell an absent value
    // from a stored zero.
    std::optional<int> Stored(const char* name)
    {
        int32_t value = 0;
        if (!mSettings.Store().GetDword(name, value))
            return std::nullopt;
        return value;
    }
};

// An editor stand-in: one current window holding the learn button and its clock.
class FakeEditor : public MorvaneEditorLink
{
public:
    // Tests clear the window flag to see what the document does when no window is open.
    bool HasCurrentWindow(ZApp*) override { return window; }
    // A name that is not in views gives an empty pointer.
    boost::shared_ptr<ZView> FindView(ZApp*, const char* name) override
    {
        auto it = views.find(name);
        return it == views.end() ? boost::shared_ptr<ZView>() : it->second;
    }
    // Any view other than the one stored under the button's name gives an empty pointer, so only
    // the learn button receives the label and latch.
    boost::shared_ptr<ZLabelButton> AsLabelButton(const boost::shared_ptr<ZView>& view) override
    {
        // Only the button is one; the aliasing pointer stands for the same object.
        return view == views["BroadBandLearnNoiseButton"]
                   ? boost::shared_ptr<ZLabelButton>(view, reinterpret_cast<ZLabelButton*>(view.get()))
                   : boost::shared_ptr<ZLabelButton>();
    }
    void SetLabelText(const boost::shared_ptr<ZLabelButton>&, const ZString& text) override
    {
        label = text.ToUTF8String();
    }
    void SetLatch(const boost::shared_ptr<ZLabelButton>&, bool latched) override { latch = latched; }
    void SetToolTip(const boost::shared_ptr<ZView>& view, const ZString& text) override
    {
        // Tooltips are filed under "clock" for the clock view and under "button" for every other
        // view.
        tips[view == views["BroadBandLearnNoiseClock"] ? "clock" : "button"] = text.ToUTF8String();
    }
    void SetToolTipsEnabled(bool enabled) override { tooltips = enabled; }

    // Makes a view pointer with an empty owner at the address of an int member, so nothing is
    // deleted. Each storage gives a distinct address, and that address is what FindView and the
    // comparisons above use.
    static boost::shared_ptr<ZView> MakeView(int& storage)
    {
        return boost::shared_ptr<ZView>(boost::shared_ptr<int>(), reinterpret_cast<ZView*>(&storage));
    }

    bool window = true;
    int buttonStorage = 0;
    int clockStorage = 0;
    std::map<std::string, boost::shared_ptr<ZView>> views{{"BroadBandLearnNoiseButton", MakeView(buttonStorage)},
                                                          {"BroadBandLearnNoiseClock", MakeView(clockStorage)}};
    std::string label;
    // latch and tooltips stay empty until the document calls in, so a test can tell that no call
    // was made apart from a call with false.
    std::optional<bool> latch;
    std::optional<bool> tooltips;
    std::map<std::string, std::string> tips;
};

// Keeps one FakeEditor installed for the scope's lifetime and installs null on destruction, so
// later tests find no editor.
class EditorInstalled
{
public:
    EditorInstalled() : editor(new FakeEditor) { MorvaneEditorLink::Install(editor); }
    ~EditorInstalled() { MorvaneEditorLink::Install(nullptr); }
    boost::shared_ptr<FakeEditor> editor;
};

// Adds a buffer element of length 12 under the given name; the lock tests compare its contents
// with twelve zeros or twelve ones.
boost::shared_ptr<ZElement> AddLockArray(MorvaneDocument& document, const char* name)
{
    boost::shared_ptr<ZElement> array(new ZElement(name, ZBUFFER, document.GetLooper(), 12));
    document.AddChildElement(array);
    return array;
}

std::vector<float> ArrayValues(ZElement& array)
{
    ZBuffer* buffer = array.GetZBuffer();
    // Copies the buffer's values so the test can compare them as a vector.
    return std::vector<float>(buffer->GetData(), buffer->GetData() + buffer->GetLength());
}

} // namespace

TEST_F(MorvaneDocumentSettingsTest, HelpSwitchesComeFromTheSettingsStore)
{
    struct Case
    {
        std::optional<int> stored;
        int expected;
    } cases[] = {{std::nullopt, 1}, {0, 0}, {1, 1}, {7, 1}, {-3, 1}};
    // Each case starts from its own settings folder and product, so only that case's stored value
    // is read. An absent value and any nonzero value (1, 7 or -3) give 1; only a stored 0 gives 0.
    for (const Case& c : cases) {
        SettingsFolder settings;
        for (const char* name : {"ToolTipsEnabled", "SliderHelpEnabled"})
            if (c.stored)
                settings.Store().SetDword(name, *c.stored);
        MorvaneInstance product;
        const std::string label = c.stored ? std::to_string(*c.stored) : "absent";
        EXPECT_EQ(product.Find("ToolTipsEnabled")->GetDiscrete(), c.expected) << label;
        EXPECT_EQ(product.Find("SliderHelpEnabled")->GetDiscrete(), c.expected) << label;
    }
}

TEST_F(MorvaneDocumentSettingsTest, TheLastTabIsKeptAsTheDefaultView)
{
    {
        // The tab starts at -1, and nothing is stored until a tab is chosen and a tick runs.
        MorvaneInstance product;
        EXPECT_EQ(product.Find("LastActiveTab")->GetDiscrete(), -1) << "no tab chosen yet";
        product.Tick();
        EXPECT_FALSE(Stored("DefaultView"));
        product.Find("LastActiveTab")->SetDiscrete(3, false);
        product.Tick();
        EXPECT_EQ(Stored("DefaultView"), 3);
    }
    // Made after the first product is destroyed, it reads 3 back from the store.
    MorvaneInstance next;
    EXPECT_EQ(next.Find("LastActiveTab")->GetDiscrete(), 3);
}

// The tab an empty store gives already is not written: opening the editor on the first tab
// leaves no store behind.
TEST_F(MorvaneDocumentSettingsTest, OnlyAChangedTabIsStored)
{
    MorvaneInstance product;
    product.Find("LastActiveTab")->SetDiscrete(0, false);
    product.Tick();
    EXPECT_FALSE(std::filesystem::exists(mSettings.Store().GetFilePath())) << "a store was made for nothing";
    product.Find("LastActiveTab")->SetDiscrete(2, false);
    product.Tick();
    EXPECT_EQ(Stored("DefaultView"), 2);
    // Going back to 0 is now stored, because 0 differs from the stored 2.
    product.Find("LastActiveTab")->SetDiscrete(0, false);
    product.Tick();
    EXPECT_EQ(Stored("DefaultView"), 0) << "a stored tab is a change from";
}

TEST_F(MorvaneDocumentSettingsTest, HelpSwitchChangesAreStoredAndReachTheTooltipSwitch)
{
    EditorInstalled installed;
    MorvaneInstance product;
    product.Find("ToolTipsEnabled")->SetDiscrete(0, false);
    product.Find("SliderHelpEnabled")->SetDiscrete(0, false);
    product.Tick();
    EXPECT_EQ(Stored("ToolTipsEnabled"), 0);
    EXPECT_EQ(Stored("SliderHelpEnabled"), 0);
    // With a window open, the cleared ToolTipsEnabled reaches the editor as false.
    EXPECT_EQ(installed.editor->tooltips, false);

    // Without a window the switch is left alone; the store is still written.
    installed.editor->window = false;
    installed.editor->tooltips.reset();
    product.Find("ToolTipsEnabled")->SetDiscrete(1, false);
    product.Tick();
    EXPECT_EQ(Stored("ToolTipsEnabled"), 1);
    // EXPECT_FALSE on the optional passes only while it is empty, that is, when SetToolTipsEnabled
    // was not called after the reset.
    EXPECT_FALSE(installed.editor->tooltips);
}

TEST_F(MorvaneDocumentSettingsTest, AdaptiveBroadbandEnablesItsSettingsAndRelabelsTheLearnButton)
{
    EditorInstalled installed;
    MorvaneInstance product;
    auto floor = product.Find("BBFloorOffset");
    auto adapt = product.Find("BBAdaptTime");
    ASSERT_TRUE(floor && adapt);
    // With BroadBandAdaptive at its starting value, both adaptive settings are disabled.
    EXPECT_FALSE(floor->IsEnabled());
    EXPECT_FALSE(adapt->IsEnabled());

    product.Find("BroadBandAdaptive")->SetDiscrete(1, false);
    product.Tick();
    EXPECT_TRUE(floor->IsEnabled());
    EXPECT_TRUE(adapt->IsEnabled());
    FakeEditor& editor = *installed.editor;
    // Switching adaptive on relabels the learn button to Extract, latches it and sets both
    // tooltips through the views found by name.
    EXPECT_EQ(editor.label, "Extract");
    EXPECT_EQ(editor.latch, true);
    EXPECT_EQ(editor.tips["button"], "Extract noise profile in < 30 second snapshot");
    EXPECT_EQ(editor.tips["clock"], "Extract noise profile (manual start/stop)");

    // Switching adaptive off restores each of these, so the rule acts in both directions.
    product.Find("BroadBandAdaptive")->SetDiscrete(0, false);
    product.Tick();
    EXPECT_FALSE(floor->IsEnabled());
    EXPECT_FALSE(adapt->IsEnabled());
    EXPECT_EQ(editor.label, "Learn");
    EXPECT_EQ(editor.latch, false);
    EXPECT_EQ(editor.tips["button"], "Learn noise profile in < 1 second snapshot");
    EXPECT_EQ(editor.tips["clock"], "Learn noise profile (manual start/stop)");
}

// An editor that opens shows what the rules give for the values as they are, as after a change:
// the adaptive settings' enabled state, the learn button and the tooltip switch.
TEST_F(MorvaneDocumentSettingsTest, AnEditorThatOpensGetsTheRulesAsAfterAChange)
{
    EditorInstalled installed;
    SettingsFolder settings;
    settings.Store().SetDword("ToolTipsEnabled", 0);
    MorvaneInstance product;
    FakeEditor& editor = *installed.editor;
    auto floor = product.Find("BBFloorOffset");
    floor->Enable(true); // whatever set it since: the rule decides at opening
    product.Tick();
    // The record is cleared so that the value checked below comes from the opening alone.
    editor.tooltips.reset();

    // ViewsAttached applies the rules to the current values. With adaptive off, both settings are
    // disabled despite the manual Enable, and the switch follows the stored 0.
    product.document->ViewsAttached();
    product.Tick();
    EXPECT_FALSE(floor->IsEnabled());
    EXPECT_FALSE(product.Find("BBAdaptTime")->IsEnabled());
    EXPECT_EQ(editor.label, "Learn");
    EXPECT_EQ(editor.latch, false);
    EXPECT_EQ(editor.tooltips, false) << "the stored switch, not the module's default";

    product.Find("BroadBandAdaptive")->SetDiscrete(1, false);
    product.Find("ToolTipsEnabled")->SetDiscrete(1, false);
    product.Tick();
    // The records are cleared again, and this time no tick follows ViewsAttached, so the checks
    // show that it applies the rules itself.
    editor.label.clear();
    editor.tooltips.reset();
    product.document->ViewsAttached();
    EXPECT_TRUE(floor->IsEnabled());
    EXPECT_EQ(editor.label, "Extract");
    EXPECT_EQ(editor.tooltips, true);
}

TEST_F(MorvaneDocumentSettingsTest, WithoutAnEditorAdaptiveStillEnablesItsSettings)
{
    MorvaneInstance product;
    product.Find("BroadBandAdaptive")->SetDiscrete(1, false);
    // The enabled state changes on the tick with no editor installed, so this rule does not need
    // the editor link.
    product.Tick();
    EXPECT_TRUE(product.Find("BBFloorOffset")->IsEnabled());
}

TEST_F(MorvaneDocumentSettingsTest, LockAllFillsTheLockArraysAndTheLockCommandsOnlyLock)
{
    MorvaneInstance product;
    auto thresholds = AddLockArray(*product.document, "ThresholdLockedArray");
    auto reductions = AddLockArray(*product.document, "ReductionLockedArray");
    const std::vector<float> locked(12, 1.0f), unlocked(12, 0.0f);

    // Setting ThresholdLockAll to 0 writes zeros into the threshold array only; the reduction
    // array is checked to be left unchanged.
    product.Find("BroadBandThresholdLockAll")->SetDiscrete(0, false);
    product.Tick();
    EXPECT_EQ(ArrayValues(*thresholds), unlocked);
    EXPECT_EQ(ArrayValues(*reductions), unlocked) << "untouched";
    product.Find("BroadBandThresholdLockAll")->SetDiscrete(1, false);
    product.Tick();
    EXPECT_EQ(ArrayValues(*thresholds), locked);

    product.Find("BroadBandReductionLockAll")->SetDiscrete(1, false);
    product.Tick();
    EXPECT_EQ(ArrayValues(*reductions), locked);
    product.Find("BroadBandReductionLockAll")->SetDiscrete(0, false);
    product.Tick();
    EXPECT_EQ(ArrayValues(*reductions), unlocked);

    // The lock commands act at once without a tick. Clearing value 4 first shows that the
    // threshold command sets the whole array to 1 again.
    product.Send(MORVANEBROADBANDREDUCTIONLOCK);
    EXPECT_EQ(ArrayValues(*reductions), locked);
    thresholds->GetZBuffer()->GetData()[4] = 0.0f;
    product.Send(MORVANEBROADBANDTHRESHOLDLOCK);
    EXPECT_EQ(ArrayValues(*thresholds), locked);
}

TEST_F(MorvaneDocumentSettingsTest, WithoutLockArraysLockingChangesNothing)
{
    MorvaneInstance product;
    // With no lock arrays added, both the command and the lock-all change must complete without
    // raising an alert.
    product.Send(MORVANEBROADBANDREDUCTIONLOCK);
    product.Find("BroadBandThresholdLockAll")->SetDiscrete(0, false);
    product.Tick();
    EXPECT_EQ(mAlerts.Count(), 0u);
}

TEST_F(MorvaneDocumentSettingsTest, UnknownMessagesGoToThePluginDocument)
{
    MorvaneInstance product;
    product.Find("ClickThreshold")->SetZFloat(3.0f, false);
    product.Tick();
    // ZSETDEFAULTS is not the product's: the network's bays answer it.
    product.Send(ZSETDEFAULTS);
    // ClickThreshold returns from 3 to 30, which shows that the message reached the bays.
    EXPECT_EQ(product.Find("ClickThreshold")->GetZFloat(), 30.0f);
    // 0x1000010 lies past the ten product codes 0x1000000 to 0x1000009, and passing it on must not
    // throw.
    EXPECT_NO_THROW(product.Send(0x1000010));
}
