/*
 * Tests for the pull-driven signal network of ZSignalBay. Each case wires test bays with AddRoute,
 * from a consumer's import back to a producer's export, and ends the chain in a sink. A cycle on
 * that sink pulls each producer at most once, and consumers read the producer's export buffer in
 * place. Leaf builds a TestBay with chosen port counts and a maximum buffer. Its available field
 * caps how many frames a source gives, and the tests read runs and lastCount after each cycle.
 * Other cases check activation, the request limit, container latency and messages, timeline
 * rebasing, ProcessRange termination, route validation and the base setters.
 */
#include "NetworkTestSupport.h"

#include "ExpectZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"

#include <chrono>

using namespace osmy;
using namespace osmy::test;

namespace {

using BayPtr = boost::shared_ptr<TestBay>;

// Builds a test bay with the given numbers of imports and exports and sets its maximum buffer to
// maxbuf. The default of 512 covers the largest cycle any test here asks for.
BayPtr Leaf(const char* name, int imports, int exports, int maxbuf = 512)
{
    BayPtr bay(new TestBay(name, imports, exports));
    bay->SetMaxBuffer(maxbuf);
    return bay;
}

} // namespace

// The source offers 100 frames while the sink asks for 256, so every stage in input → A → B →
// output handles a 100-frame block rather than a padded 256. The last valid sample, index 99, is
// expected to reach the sink as 100.0f.
TEST(ZSignalBayTest, ChainProcessesWhatTheSourceHas)
{
    BayPtr input = Leaf("input", 0, 1), a = Leaf("A", 1, 1), b = Leaf("B", 1, 1);
    // available is kept below the requested 256 so that the short block, not the request, decides
    // what flows downstream.
    input->available = 100;
    a->AddRoute(0, input.get(), 0);
    b->AddRoute(0, a.get(), 0);
    BayPtr output = MakeSink("output", 1);
    output->AddRoute(0, b.get(), 0);
    // All three are active before any cycle because the route into the sink reaches them through
    // the chain.
    EXPECT_TRUE(input->IsActive() && a->IsActive() && b->IsActive());

    Cycle(*output, 256);
    EXPECT_EQ(input->GetExport(0)->AsSignalPort()->GetValidCount(), 100u);
    EXPECT_EQ(a->lastCount, 100u);
    EXPECT_EQ(b->lastCount, 100u);
    EXPECT_EQ(output->lastCount, 100u);
    // The consumer reads the producer's buffer in place.
    EXPECT_EQ(output->GetImport(0)->AsSignalPort()->GetBuffer(), b->GetExport(0)->AsSignalPort()->GetBuffer());
    EXPECT_EQ(output->GetImport(0)->AsSignalPort()->GetBuffer()->GetData()[99], 100.0f);
}

// Pull stamps are microseconds of the monotonic clock; a producer's pull lies
// within its consumer's.
TEST(ZSignalBayTest, PullTimesAreMonotonicMicrosecondsNestedUpstream)
{
    BayPtr input = Leaf("input", 0, 1), a = Leaf("A", 1, 1);
    input->available = 64;
    a->AddRoute(0, input.get(), 0);
    BayPtr output = MakeSink("output", 1);
    output->AddRoute(0, a.get(), 0);
    // Both stamps stay zero until the bay is first pulled.
    EXPECT_EQ(a->GetPullStartTime(), 0u);
    EXPECT_EQ(a->GetPullEndTime(), 0u);
    // The lambda rounds steady_clock up to whole microseconds with ceil. If the bay's stamps round
    // another way, a moment at 10.4 µs reads 11 here but may read 10 in the bay, hence the + 1 on
    // every bound.
    auto micros = [] {
        using namespace std::chrono;
        return static_cast<uint64_t>(ceil<microseconds>(steady_clock::now().time_since_epoch()).count());
    };
    const uint64_t before = micros();
    Cycle(*output, 64);
    const uint64_t after = micros();
    // One microsecond either way for the rounding of the conversion.
    EXPECT_LE(before, output->GetPullStartTime() + 1);
    EXPECT_LE(output->GetPullStartTime(), a->GetPullStartTime() + 1);
    EXPECT_LE(a->GetPullStartTime(), input->GetPullStartTime() + 1);
    EXPECT_LE(input->GetPullStartTime(), input->GetPullEndTime() + 1);
    EXPECT_LE(input->GetPullEndTime(), a->GetPullEndTime() + 1);
    EXPECT_LE(a->GetPullEndTime(), output->GetPullEndTime() + 1);
    EXPECT_LE(output->GetPullEndTime(), after + 1);
}

