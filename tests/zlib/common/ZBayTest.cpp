/*
 * Builds signal-bay networks from XML descriptions through the fixture's Build, then checks what
 * the bay classes keep: children in description order, routes between child ports, published
 * ports, latency and the element tree. It also checks the text Extract writes, which is built
 * again and compared with the original. The same network is cloned, and it is restored from saved
 * text. Smaller tests route hand-made TestBay objects directly to check splicing a bay out,
 * upstream and downstream sets, control ranges, and the removal of routes when a bay is destroyed.
 */
#include "NetworkTestSupport.h"

#include "ExpectZException.h"
#include "ZElementBay.h"
#include "ZThruBay.h"

#include <set>
#include <tuple>
#include <vector>

using namespace osmy;
using namespace osmy::test;

namespace {

// The shape of the product's network: thru, four processors in series on
// ports 0 and 1, a difference bay fed by thru and gate, two element bays
// into the click bay's control imports 2 and 3.
const char* kProductNetwork = R"(<bay name="morvane" class="ZSignalBayClass">
<bays>
<bay name="thru" class="ZThruBayClass" numchannels="2"></bay>
<bay name="hum" class="ZTestBayClass" imports="2" exports="2" latency="768"></bay>
<bay name="click" class="ZTestBayClass" imports="2" exports="2" controls="2" latency="4651"></bay>
<bay name="broadband" class="ZTestBayClass" imports="2" exports="2" latency="1280"></bay>
<bay name="gate" class="ZTestBayClass" imports="2" exports="2" latency="512"></bay>
<bay name="difference" class="ZTestBayClass" imports="4" exports="2"></bay>
<bay name="crackle" class="ZElementBayClass"><element name="CrackleThreshold" type="ZFLOAT" floatvalue="0.25" min="0" max="1" archivable="true"></element></bay>
<bay name="clicks" class="ZElementBayClass"><element name="ClickThreshold" type="ZFLOAT" floatvalue="0.5" min="0" max="1" archivable="true"></element></bay>
</bays>
<routes>
<route outbay="thru" export="0" inbay="hum" import="0"></route>
<route outbay="thru" export="1" inbay="hum" import="1"></route>
<route outbay="hum" export="0" inbay="click" import="0"></route>
<route outbay="hum" export="1" inbay="click" import="1"></route>
<route outbay="crackle" export="0" inbay="click" import="2"></route>
<route outbay="clicks" export="0" inbay="click" import="3"></route>
<route outbay="click" export="0" inbay="broadband" import="0"></route>
<route outbay="click" export="1" inbay="broadband" import="1"></route>
<route outbay="broadband" export="0" inbay="gate" import="0"></route>
<route outbay="broadband" export="1" inbay="gate" import="1"></route>
<route outbay="thru" export="0" inbay="difference" import="0"></route>
<route outbay="thru" export="1" inbay="difference" import="1"></route>
<route outbay="gate" export="0" inbay="difference" import="2"></route>
<route outbay="gate" export="1" inbay="difference" import="3"></route>
<route outbay="nobody" export="0" inbay="difference" import="3"></route>
</routes>
<publish bay="thru" import="0"></publish>
<publish bay="thru" import="1"></publish>
<publish bay="difference" export="0"></publish>
<publish bay="difference" export="1"></publish>
</bay>)";

using Route = std::tuple<std::string, int, std::string, int>;

// Collects every route that ends at an import of a direct child, as (source bay name, source
// export index, child name, import index). A multiset keeps duplicates, so two identical routes
// count twice, and comparing two networks' sets ignores the order in which routes were added.
std::multiset<Route> RoutesOf(ZBay& container)
{
    std::multiset<Route> routes;
    for (int c = 0; c < container.CountChildren(); ++c) {
        auto child = container.GetChild(c);
        for (int i = 0; i < child->CountImports(); ++i) {
            ZPort* port = child->GetImport(i);
            for (int r = 0; r < port->CountRoutes(); ++r)
                routes.emplace(port->GetRoute(r)->bay->GetName(), port->GetRoute(r)->port->GetIndex(),
                               child->GetName(), i);
        }
    }
    return routes;
}

// Names of the direct children in the order GetChild returns them, so comparing two vectors also
// checks that order.
std::vector<std::string> ChildNames(ZBay& container)
{
    std::vector<std::string> names;
    for (int c = 0; c < container.CountChildren(); ++c)
        names.push_back(container.GetChild(c)->GetName());
    return names;
}

