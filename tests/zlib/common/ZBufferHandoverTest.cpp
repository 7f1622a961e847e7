// A curve edited whole on the application side while a processing thread works on
// its own copy: edits go in whole, the processing side's writes come back whole,
// and a result made from an older edit never overwrites a newer edit.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "ZBuffer.h"
#include "ZBufferHandover.h"
#include "ZElement.h"
#include "ZXMLElement.h"

using namespace osmy;

namespace {

std::vector<float> Curve(float value, uint32_t length = 4)
{
    return std::vector<float>(length, value);
}

std::vector<float> Values(const ZBuffer& buffer)
{
    return std::vector<float>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

} // namespace

TEST(ZBufferHandoverTest, EditsGoInWholeAndResultsComeBackUnlessAnEditIsNewer)
{
    ZBufferHandover handover(4, -96.0f);
    std::vector<float> processing = Curve(-96.0f), application = Curve(-96.0f);
    EXPECT_FALSE(handover.TakeEdit(processing.data(), 4)) << "nothing handed over yet";
    EXPECT_FALSE(handover.Fold(application.data(), 4)) << "nothing published yet";

    // Two edits before a block: the block takes the newest.
    handover.HandOver(Curve(-50.0f).data(), 4);
    handover.HandOver(Curve(-40.0f).data(), 4);
    ASSERT_TRUE(handover.TakeEdit(processing.data(), 4));
    EXPECT_EQ(processing, Curve(-40.0f));
    EXPECT_FALSE(handover.TakeEdit(processing.data(), 4)) << "taken once";

    // What the processing side writes from there comes back whole, once.
    processing = {-41.0f, -42.0f, -43.0f, -44.0f};
    handover.Publish(processing.data(), 4);
    ASSERT_TRUE(handover.Fold(application.data(), 4));
    EXPECT_EQ(application, processing);
    application[0] = 0.0f;
    EXPECT_FALSE(handover.Fold(application.data(), 4)) << "a result is folded once";
    EXPECT_EQ(application[0], 0.0f);

    // A result made before the newest edit was taken is not folded: the edit is newer
    // and the processing side replaces its curve with it at its next block.
    handover.HandOver(Curve(-30.0f).data(), 4);
    handover.Publish(Curve(-77.0f).data(), 4); // learnt from the older edit
    application = Curve(-30.0f);
    EXPECT_FALSE(handover.Fold(application.data(), 4));
    EXPECT_EQ(application, Curve(-30.0f)) << "the newest edit is not lost";
    ASSERT_TRUE(handover.TakeEdit(processing.data(), 4));
    EXPECT_EQ(processing, Curve(-30.0f));
    handover.Publish(Curve(-31.0f).data(), 4); // made from the newest edit
    ASSERT_TRUE(handover.Fold(application.data(), 4));
    EXPECT_EQ(application, Curve(-31.0f)) << "the two copies end equal";
}

TEST(ZBufferHandoverTest, TheElementIsTheApplicationSidesCopy)
{
    boost::shared_ptr<ZElement> element(new ZElement("BroadBandThresholds0", ZBUFFER, nullptr, 4));
    element->GetZBuffer()->Fill(-96.0f);
    boost::shared_ptr<ZBufferHandover> handover(new ZBufferHandover(4, -96.0f));
    element->SetBufferHandover(handover);
    ASSERT_TRUE(element->HasBufferHandover());
    std::vector<float> processing = Curve(-96.0f);

    // Every way the application side writes the buffer hands it over whole.
    element->GetZBuffer()->Fill(-60.0f);
    element->NoteBufferWritten(); // an in-place edit (band sliders)
    ASSERT_TRUE(handover->TakeEdit(processing.data(), 4));
    EXPECT_EQ(processing, Curve(-60.0f));
    ZBuffer preset(4, "buffer");
    preset.Fill(-20.0f);
    element->SetZBuffer(preset, true); // silent for the handlers, not for the processing side
    ASSERT_TRUE(handover->TakeEdit(processing.data(), 4));
    EXPECT_EQ(processing, Curve(-20.0f));
    element->SetZBuffer(preset, false);
    EXPECT_TRUE(handover->TakeEdit(processing.data(), 4));
    preset.Fill(-10.0f);
    boost::shared_ptr<ZXMLElement> saved(new ZXMLElement("element"));
    saved->SetAttribute("name", "BroadBandThresholds0");
    saved->WriteChild(preset.Save(), 0);
    element->Restore(saved); // a preset or a state
    ASSERT_TRUE(handover->TakeEdit(processing.data(), 4));
    EXPECT_EQ(processing, Curve(-10.0f));

    // What the processing side writes is in the element when it is read or saved.
    processing = {-1.0f, -2.0f, -3.0f, -4.0f};
    handover->Publish(processing.data(), 4);
    EXPECT_EQ(Values(*element->GetZBuffer()), processing);
    handover->Publish(Curve(-5.0f).data(), 4);
    boost::shared_ptr<ZXMLElement> state = element->Extract();
    ZBuffer restored(4, "x");
    restored.Restore(state->FindFirstChild("buffer"), false);
    EXPECT_EQ(Values(restored), Curve(-5.0f)) << "a saved state holds the processing side's newest curve";
}

// The band editing and the audio thread at once: the application thread hands over
// whole curves (one value each) and folds what comes back; the processing thread takes
// them at its blocks and publishes each block's curve, sometimes "learning" (a value of
// its own). Neither side ever sees a mixed curve, and at the end the processing side has
// taken the last edit and both copies hold it with what was learnt since, however many
// blocks ran after it.
TEST(ZBufferHandoverConcurrencyTest, BothCopiesStayWholeAndEndEqual)
{
    constexpr uint32_t kBins = 513;
    constexpr int kEdits = 5000;
    ZBufferHandover handover(kBins, 0.0f);
    std::atomic<bool> editing{true};
    std::atomic<int> tornProcessing{0};

    std::vector<float> processing(kBins, 0.0f);
    // The processing side's own record: the edit it took last and its blocks that learnt since.
    float lastTaken = 0.0f;
    int learntSinceTaken = 0;
    const auto block = [&](int n) {
        if (handover.TakeEdit(processing.data(), kBins)) {
            const float v = processing[0];
            if (std::any_of(processing.begin(), processing.end(), [v](float x) { return x != v; }))
                ++tornProcessing;
            lastTaken = v;
            learntSinceTaken = 0;
        }
        if (n % 3 == 0) {
            std::fill(processing.begin(), processing.end(), processing[0] + 0.5f); // learnt
            ++learntSinceTaken;
        }
        handover.Publish(processing.data(), kBins);
    };
    std::thread audio([&] {
        for (int n = 0; editing.load(std::memory_order_acquire); ++n)
            block(n);
    });

    int tornApplication = 0;
    std::vector<float> application(kBins, 0.0f);
    for (int e = 1; e <= kEdits; ++e) {
        if (handover.Fold(application.data(), kBins)) {
            const float v = application[0];
            tornApplication += std::any_of(application.begin(), application.end(), [v](float x) { return x != v; });
        }
        std::fill(application.begin(), application.end(), static_cast<float>(e));
        handover.HandOver(application.data(), kBins);
    }
    editing.store(false, std::memory_order_release);
    audio.join();
    // One more block and one more look: the last edit has been taken by now, and what the
    // block publishes is made from it, so it is folded.
    block(1);
    EXPECT_TRUE(handover.Fold(application.data(), kBins)) << "the last block's curve comes back";

    EXPECT_EQ(tornProcessing.load(), 0);
    EXPECT_EQ(tornApplication, 0);
    EXPECT_EQ(lastTaken, static_cast<float>(kEdits)) << "the last edit is taken";
    EXPECT_EQ(processing, application) << "the two copies end equal";
    EXPECT_EQ(application[0], kEdits + 0.5f * static_cast<float>(learntSinceTaken))
        << "the last edit and what was learnt from it in " << learntSinceTaken << " blocks";
}