// Two audio imports hold 100 and 80 valid frames, and the sink's block is the smaller, 80, so it
// never reads past what either import holds.
TEST(ZSignalBayTest, ShortestAudioImportLimitsTheBlock)
{
    BayPtr s1 = Leaf("s1", 0, 1), s2 = Leaf("s2", 0, 1);
    s1->available = 100;
    s2->available = 80;
    BayPtr sink = MakeSink("sink", 2);
    sink->AddRoute(0, s1.get(), 0);
    sink->AddRoute(1, s2.get(), 0);
    Cycle(*sink, 512);
    EXPECT_EQ(sink->lastCount, 80u);
}

// c1 routes both of its imports from p's single export and c2 routes one more, yet p runs once per
// cycle. The second Cycle raises runs to 2, so the once-only rule applies per cycle, not for all
// time.
TEST(ZSignalBayTest, ProducerWithTwoConsumersRunsOnce)
{
    BayPtr p = Leaf("p", 0, 1);
    p->available = 64;
    BayPtr c1 = Leaf("c1", 2, 1), c2 = Leaf("c2", 1, 1);
    c1->AddRoute(0, p.get(), 0);
    c1->AddRoute(1, p.get(), 0);
    c2->AddRoute(0, p.get(), 0);
    BayPtr sink = MakeSink("sink", 2);
    sink->AddRoute(0, c1.get(), 0);
    sink->AddRoute(1, c2.get(), 0);
    EXPECT_EQ(p->GetConsumerCount(), 2); // distinct consuming bays

    Cycle(*sink, 64);
    EXPECT_EQ(p->runs, 1);
    // All three consuming imports point at this one export buffer; no copies are made.
    ZBuffer* shared = p->GetExport(0)->AsSignalPort()->GetBuffer();
    EXPECT_EQ(c1->GetImport(0)->AsSignalPort()->GetBuffer(), shared);
    EXPECT_EQ(c1->GetImport(1)->AsSignalPort()->GetBuffer(), shared);
    EXPECT_EQ(c2->GetImport(0)->AsSignalPort()->GetBuffer(), shared);
    EXPECT_EQ(sink->lastCount, 64u);
    Cycle(*sink, 64);
    EXPECT_EQ(p->runs, 2);
}

// Two routes from one consumer count once. Removing one of them leaves p active and still counted.
// Only removing the last route deactivates p and drops the count to 0.
TEST(ZSignalBayTest, RemovingOneOfTwoRoutesKeepsTheProducerEngaged)
{
    BayPtr p = Leaf("p", 0, 1);
    p->available = 32;
    BayPtr sink = MakeSink("sink", 2);
    sink->AddRoute(0, p.get(), 0);
    sink->AddRoute(1, p.get(), 0);
    // Counted per consuming bay: two routes from one consumer count once.
    EXPECT_EQ(p->GetConsumerCount(), 1);
    sink->RemoveRoute(0, p.get(), 0);
    EXPECT_TRUE(p->IsActive());
    EXPECT_EQ(p->GetConsumerCount(), 1);
    Cycle(*sink, 32);
    EXPECT_EQ(p->runs, 1);
    // The surviving import 1 still received all 32 frames.
    EXPECT_EQ(sink->GetImport(1)->AsSignalPort()->GetValidCount(), 32u);
    sink->RemoveRoute(1, p.get(), 0);
    EXPECT_FALSE(p->IsActive());
    EXPECT_EQ(p->GetConsumerCount(), 0);
}

// After its only route is removed, the import falls back to its own buffer. That buffer is zeroed
// (peak 0) and carries no valid frames, so the next cycle's block is 0.
TEST(ZSignalBayTest, UnroutedImportReadsItsOwnZeroedBuffer)
{
    BayPtr p = Leaf("p", 0, 1);
    p->available = 16;
    BayPtr sink = MakeSink("sink", 1);
    sink->AddRoute(0, p.get(), 0);
    Cycle(*sink, 16);
    EXPECT_EQ(sink->lastCount, 16u);
    sink->RemoveRoute(0, p.get(), 0);
    ZSignalPort* in = sink->GetImport(0)->AsSignalPort();
    EXPECT_EQ(in->GetBuffer(), in->GetOwnBuffer());
    EXPECT_EQ(in->GetBuffer()->GetPeak(), 0.0f);
    Cycle(*sink, 16);
    EXPECT_EQ(sink->lastCount, 0u);
}

// A chain that reaches no sink stays inactive, and a direct OnRequest on it does nothing. Routing
// idle into the sink activates idle and, through it, source upstream.
TEST(ZSignalBayTest, InactiveBayIgnoresRequestsUntilRoutedIntoAnActiveOne)
{
    BayPtr source = Leaf("source", 0, 1), idle = Leaf("idle", 1, 1);
    idle->AddRoute(0, source.get(), 0);
    EXPECT_FALSE(idle->IsActive());
    EXPECT_FALSE(source->IsActive());
    idle->OnRequest(idle->GetImport(0)->AsSignalPort());
    EXPECT_EQ(idle->runs, 0);

    BayPtr sink = MakeSink("sink", 1);
    sink->AddRoute(0, idle.get(), 0);
    EXPECT_TRUE(idle->IsActive());
    EXPECT_TRUE(source->IsActive());
    // available is set only after activation, and the 8 frames then pass through idle to the sink.
    source->available = 8;
    Cycle(*sink, 8);
    EXPECT_EQ(source->runs, 1);
    EXPECT_EQ(sink->lastCount, 8u);
}

