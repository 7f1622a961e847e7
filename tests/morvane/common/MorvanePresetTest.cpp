#include "MorvaneTestSupport.h"
#include "PresetTestSupport.h"

#include "MorvaneWindowsGetFileDialog.h"
#include "ZAudioFormatElement.h"
#include "ZBuffer.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"
#include "ZFileType.h"

#include <boost/make_shared.hpp>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace osmy;
using namespace osmy::test;

namespace {

// One setting of each module, by name.
const char* const kSettings[] = {"HumFrequency", "ClickThreshold", "BroadBandAttack", "NoiseGateThreshold"};
using Values = std::array<float, 4>;
const Values kFirst = {100.0f, 10.0f, 80.0f, -40.0f};
const Values kSecond = {50.0f, 20.0f, 40.0f, -10.0f};

class MorvanePresetTest : public ::testing::Test
{
protected:
    void Set(const Values& values)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            mProduct.Find(kSettings[i])->SetZFloat(values[i], false);
        mProduct.Tick();
    }
    Values Get()
    {
        Values values{};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = mProduct.Find(kSettings[i])->GetZFloat();
        return values;
    }
    std::string Path(const char* name) { return mSettings.Dir().Path(name); }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Write(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Saves the current settings through the menu's save command.
    std::string SaveFile(const char* name)
    {
        const std::string path = Path(name);
        mDialogs.dialog->Answer(path);
        mProduct.Send(ZPRESETSAVE);
        return path;
    }
    void LoadFile(const std::string& path, unsigned mask)
    {
        mDialogs.dialog->AnswerWithMask(path, mask);
        mProduct.Send(ZPRESETLOAD);
    }
    std::vector<std::string> AlertTexts()
    {
        std::vector<std::string> texts;
        for (const ZCapturedAlert& alert : mAlerts.All())
            texts.push_back(alert.caption + " / " + alert.text);
        return texts;
    }

    MorvaneModule mModule;
    SettingsFolder mSettings;
    ZAlertCapture mAlerts;
    DialogInstalled mDialogs;
    MorvaneInstance mProduct;
};

} // namespace

TEST_F(MorvanePresetTest, ASavedFileHoldsThePresetElementAlone)
{
    const std::string text = Read(SaveFile("plain.xml"));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.rfind("<preset", 0), 0u);
    EXPECT_NE(text.find("version=\"2.0\""), std::string::npos);
    EXPECT_EQ(text.find_first_not_of(" \r\n\t", text.rfind("</preset>") + 9), std::string::npos)
        << "nothing after the preset";
    ASSERT_EQ(mDialogs.dialog->requests.size(), 1u);
    EXPECT_EQ(mDialogs.dialog->requests[0].kind, ZFileDialogRequest::Kind::Save);
    EXPECT_EQ(mDialogs.dialog->requests[0].filters[0].display, "Purlane Pro preset (*.xml)");
    EXPECT_TRUE(AlertTexts().empty());
}

// The click and crackle thresholds are archivable, so that a host's saved
// session keeps the user's values, and loading it brings them back.
TEST_F(MorvanePresetTest, TheUsersThresholdsAreSavedWithTheStateAndComeBack)
{
    mProduct.Find("CrackleThreshold")->SetZFloat(12.0f, false);
    mProduct.Find("ClickThreshold")->SetZFloat(4.0f, false);
    mProduct.Tick();
    boost::shared_ptr<ZXMLElement> state(new ZXMLElement("state"));
    mProduct.document->WritePreset(state);
    const std::string text(state->GetTextView());
    EXPECT_NE(text.find("name=\"CrackleThreshold\""), std::string::npos);
    EXPECT_NE(text.find("name=\"ClickThreshold\""), std::string::npos);

    mProduct.Find("CrackleThreshold")->SetZFloat(30.0f, false);
    mProduct.Find("ClickThreshold")->SetZFloat(30.0f, false);
    mProduct.Tick();
    mProduct.document->LoadPreset(state);
    mProduct.Tick();
    EXPECT_FLOAT_EQ(mProduct.Find("CrackleThreshold")->GetZFloat(), 12.0f);
    EXPECT_FLOAT_EQ(mProduct.Find("ClickThreshold")->GetZFloat(), 4.0f);
}

