/*
 * Tests for the class registry: objects are built from a class name and an XML element, and each
 * registry is tied to one application pointer. Each registry owns its creators; the first creator
 * registered under a name wins and the rejected one is freed. A process-wide framework class set
 * is copied into a registry by RegisterFrameworkClasses. ZFrameworkClassSetSwap swaps that set out
 * for the length of a scope.
 */
#include "ZClassRegistry.h"
#include "ZException.h"
#include "ZObject.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace osmy;

namespace {

// Returns the first child of the parsed text as a shared element. The local ZXMLDocument is not
// kept.
boost::shared_ptr<ZXMLElement> Parse(const std::string& text)
{
    ZXMLDocument doc(text.data(), static_cast<int>(text.size()));
    return doc.GetChild(0);
}

// Turns a ZException into "message/code", for example "bad knob/-1", or returns "no exception".
// Exceptions of other types pass through unchanged.
std::string ThrownText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ZException& e) {
        return e.GetMessage().ToStdString() + "/" + std::to_string(e.GetCode());
    }
    return "no exception";
}

// Gives a distinct fake application pointer for each n, such as 0x1000 for n = 1. Note that n = 0
// yields null.
ZApp* FakeApp(int n)
{
    // Only compared as keys, never dereferenced.
    return reinterpret_cast<ZApp*>(static_cast<std::uintptr_t>(0x1000 * n));
}

// Test class whose constructor keeps the app it is given, so tests can check that the registry
// passes its own app to every object it builds.
class Knob : public ZObject {
public:
    Knob(const boost::shared_ptr<ZXMLElement>& element, ZApp* app) : ZObject(element), mApp(app) {}
    const char* GetClassName() const override { return "KnobClass"; }
    ZApp* mApp;
};

// Its constructor always throws, which shows that the registry does not catch or rewrap errors
// raised while building an object.
class Failing : public ZObject {
public:
    Failing(const boost::shared_ptr<ZXMLElement>&, ZApp*) { ZTHROW(-1, "bad knob"); }
};

// Counts creators alive, to show that none is leaked.
struct CountingCreator : ZCreator {
    static int sAlive;
    int mId;
    explicit CountingCreator(int id) : mId(id) { ++sAlive; }
    ~CountingCreator() override { --sAlive; }
    // Names each object after mId, so a test can see which of two competing creators actually ran.
    void CreateInstance(boost::shared_ptr<ZObject>& result, const boost::shared_ptr<ZXMLElement>&) override
    {
        result.reset(new ZObject(std::to_string(mId).c_str()));
    }
};
int CountingCreator::sAlive = 0;

} // namespace

// The object's name comes from the element's name attribute, and its app comes from the registry's
// constructor argument.
TEST(ZClassRegistryTest, CreatesObjectsByClassName)
{
    ZClassRegistry registry(FakeApp(1));
    EXPECT_TRUE(registry.RegisterStandard<Knob>("KnobClass"));
    auto element = Parse("<view name=\"Gain\" class=\"KnobClass\" />");
    boost::shared_ptr<ZObject> object = registry.CreateObject(element->GetAttribute("class"), element);
    auto knob = boost::dynamic_pointer_cast<Knob>(object);
    ASSERT_TRUE(knob);
    EXPECT_STREQ(knob->GetName(), "Gain");
    EXPECT_EQ(knob->mApp, FakeApp(1));
    EXPECT_EQ(registry.GetApp(), FakeApp(1));
}

TEST(ZClassRegistryTest, UnknownNamesThrowTheFixedText)
{
    ZClassRegistry registry(nullptr);
    registry.RegisterStandard<Knob>("KnobClass");
    auto element = Parse("<view />");
    // Lookup is case-sensitive: "knobclass" does not match the registered "KnobClass".
    EXPECT_EQ(ThrownText([&] { registry.CreateObject("knobclass", element); }),
              "Unregistered Class knobclass found in xml\n/-1");
    // An empty name and a null name produce the same text, with nothing between the two spaces.
    EXPECT_EQ(ThrownText([&] { registry.CreateObject("", element); }), "Unregistered Class  found in xml\n/-1");
    EXPECT_EQ(ThrownText([&] { registry.CreateObject(nullptr, element); }),
              "Unregistered Class  found in xml\n/-1");
    registry.RegisterStandard<Failing>("FailingClass");
    // The constructor's own exception reaches the caller unchanged rather than being replaced by
    // the unregistered-class text.
    EXPECT_EQ(ThrownText([&] { registry.CreateObject("FailingClass", element); }), "bad knob/-1");
}

