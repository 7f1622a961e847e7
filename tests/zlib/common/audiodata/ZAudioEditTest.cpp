/*
 * Checks a single edit, which plays a stretch of source audio at a place on the timeline and
 * carries a head blend and a tail blend. ReadRaw maps timeline frames to source frames through the
 * channel map and fills whatever lies before the source with silence. ReadWithFades crossfades the
 * edit with what the buffers already hold across its extended range, which the enabled blends
 * widen by their frame counts. The blend settings may come from the application's preferences.
 * Clones share the source and its overview but copy the blends and ranges.
 */
#include "AudioDataTestSupport.h"

#include "zlib/common/DocumentTestSupport.h"

#include "ZAudioBlend.h"
#include "ZAudioEdit.h"
#include "ZException.h"
#include "ZPreferenceManager.h"
#include "ZRedux.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace osmy;
using namespace osmy::test;

namespace {

// Returns, by value, an edit over the given range with an identity channel map; app may be null.
ZAudioEdit MakeEdit(const boost::shared_ptr<ZAudioData>& source, ZRange edit, int64_t sourceStart, ZApp* app = nullptr)
{
    std::vector<int> map;
    for (int c = 0; c < source->GetChannels(); ++c)
        map.push_back(c);
    return ZAudioEdit(source, nullptr, edit, ZRange::FromStartLength(sourceStart, edit.GetLength()), map, app);
}

} // namespace

TEST(ZAudioEditTest, TimelineFramesMapToSourceFramesAndBeforeTheSourceIsSilence)
{
    auto source = Audio(1, 5000);
    // The edit starts at timeline 1000 and at source frame 200, so timeline t reads source t -
    // 800.
    ZAudioEdit edit = MakeEdit(source, ZRange(1000, 1500), 200);
    Channels out(1, 150, 9.0f);
    struct Row
    {
        int64_t position;
        int64_t firstSourceFrame;
    };
    // 1100 maps to 300 inside the edit; 900 lies before the edit but still maps linearly, to 100.
    for (Row row : {Row{1100, 300}, Row{900, 100}}) {
        EXPECT_EQ(edit.ReadRaw(out.get(), 1, 10, row.position), 10);
        EXPECT_EQ(out.at(0, 0), Ramp(row.firstSourceFrame)) << row.position;
    }
    // Source position -100: 100 frames of silence, then the source from its start, in place.
    EXPECT_EQ(edit.ReadRaw(out.get(), 1, 150, 700), 150);
    // 700 maps to source -100, so out frames 0-99 are zeros and out frame 100 is source frame 0.
    EXPECT_EQ(out.at(0, 0), 0.0f);
    EXPECT_EQ(out.at(0, 99), 0.0f);
    EXPECT_EQ(out.at(0, 100), Ramp(0));
    EXPECT_EQ(out.at(0, 149), Ramp(49));

    Channels two(2, 10);
    EXPECT_THROW(edit.ReadRaw(two.get(), 2, 10, 0), ZException) << "one buffer per source channel";
    Channels tooShort(1, 4);
    EXPECT_THROW(edit.ReadRaw(tooShort.get(), 1, 10, 0), ZException) << "nothing past a buffer";
}

TEST(ZAudioEditTest, ExtendedRangeGrowsByEachEnabledBlend)
{
    auto source = Audio(1, 5000);
    ZAudioEdit edit = MakeEdit(source, ZRange(1000, 1500), 0);
    // With both 512-frame blends on, the range widens from 1000-1500 to 1000 - 512 = 488 and 1500
    // + 512 = 2012.
    EXPECT_EQ(*edit.GetExtendedRange(), ZRange(488, 2012));
    edit.SetHeadBlendEnabled(false);
    EXPECT_EQ(*edit.GetExtendedRange(), ZRange(1000, 2012));
    edit.SetTailBlendEnabled(false);
    EXPECT_EQ(*edit.GetExtendedRange(), ZRange(1000, 1500));
    edit.SetHeadBlendEnabled(true);
    edit.GetHeadBlend().SetFrameCount(-40); // an empty blend adds nothing
    EXPECT_EQ(*edit.GetExtendedRange(), ZRange(1000, 1500));

    // With source start 0, edit frames 1000-1010 map to source 0-10, and source 5-6 maps back to
    // 1005-1006.
    EXPECT_EQ(*edit.EditToSource(ZRange(1000, 1010)), ZRange(0, 10));
    EXPECT_EQ(*edit.SourceToEdit(ZRange(5, 6)), ZRange(1005, 1006));
    auto copy = edit.GetEditRange();
    copy->SetStart(0);
    EXPECT_EQ(edit.GetEditRange()->GetStart(), 1000) << "accessors hand out copies";
}

