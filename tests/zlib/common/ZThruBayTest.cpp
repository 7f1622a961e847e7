/*
 * Wires TestBay sources, bays and a sink from the test support header and runs processing cycles
 * to check two signal-graph bays. ZThruBay hands each input's buffer to the matching output and,
 * with fewer inputs than outputs, repeats the last input on the rest; changing the input count
 * drops or re-creates the import routes and buffers. ZElementBay is built from XML and exports its
 * element's value as a control or discrete port, and a defaults message sent through a parent
 * ZSignalBay resets that value.
 */
#include "NetworkTestSupport.h"

#include "ExpectZException.h"
#include "ZElementBay.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZThruBay.h"

using namespace osmy;
using namespace osmy::test;

namespace {

boost::shared_ptr<TestBay> Source(const char* name, uint32_t frames)
{
    // Each source has a 512-frame buffer; available sets how many frames it produces, which the
    // tests read back as the valid count downstream.
    boost::shared_ptr<TestBay> source(new TestBay(name, 0, 1));
    source->SetMaxBuffer(512);
    source->available = frames;
    return source;
}

// Empty fixture; RegistryFixture supplies Build, which creates bays from XML.
class ZElementBayTest : public RegistryFixture
{
};

} // namespace

TEST(ZThruBayTest, PassesInputsAndRepeatsTheLastOne)
{
    boost::shared_ptr<ZThruBay> thru(new ZThruBay("thru", 2));
    thru->SetMaxBuffer(64);
    auto left = Source("left", 10), right = Source("right", 10);
    thru->AddRoute(0, left.get(), 0);
    thru->AddRoute(1, right.get(), 0);
    auto sink = MakeSink("sink", 2, 64);
    sink->AddRoute(0, thru.get(), 0);
    sink->AddRoute(1, thru.get(), 1);
    // Clearing the right source's buffer first means the value checked on output 1 after the cycle
    // must come from the cycle itself.
    right->GetExport(0)->AsSignalPort()->GetBuffer()->Fill(0.0f);

    Cycle(*sink, 10);
    ZBuffer* out0 = thru->GetExport(0)->AsSignalPort()->GetBuffer();
    ZBuffer* out1 = thru->GetExport(1)->AsSignalPort()->GetBuffer();
    EXPECT_EQ(out0->GetData()[9], 10.0f);
    EXPECT_EQ(out1->GetData()[9], 10.0f);
    EXPECT_EQ(thru->GetExport(1)->AsSignalPort()->GetValidCount(), 10u);

    // One input: both outputs carry input 0.
    thru->SetInputChannelCount(1);
    EXPECT_EQ(thru->GetInputChannelCount(), 1);
    EXPECT_EQ(right->GetExport(0)->CountRoutes(), 0);
    left->available = 5;
    Cycle(*sink, 10);
    EXPECT_EQ(thru->GetExport(1)->AsSignalPort()->GetValidCount(), 5u);
    // The outputs hand on their sources' buffers: each cycle says which.
    out1 = thru->GetExport(1)->AsSignalPort()->GetBuffer();
    EXPECT_EQ(out1->GetData()[4], 5.0f);

    // The rejected count leaves the bay with its single import.
    ExpectZException([&] { thru->SetInputChannelCount(3); }, -1, "Cannot have more input channels than outputs");
    EXPECT_EQ(thru->CountImports(), 1);
    thru->SetInputChannelCount(2);
    EXPECT_EQ(thru->CountImports(), 2);
    // Raising the count again re-creates import 1 with a buffer sized to the 64-frame maximum.
    EXPECT_EQ(thru->GetImport(1)->AsSignalPort()->GetBuffer()->GetLength(), 64u);
}