// wide has kMaxRequests + 1 imports, all routed to p. p runs once and records one request
// overflow. Imports 0 to kMaxRequests - 1 get 10 frames each, while the extra import kMaxRequests
// gets none. Because a block is limited by its shortest audio import, wide's lastCount falls to 0.
TEST(ZSignalBayTest, RequestArrayOverflowStarvesTheExtraPortsOnly)
{
    BayPtr p = Leaf("p", 0, 1);
    p->available = 10;
    BayPtr wide = Leaf("wide", ZSignalBay::kMaxRequests + 1, 1);
    for (int i = 0; i < wide->CountImports(); ++i)
        wide->AddRoute(i, p.get(), 0);
    BayPtr sink = MakeSink("sink", 1);
    sink->AddRoute(0, wide.get(), 0);
    Cycle(*sink, 10);
    EXPECT_EQ(p->runs, 1);
    EXPECT_EQ(p->GetRequestOverflows(), 1u);
    EXPECT_EQ(wide->GetImport(0)->AsSignalPort()->GetValidCount(), 10u);
    EXPECT_EQ(wide->GetImport(ZSignalBay::kMaxRequests)->AsSignalPort()->GetValidCount(), 0u);
    EXPECT_EQ(wide->lastCount, 0u); // an audio import read nothing
}

// The children are added unrouted with latencies 0, 512 and 1536. The container reports their sum:
// 0 + 512 + 1536 = 2048.
TEST(ZSignalBayTest, LatencyOfAContainerIsTheSumOfItsChildren)
{
    boost::shared_ptr<ZSignalBay> container(new ZSignalBay("net"));
    int latencies[] = {0, 512, 1536};
    for (int latency : latencies) {
        BayPtr child = Leaf("child", 1, 1);
        child->SetLatency(latency);
        container->AddBay(child);
    }
    EXPECT_EQ(container->GetLatency(), 2048);
}

// The rate message sets 48000 on the container and on each child, calling each child's rate hook
// exactly once. The maxbuf message then prepares each child once and resizes every import and
// export buffer to 1024.
TEST(ZSignalBayTest, RateAndMaxBufferMessagesReachTheWholeTree)
{
    boost::shared_ptr<ZSignalBay> container(new ZSignalBay("net"));
    BayPtr a = Leaf("a", 1, 2), b = Leaf("b", 2, 1);
    container->AddBay(a);
    container->AddBay(b);

    boost::shared_ptr<ZMessage> rate(new ZMessage(ZSAMPLERATECHANGED));
    rate->AddFloat("rate", 48000.0f);
    container->HandleZMessage(rate);
    EXPECT_EQ(container->GetSampleRate(), 48000.0f);
    for (const BayPtr& bay : {a, b}) {
        EXPECT_EQ(bay->GetSampleRate(), 48000.0f);
        EXPECT_EQ(bay->rateChanges, 1);
    }

    // a's export is filled with 3.0 before the maxbuf message so the later peak check of 0.0 shows
    // that exports are cleared on resize.
    a->GetExport(0)->AsSignalPort()->GetBuffer()->Fill(3.0f);
    boost::shared_ptr<ZMessage> maxbuf(new ZMessage(ZMAXBUFFERCHANGED));
    maxbuf->AddUInt32("maxbuf", 1024);
    container->HandleZMessage(maxbuf);
    for (const BayPtr& bay : {a, b}) {
        EXPECT_EQ(bay->prepares, 1);
        for (int i = 0; i < bay->CountImports(); ++i) {
            ZBuffer* buffer = bay->GetImport(i)->AsSignalPort()->GetBuffer();
            // ASSERT_NE stops the test before a null buffer would be dereferenced.
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer->GetLength(), 1024u);
        }
        for (int e = 0; e < bay->CountExports(); ++e) {
            ZBuffer* buffer = bay->GetExport(e)->AsSignalPort()->GetBuffer();
            EXPECT_EQ(buffer->GetLength(), 1024u);
            EXPECT_EQ(buffer->GetPeak(), 0.0f);
        }
    }
    EXPECT_NE(container->GetProcessingLock(), nullptr);

    // Without the item nothing happens.
    container->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZMAXBUFFERCHANGED)));
    // 1024 is still the value from the previous message; an empty message neither resets it nor
    // clears it.
    EXPECT_EQ(a->GetMaxBuffer(), 1024);
}

