/*
 * Checks the paste data manager, which keeps a history of copied audio. A plain copy stores the
 * audio object itself. A rendered copy writes the range to a temporary raw file through the
 * application's audio manager and stores an edit list over that file, so samples come back rounded
 * to 16 bits. Temporary files outlive Clear and go only with the manager, and a failed render
 * shows one alert and adds nothing.
 */
#include "AudioDataTestSupport.h"

#include "support/ZAlertCapture.h"
#include "support/ZFileTestDir.h"
#include "zlib/common/DocumentTestSupport.h"
#include "zlib/common/ExpectZException.h"

#include "ZAudioBlend.h"
#include "ZAudioEDL.h"
#include "ZClassRegistry.h"
#include "ZAudioManager.h"
#include "ZPasteDataManager.h"

#include <gtest/gtest.h>

using namespace osmy;
using namespace osmy::test;

namespace {

// An application whose audio manager is the plug-in's, as a rendered copy needs.
class AudioApp : public TestApp
{
public:
    // Installs a plug-in audio manager made from element, which rendered copies need in order to
    // write.
    void AddAudioManager(const boost::shared_ptr<ZXMLElement>& element) override
    {
        SetAudioManager(boost::make_shared<ZPluginAudioManager>(element, this));
    }
};

class ZPasteDataManagerTest : public ::testing::Test
{
protected:
    // Replaces any earlier manager with one built from xml over this fixture's app, and returns
    // it.
    ZPasteDataManager& Manager(const char* xml = "<pastedatamanager/>")
    {
        mManager.reset(new ZPasteDataManager(ParseElement(xml), &mApp));
        return *mManager;
    }

    ZFileTestDir mDir; // temporary files go to its folder
    ModulePrepared mModule;
    AudioApp mApp;
    // Declared last, so it is destroyed first, while mApp and the temporary folder still exist;
    // resetting it is what removes the temporary files.
    std::unique_ptr<ZPasteDataManager> mManager;
};

} // namespace

TEST_F(ZPasteDataManagerTest, HistoryComesFromPasteAttributes)
{
    struct Row
    {
        const char* xml;
        int history;
    };
    // No pasteattributes element gives a history of 1, an empty one gives -1, and history="5"
    // gives 5.
    for (Row row : {Row{"<pastedatamanager/>", 1}, Row{"<pastedatamanager><pasteattributes /></pastedatamanager>", -1},
                    Row{"<pastedatamanager><pasteattributes history=\"5\"/></pastedatamanager>", 5}})
        EXPECT_EQ(Manager(row.xml).GetHistory(), row.history) << row.xml;
}

TEST_F(ZPasteDataManagerTest, APlainCopyKeepsTheObjectItself)
{
    ZPasteDataManager& manager = Manager();
    EXPECT_FALSE(manager.GetLatest());
    auto source = Audio(1, 100);
    for (int i = 1; i <= 3; ++i) {
        // Copy returns 0 on success; with false it stores the object itself, not the range, as the
        // latest.
        EXPECT_EQ(manager.Copy(source, boost::shared_ptr<ZRange>(new ZRange(0, 10)), false), 0);
        EXPECT_EQ(manager.GetCount(), i) << "the history length is not enforced";
    }
    EXPECT_EQ(manager.GetLatest(), source);
    manager.Clear();
    EXPECT_EQ(manager.GetCount(), 0);
    // GetDataById throws a ZException with code -2.
    ExpectZException([&] { manager.GetDataById(); }, -2, "Implement ZPasteDataManager::GetDataById()\n");
}