TEST(ZAudioEditTest, ReadWithFadesFadesInReplacesAndFadesOut)
{
    auto source = Audio(1, 5000);
    // Edit 1000-1500 reads source 2000-2500, so timeline f reads Ramp(f + 1000).
    ZAudioEdit edit = MakeEdit(source, ZRange(1000, 1500), 2000);
    // A fill of zero and a fill of 0.25 both show that outside the extended range the buffers keep
    // what they held.
    for (float under : {0.0f, 0.25f}) {
        SCOPED_TRACE(under);
        Channels out(1, 3000, under);
        // The return is the length of the extended range, 2012 - 488 = 1524, written here as 3000
        // - 488 - 988.
        EXPECT_EQ(edit.ReadWithFades(out.get(), 1, ZRange(0, 3000), nullptr), 3000 - 488 - 988);
        EXPECT_EQ(out.at(0, 487), under);
        EXPECT_FLOAT_EQ(out.at(0, 488), under) << "the head starts on what lay below";
        // Frame 999 is 511 frames into the head blend, which is table position 8 * 511 = 4088. So
        // the edit's fade-in gain is sqrt(4088/4096), and the fade-out gain on what lies below is
        // sqrt(8/4096).
        const float in999 = std::sqrt(4088.0f / 4096.0f);
        const float out999 = std::sqrt(8.0f / 4096.0f);
        EXPECT_FLOAT_EQ(out.at(0, 999), in999 * Ramp(1999) + out999 * under);
        for (int64_t f = 1000; f < 1500; f += 83)
            EXPECT_EQ(out.at(0, f), Ramp(f + 1000)) << f;
        EXPECT_EQ(out.at(0, 1499), Ramp(2499));
        EXPECT_FLOAT_EQ(out.at(0, 1500), Ramp(2500)) << "the tail starts on the edit";
        // Frame 2011 is 511 frames into the tail blend, so the gains swap: the edit fades out and
        // what lay below fades back in.
        EXPECT_FLOAT_EQ(out.at(0, 2011), out999 * Ramp(3011) + in999 * under);
        EXPECT_EQ(out.at(0, 2012), under);
    }
}

TEST(ZAudioEditTest, ChannelMapSwapsSilencesOrLeavesOutputs)
{
    auto source = Audio(2, 100);
    ZAudioEdit edit = MakeEdit(source, ZRange(0, 100), 0);
    // The map is indexed by output channel and holds a source channel, so swapping sends source 1
    // to output 0.
    edit.SetChannelMapEntry(0, 1);
    edit.SetChannelMapEntry(1, 0);
    edit.SetChannelMapEntry(5, 0); // no such entry
    EXPECT_EQ(edit.GetChannelMap()->GetItems(), (std::vector<int>{1, 0}));
    EXPECT_EQ(edit.GetChannelMap()->GetLock().GetName(), "vector");
    Channels out(2, 10, 7.0f);
    edit.ReadRaw(out.get(), 2, 10, 0);
    EXPECT_EQ(out.at(0, 3), Ramp(3, 1));
    EXPECT_EQ(out.at(1, 3), Ramp(3, 0));

    edit.OffsetChannelMap(-1); // {0, -1}
    out[1].Fill(7.0f);
    // Output 1 now maps to -1, which is no source channel: ReadRaw zeros that output, while
    // ReadWithFades leaves it as it was.
    edit.ReadRaw(out.get(), 2, 10, 0);
    EXPECT_EQ(out.at(1, 3), 0.0f) << "cleared by a plain read";
    out[1].Fill(7.0f);
    // With the head blend off, output 0 reads source channel 0 straight for frames 0-9.
    edit.SetHeadBlendEnabled(false);
    edit.ReadWithFades(out.get(), 2, ZRange(0, 10), nullptr);
    EXPECT_EQ(out.at(1, 3), 7.0f) << "left alone when layered";
    EXPECT_EQ(out.at(0, 3), Ramp(3, 0));
}

