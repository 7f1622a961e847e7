#include "AudioTestSupport.h"
#include "DocumentTestSupport.h"
#include "ExpectZException.h"
#include "NetworkTestSupport.h"

#include "ZAudioManager.h"
#include "ZInputBay.h"
#include "ZLooper.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZOutputBay.h"
#include "ZPluginAudioDocument.h"
#include "ZPort.h"
#include "ZRange.h"
#include "ZSignalDriver.h"
#include "ZSignalLooper.h"

#include <chrono>
#include <thread>

using namespace osmy;
using namespace osmy::test;

namespace {

class PlainLooper : public ZLooper
{
public:
    PlainLooper() : ZLooper("manager looper", nullptr) {}
    ~PlainLooper() override = default;
};

const char* kSongDocument = R"(<document name="Song" class="ZPluginAudioDocumentClass">
<elements>
<element name="PlayInfoState" class="ZElementClass" type="ZDISCRETE"><discrete name="Stop"/><discrete name="Play"/></element>
<element name="PlayInfoPosition" class="ZElementClass" type="ZPOS" int64value="42"></element>
<element name="PlayInfoEndPosition" class="ZElementClass" type="ZPOS" int64value="77"></element>
<element name="LoopState" class="ZElementClass" type="ZDISCRETE" int32value="1"><discrete name="Off"/><discrete name="On"/></element>
</elements>
<networks>
<network type="input"><bay name="in" class="ZThruBayClass" numchannels="1"></bay></network>
<network type="output"><bay name="out" class="ZThruBayClass" numchannels="2"></bay></network>
</networks>
</document>)";

class ZAudioManagerTest : public RegistryFixture
{
protected:
    ZAudioManagerTest() { PrepareModule(); }

    boost::shared_ptr<ZPluginAudioDocument> MakeDocument(const char* typeName = "Media File")
    {
        boost::shared_ptr<ZPluginAudioDocument> document(new ZPluginAudioDocument(Parse(kSongDocument), nullptr, &mRegistry));
        document->SetDocTypeName(typeName);
        return document;
    }
    static boost::shared_ptr<ZMessage> DocumentMessage(int code, const char* key,
                                                       const boost::shared_ptr<ZDocument>& document)
    {
        boost::shared_ptr<ZMessage> message(new ZMessage(code));
        message->AddDocument(key, document);
        return message;
    }
    // A plug-in manager with its engine, following "Media File" twice over.
    std::unique_ptr<ZPluginAudioManager> MakeManager(const char* mode = "change")
    {
        std::string text = std::string("<audiomanager><drivermodel name=\"Host\"/><drivermodel name=\"Spare\"/>") +
                           "<docchange mode=\"" + mode +
                           "\"><doctype name=\"Media File\"/><doctype name=\"Other\"/><doctype name=\"Media File\"/>"
                           "</docchange></audiomanager>";
        auto manager = std::make_unique<ZPluginAudioManager>(Parse(text), nullptr);
        manager->SetLooper(&mLooper);
        manager->BuildDriverModel({}, {}, {}, 44100.0f, 2, 16, 44100.0f, 2, 16);
        return manager;
    }

    PlainLooper mLooper;
};

class CountingManager : public ZPluginAudioManager
{
public:
    using ZPluginAudioManager::ZPluginAudioManager;
    void AttachDocument(const boost::shared_ptr<ZAudioDocument>& document) override
    {
        ++attached;
        ZPluginAudioManager::AttachDocument(document);
    }
    int attached = 0;
};