TEST_F(ZPasteDataManagerTest, ARenderedCopyIsAnEditListOverATemporaryRawFile)
{
    // The audio manager must be added before copying, or the render fails, as the next test shows.
    mApp.AddAudioManager(ParseElement("<audiomanager/>"));
    ZPasteDataManager& manager = Manager();
    auto source = Audio(2, 48000);
    struct Row
    {
        int64_t start;
        int64_t length;
    };
    // The rows cover a middle stretch, the source's start and its last 1000 frames, 47000 to
    // 48000.
    for (Row row : {Row{10000, 20000}, Row{0, 3000}, Row{47000, 1000}}) {
        SCOPED_TRACE(row.start);
        ASSERT_EQ(manager.Copy(source, boost::shared_ptr<ZRange>(new ZRange(row.start, row.start + row.length)), true), 0);
        auto list = boost::dynamic_pointer_cast<ZAudioEDL>(manager.GetLatest());
        ASSERT_TRUE(list);
        // The list is as long as the copied range, and frame f reads source frame start + f after
        // a round trip through 16 bits.
        EXPECT_EQ(list->GetLength(), row.length);
        Channels out(2, static_cast<uint32_t>(row.length));
        ASSERT_EQ(list->Read(out.get(), 2, row.length, 0), row.length);
        for (int c = 0; c < 2; ++c)
            for (int64_t f = 0; f < row.length; f += 97)
                ASSERT_EQ(out.at(c, f), Through16Bits(MemoryAudio::Ramp(c, row.start + f))) << c << " " << f;
        EXPECT_EQ(out.at(1, row.length - 1), Through16Bits(MemoryAudio::Ramp(1, row.start + row.length - 1)));

        // A read-only copy reads alike from sources of its own.
        auto copy = boost::dynamic_pointer_cast<ZAudioEDL>(list->ReadOnlyCopy());
        ASSERT_TRUE(copy);
        // ReadOnlyCopy opens sources of its own, yet it reads the same samples as the list.
        EXPECT_NE(copy->GetEditsByInsertion().GetItems()[0]->GetSource(),
                  list->GetEditsByInsertion().GetItems()[0]->GetSource());
        Channels again(2, static_cast<uint32_t>(row.length));
        ASSERT_EQ(copy->Read(again.get(), 2, row.length, 0), row.length);
        for (int64_t f = 0; f < row.length; f += 101)
            ASSERT_EQ(again.at(0, f), out.at(0, f)) << f;
    }
    // There is one temporary file per rendered copy, three in all.
    EXPECT_EQ(manager.GetTempFileCount(), 3u);
    EXPECT_EQ(mDir.TempFiles().size(), 3u);
    manager.Clear();
    EXPECT_EQ(mDir.TempFiles().size(), 3u) << "temporary files stay until the manager goes";
    mManager.reset();
    EXPECT_TRUE(mDir.TempFiles().empty());
}

TEST_F(ZPasteDataManagerTest, AFailedRenderIsReportedAndAddsNothing)
{
    ZPasteDataManager& manager = Manager(); // the application has no audio manager
    ZAlertCapture alerts;
    // Copy returns -1 and the manager stays empty; the alert is captured rather than shown.
    EXPECT_EQ(manager.Copy(Audio(1, 1000), boost::shared_ptr<ZRange>(new ZRange(0, 100)), true), -1);
    EXPECT_EQ(manager.GetCount(), 0);
    ASSERT_EQ(alerts.Count(), 1u);
    EXPECT_EQ(alerts.At(0).caption, "Copy Failed");
    EXPECT_EQ(alerts.At(0).text, "Copy failed due to file system error.");
    // The temporary file made before the failure is still counted.
    EXPECT_EQ(manager.GetTempFileCount(), 1u);
}

TEST_F(ZPasteDataManagerTest, TheApplicationMakesItFromItsDescription)
{
    // Install comes before AddPasteDataManager, so the app can make the manager from its
    // description.
    ZPasteDataManager::Install();
    mApp.AddPasteDataManager(ParseElement("<pastedatamanager><pasteattributes history=\"3\"/></pastedatamanager>"));
    auto* manager = dynamic_cast<ZPasteDataManager*>(mApp.GetPasteDataManager());
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->GetHistory(), 3);

    // The blend is a framework class under its bare name.
    ZClassRegistry& registry = *mApp.GetClassRegistry();
    RegisterFrameworkClasses(registry); // the application was made before the library was installed
    // The bare name "ZAudioBlend" finds the framework class, and the element's framecount of 64
    // reaches the blend.
    auto blend = boost::dynamic_pointer_cast<ZAudioBlend>(
        registry.CreateObject("ZAudioBlend", ParseElement("<blend framecount=\"64\" />")));
    ASSERT_TRUE(blend);
    EXPECT_EQ(blend->GetFrameCount(), 64);
}