// Adds nothing of its own; the tests use Build from RegistryFixture to turn XML text into bays.
class ZBayTest : public RegistryFixture
{
};

} // namespace

TEST_F(ZBayTest, ProductNetworkIsBuiltWrittenAndReadBack)
{
    boost::shared_ptr<ZSignalBay> network;
    try {
        // Building is wrapped so that a thrown ZException fails the test with its message instead
        // of escaping the test body.
        network = Build(kProductNetwork);
    } catch (const ZException& e) {
        FAIL() << e.GetMessage().ToStdString();
    }
    ASSERT_TRUE(network);
    // Children appear in the order of the bays element, with the element bays included.
    EXPECT_EQ(ChildNames(*network), (std::vector<std::string>{"thru", "hum", "click", "broadband", "gate",
                                                               "difference", "crackle", "clicks"}));
    // The description lists 15 routes. The one from the bay named nobody, which is not among the
    // bays, is expected to be dropped, leaving 14.
    EXPECT_EQ(RoutesOf(*network).size(), 14u);
    ASSERT_EQ(network->CountImports(), 2);
    ASSERT_EQ(network->CountExports(), 2);
    // Published ports keep their leaf owner and index.
    EXPECT_EQ(network->GetImport(1)->GetOwner(), network->FindBay("thru").get());
    EXPECT_EQ(network->GetImport(1)->GetIndex(), 1);
    EXPECT_EQ(network->GetExport(0)->GetOwner(), network->FindBay("difference").get());
    // The expected latency is the series chain thru, hum, click, broadband, gate: 768 + 4651 +
    // 1280 + 512 = 7211. The direct thru to difference path adds nothing, and difference and the
    // element bays declare no latency.
    EXPECT_EQ(network->GetLatency(), 768 + 4651 + 1280 + 512);
    // The element bays' elements joined the container's element tree.
    boost::shared_ptr<ZElement> found;
    ASSERT_TRUE(network->GetElement()->FindChildElement("ClickThreshold", found));

    auto xml = network->Extract();
    // Copied with the length GetTextLength reports rather than read up to a terminator.
    std::string text(xml->GetText(), static_cast<std::size_t>(xml->GetTextLength()));
    EXPECT_NE(text.find("<publish bay=\"difference\" export=\"1\">"), std::string::npos);
    // The dropped route leaves no trace in the written text.
    EXPECT_EQ(text.find("nobody"), std::string::npos);

    // The extracted text is treated as the container's inner content, so it is wrapped in the same
    // outer bay tag before being built again.
    std::string written = std::string("<bay name=\"morvane\" class=\"ZSignalBayClass\">\n") + text + "</bay>";
    auto copy = Build(written);
    ASSERT_TRUE(copy);
    EXPECT_EQ(ChildNames(*copy), ChildNames(*network));
    // The rebuilt copy must have the same 14 routes and the same children in the same order.
    EXPECT_EQ(RoutesOf(*copy), RoutesOf(*network));
    ASSERT_EQ(copy->CountImports(), 2);
    ASSERT_EQ(copy->CountExports(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_STREQ(copy->GetImport(i)->GetOwner()->GetName(), "thru");
        EXPECT_EQ(copy->GetImport(i)->GetIndex(), i);
        EXPECT_STREQ(copy->GetExport(i)->GetOwner()->GetName(), "difference");
        EXPECT_EQ(copy->GetExport(i)->GetIndex(), i);
    }
    // CrackleThreshold still holds its described value of 0.25 after the written text is read
    // back.
    ASSERT_TRUE(copy->GetElement()->FindChildElement("CrackleThreshold", found));
    EXPECT_FLOAT_EQ(found->GetZFloat(), 0.25f);
}

TEST_F(ZBayTest, CloneCopiesChildrenRoutesAndPublications)
{
    auto network = Build(kProductNetwork);
    // Clone returns a base pointer; the cast must succeed for the copy to be a ZSignalBay.
    auto clone = boost::dynamic_pointer_cast<ZSignalBay>(network->Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(ChildNames(*clone), ChildNames(*network));
    EXPECT_EQ(RoutesOf(*clone), RoutesOf(*network));
    ASSERT_EQ(clone->CountImports(), 2);
    // The clone's published import belongs to the clone's own thru child and is a different port
    // object from the original's, so the copy shares no ports with its source.
    EXPECT_EQ(clone->GetImport(0)->GetOwner(), clone->FindBay("thru").get());
    EXPECT_NE(clone->GetImport(0), network->GetImport(0));
}

TEST_F(ZBayTest, PublishAndRouteEdgeCases)
{
    auto net = Build(R"(<bay name="n" class="ZSignalBayClass"><bays>
<bay name="a" class="ZTestBayClass" imports="2" exports="2"></bay>
</bays>
<publish bay="a" import="1" export="0"></publish>
<publish bay="a"></publish>
<publish bay="ghost" import="0"></publish>
</bay>)");
    ASSERT_EQ(net->CountImports(), 1); // both: the import only; neither or unknown: nothing
    EXPECT_EQ(net->CountExports(), 0);
    // The only published import is index 1 of bay a, taken from the publish that named both an
    // import and an export.
    EXPECT_EQ(net->GetImport(0)->GetIndex(), 1);
    EXPECT_FALSE(net->FindBay("ghost"));
    // Bay lookup is case-sensitive: a exists, A does not.
    EXPECT_FALSE(net->FindBay("A"));
}

TEST_F(ZBayTest, BadIndicesInADescriptionThrow)
{
    const char* badRoute = R"(<bay name="n" class="ZSignalBayClass"><bays>
<bay name="a" class="ZTestBayClass" exports="1"></bay><bay name="b" class="ZTestBayClass" imports="1"></bay>
</bays><routes><route outbay="a" export="7" inbay="b" import="0"></route></routes></bay>)";
    // An export index past the source bay's count is refused with a message naming both the index
    // and the count.
    ExpectZException([&] { Build(badRoute); }, -1, "Route from export 7 of bay 'a', which has 1 exports");
    const char* missingIndex = R"(<bay name="n" class="ZSignalBayClass"><bays>
<bay name="a" class="ZTestBayClass" exports="1"></bay><bay name="b" class="ZTestBayClass" imports="1"></bay>
</bays><routes><route outbay="a" inbay="b" import="0"></route></routes></bay>)";
    // With no export attribute the index reads as -1, and the same check refuses it.
    ExpectZException([&] { Build(missingIndex); }, -1, "Route from export -1 of bay 'a', which has 1 exports");
    const char* badPublish = R"(<bay name="n" class="ZSignalBayClass"><bays>
<bay name="a" class="ZTestBayClass" exports="1"></bay></bays><publish bay="a" export="3"></publish></bay>)";
    ExpectZException([&] { Build(badPublish); }, -1, "Published export index outside the bay's exports");
    const char* unknownClass = R"(<bay name="n" class="ZSignalBayClass"><bays>