template <class Predicate>
bool WaitFor(Predicate done)
{
    for (int i = 0; i < 5000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

} // namespace

TEST_F(ZAudioManagerTest, DescriptionGivesModelNamesAndFollowedTypes)
{
    ZPluginAudioManager plain(Parse("<audiomanager/>"), nullptr);
    EXPECT_EQ(plain.GetDriverModelName()->ToUTF8String(), "Silent");
    EXPECT_FALSE(plain.FollowsDocuments());
    EXPECT_EQ(plain.GetDocTypeCount(), 0);
    EXPECT_FALSE(plain.GetSignalLooper()) << "the engine is built by BuildDriverModel";

    auto manager = MakeManager();
    EXPECT_EQ(manager->GetDriverModelName()->ToUTF8String(), "Host");
    EXPECT_TRUE(manager->FollowsDocuments());
    ASSERT_EQ(manager->GetDocTypeCount(), 3);
    EXPECT_EQ(manager->GetDocTypeAt(1)->ToUTF8String(), "Other");
    EXPECT_FALSE(manager->GetDocTypeAt(3));
    EXPECT_TRUE(manager->GetDriverModelNameAt(0)->IsEmpty()) << "no driver is registered by name";
    ExpectZException([&] { manager->ExtractHeader(); }, -2, "Implement ExtractHeader in ZPluginAudioManager\n");

    // A second build keeps the engine the host drives.
    ZSignalLooper* engine = manager->GetSignalLooper().get();
    manager->BuildDriverModel({}, {}, {}, 48000.0f, 2, 16, 48000.0f, 2, 16);
    EXPECT_EQ(manager->GetSignalLooper().get(), engine);
}

TEST_F(ZAudioManagerTest, FollowedDocumentsAreAttachedOncePerMatchingType)
{
    std::string text = "<audiomanager><docchange mode=\"change\"><doctype name=\"Media File\"/>"
                       "<doctype name=\"Media File\"/></docchange></audiomanager>";
    CountingManager manager(Parse(text), nullptr);
    manager.BuildDriverModel({}, {}, {}, 0, 0, 0, 0, 0, 0);
    manager.HandleZMessage(DocumentMessage(ZDOCUMENTNEW, "Document", MakeDocument("Preferences")));
    EXPECT_EQ(manager.attached, 0);
    manager.HandleZMessage(DocumentMessage(ZDOCUMENTNEW, "Document", MakeDocument()));
    EXPECT_EQ(manager.attached, 2);
    manager.HandleZMessage(DocumentMessage(ZDOCUMENTCHANGED, "NewDocument", MakeDocument()));
    EXPECT_EQ(manager.attached, 4);

    ExpectZException([&] { manager.HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZDOCUMENTNEW))); }, -1,
                     "Couldn't find NewDocument in message");
    ExpectZException(
        [&] { manager.HandleZMessage(DocumentMessage(ZDOCUMENTNEW, "NewDocument", MakeDocument())); }, -1,
        "Couldn't find NewDocument in message");

    CountingManager fixed(Parse("<audiomanager><docchange mode=\"fixed\"><doctype name=\"Media File\"/>"
                                "</docchange></audiomanager>"),
                          nullptr);
    fixed.HandleZMessage(DocumentMessage(ZDOCUMENTNEW, "Document", MakeDocument()));
    EXPECT_EQ(fixed.attached, 0);
}

TEST_F(ZAudioManagerTest, AttachingRoutesAMonoInputAndAStereoOutput)
{
    auto manager = MakeManager();
    auto document = MakeDocument();
    manager->AttachDocument(document);
    ZSignalLooper& looper = *manager->GetSignalLooper();
    ZBay* input = document->GetInputNetwork().get();
    ZBay* output = document->GetOutputNetwork().get();
    ASSERT_EQ(input->GetImport(0)->CountRoutes(), 1);
    EXPECT_EQ(input->GetImport(0)->GetRoute(0)->port, looper.GetInputBay()->GetExport(0));
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(looper.GetOutputBay()->GetImport(c)->CountRoutes(), 1);
        EXPECT_EQ(looper.GetOutputBay()->GetImport(c)->GetRoute(0)->port, output->GetExport(c));
    }
    // Attaching again replaces the output routes rather than adding to them.
    manager->AttachDocument(document);
    EXPECT_EQ(looper.GetOutputBay()->GetImport(1)->CountRoutes(), 1);
}

TEST_F(ZAudioManagerTest, OfflineBounceCopiesBlocksAndReportsBoundedProgress)
{
    ProgressCapture capture;
    auto manager = MakeManager();
    boost::shared_ptr<FakeAudioData> source(new FakeAudioData(2, 10000));
    boost::shared_ptr<FakeAudioData> destination(new FakeAudioData(2));
    manager->Bounce(source, destination, boost::shared_ptr<ZMessage>(new ZMessage(999)),
                    boost::shared_ptr<ZRange>(new ZRange(ZRange::FromStartLength(3000, 1000))), nullptr, false);
    EXPECT_EQ(source->reads, (std::vector<FakeAudioData::Call>{{3000, 512}, {3512, 488}}));
    EXPECT_EQ(destination->writes, (std::vector<FakeAudioData::Call>{{2, 512}, {2, 488}}));
    EXPECT_EQ(capture.log.progress, (std::vector<float>{0.512f, 1.0f}));
    EXPECT_EQ(capture.log.templateName, "QTProgress");
    EXPECT_EQ(capture.log.text, "Saving Data");
    EXPECT_EQ(capture.log.events, (std::vector<std::string>{"show", "hide", "destroyed"}));
    EXPECT_EQ(destination->flushes.load(), 1);
    EXPECT_EQ(destination->closes.load(), 1) << "the bounce closes its destination";
    EXPECT_EQ(destination->written[1][0], 100000.0f + 3000.0f);
    EXPECT_FALSE(manager->IsBouncing());

    // A source shorter than the range ends the copy where it ends.
    boost::shared_ptr<FakeAudioData> shortSource(new FakeAudioData(1, 600));
    boost::shared_ptr<FakeAudioData> target(new FakeAudioData(1));
    manager->Bounce(shortSource, target, {}, boost::shared_ptr<ZRange>(new ZRange(ZRange::FromStartLength(0, 5000))),
                    nullptr, true);
    EXPECT_EQ(target->writes, (std::vector<FakeAudioData::Call>{{1, 512}, {1, 88}}));
    EXPECT_EQ(capture.log.text, "Saving Temp File");
    EXPECT_LE(capture.log.progress.back(), 1.0f);
}