TEST(ZThruBayTest, WithoutInputsExportsNothing)
{
    boost::shared_ptr<ZThruBay> thru(new ZThruBay("thru", 1));
    thru->SetMaxBuffer(16);
    auto source = Source("source", 16);
    thru->AddRoute(0, source.get(), 0);
    auto sink = MakeSink("sink", 1, 16);
    sink->AddRoute(0, thru.get(), 0);
    Cycle(*sink, 16);
    ZSignalPort* out = thru->GetExport(0)->AsSignalPort();
    // While routed, the output shares the source's buffer rather than copying it.
    EXPECT_EQ(out->GetBuffer(), source->GetExport(0)->AsSignalPort()->GetBuffer());
    thru->SetInputChannelCount(0);
    thru->ProcessBlock(0, 16, 1);
    // With no inputs a block produces no valid frames, and the output falls back to its own
    // buffer.
    EXPECT_EQ(out->GetValidCount(), 0u);
    // Nothing left pointing at the former source's frames.
    EXPECT_EQ(out->GetBuffer(), out->GetOwnBuffer());
    // The clone keeps the zero input count and its one export.
    auto clone = boost::dynamic_pointer_cast<ZThruBay>(thru->Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetInputChannelCount(), 0);
    EXPECT_EQ(clone->CountExports(), 1);
}

TEST_F(ZElementBayTest, FloatElementExportsOneSamplePerBlock)
{
    auto bay = Build<ZElementBay>(R"(<bay name="e" class="ZElementBayClass">
<element name="Level" type="ZFLOAT" floatvalue="0.25" floatdefault="0.75" min="0" max="1"></element></bay>)");
    bay->SetMaxBuffer(256);
    bay->Prepare();
    EXPECT_EQ(bay->GetExport(0)->GetType(), ZPort::kControl);
    // Block sizes 1 and 256 both give one valid sample, holding floatvalue 0.25.
    for (uint64_t n : {1u, 256u}) {
        bay->ProcessBlock(0, n, 1);
        EXPECT_EQ(bay->GetExport(0)->AsSignalPort()->GetValidCount(), 1u);
        EXPECT_EQ(bay->GetExport(0)->AsSignalPort()->GetBuffer()->GetData()[0], 0.25f);
    }
    // Defaults come back on the defaults message, marked for the tick.
    boost::shared_ptr<ZSignalBay> net(new ZSignalBay("net"));
    net->AddBay(bay);
    // The message sent to the parent network reaches the element, loads floatdefault 0.75 and
    // flags the element as changed.
    net->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZSETDEFAULTS)));
    EXPECT_EQ(bay->GetElement()->GetZFloat(), 0.75f);
    EXPECT_TRUE(bay->GetElement()->IsChanged());

    // Extract writes the class attribute and keeps the element child, so the bay can be rebuilt
    // from it.
    auto xml = bay->Extract();
    EXPECT_STREQ(xml->GetAttribute("class"), "ZElementBayClass");
    EXPECT_TRUE(xml->FindFirstChild("element"));
}

TEST_F(ZElementBayTest, DiscreteAndBufferElements)
{
    auto discrete = Build<ZElementBay>(R"(<bay name="d" class="ZElementBayClass">
<element name="Mode" type="ZDISCRETE" int32value="1" int32default="0"><discrete name="a"></discrete><discrete name="b"></discrete></element></bay>)");
    discrete->SetMaxBuffer(64);
    discrete->Prepare();
    // A discrete export is reached through neither the audio nor the control accessor.
    EXPECT_EQ(discrete->GetExport(0)->GetType(), ZPort::kDiscrete);
    EXPECT_EQ(discrete->GetAudioExport(0), nullptr);
    EXPECT_EQ(discrete->GetControlExport(0), nullptr);
    discrete->ProcessBlock(0, 64, 1);
    // Processing a block leaves a discrete export with no valid frames.
    EXPECT_EQ(discrete->GetExport(0)->AsSignalPort()->GetValidCount(), 0u);
    // SetDefaults loads int32default, so the value drops from 1 to 0.
    discrete->SetDefaults();
    EXPECT_EQ(discrete->GetElement()->GetDiscrete(), 0);

    // A bay description without an element child is rejected with a ZException.
    ExpectZException([&] { Build<ZElementBay>(R"(<bay name="x" class="ZElementBayClass"></bay>)"); }, -1,
                     "No Element XML chunk found in Element Bay.");
}