<bay name="a" class="NoSuchClass"></bay></bays></bay>)";
    // A class name the registry does not know fails the whole build.
    ExpectZException([&] { Build(unknownClass); }, -1, "Unregistered Class NoSuchClass found in xml\n");
    const char* notABay = R"(<bay name="n" class="ZSignalBayClass"><bays>
<bay name="e" class="ZElementClass"></bay></bays></bay>)";
    // A registered class that is not a bay is refused as well.
    ExpectZException([&] { Build(notABay); }, -1,
                     "ERROR (ZBay::ZBay(xml)) 'ZElementClass' class (name='e') found in XML, unable to make instance!\n");
}

TEST_F(ZBayTest, LeafWritesOnlyAnArchivableElement)
{
    boost::shared_ptr<TestBay> leaf(new TestBay("leaf", 1, 1));
    auto empty = leaf->Extract();
    // A bay with no elements writes nothing.
    EXPECT_EQ(empty->GetTextLength(), 0);
    boost::shared_ptr<ZElement> hidden(new ZElement("hidden", ZFLOAT, nullptr));
    leaf->AddElement(hidden); // the bay's group is archivable by default
    leaf->GetElement()->SetArchivable(false);
    // With the group not archivable, nothing is written even though the group holds an element.
    EXPECT_EQ(leaf->Extract()->GetTextLength(), 0);
    leaf->GetElement()->SetArchivable(true);
    EXPECT_GT(leaf->Extract()->GetTextLength(), 0);
}

TEST_F(ZBayTest, RestoreAppliesSavedElementsByBayName)
{
    auto network = Build(kProductNetwork);
    auto saved = network->Extract();
    boost::shared_ptr<ZElement> crackle;
    ASSERT_TRUE(network->GetElement()->FindChildElement("CrackleThreshold", crackle));
    // Changed after saving, so the restore must put back the saved 0.25.
    crackle->SetZFloat(0.9f, true);
    network->Restore(saved);
    EXPECT_FLOAT_EQ(crackle->GetZFloat(), 0.25f);
    // Restoring neither adds nor rebuilds children: the count stays at the eight described.
    EXPECT_EQ(network->CountChildren(), 8);
}