// A hand-written state names elements the product never writes: each is applied by name, and
// the audio format (a message element without a value) stays as the host set it.
TEST_F(MorvanePresetTest, AHandWrittenStateAppliesNonArchivableElementsByName)
{
    const boost::shared_ptr<ZElement> view = mProduct.Find("NoiseGateWaveformChannelView");
    ASSERT_TRUE(view);
    ASSERT_FALSE(view->IsArchivable());
    ASSERT_EQ(view->GetDiscrete(), 2);
    const int32_t rate = mProduct.document->GetAudioFormat()->GetFrameRate();
    const std::string text = R"(<preset name="Morvane" class="ZAudioDocumentClass" version="2.0">)"
                             R"(<document name="Morvane" class="ZAudioDocumentClass"><elements>)"
                             R"(<element name="NoiseGateWaveformChannelView" type="ZDISCRETE" int32value="0"></element>)"
                             R"(<element name="audioformat" type="ZMESSAGE"></element>)"
                             R"(<element name="HumFrequency" type="ZFLOAT" floatvalue="100"></element>)"
                             R"(</elements></document></preset>)";
    mProduct.document->LoadPreset(
        boost::make_shared<ZXMLDocument>(text.data(), static_cast<int>(text.size())));
    mProduct.Tick();
    EXPECT_EQ(view->GetDiscrete(), 0);
    EXPECT_FLOAT_EQ(mProduct.Find("HumFrequency")->GetZFloat(), 100.0f);
    EXPECT_EQ(mProduct.document->GetAudioFormat()->GetFrameRate(), rate);
    EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(MorvanePresetTest, LoadingWithOneModuleBoxAppliesOnlyThatModule)
{
    Set(kFirst);
    const std::string path = SaveFile("first.xml");
    Set(kSecond);
    LoadFile(path, MorvaneDocument::kModuleBroadBand);
    EXPECT_EQ(Get(), (Values{kSecond[0], kSecond[1], kFirst[2], kSecond[3]}));
    ASSERT_EQ(mDialogs.dialog->templates, std::vector<int>{101});
    EXPECT_EQ(mDialogs.dialog->requests.back().title, "Load Preset");
    EXPECT_EQ(mDialogs.dialog->requests.back().filters[0].display, "Purlane Pro Preset (*.xml)");

    LoadFile(path, MorvaneDocument::kModuleHum | MorvaneDocument::kModuleNoiseGate);
    EXPECT_EQ(Get(), (Values{kFirst[0], kSecond[1], kFirst[2], kFirst[3]}));
    Set(kSecond);
    LoadFile(path, MorvaneDocument::kModuleAll);
    EXPECT_EQ(Get(), kFirst);
    EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(MorvanePresetTest, ThreeOfTheFiveBoxesTickedLoadExactlyThoseModules)
{
    Set(kFirst);
    const std::string path = SaveFile("first.xml");
    Set(kSecond);
    // "Load All Settings" and "Broadband" cleared; Hum, Click and NoiseGate ticked.
    mDialogs.dialog->Answer(path, {1001, 1004});
    mProduct.Send(ZPRESETLOAD);
    for (int id : {1002, 1003, 1005})
        EXPECT_TRUE(mDialogs.dialog->controls.boxes[id].checked) << id;
    for (int id : {1001, 1004})
        EXPECT_FALSE(mDialogs.dialog->controls.boxes[id].checked) << id;
    EXPECT_EQ(Get(), (Values{kFirst[0], kFirst[1], kSecond[2], kFirst[3]}));
    EXPECT_TRUE(AlertTexts().empty());
}

// Records the codes its looper broadcasts.
class ZCodeRecorder : public ZHandler
{
public:
    explicit ZCodeRecorder(ZLooper* looper) : ZHandler("codes", looper) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message && (message->GetCode() == ZPRESETLOADBEGIN || message->GetCode() == ZPRESETLOADEND))
            codes.push_back(message->GetCode());
    }
    std::vector<int> codes;
};