// sAlive reaching 0 after the scope shows the registry deletes every creator it owns, including
// the one it refused.
TEST(ZClassRegistryTest, FirstCreatorStaysAndTheSecondIsNotLeaked)
{
    {
        ZClassRegistry registry(nullptr);
        EXPECT_TRUE(registry.RegisterClass("ZViewClass", new CountingCreator(1)));
        // A duplicate name returns false, and the registry frees the new creator at once, so only
        // one stays alive.
        EXPECT_FALSE(registry.RegisterClass("ZViewClass", new CountingCreator(2)));
        EXPECT_EQ(CountingCreator::sAlive, 1);
        EXPECT_STREQ(registry.CreateObject("ZViewClass", Parse("<v />"))->GetName(), "1");
        // A null creator is refused and leaves no entry behind.
        EXPECT_FALSE(registry.RegisterClass("Null", static_cast<ZCreator*>(nullptr)));
        EXPECT_FALSE(registry.IsRegistered("Null"));
    }
    EXPECT_EQ(CountingCreator::sAlive, 0);
}

TEST(ZClassRegistryTest, ApplicationsHaveSeparateRegistries)
{
    ZClassRegistry first(FakeApp(2));
    ZClassRegistry second(FakeApp(3));
    first.RegisterStandard<Knob>("KnobClass");
    // ForApp looks up the registry built for that exact pointer. Construction adds the entry and
    // destruction removes it.
    EXPECT_EQ(ZClassRegistry::ForApp(FakeApp(2)), &first);
    EXPECT_EQ(ZClassRegistry::ForApp(FakeApp(3)), &second);
    EXPECT_EQ(ZClassRegistry::ForApp(nullptr), nullptr);
    EXPECT_TRUE(first.IsRegistered("KnobClass"));
    EXPECT_FALSE(second.IsRegistered("KnobClass"));
    {
        ZClassRegistry temporary(FakeApp(4));
    }
    // Once temporary is destroyed its app no longer resolves, so ForApp must not be used for an
    // app whose registry has ended.
    EXPECT_EQ(ZClassRegistry::ForApp(FakeApp(4)), nullptr);
}

TEST(ZClassRegistryTest, FrameworkSetRegistersInItsFixedOrder)
{
    // Its own set, and the process's back afterwards for the tests that follow.
    ZFrameworkClassSetSwap isolated;
    // Libraries add their classes in any order; every application gets them all.
    AddFrameworkClass("ZElementClass", &MakeStandardCreator<Knob>);
    // The second ZWindowClass entry, which would build Failing objects, is dropped. The loop below
    // shows that ZWindowClass still builds a Knob.
    AddFrameworkClass("ZWindowClass", &MakeStandardCreator<Knob>);
    AddFrameworkClass("ZWindowClass", &MakeStandardCreator<Failing>); // first stays
    AddFrameworkClass("ZAudioBlend", &MakeStandardCreator<Knob>);
    // Three names remain from four additions, because the duplicate ZWindowClass was refused.
    EXPECT_EQ(CountFrameworkClasses(), 3u);
    ZClassRegistry registry(FakeApp(5));
    // Copies the framework set into this registry. The expected list below shows it does not
    // follow the order of adding: ZWindowClass comes before ZElementClass.
    RegisterFrameworkClasses(registry);
    registry.RegisterStandard<Knob>("ZAfterClass");
    registry.RegisterStandard<Knob>("ZElementClass"); // taken: not registered again
    // Classes registered by hand after the framework set come after it, and the refused
    // ZElementClass does not appear twice.
    EXPECT_EQ(registry.RegisteredNames(),
              (std::vector<std::string>{"ZWindowClass", "ZElementClass", "ZAudioBlend", "ZAfterClass"}));
    for (const char* name : {"ZElementClass", "ZWindowClass", "ZAudioBlend"}) {
        auto knob = boost::dynamic_pointer_cast<Knob>(registry.CreateObject(name, Parse("<e name=\"n\" />")));
        ASSERT_TRUE(knob) << name;
        EXPECT_EQ(knob->mApp, FakeApp(5));
    }
    EXPECT_FALSE(registry.IsRegistered("ZViewClass"));
}

// The outer swap keeps ZSwapKeeperClass out of the process set once the test ends.
TEST(ZClassRegistryTest, SetSwapLeavesTheProcessSetAsItWas)
{
    ZFrameworkClassSetSwap outer; // this test's own keeper goes too
    AddFrameworkClass("ZSwapKeeperClass", &MakeStandardCreator<Knob>);
    const std::size_t before = CountFrameworkClasses();
    {
        ZFrameworkClassSetSwap isolated;
        // A fresh swap starts with an empty set, even though the outer scope holds one entry.
        EXPECT_EQ(CountFrameworkClasses(), 0u);
        AddFrameworkClass("ZSwapVisitorClass", &MakeStandardCreator<Knob>);
        // This Failing creator lives only in the inner set. After the swap ends, ZSwapKeeperClass
        // must still build a Knob.
        AddFrameworkClass("ZSwapKeeperClass", &MakeStandardCreator<Failing>);
    }
    // The count equals before, showing that both of the inner scope's additions were thrown away.
    EXPECT_EQ(CountFrameworkClasses(), before);
    ZClassRegistry registry(FakeApp(6));
    RegisterFrameworkClasses(registry);
    EXPECT_FALSE(registry.IsRegistered("ZSwapVisitorClass"));
    EXPECT_TRUE(boost::dynamic_pointer_cast<Knob>(registry.CreateObject("ZSwapKeeperClass", Parse("<e name=\"n\" />"))));
}