TEST_F(ZBayTest, ControlRouteGivesTheElementTheImportsRange)
{
    auto elementBay = Build<ZElementBay>(R"(<bay name="e" class="ZElementBayClass">
<element name="Threshold" type="ZFLOAT" floatvalue="0.5" min="-10" max="10"></element></bay>)");
    boost::shared_ptr<TestBay> consumer(new TestBay("c", 0, 0, 1));
    consumer->GetImport(0)->SetControlRange(0.0f, 1.0f); // not a signal-bay import of type 2? it is: control
    // Routing the element bay's export into a control import whose range is 0 to 1 replaces the
    // element's own range of -10 to 10.
    consumer->AddRoute(0, elementBay.get(), 0);
    EXPECT_EQ(elementBay->GetElement()->Min(), 0.0f);
    EXPECT_EQ(elementBay->GetElement()->Max(), 1.0f);
}

TEST_F(ZBayTest, SpliceOutJoinsNeighboursOfTheSameType)
{
    boost::shared_ptr<TestBay> a(new TestBay("a", 0, 1)), b(new TestBay("b", 1, 1)), c(new TestBay("c", 1, 0));
    b->AddRoute(0, a.get(), 0);
    c->AddRoute(0, b.get(), 0);
    // b sits between a and c with matching port types. Splicing it out therefore routes a straight
    // to c and leaves b with no routes on either side.
    b->SpliceOut();
    EXPECT_TRUE(c->IsRouted(0, a.get(), 0));
    EXPECT_EQ(b->GetImport(0)->CountRoutes(), 0);
    EXPECT_EQ(b->GetExport(0)->CountRoutes(), 0);

    // An audio import with a control export at the same position: the outer two end unconnected.
    boost::shared_ptr<ZSignalBay> mixed(new ZSignalBay("mixed"));
    mixed->PublishImport(new ZSignalPort("in", ZPort::kAudio));
    mixed->PublishExport(new ZSignalPort("out", ZPort::kControl));
    boost::shared_ptr<TestBay> d(new TestBay("d", 0, 0, 1));
    mixed->AddRoute(0, a.get(), 0);
    d->AddRoute(0, mixed.get(), 0);
    // Here the import and the export at position 0 differ in type, so no join is made, yet mixed
    // still loses both of its routes.
    mixed->SpliceOut();
    EXPECT_FALSE(d->IsRouted(0, a.get(), 0));
    EXPECT_EQ(d->GetImport(0)->CountRoutes(), 0);
    EXPECT_EQ(a->GetExport(0)->CountRoutes(), 1); // still feeding c
}

TEST_F(ZBayTest, UpstreamAndDownstreamSets)
{
    boost::shared_ptr<TestBay> a(new TestBay("a", 0, 1)), b(new TestBay("b", 1, 1)), c(new TestBay("c", 2, 0));
    b->AddRoute(0, a.get(), 0);
    c->AddRoute(0, b.get(), 0);
    c->AddRoute(1, a.get(), 0);
    // c reaches a both directly and through b. With the second argument true, each bay is counted
    // once, so a and b give 2 whatever the first argument. With it false, a is counted once for
    // each of its two paths, giving 3.
    EXPECT_EQ(c->UpstreamSet(true, true)->Size(), 2u);
    EXPECT_EQ(c->UpstreamSet(false, true)->Size(), 2u);
    EXPECT_EQ(c->UpstreamSet(true, false)->Size(), 3u); // a twice
    // Downstream from a are b and c; c is counted once although it is reached twice.
    EXPECT_EQ(a->DownstreamSet(true, true)->Size(), 2u);
}

TEST_F(ZBayTest, DestroyingABayRemovesItsRoutesFromItsPeers)
{
    boost::shared_ptr<TestBay> a(new TestBay("a", 0, 1)), c(new TestBay("c", 1, 0));
    {
        // b lives only in this scope, so it is destroyed before the checks below.
        boost::shared_ptr<TestBay> b(new TestBay("b", 1, 1));
        b->AddRoute(0, a.get(), 0);
        c->AddRoute(0, b.get(), 0);
    }
    // Destroying b removed its routes from a's export and from c's import, so neither still points
    // at the freed bay.
    EXPECT_EQ(a->GetExport(0)->CountRoutes(), 0);
    EXPECT_EQ(c->GetImport(0)->CountRoutes(), 0);
}