TEST(ZAudioEditTest, ClonesShareSourceAndOverviewButNotBlendsOrRanges)
{
    auto source = Audio(1, 1000);
    ZAudioEdit edit = MakeEdit(source, ZRange(0, 1000), 0);
    // The clone shares the source pointer and the overview object with the edit.
    auto clone = edit.Clone(3);
    EXPECT_EQ(clone->GetSource(), edit.GetSource());
    EXPECT_EQ(clone->GetRedux(), edit.GetRedux());
    clone->GetTailBlend().SetFrameCount(10);
    // The null range is ignored, so the clone keeps 5-6; the original keeps 0-1000 and its tail
    // keeps 512 frames.
    clone->SetEditRange(boost::shared_ptr<ZRange>(new ZRange(5, 6)));
    clone->SetEditRange(nullptr);
    EXPECT_EQ(edit.GetTailBlend().GetFrameCount(), 512);
    EXPECT_EQ(*clone->GetEditRange(), ZRange(5, 6));
    EXPECT_EQ(*edit.GetEditRange(), ZRange(0, 1000));

    // Data that makes no clone of itself is kept as it is, and the overview is remade.
    auto redux = edit.GetRedux();
    // A new source replaces the overview, so GetRedux no longer returns the old one.
    auto other = Audio(1, 50);
    edit.SetSource(other);
    EXPECT_EQ(edit.GetSource(), other);
    EXPECT_NE(edit.GetRedux(), redux);
}

class ZAudioEditPreferencesTest : public ::testing::Test
{
protected:
    // Builds what the preferences document needs, in this order: a command list, then a preference
    // manager that knows the Preferences document type, then a ZFILENEW message naming that type
    // so the manager creates the document. prefs is that document's preference message, where
    // tests add values.
    void AddPreferences()
    {
        mApp.AddCommandList(ParseElement("<commandlist />"));
        mApp.AddPreferenceManager(ParseElement(
            "<preferencemanager><documentmanager name=\"Preferences\" type=\"sdi\"><documenttypes>"
            "<doctype name=\"Preferences\" class=\"ZPrefsDocumentClass\" /></documenttypes></documentmanager>"
            "</preferencemanager>"));
        auto create = boost::make_shared<ZMessage>(ZFILENEW);
        create->AddStringPtr("filename", boost::make_shared<ZString>("Preferences"));
        mApp.GetPreferenceManager()->HandleZMessage(create);
        auto document = boost::dynamic_pointer_cast<ZPrefsDocument>(mApp.GetPreferenceManager()->GetPreferencesDocument());
        ASSERT_TRUE(document);
        prefs = document->GetPreferences();
    }

    // Declared before mApp, so it is built first and destroyed last.
    ModulePrepared mModule;
    TestApp mApp;
    // Stays empty until AddPreferences runs.
    boost::shared_ptr<ZMessage> prefs;
};

TEST_F(ZAudioEditPreferencesTest, WithoutAPreferenceManagerTheDefaultsHold)
{
    auto source = Audio(1, 100);
    // AddPreferences is not called, so the edit keeps its own 512-frame blends, both enabled.
    ZAudioEdit edit = MakeEdit(source, ZRange(0, 100), 0, &mApp);
    EXPECT_TRUE(edit.IsHeadBlendEnabled());
    EXPECT_TRUE(edit.IsTailBlendEnabled());
    EXPECT_EQ(edit.GetHeadBlend().GetFrameCount(), 512);
}

TEST_F(ZAudioEditPreferencesTest, BlendObjectAndBlendsEnabledComeFromThePreferences)
{
    AddPreferences();
    auto source = Audio(1, 3000);
    boost::shared_ptr<ZAudioBlend> blend(new ZAudioBlend);
    blend->SetFrameCount(100);
    // A 100-frame blend under BlendObject gives an extended range of 1000 - 100 = 900 to 1500 +
    // 100 = 1600.
    prefs->AddObjectPtr("BlendObject", blend);
    ZAudioEdit withBlend = MakeEdit(source, ZRange(1000, 1500), 0, &mApp);
    EXPECT_EQ(*withBlend.GetExtendedRange(), ZRange(900, 1600));
    // Head and tail are separate objects, and neither is the preference's blend, so each edit
    // changes only its own copies.
    EXPECT_NE(&withBlend.GetHeadBlend(), &withBlend.GetTailBlend());
    EXPECT_NE(&withBlend.GetHeadBlend(), blend.get());

    // BlendsEnabled false turns both blends off for edits made afterwards.
    prefs->AddBool("BlendsEnabled", false);
    ZAudioEdit plain = MakeEdit(source, ZRange(1000, 1500), 0, &mApp);
    EXPECT_FALSE(plain.IsHeadBlendEnabled());
    EXPECT_FALSE(plain.IsTailBlendEnabled());
    Channels out(1, 3000, 0.5f);
    plain.ReadWithFades(out.get(), 1, ZRange(0, 3000), nullptr);
    // Without blends, the edit cuts in at 1000 and out at 1500, and the 0.5 below it shows on
    // either side.
    EXPECT_EQ(out.at(0, 999), 0.5f);
    EXPECT_EQ(out.at(0, 1000), Ramp(0));
    EXPECT_EQ(out.at(0, 1499), Ramp(499));
    EXPECT_EQ(out.at(0, 1500), 0.5f);
}