// SetStartPosition(1000, false) maps the first request onto position 1000. A request at 5000 puts
// p at 1000. After one pull, a request at 5512 puts it at 1000 + (5512 - 5000) = 1512.
TEST(ZSignalBayTest, StartPositionRebasesTheTimeline)
{
    BayPtr p = Leaf("p", 0, 1);
    p->available = 512;
    BayPtr sink = MakeSink("sink", 1);
    sink->AddRoute(0, p.get(), 0);
    p->SetStartPosition(1000, false);

    ZSignalPort* in = sink->GetImport(0)->AsSignalPort();
    in->SetRequest(5000, 512);
    p->OnRequest(in);
    EXPECT_EQ(p->GetPosition(), 1000);
    sink->Pull();
    in->SetRequest(5512, 512);
    p->OnRequest(in);
    EXPECT_EQ(p->GetPosition(), 1512);
}

// The source produces nothing while the range asks for 10000 frames, and ProcessRange returns
// after a single run instead of retrying.
TEST(ZSignalBayTest, ProcessRangeStopsWhenNothingIsProduced)
{
    BayPtr p = Leaf("p", 0, 1);
    p->available = 0;
    BayPtr sink = MakeSink("sink", 1);
    sink->AddRoute(0, p.get(), 0);
    sink->ProcessRange(0, 10000); // returns instead of looping for ever
    EXPECT_EQ(p->runs, 1);

    p->available = 100;
    p->runs = 0;
    sink->ProcessRange(0, 1000);
    // With 100 frames per run, a 1000-frame range takes 1000 / 100 = 10 runs.
    EXPECT_EQ(p->runs, 10);

    BayPtr lonely = MakeSink("lonely", 0);
    // A sink without imports is never run at all.
    lonely->ProcessRange(0, 1000);
    EXPECT_EQ(lonely->runs, 0);
}

// Each bad route throws a ZException with code -1 and a message naming the bay, the index and the
// port count. Indices outside [0, count) on either side, -1 included, are refused. p's export
// gains no route from any of the attempts.
TEST(ZSignalBayTest, BadRoutesThrowAndChangeNothing)
{
    BayPtr p = Leaf("p", 0, 1), c = Leaf("c", 1, 0);
    ExpectZException([&] { c->AddRoute(1, p.get(), 0); }, -1, "Route to import 1 of bay 'c', which has 1 imports");
    ExpectZException([&] { c->AddRoute(0, p.get(), 3); }, -1, "Route from export 3 of bay 'p', which has 1 exports");
    ExpectZException([&] { c->AddRoute(-1, p.get(), 0); }, -1, "Route to import -1 of bay 'c', which has 1 imports");
    EXPECT_EQ(p->GetExport(0)->CountRoutes(), 0);

    // 512 routes per port at most.
    BayPtr wide = Leaf("wide", 600, 0);
    // This fills p's export with kMaxRoutes routes, one from each of imports 0 to kMaxRoutes - 1.
    // The next route, from import 599, fails because p's export is full, even though import 599
    // itself has no routes. Afterwards neither side holds the rejected route.
    for (int i = 0; i < static_cast<int>(ZPort::kMaxRoutes); ++i)
        wide->AddRoute(i, p.get(), 0);
    ExpectZException([&] { wide->AddRoute(600 - 1, p.get(), 0); }, -1, "Too many routes on one port");
    EXPECT_EQ(p->GetExport(0)->CountRoutes(), static_cast<int>(ZPort::kMaxRoutes));
    EXPECT_EQ(wide->GetImport(599)->CountRoutes(), 0);
}

TEST(ZSignalBayTest, ChannelCountsAndBaseSetters)
{
    // A bay with 2 imports and 3 exports reports them as its input and output channel counts, and
    // audio import 2 lies outside them and yields null. The base setters always throw.
    // MakePresetElement returns a "preset" element whose name attribute is the argument.
    BayPtr bay = Leaf("bay", 2, 3);
    EXPECT_EQ(bay->GetInputChannelCount(), 2);
    EXPECT_EQ(bay->GetOutputChannelCount(), 3);
    EXPECT_EQ(bay->GetAudioImport(2), nullptr);
    ExpectZException([&] { bay->SetInputChannelCount(1); }, -1,
                     "SetInputChannelCount not implemented in ZSignalBay, should be overridden!");
    ExpectZException([&] { bay->SetOutputChannelCount(1); }, -1,
                     "SetOutputChannelCount not implemented in ZSignalBay, should be overridden!");
    auto preset = bay->MakePresetElement("mine");
    EXPECT_STREQ(preset->GetTagName(), "preset");
    EXPECT_STREQ(preset->GetAttribute("name"), "mine");
}