TEST_F(MorvanePresetTest, EveryLoadMaskedOrNotIsFramedForTheViews)
{
    const std::string path = SaveFile("framed.xml");
    const unsigned masks[] = {MorvaneDocument::kModuleBroadBand, MorvaneDocument::kModuleAll};
    for (unsigned mask : masks) {
        ZCodeRecorder recorder(&mProduct.app);
        LoadFile(path, mask);
        EXPECT_EQ(recorder.codes, (std::vector<int>{ZPRESETLOADBEGIN, ZPRESETLOADEND})) << "mask " << mask;
    }
}

TEST_F(MorvanePresetTest, ClearingEveryModuleBoxOrCancellingLoadsNothing)
{
    Set(kFirst);
    const std::string path = SaveFile("first.xml");
    Set(kSecond);
    LoadFile(path, 0);
    mDialogs.dialog->Cancel();
    mProduct.Send(ZPRESETLOAD);
    EXPECT_EQ(Get(), kSecond);
    EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(MorvanePresetTest, FilesThatCannotBeAppliedChangeNothingAndSayWhy)
{
    Set(kFirst);
    const std::string saved = Read(SaveFile("first.xml"));
    Set(kSecond);
    const std::string invalid = "Invalid File / Invalid Preset File.";
    const std::string corrupted = "Could not load preset / Corrupted Preset file.";
    struct Case
    {
        const char* name;
        std::string text;
        std::string alert;
    } cases[] = {
        {"truncated", saved.substr(0, saved.size() / 2), invalid},
        {"cut inside a tag", saved.substr(0, saved.size() - 3), invalid},
        {"mismatched end tag", "<preset version=\"2.0\"><document></preset></document>", invalid},
        {"not XML", "hum and rumble", invalid},
        {"empty", "", invalid},
        {"no document", "<preset version=\"2.0\"><elements></elements></preset>", corrupted},
        {"nothing this product knows",
         "<preset version=\"2.0\"><document><bay name=\"n\"><bays><bay name=\"ThruBay\"></bay>"
         "<bay name=\"HumFrequencyBay\"></bay></bays></bay></document></preset>",
         corrupted},
        {"no network bay", "<preset version=\"2.0\"><document><elements></elements></document></preset>", corrupted},
        {"an input network only",
         "<preset version=\"2.0\"><document><networks><network type=\"input\"><bay name=\"n\"><bays>"
         "<bay name=\"HumReducerBay\"></bay></bays></bay></network></networks></document></preset>",
         corrupted},
        // What purlane-host state --save writes: the host's programs, each holding a preset.
        {"a host's state", "<VST_Chunk>\n<VST_Program>" + saved + "</VST_Program>\n</VST_Chunk>",
         "Could not load preset / " + Path("bad.xml") +
             " is a host's saved state, not a preset. Load it in the host, or choose a preset saved with SAVE."},
    };
    for (const Case& c : cases) {
        const std::string path = Path("bad.xml");
        Write(path, c.text);
        const std::size_t before = mAlerts.Count();
        LoadFile(path, MorvaneDocument::kModuleAll);
        EXPECT_EQ(Get(), kSecond) << c.name;
        ASSERT_EQ(mAlerts.Count(), before + 1) << c.name;
        EXPECT_EQ(AlertTexts().back(), c.alert) << c.name;
    }
    // A file that is gone.
    LoadFile(Path("missing.xml"), MorvaneDocument::kModuleAll);
    EXPECT_EQ(AlertTexts().back(), invalid);
    EXPECT_EQ(Get(), kSecond);
}

TEST_F(MorvanePresetTest, ANewerVersionIsAppliedAfterItsMessage)
{
    Set(kFirst);
    std::string text = Read(SaveFile("first.xml"));
    text.replace(text.find("version=\"2.0\""), 13, "version=\"3.0\"");
    Set(kSecond);
    Write(Path("newer.xml"), text);
    LoadFile(Path("newer.xml"), MorvaneDocument::kModuleAll);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Could not load preset / Incorrect Preset version."});
    EXPECT_EQ(Get(), kFirst);
}

TEST_F(MorvanePresetTest, TheOldFormWithoutAPresetElementIsReadAsVersionOneWithItsThresholdsConverted)
{
    boost::shared_ptr<ZElement> thresholds = mProduct.Find("BroadBandThresholds0");
    ASSERT_TRUE(thresholds);
    float* values = thresholds->GetZBuffer()->GetData();
    // Version 1.0 kept powers: 0, 0.01, 1 and 1e-20 become -96, -20, 0 and the floor.
    values[0] = 0.0f;
    values[1] = 0.01f;
    values[2] = 1.0f;
    values[3] = 1e-20f;
    Set(kFirst);
    std::string text = Read(SaveFile("old.xml"));
    text = text.substr(text.find("<document"));
    text = text.substr(0, text.rfind("</preset>"));
    Write(Path("old.xml"), text);
    Set(kSecond);
    LoadFile(Path("old.xml"), MorvaneDocument::kModuleBroadBand);
    EXPECT_TRUE(AlertTexts().empty());
    EXPECT_EQ(Get()[2], kFirst[2]);
    EXPECT_EQ(values[0], -96.0f);
    EXPECT_NEAR(values[1], -20.0f, 1e-4);
    EXPECT_EQ(values[2], 0.0f);
    EXPECT_EQ(values[3], -144.0f);
}

TEST_F(MorvanePresetTest, ASaveThatCannotBeWrittenIsReported)
{
    mDialogs.dialog->Answer(Path("no-such-folder/preset.xml"));
    mProduct.Send(ZPRESETSAVE);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Could not save preset / Could not save the preset file " +
                                                     Path("no-such-folder/preset.xml") +
                                                     ": its folder does not exist."});
    mDialogs.dialog->Cancel();
    mProduct.Send(ZPRESETSAVE);
    EXPECT_EQ(mAlerts.Count(), 1u) << "a cancelled save says nothing";
}