TEST_F(ZAudioManagerTest, CancelledOfflineBounceFlushesHidesAndClearsTheFlag)
{
    ProgressCapture capture;
    capture.log.cancelAfter = 1;
    auto manager = MakeManager();
    boost::shared_ptr<FakeAudioData> source(new FakeAudioData(2, 10000));
    boost::shared_ptr<FakeAudioData> destination(new FakeAudioData(2));
    ExpectZException(
        [&] {
            manager->Bounce(source, destination, {},
                            boost::shared_ptr<ZRange>(new ZRange(ZRange::FromStartLength(0, 4000))), nullptr, false);
        },
        7, "User canceled bounce of data");
    EXPECT_EQ(destination->writes.size(), 1u);
    EXPECT_EQ(destination->flushes.load(), 1);
    EXPECT_EQ(destination->closes.load(), 1) << "the bounce closes its destination";
    EXPECT_EQ(capture.log.events, (std::vector<std::string>{"show", "hide", "destroyed"}));
    EXPECT_FALSE(manager->IsBouncing()) << "a new bounce may start";
}

TEST_F(ZAudioManagerTest, NetworkBounceOfASilentNetworkEndsRestoresAndPostsDone)
{
    ProgressCapture capture;
    auto manager = MakeManager();
    auto document = MakeDocument();
    manager->AttachDocument(document);
    ZSignalLooper& looper = *manager->GetSignalLooper();
    looper.SetBlockSize(1024);
    looper.Configure();
    boost::shared_ptr<ZSignalDriver> normal = looper.GetDriver();

    RecordingHandler done(&mLooper);
    boost::shared_ptr<FakeAudioData> destination(new FakeAudioData(2));
    manager->Bounce({}, destination, boost::shared_ptr<ZMessage>(new ZMessage(999)),
                    boost::shared_ptr<ZRange>(new ZRange(ZRange::FromStartLength(100, 2000))), &done, false);
    EXPECT_TRUE(manager->IsBouncing());
    ASSERT_TRUE(manager->GetBounceDriver());
    ASSERT_TRUE(WaitFor([&] { return mLooper.GetQueueSize() > 0; })) << "the write driver always reports its end";
    mLooper.DrainQueue(); // ZDONEBOUNCING -> FinishBounce, which posts the done message
    mLooper.DrainQueue();

    EXPECT_FALSE(manager->IsBouncing());
    EXPECT_FALSE(manager->GetBounceDriver());
    EXPECT_EQ(looper.GetDriver(), normal);
    EXPECT_EQ(looper.GetBlockSize(), 1024u) << "the host's block size is given back";
    EXPECT_EQ(destination->flushes.load(), 1);
    EXPECT_EQ(destination->closes.load(), 1) << "the bounce closes its destination";
    EXPECT_EQ(done.Codes(), std::vector<int>{999});
    auto find = [&](const char* name) {
        boost::shared_ptr<ZElement> element;
        document->FindChildElement(name, element);
        return element;
    };
    EXPECT_EQ(find("PlayInfoPosition")->GetZPos(), 42);
    EXPECT_EQ(find("PlayInfoEndPosition")->GetZPos(), 77);
    EXPECT_EQ(find("LoopState")->GetDiscrete(), 1);
    EXPECT_EQ(find("PlayInfoState")->GetDiscrete(), 0);
}

TEST_F(ZAudioManagerTest, NetworkBounceWithoutPlayElementsFailsAndLeavesNoBounce)
{
    auto manager = MakeManager();
    boost::shared_ptr<FakeAudioData> destination(new FakeAudioData(2));
    ExpectZException(
        [&] {
            manager->Bounce({}, destination, {}, boost::shared_ptr<ZRange>(new ZRange(ZRange::FromStartLength(0, 10))),
                            nullptr, false);
        },
        -1, "Bounce needs a document with a play state and position");
    EXPECT_FALSE(manager->IsBouncing());
}
