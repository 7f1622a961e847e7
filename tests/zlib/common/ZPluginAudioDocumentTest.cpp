#include "DocumentTestSupport.h"
#include "NetworkTestSupport.h"
#include "support/ZAlertCapture.h"
#include "support/ZFileTestDir.h"

#include "ZFileDialog.h"
#include "ZFileType.h"
#include "ZPluginAudioDocument.h"

#include <string>

using namespace osmy;
using namespace osmy::test;

namespace {

const char* kDocument = R"(<document name="Product" class="ZPluginAudioDocumentClass">
<elements>
<element name="Gain" class="ZElementClass" type="ZFLOAT" floatvalue="0.5" min="0" max="1" archivable="true"></element>
<element name="Mode" class="ZElementClass" type="ZDISCRETE" int32value="0" archivable="true"><discrete name="A"/><discrete name="B"/><discrete name="C"/></element>
<element name="Meter" class="ZElementClass" type="ZFLOAT" floatvalue="0.1" min="0" max="1"></element>
</elements>
<networks><network type="output"><bay name="out" class="ZSignalBayClass"><bays>
<bay name="thresh" class="ZElementBayClass"><element name="Threshold" type="ZFLOAT" floatvalue="0.25" min="0" max="1" archivable="true"></element></bay>
</bays></bay></network></networks>
</document>)";

// A plug-in document whose current preset version is 2.0, on a headless application.
class VersionedPluginDocument : public ZPluginAudioDocument
{
public:
    using ZPluginAudioDocument::ZPluginAudioDocument;
    ZVersion GetPresetVersion() override { return ZVersion(2, 0); }
};

class ZPluginAudioDocumentTest : public RegistryFixture
{
protected:
    ZPluginAudioDocumentTest() : mDocument(new VersionedPluginDocument(Parse(kDocument), &mApp, &mRegistry))
    {
        mPrevious = SetFileDialog(mDialog);
    }
    ~ZPluginAudioDocumentTest() override { SetFileDialog(mPrevious); }

    void Command(int code) { mDocument->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(code))); }
    boost::shared_ptr<ZElement> Find(const char* name)
    {
        boost::shared_ptr<ZElement> found;
        mDocument->FindChildElement(name, found);
        return found;
    }

    struct Module
    {
        Module() { PrepareModule(); }
    } mModule;
    ZFileTestDir mDir;
    TestApp mApp;
    boost::shared_ptr<VersionedPluginDocument> mDocument;
    boost::shared_ptr<ZScriptedFileDialog> mDialog{new ZScriptedFileDialog};
    boost::shared_ptr<ZFileDialog> mPrevious;
};

} // namespace

TEST_F(ZPluginAudioDocumentTest, KindsAndLifecycle)
{
    EXPECT_TRUE(mDocument->IsKindOf("ZPluginAudioDocumentClass"));
    EXPECT_TRUE(mDocument->IsKindOf("ZAudioDocumentClass"));
    EXPECT_TRUE(mDocument->IsKindOf("ZDocumentClass"));
    EXPECT_FALSE(mDocument->IsKindOf("ZElementClass"));
    EXPECT_TRUE(mDocument->CanClose());
    EXPECT_TRUE(mDocument->OpenFile(boost::shared_ptr<ZFile>()));
    auto type = ZPluginAudioDocument::MakePresetFileType();
    EXPECT_EQ(type->GetWinExt(), "xml");
    EXPECT_EQ(type->GetDescription().ToUTF8String(), "Osmy Plug-In Preset");
}

TEST_F(ZPluginAudioDocumentTest, SavedPresetReloadsEveryArchivableElement)
{
    const std::string path = mDir.Path("preset.xml");
    mDialog->AddAnswer(path);
    Command(ZPRESETSAVE);
    const std::string text = ZFileTestDir::Get(path);
    EXPECT_EQ(text.rfind("<preset", 0), 0u) << "the preset element is the file's top level: " << text.substr(0, 40);
    EXPECT_NE(text.find("version=\"2.0\""), std::string::npos);

    Find("Gain")->SetZFloat(0.9f, true);
    Find("Mode")->SetDiscrete(2, true);
    Find("Threshold")->SetZFloat(0.75f, true);
    Find("Meter")->SetZFloat(0.8f, true);

    ZAlertCapture alerts;
    mDialog->AddAnswer(path);
    Command(ZPRESETLOAD);
    EXPECT_EQ(alerts.Count(), 0u);
    EXPECT_EQ(Find("Gain")->GetZFloat(), 0.5f);
    EXPECT_EQ(Find("Mode")->GetDiscrete(), 0);
    EXPECT_EQ(Find("Threshold")->GetZFloat(), 0.25f);
    EXPECT_EQ(Find("Meter")->GetZFloat(), 0.8f) << "not archivable: left alone";
}

TEST_F(ZPluginAudioDocumentTest, TheFilesVersionIsRead)
{
    // The parsed file reaches LoadPreset, so a version above the current one is noticed.
    const std::string path = mDir.Path("future.xml");
    ZFileTestDir::Put(path, "<preset name=\"Product\" version=\"9.9\"><element name=\"Gain\" class=\"ZElementClass\" "
                            "type=\"ZFLOAT\" floatvalue=\"0.125\"></element></preset>");
    ZAlertCapture alerts;
    mDialog->AddAnswer(path);
    Command(ZPRESETLOAD);
    ASSERT_EQ(alerts.Count(), 1u);
    EXPECT_EQ(alerts.At(0).text, "Incorrect Preset version.");
    EXPECT_EQ(Find("Gain")->GetZFloat(), 0.125f);
}

TEST_F(ZPluginAudioDocumentTest, BadFilesGiveInvalidPresetFile)
{
    const std::string noPreset = mDir.Path("nopreset.xml");
    ZFileTestDir::Put(noPreset, "<settings><element name=\"Gain\" type=\"ZFLOAT\" floatvalue=\"0.3\"></element></settings>");
    const std::string garbage = mDir.Path("garbage.xml");
    ZFileTestDir::Put(garbage, std::string("\x01\x02<<<\0>>", 8));
    for (const std::string& path : {noPreset, garbage, mDir.Path("missing.xml")}) {
        ZAlertCapture alerts;
        mDialog->AddAnswer(path);
        Command(ZPRESETLOAD);
        ASSERT_EQ(alerts.Count(), 1u) << path;
        EXPECT_EQ(alerts.At(0).caption, "Invalid File");
        EXPECT_EQ(alerts.At(0).text, "Invalid Preset File.");
    }
    EXPECT_EQ(Find("Gain")->GetZFloat(), 0.5f);
}

TEST_F(ZPluginAudioDocumentTest, CancelledDialogsDoNothing)
{
    ZAlertCapture alerts;
    mDialog->AddCancel();
    Command(ZPRESETSAVE);
    mDialog->AddCancel();
    Command(ZPRESETLOAD);
    EXPECT_EQ(alerts.Count(), 0u);
    EXPECT_EQ(mDialog->GetRequests().size(), 2u);
    EXPECT_EQ(Find("Gain")->GetZFloat(), 0.5f);
}