TEST_F(MorvanePresetTest, ASaveReplacesAFileWholeOrLeavesEverythingAsItWas)
{
    namespace fs = std::filesystem;
    Write(Path("kept.xml"), "old");
    mDialogs.dialog->Answer(Path("kept.xml"));
    mProduct.Send(ZPRESETSAVE);
    EXPECT_TRUE(AlertTexts().empty());
    EXPECT_GT(fs::file_size(Path("kept.xml")), 100u);
    // A target that cannot be replaced (a folder): reported, the folder as it was, no file left over.
    fs::create_directory(Path("folder.xml"));
    mDialogs.dialog->Answer(Path("folder.xml"));
    mProduct.Send(ZPRESETSAVE);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Could not save preset / Could not save the preset file " +
                                                     Path("folder.xml") + ": a folder has that name."});
    EXPECT_TRUE(fs::is_directory(Path("folder.xml")));
    for (const auto& entry : fs::directory_iterator(fs::path(Path("kept.xml")).parent_path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.rfind("kept.xml.", 0), 0u) << name;
        EXPECT_NE(name.rfind("folder.xml.", 0), 0u) << name;
        EXPECT_NE(name.rfind(".preset-", 0), 0u) << name;
    }
}

TEST_F(MorvanePresetTest, MemoriesRestoreWhatWasSavedAndMarkTheRecalledOne)
{
    const char* const flags[] = {"PresetAActive", "PresetBActive", "PresetCActive", "PresetDActive"};
    auto activeFlags = [&] {
        std::vector<int> active;
        for (const char* flag : flags)
            active.push_back(mProduct.Find(flag)->GetDiscrete());
        return active;
    };
    // A memory never saved recalls nothing.
    mProduct.Send(MORVANERECALLPRESETC);
    EXPECT_EQ(activeFlags(), (std::vector<int>{0, 0, 0, 0}));

    Set(kFirst);
    mProduct.Send(MORVANESAVETOPRESETA);
    EXPECT_EQ(activeFlags(), (std::vector<int>{0, 0, 0, 0})) << "saving marks nothing";
    Set(kSecond);
    mProduct.Send(MORVANESAVETOPRESETB);
    Set({70.0f, 5.0f, 30.0f, -5.0f});
    mProduct.Send(MORVANERECALLPRESETA);
    EXPECT_EQ(Get(), kFirst);
    EXPECT_EQ(activeFlags(), (std::vector<int>{1, 0, 0, 0}));
    mProduct.Send(MORVANERECALLPRESETB);
    EXPECT_EQ(Get(), kSecond);
    EXPECT_EQ(activeFlags(), (std::vector<int>{0, 1, 0, 0}));
    mProduct.Send(MORVANERECALLPRESETC);
    EXPECT_EQ(activeFlags(), (std::vector<int>{0, 1, 0, 0}));

    ASSERT_TRUE(mProduct.document->GetPresetMemory(0));
    EXPECT_FALSE(mProduct.document->GetPresetMemory(3));
    mProduct.document->SaveToPresetSlot(4);
    mProduct.document->RecallPreset(99);
    EXPECT_FALSE(mProduct.document->GetPresetMemory(4));
    EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(MorvanePresetTest, RecallKeepsThresholdCurvesAsTheyAre)
{
    float* values = mProduct.Find("BroadBandThresholds1")->GetZBuffer()->GetData();
    values[7] = -33.0f;
    mProduct.Send(MORVANESAVETOPRESETD);
    values[7] = -90.0f;
    mProduct.Send(MORVANERECALLPRESETD);
    EXPECT_EQ(values[7], -33.0f) << "a 2.0 memory is not converted";
}

TEST_F(MorvanePresetTest, LegacyConversionOfTheWholeDocumentState)
{
    auto loadWithVersion = [&](const char* version, float slider, std::vector<float> powers) {
        boost::shared_ptr<ZElement> thresholds = mProduct.Find("BroadBandThresholds0");
        std::copy(powers.begin(), powers.end(), thresholds->GetZBuffer()->GetData());
        mProduct.Find("ThresholdSliderValues5")->SetZFloat(slider, true);
        boost::shared_ptr<ZXMLElement> holder(new ZXMLElement());
        holder->WriteChild(thresholds->Extract(), 0);
        holder->WriteChild(mProduct.Find("ThresholdSliderValues5")->Extract(), 0);
        const std::string text = std::string("<preset name=\"p\" class=\"ZAudioDocumentClass\" version=\"") + version +
                                 "\"><document>" + std::string(holder->GetText(), holder->GetTextLength()) +
                                 "</document></preset>";
        // Scramble the live values, so only the restore can bring them back.
        thresholds->GetZBuffer()->GetData()[0] = -50.0f;
        mProduct.Find("ThresholdSliderValues5")->SetZFloat(-50.0f, true);
        mProduct.document->LoadPreset(
            boost::shared_ptr<ZXMLDocument>(new ZXMLDocument(text.c_str(), static_cast<int>(text.size()))));
        std::vector<float> result(thresholds->GetZBuffer()->GetData(),
                                  thresholds->GetZBuffer()->GetData() + powers.size());
        result.push_back(mProduct.Find("ThresholdSliderValues5")->GetZFloat());
        return result;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> old = loadWithVersion("1.0", 0.5f, {0.0f, 0.01f, -1.0f, nan, 10.0f});
    ASSERT_EQ(old.size(), 6u);
    EXPECT_EQ(old[0], -96.0f);
    EXPECT_NEAR(old[1], -20.0f, 1e-4);
    EXPECT_EQ(old[2], -96.0f) << "no logarithm of a negative power";
    EXPECT_EQ(old[3], -96.0f) << "no logarithm of NaN";
    EXPECT_EQ(old[4], 0.0f) << "limited to 0 dB";
    EXPECT_EQ(old[5], -48.0f);

    std::vector<float> current = loadWithVersion("2.0", -12.0f, {0.0f, 0.01f});
    EXPECT_EQ(current, (std::vector<float>{0.0f, 0.01f, -12.0f}));
}

TEST(MorvaneWindowsGetFileDialogTest, ModuleBoxesSetTheMask)
{
    std::vector<boost::shared_ptr<ZFileType>> types;
    MorvaneWindowsGetFileDialog dialog(ZString("Load Preset"), ZString("Purlane Pro Preset"), types);
    EXPECT_EQ(dialog.GetFlags() & ZWindowsGetFileDialog::kEnableTemplate, ZWindowsGetFileDialog::kEnableTemplate);
    EXPECT_EQ(dialog.GetTemplateId(), 101);
    EXPECT_EQ(dialog.GetModuleMask(), 15);

    FakeDialogControls controls;
    EXPECT_EQ(dialog.HandleDialogMessage(controls, kDialogInit, 0, 0), 0);
    for (int id = 1001; id <= 1005; ++id)
        EXPECT_TRUE(controls.boxes[id].checked) << id;
    EXPECT_TRUE(controls.boxes[1001].enabled);
    for (int id = 1002; id <= 1005; ++id)
        EXPECT_FALSE(controls.boxes[id].enabled) << id;

    auto click = [&](int id) {
        controls.boxes[id].checked = !controls.boxes[id].checked;
        return dialog.HandleDialogMessage(controls, kDialogCommand, static_cast<uintptr_t>(id) | (0u << 16), 0);
    };
    // Clearing "Load All Settings" frees the module boxes, still checked.
    click(1001);
    EXPECT_EQ(dialog.GetModuleMask(), 15);
    for (int id = 1002; id <= 1005; ++id)
        EXPECT_TRUE(controls.boxes[id].enabled && controls.boxes[id].checked) << id;
    click(1003);
    EXPECT_EQ(dialog.GetModuleMask(), 13);
    click(1002);
    click(1005);
    EXPECT_EQ(dialog.GetModuleMask(), 4);
    click(1003);
    EXPECT_EQ(dialog.GetModuleMask(), 6);
    EXPECT_EQ(click(1234), 0);
    EXPECT_EQ(dialog.GetModuleMask(), 6);
    // Checking it again restores every module.
    click(1001);
    EXPECT_EQ(dialog.GetModuleMask(), 15);
    for (int id = 1002; id <= 1005; ++id)
        EXPECT_TRUE(controls.boxes[id].checked && !controls.boxes[id].enabled) << id;
}

TEST(MorvaneWindowsGetFileDialogTest, ADialogWithoutTemplatesLoadsEverything)
{
    // The plain scripted dialog shows no module boxes: the mask stays 15.
    boost::shared_ptr<ZScriptedFileDialog> plain(new ZScriptedFileDialog);
    boost::shared_ptr<ZFileDialog> previous = SetFileDialog(plain);
    plain->AddAnswer("/nonexistent/preset.xml");
    std::vector<boost::shared_ptr<ZFileType>> types;
    MorvaneWindowsGetFileDialog dialog(ZString("Load Preset"), ZString("Purlane Pro Preset"), types);
    boost::shared_ptr<ZFile> file;
    EXPECT_TRUE(dialog.Run(file));
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(dialog.GetModuleMask(), 15);
    plain->AddCancel();
    EXPECT_FALSE(dialog.Run(file));
    EXPECT_FALSE(file);
    SetFileDialog(previous);
}

TEST_F(MorvanePresetTest, ANewPresetTakesTheUsersUmaskAndAReplacedOneKeepsItsMode)
{
    namespace fs = std::filesystem;
    Write(Path("kept.xml"), "old");
    fs::permissions(Path("kept.xml"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const mode_t before = ::umask(077);
    SaveFile("new.xml");
    ::umask(022);
    SaveFile("kept.xml");
    ::umask(before);
    EXPECT_TRUE(AlertTexts().empty());
    EXPECT_EQ(fs::status(Path("new.xml")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(Path("kept.xml")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_GT(fs::file_size(Path("kept.xml")), 100u);
}
