/*
 * Tests ZElement: the typed operations and the exact exceptions they throw, the float and discrete
 * setters and the changed mark, labels, the child tree, serial ids, and the host-writer mark. The
 * second half runs the notice protocol through an application-like looper. Its idle hook calls
 * PostMarkedChanges on a root whenever the virtual clock ticks, and NoticeRecorder logs each
 * delivery as "name:code[:id]". A processing looper drained by hand shows how host, processing and
 * view writes interleave.
 */
#include "ZBuffer.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZLooper.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZRunLoop.h"
#include "ZSignalLooper.h"
#include "ZXMLElement.h"

#include "support/ZAllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace osmy {
namespace {

using ElementPtr = boost::shared_ptr<ZElement>;

// bufferLength gives a ZBUFFER element its buffer length; for example, 4 yields a buffer of length
// 4.
ElementPtr Make(const char* name, int type, uint32_t bufferLength = 0)
{
    return ElementPtr(new ZElement(name, type, nullptr, bufferLength));
}

// Choices are added in order, so index 0 is the first one listed.
ElementPtr MakeDiscrete(const char* name, std::initializer_list<const char*> choices)
{
    ElementPtr e = Make(name, ZDISCRETE);
    for (const char* c : choices) {
        e->AddDiscreteValue(ZString(c));
    }
    return e;
}

std::string Text(const ZString& s)
{
    return s.ToStdString();
}

// Runs the call and gives the ZException text it threw ("" when none).
std::string ThrownText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ZException& e) {
        // Every rejection here is expected to carry code -1.
        EXPECT_EQ(e.GetCode(), -1);
        return Text(e.GetMessage());
    }
    return "";
}

TEST(ZElementTest, TypedOperationsRejectOtherTypes)
{
    ElementPtr discrete = MakeDiscrete("d", {"a"});
    ElementPtr flt = Make("f", ZFLOAT);
    ZBuffer buffer(4, "b");
    struct Case {
        std::function<void()> call;
        const char* text;
    };
    // Each case calls an operation on an element of the wrong type. The expected text is compared
    // verbatim, including the method name the thrown message uses.
    const Case cases[] = {
        {[&] { discrete->GetValue(); }, "This element doesn't have GetValue()"},
        {[&] { flt->CountDiscreteValues(); }, "CountDiscreteValues() called on a non discrete element."},
        {[&] { flt->GetDiscreteString(0); }, "GetDiscreteString() called on a non discrete element."},
        {[&] { flt->RemoveDiscreteValues(false); }, "RemoveDiscreteValues() called on a non discrete element."},
        {[&] { flt->SetDiscrete(0, false); }, "SetDiscrete() called on a non discrete element."},
        {[&] { flt->GetDiscreteDefault(); }, "GetDiscrete() called on a non discrete element."},
        {[&] { flt->AddDiscreteValue(ZString("x")); }, "AddDiscreteValue() called on a non discrete element."},
        {[&] { discrete->SetZFloatClamped(1, false); }, "SetZFloat() called on a non float element."},
        {[&] { discrete->GetZFloat(); }, "GetZFloat() called on a non float element."},
        {[&] { discrete->SetRange(0, 1, false); }, "SetRange() called on a non float element."},
        {[&] { discrete->GetNormalizedValue(); }, "GetNormalizedValue() called on a non float element."},
        {[&] { flt->SetZPos(1); }, "SetZPos() called on a non zpos element."},
        {[&] { flt->SetZBuffer(buffer, false); }, "SetZBuffer() called on a non buffer element."},
        {[&] { flt->ZBufferMax(); }, "ZBufferMax() called on a non buffer element."},
        {[&] { flt->SetZRange(boost::shared_ptr<ZRange>(new ZRange(0, 1))); },
         "SetZRange() called on a non ZRange element."},
        {[&] { flt->GetZRangeLimit(); }, "GetZRange() called on a non zpos element."},
    };
    // The first call proves that something was thrown, labelled with the case text. The second
    // compares the message exactly.
    for (const Case& c : cases) {
        EXPECT_NE(ThrownText(c.call), "") << c.text;
        EXPECT_EQ(ThrownText(c.call), c.text);
    }
    // Nothing changed on the way.
    EXPECT_FALSE(flt->IsChanged());
    EXPECT_FALSE(discrete->IsChanged());
    EXPECT_EQ(discrete->GetDiscrete(), 0);
}

TEST(ZElementTest, ClassNameAndKinds)
{
    ElementPtr e = Make("e", ZGROUP);
    EXPECT_STREQ(e->GetClassName(), "ZElementClass");
    EXPECT_TRUE(e->IsKindOf("ZHandlerClass"));
    EXPECT_TRUE(e->IsKindOf("ZObject"));
    // The class name is "ZElementClass", yet IsKindOf answers false for it; only the base kinds
    // listed above match.
    EXPECT_FALSE(e->IsKindOf("ZElementClass"));
}

TEST(ZElementTest, NormalisedValueClampsAndHandlesEmptyRange)
{
    ElementPtr e = Make("f", ZFLOAT);
    // (0 - (-1)) / (1 - (-1)) = 0.5.
    EXPECT_FLOAT_EQ(e->GetNormalizedValue(), 0.5f); // range -1..1, value 0
    e->SetZFloat(3.0f, true);
    // (3 + 1) / 2 = 2, clamped to 1.
    EXPECT_FLOAT_EQ(e->GetNormalizedValue(), 1.0f);
    EXPECT_FLOAT_EQ(e->GetZFloat(), 3.0f); // the value itself stays
    e->SetZFloat(-7.0f, true);
    // (-7 + 1) / 2 = -3, clamped to 0.
    EXPECT_FLOAT_EQ(e->GetNormalizedValue(), 0.0f);

    e->SetRange(2.0f, 2.0f, true);
    // With min == max the range is 0, and the result must be exactly 0 rather than a division by
    // zero.
    EXPECT_EQ(e->GetNormalizedValue(), 0.0f); // not NaN
    EXPECT_FLOAT_EQ(e->Range(), 0.0f);

    // (-6 + 12) / 12 = 0.5. For 6 the free function gives 18 / 12 = 1.5, and DenormalizeValue
    // gives -12 + 0.25 × 12 = -9.
    EXPECT_FLOAT_EQ(NormalizeValue(-6.0f, -12.0f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(NormalizeValue(6.0f, -12.0f, 0.0f), 1.5f); // no clamping
    EXPECT_FLOAT_EQ(DenormalizeValue(0.25f, -12.0f, 0.0f), -9.0f);
}

TEST(ZElementTest, FloatSettersMarkOnlyWhenNotSilent)
{
    ElementPtr e = Make("f", ZFLOAT);
    e->SetRange(0.0f, 1.0f, true);
    EXPECT_FALSE(e->IsChanged()); // a silent range change marks nothing

    // true means silent: the value changes but no mark is set.
    e->SetZFloat(0.5f, true);
    EXPECT_FLOAT_EQ(e->GetZFloat(), 0.5f);
    EXPECT_FALSE(e->IsChanged());
    e->SetZFloat(0.25f, false);
    EXPECT_TRUE(e->IsChanged());
    e->ClearChanged();

    // 5 is clamped to the maximum of 1, and the non-silent set marks.
    e->SetZFloatClamped(5.0f, false);
    EXPECT_FLOAT_EQ(e->GetZFloat(), 1.0f);
    EXPECT_TRUE(e->IsChanged());
    e->ClearChanged();
    e->SetZFloatClamped(5.0f, false); // same result: nothing happens
    EXPECT_FALSE(e->IsChanged());
    e->SetZFloatClamped(-3.0f, false);
    EXPECT_FLOAT_EQ(e->GetZFloat(), 0.0f);
    e->SetZFloatClamped(std::nanf(""), false); // ignored: never leaves the range
    EXPECT_FLOAT_EQ(e->GetZFloat(), 0.0f);

    e->SetRange(5.0f, 6.0f, false); // the value is not moved into the range
    EXPECT_FLOAT_EQ(e->GetZFloat(), 0.0f);
    EXPECT_TRUE(e->IsChanged()); // an update notice marks too
}

TEST(ZElementTest, SetDiscreteKeepsIndexWithinChoices)
{
    ElementPtr e = MakeDiscrete("d", {"Off", "Low", "High"});
    const struct {
        int in;
        int out;
    } cases[] = {{0, 0}, {2, 2}, {3, 2}, {1000, 2}, {-1, -1}, {-5, -1}, {INT32_MIN, -1}};
    for (const auto& c : cases) {
        e->SetDiscrete(c.in, true);
        EXPECT_EQ(e->GetDiscrete(), c.out) << c.in;
    }
    // With no choices at all, every index gives -1.
    ElementPtr empty = Make("none", ZDISCRETE);
    empty->SetDiscrete(4, true);
    EXPECT_EQ(empty->GetDiscrete(), -1);

    // SetDiscrete marks without comparing with the old value.
    e->SetDiscrete(1, false);
    e->ClearChanged();
    e->SetDiscrete(1, false);
    EXPECT_TRUE(e->IsChanged());
}

TEST(ZElementTest, DiscreteChoiceList)
{
    ElementPtr e = MakeDiscrete("d", {"Threshold", "T / R", "Reduction"});
    EXPECT_EQ(e->CountDiscreteValues(), 3);
    EXPECT_EQ(Text(*e->GetDiscreteString(1)), "T / R");
    EXPECT_EQ(Text(*e->GetDiscreteString(3)), ""); // outside the list: empty, never past it
    EXPECT_EQ(Text(*e->GetDiscreteString(-1)), "");
    // Returns the new choice's index: after three choices it is 3.
    EXPECT_EQ(e->AddDiscreteValue(boost::shared_ptr<ZString>(new ZString("Extra"))), 3);

    e->SetDiscrete(2, true);
    e->SetDiscreteDefault(2);
    // Emptying the list puts both the current value and the default back to 0. The non-silent call
    // marks the element.
    e->RemoveDiscreteValues(false);
    EXPECT_EQ(e->CountDiscreteValues(), 0);
    EXPECT_EQ(e->GetDiscrete(), 0);
    EXPECT_EQ(e->GetDiscreteDefault(), 0);
    EXPECT_TRUE(e->IsChanged());
    // After emptying, numbering starts again at 0.
    EXPECT_EQ(e->AddDiscreteValue(ZString("Only")), 0);
}

TEST(ZElementTest, FittingLabel)
{
    ElementPtr e = Make("CrackleThreshold", ZFLOAT);
    EXPECT_EQ(Text(e->GetFittingLabel(4)), "CrackleThreshold"); // no labels: the name
    EXPECT_EQ(Text(e->GetLabel(kLabelShort)), "CrackleThreshold");
    e->SetLabel(ZString("CrkT"), kLabelShort);
    e->SetLabel(ZString("Crackle Threshold"), kLabelFull);
    e->SetLabel(ZString("CrklThrsh"), kLabelMedium);
    // "Crackle Threshold" is 17 characters, so it fits from 17 up. "CrklThrsh" (9) covers 9 to 16.
    // Below 9 the short "CrkT" is returned, even at 2 and 0, where it does not fit either.
    const struct {
        int max;
        const char* label;
    } cases[] = {{4, "CrkT"}, {20, "Crackle Threshold"}, {17, "Crackle Threshold"},
                 {16, "CrklThrsh"}, {9, "CrklThrsh"}, {2, "CrkT"}, {0, "CrkT"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Text(e->GetFittingLabel(c.max)), c.label) << c.max;
    }
    // With the labels cleared, every kind falls back to the name.
    e->ClearLabels();
    EXPECT_EQ(Text(e->GetLabel(kLabelFull)), "CrackleThreshold");
}

TEST(ZElementTest, ChildrenAndDepthFirstSearch)
{
    ElementPtr root = Make("root", ZGROUP);
    ElementPtr sub = Make("sub", ZGROUP);
    ElementPtr deep = Make("x", ZFLOAT);
    ElementPtr direct = Make("x", ZFLOAT);
    // sub is added before direct, so a depth-first search reaches deep, under sub, before the
    // direct child with the same name.
    root->AddChildElement(sub);
    sub->AddChildElement(deep);
    root->AddChildElement(direct);

    ElementPtr found;
    ASSERT_TRUE(root->FindChildElement(ZString("x"), found));
    EXPECT_EQ(found, deep); // the grandchild comes first
    found.reset();
    EXPECT_FALSE(root->FindChildElement(ZString("X"), found)); // case-sensitive
    // A miss leaves the out argument empty.
    EXPECT_FALSE(found);

    EXPECT_EQ(root->CountChildElements(), 2);
    ElementPtr child;
    // Children keep their insertion order: index 1 is direct.
    EXPECT_TRUE(root->GetChildElement(child, 1));
    EXPECT_EQ(child, direct);
    EXPECT_FALSE(root->GetChildElement(child, 2));
    EXPECT_FALSE(root->GetChildElement(child, -1));

    // A child with a parent, the element itself and an ancestor are not added.
    ElementPtr other = Make("other", ZGROUP);
    // deep already has sub as parent, sub is itself, and root is sub's ancestor; all three adds
    // are refused.
    other->AddChildElement(deep);
    sub->AddChildElement(sub);
    sub->AddChildElement(root);
    EXPECT_EQ(other->CountChildElements(), 0);
    EXPECT_EQ(sub->CountChildElements(), 1);
    EXPECT_EQ(deep->GetParent(), sub.get());
}

TEST(ZElementTest, IdsAreUniqueSerials)
{
    ElementPtr a = Make("a", ZFLOAT);
    uint32_t first = a->GetElementId();
    // Freeing a lets b take the same address, but ids are serial. b's id is nonzero and larger, so
    // an old id can never name b.
    a.reset();
    ElementPtr b = Make("b", ZFLOAT); // perhaps at the same address
    EXPECT_NE(b->GetElementId(), 0u);
    EXPECT_GT(b->GetElementId(), first);

    ZMessage named(ZELEMENTCHANGED);
    named.AddInt32("elementid", static_cast<int32_t>(b->GetElementId()));
    // IsNamedBy compares the message's "elementid" with the element's own id. A message with no id
    // names nothing.
    EXPECT_TRUE(b->IsNamedBy(named));
    ZMessage stale(ZELEMENTCHANGED);
    stale.AddInt32("elementid", static_cast<int32_t>(first));
    EXPECT_FALSE(b->IsNamedBy(stale));
    EXPECT_FALSE(b->IsNamedBy(ZMessage(ZELEMENTCHANGED)));
    // A change message with no id is passed over without throwing.
    b->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZELEMENTCHANGED))); // ignored
}

TEST(ZElementTest, HostWrittenMarkRecordsWriterUntilAnotherSetter)
{
    ElementPtr e = Make("f", ZFLOAT);
    ZHandler host("host", nullptr);

    e->HostSetZFloat(0.75f, &host);
    EXPECT_FLOAT_EQ(e->GetZFloat(), 0.75f);
    EXPECT_TRUE(e->IsChanged());
    // The host setter records who wrote the value, next to the mark.
    EXPECT_EQ(e->GetHostWriter(), &host);

    e->SetZFloat(0.5f, false); // any other setter clears the writer
    EXPECT_TRUE(e->IsChanged());
    EXPECT_EQ(e->GetHostWriter(), nullptr);

    e->HostSetZFloat(0.25f, &host);
    // Returns true when it posts a marked change. It clears the mark and the writer together, so
    // the next call has nothing to post.
    EXPECT_TRUE(e->PostMarkedChange()); // the tick takes flag and writer together
    EXPECT_FALSE(e->IsChanged());
    EXPECT_EQ(e->GetHostWriter(), nullptr);
    EXPECT_FALSE(e->PostMarkedChange());

    ElementPtr d = MakeDiscrete("d", {"a", "b"});
    // 9 is clamped to the last index of two choices, 1.
    d->HostSetDiscrete(9, &host);
    EXPECT_EQ(d->GetDiscrete(), 1);
    EXPECT_EQ(d->GetHostWriter(), &host);
    // Clearing the mark also forgets the writer.
    d->ClearChanged();
    EXPECT_EQ(d->GetHostWriter(), nullptr);
}

TEST(ZElementTest, TickPostsOnlyMarkedLeaves)
{
    ElementPtr root = Make("root", ZGROUP);
    ElementPtr group = Make("group", ZGROUP);
    ElementPtr leaf = Make("leaf", ZFLOAT);
    ElementPtr other = Make("other", ZFLOAT);
    root->AddChildElement(group);
    group->AddChildElement(leaf);
    root->AddChildElement(other);

    group->Changed(); // a parent's own mark is not looked at
    leaf->SetZFloat(0.1f, false);
    // Only marked leaves are posted and cleared; other was never marked, and group's own mark
    // stays.
    ZElement::PostMarkedChanges(*root);
    EXPECT_FALSE(leaf->IsChanged());
    EXPECT_FALSE(other->IsChanged());
    EXPECT_TRUE(group->IsChanged());
}

TEST(ZElementTest, PositionBufferAndRangeValues)
{
    ElementPtr pos = Make("p", ZPOS);
    // 2^40 needs more than 32 bits, so this checks that the full 64-bit position is kept.
    pos->SetZPos(int64_t(1) << 40);
    EXPECT_EQ(pos->GetZPos(), int64_t(1) << 40);
    EXPECT_TRUE(pos->IsChanged()); // no silent form

    ElementPtr buf = Make("b", ZBUFFER, 4);
    ASSERT_NE(buf->GetZBuffer(), nullptr);
    // The constructor creates the buffer under the name "ElementBuffer", with the requested
    // length.
    EXPECT_STREQ(buf->GetZBuffer()->GetName(), "ElementBuffer");
    EXPECT_EQ(buf->GetZBuffer()->GetLength(), 4u);
    ZBuffer source(6, "src");
    source.Fill(0.5f);
    // A length-6 source is copied into the length-4 buffer; index 3 is its last sample. The silent
    // flag leaves no mark.
    buf->SetZBuffer(source, true);
    EXPECT_FLOAT_EQ(buf->GetZBuffer()->GetData()[3], 0.5f);
    EXPECT_FALSE(buf->IsChanged());
    buf->SetZBuffer(*buf->GetZBuffer(), false); // its own buffer: nothing copied
    EXPECT_TRUE(buf->IsChanged());
    buf->ClearChanged();
    // The buffer range has no silent form and always marks.
    buf->SetZBufferRange(-96.0f, 0.0f);
    EXPECT_FLOAT_EQ(buf->ZBufferMin(), -96.0f);
    EXPECT_FLOAT_EQ(buf->ZBufferMax(), 0.0f);
    EXPECT_TRUE(buf->IsChanged());

    ElementPtr range = Make("r", ZRANGE);
    EXPECT_FALSE(range->GetZRange()); // never set
    boost::shared_ptr<ZRange> r(new ZRange(10, 15));
    range->SetZRange(r);
    r->SetStart(99); // the element keeps its own copy
    auto got = range->GetZRange();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->GetStart(), 10);
    EXPECT_EQ(got->GetLength(), 5);
    // GetZRange also hands out a copy, so editing it leaves the element's range at length 5.
    got->SetLength(0);
    EXPECT_EQ(range->GetZRange()->GetLength(), 5);
    range->SetZRangeLimit(boost::shared_ptr<ZRange>(new ZRange(ZRange::FromStartLength(0, 100))));
    EXPECT_EQ(range->GetZRangeLimit()->GetLength(), 100);
    EXPECT_TRUE(range->IsChanged());
}

TEST(ZElementTest, EnableDisableRecursive)
{
    ElementPtr root = Make("root", ZGROUP);
    ElementPtr child = Make("child", ZFLOAT);
    root->AddChildElement(child);
    // true spreads the change to the children. Enable(false) below re-enables only the root,
    // leaving child disabled.
    root->Disable(true);
    EXPECT_FALSE(root->IsEnabled());
    EXPECT_FALSE(child->IsEnabled());
    root->Enable(false);
    EXPECT_TRUE(root->IsEnabled());
    EXPECT_FALSE(child->IsEnabled());
}


// ---------------------------------------------------------------------------
// The notice protocol, through a looper whose idle tick runs on a virtual clock.

using Log = std::vector<std::string>;

// Logs every message it handles. The id is cast back to uint32, so large ids print as they were
// assigned.
class NoticeRecorder : public ZHandler {
public:
    NoticeRecorder(const char* name, ZLooper* looper, Log& log) : ZHandler(name, looper), mLog(log) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        std::string line = std::string(GetName()) + ":" + std::to_string(message->mCode);
        int32_t id = 0;
        if (message->FindInt32("elementid", &id)) {
            line += ':';
            line += std::to_string(static_cast<uint32_t>(id));
        }
        mLog.push_back(line);
    }

private:
    Log& mLog;
};

// The idle hook is a plain function with no context of its own, so the root it ticks lives here.
// It stays null outside a test, so the hook then does nothing.
ZElement* gTickRoot = nullptr;
void PostRootChanges(ZApp*)
{
    if (gTickRoot != nullptr) {
        ZElement::PostMarkedChanges(*gTickRoot);
    }
}

// An application looper in all but name: the idle hook is only consulted when
// the looper has an application, and an application is its own looper.
struct AppLooper : ZLooper {
    AppLooper() : ZLooper("app", reinterpret_cast<ZApp*>(this)) {}
    ~AppLooper() override = default;
};

class ZElementNoticeTest : public ::testing::Test {
protected:
    // The run loop and the idle hook are in place before the looper window is created. The final
    // drain empties whatever setup queued, so each test starts with an empty queue.
    void SetUp() override
    {
        mLooper.SetRunLoop(&mLoop);
        ZLooper::SetIdleHook(PostRootChanges);
        mLooper.CreateLooperWindow();
        mRoot->AddChildElement(mKnob);
        gTickRoot = mRoot.get();
        mLooper.DrainQueue();
    }
    void TearDown() override
    {
        // The hook is process-wide; clearing it and the root keeps later loopers from ticking a
        // root that this fixture has destroyed.
        gTickRoot = nullptr;
        ZLooper::SetIdleHook(nullptr);
    }
    // Advancing the virtual clock by 41 runs the idle hook, which posts the root's marked changes;
    // the tests expect one round of notices per call.
    void Tick() { mLoop.Advance(41); }
    // Builds the expected line in NoticeRecorder's "name:code:id" form.
    std::string Line(const char* handler, int code, const ElementPtr& e)
    {
        return std::string(handler) + ":" + std::to_string(code) + ":" + std::to_string(e->GetElementId());
    }
    // Attaches and delivers the attach notices, then forgets them.
    void Attach(const ElementPtr& e, ZHandler* h)
    {
        e->AddHandler(h);
        mLooper.DrainQueue();
        mLog.clear();
    }

    // Members are built in this order, so the loop exists before the looper uses it and mLog
    // exists before the recorders take references to it.
    ZRunLoop mLoop{ZRunLoop::Clock::Virtual};
    AppLooper mLooper;
    Log mLog;
    NoticeRecorder mView{"view", &mLooper, mLog};
    NoticeRecorder mPlugin{"plugin", &mLooper, mLog};
    ElementPtr mRoot = Make("root", ZGROUP);
    ElementPtr mKnob = Make("knob", ZFLOAT);
};

TEST_F(ZElementNoticeTest, DeferredNoticeReachesEveryHandlerOncePerTickSetterIncluded)
{
    Attach(mKnob, &mView);
    Attach(mKnob, &mPlugin);
    // Three marking sets before one tick collapse into a single notice per handler.
    mKnob->SetZFloat(0.1f, false); // set by the view itself: it is told all the same
    mKnob->SetZFloatClamped(0.2f, false);
    mKnob->SetZFloat(0.3f, false);
    EXPECT_EQ(mLooper.GetQueueSize(), 0u); // nothing posted before the tick
    Tick();
    EXPECT_EQ(mLog, (Log{Line("view", 29, mKnob), Line("plugin", 29, mKnob)}));
    Tick();
    EXPECT_EQ(mLog.size(), 2u) << "nothing marked, nothing told";
    mKnob->SetZFloat(0.4f, true);
    Tick();
    EXPECT_EQ(mLog.size(), 2u) << "silent sets are not told";
}

TEST_F(ZElementNoticeTest, ImmediateNoticeLeavesOutItsSender)
{
    Attach(mKnob, &mView);
    Attach(mKnob, &mPlugin);
    // An immediate notice leaves out the named sender and needs only a drain, no tick.
    mKnob->NotifyChanged(&mPlugin, false);
    mLooper.DrainQueue();
    EXPECT_EQ(mLog, (Log{Line("view", 29, mKnob)}));
    mLog.clear();
    // A burst of immediate notices waits once per handler.
    mKnob->NotifyChanged(nullptr, false);
    mKnob->NotifyChanged(nullptr, false);
    mLooper.DrainQueue();
    EXPECT_EQ(mLog, (Log{Line("view", 29, mKnob), Line("plugin", 29, mKnob)}));
}

TEST_F(ZElementNoticeTest, HostWrittenMarkSkipsOnlyTheWriter)
{
    Attach(mKnob, &mView);
    Attach(mKnob, &mPlugin);
    // The plug-in wrote the value as host, so the tick tells only the view.
    mKnob->HostSetZFloat(0.5f, &mPlugin);
    Tick();
    EXPECT_EQ(mLog, (Log{Line("view", 29, mKnob)})) << "no echo to the host";

    // Another setter after the host's write: the plug-in must report it.
    mLog.clear();
    mKnob->HostSetZFloat(0.6f, &mPlugin);
    mKnob->SetZFloat(0.7f, false);
    Tick();
    EXPECT_EQ(mLog, (Log{Line("view", 29, mKnob), Line("plugin", 29, mKnob)}));

    // And the mark lasts for one change only.
    mLog.clear();
    // The first tick skips the writer. The mark made by Changed() then has no writer, so the
    // second tick tells both handlers.
    mKnob->HostSetZFloat(0.8f, &mPlugin);
    Tick();
    mKnob->Changed();
    Tick();
    EXPECT_EQ(mLog, (Log{Line("view", 29, mKnob), Line("view", 29, mKnob), Line("plugin", 29, mKnob)}));
}

// A processing handler (a bay, on the signal looper drained by the audio thread)
// that switches "b" off whenever "a" turns on, as a bay's own write.
class ReactingBay : public ZHandler {
public:
    ReactingBay(ZLooper* looper, Log& log, ElementPtr a, ElementPtr b)
        : ZHandler("bay", looper), mLog(log), mA(std::move(a)), mB(std::move(b))
    {
    }
    // Assumes every change message it gets names a or b: anything not naming a is read as b. When
    // a reads 1, it writes b = 0 through the processing setter.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message->mCode != ZELEMENTCHANGED) {
            return;
        }
        const ElementPtr& e = mA->IsNamedBy(*message) ? mA : mB;
        mLog.push_back(std::string("bay:") + e->GetName() + "=" + std::to_string(e->GetDiscrete()));
        if (e == mA && mA->GetDiscrete() == 1) {
            mB->ProcessingSetDiscrete(0);
        }
    }

private:
    Log& mLog;
    ElementPtr mA, mB;
};

// Host writes reach a processing handler in the order they were made, queued at
// once (no tick needed) and taken at its looper's next drain; its own writes are
// handled before they return, unless a newer host value waits; the tick then tells
// only the other handlers.
TEST_F(ZElementNoticeTest, ProcessingHandlersHearHostAndOwnWritesInOrderNotAtTheTick)
{
    // A signal looper with no application; the test drains it by hand, standing in for the audio
    // thread.
    ZSignalLooper processing(nullptr);
    ElementPtr a = MakeDiscrete("a", {"off", "on"});
    ElementPtr b = MakeDiscrete("b", {"off", "on"});
    mRoot->AddChildElement(a);
    mRoot->AddChildElement(b);
    ReactingBay bay(&processing, mLog, a, b);
    a->AddProcessingHandler(&bay);
    b->AddProcessingHandler(&bay);
    // Empties whatever registering the bay queued on the processing looper, so the counts below
    // start at zero.
    processing.DrainQueue();
    Attach(a, &mView);
    Attach(b, &mView);
    EXPECT_TRUE(a->IsProcessingHandler(&bay));
    EXPECT_FALSE(a->IsProcessingHandler(&mView));

    // a's reaction comes from a state older than the host's b = 1, which stands.
    a->HostSetDiscrete(1, &mPlugin);
    b->HostSetDiscrete(1, &mPlugin);
    // Each host write queues its notice to the processing handler at once, without waiting for a
    // tick.
    EXPECT_EQ(processing.GetQueueSize(), 2u);
    processing.DrainQueue();
    EXPECT_EQ(mLog, (Log{"bay:a=1", "bay:b=1"}));
    EXPECT_EQ(b->GetDiscrete(), 1);
    mLog.clear();
    Tick();
    EXPECT_EQ(mLog, (Log{Line("view", 29, a), Line("view", 29, b)}));
    EXPECT_EQ(processing.GetQueueSize(), 0u) << "the bay was told already";

    // Written in the other order, the reaction is the last word.
    mLog.clear();
    // Here b is written first, so the bay's reaction to a = 1 comes after the host's b and its b =
    // 0 stands.
    b->HostSetDiscrete(1, &mPlugin);
    a->HostSetDiscrete(0, &mPlugin);
    a->HostSetDiscrete(1, &mPlugin); // waits once: the notice reads the newest value
    processing.DrainQueue();
    EXPECT_EQ(mLog, (Log{"bay:b=1", "bay:a=1", "bay:b=0"}));
    EXPECT_EQ(b->GetDiscrete(), 0);
    // The bay's own write marks b and clears the writer, so the next tick reports it to the host.
    EXPECT_TRUE(b->IsChanged());
    EXPECT_EQ(b->GetHostWriter(), nullptr) << "the processing's write is reported to the host";
    mLog.clear();
    Tick();
    EXPECT_EQ(mLog, (Log{Line("view", 29, a), Line("view", 29, b)}));
    EXPECT_EQ(processing.GetQueueSize(), 0u);

    // A view's change still reaches the bay through the tick.
    mLog.clear();
    // A view's set reaches the bay only through the tick, and the bay hears it at the next
    // processing drain.
    b->SetDiscrete(1, false);
    Tick();
    processing.DrainQueue();
    EXPECT_EQ(mLog, (Log{Line("view", 29, b), "bay:b=1"}));
    // RemoveHandler also drops the processing registration.
    a->RemoveHandler(&bay);
    EXPECT_FALSE(a->IsProcessingHandler(&bay));
    b->RemoveHandler(&bay);
    a->RemoveHandler(&mView);
    b->RemoveHandler(&mView);
}

TEST_F(ZElementNoticeTest, HandlerAddedTwice)
{
    // A second add keeps a second entry, and each entry gets its own attach notice.
    mKnob->AddHandler(&mView);
    mKnob->AddHandler(&mView);
    mLooper.DrainQueue();
    EXPECT_EQ(mLog, (Log{Line("view", 132, mKnob), Line("view", 132, mKnob)}));
    mLog.clear();

    mKnob->NotifyChanged(nullptr, false); // the second entry finds the first notice waiting
    mKnob->NotifyUpdated(nullptr);
    mLooper.DrainQueue();
    // One changed notice for the two entries but one updated notice per entry, as shown.
    EXPECT_EQ(mLog, (Log{Line("view", 29, mKnob), Line("view", 30, mKnob), Line("view", 30, mKnob)}));
    mLog.clear();

    mKnob->RemoveHandler(&mView); // removes both entries
    EXPECT_EQ(mKnob->CountHandlers(), 0);
    // With no handlers left, neither immediate notices nor the tick produce anything.
    mKnob->NotifyChanged(nullptr, false);
    mKnob->NotifyUpdated(nullptr);
    Tick();
    EXPECT_TRUE(mLog.empty());
    mKnob->RemoveHandler(&mView); // absent: nothing happens
}

TEST_F(ZElementNoticeTest, ListEnableAndRestoreNotices)
{
    ElementPtr mode = MakeDiscrete("mode", {"Off", "On"});
    mRoot->AddChildElement(mode);
    Attach(mode, &mView);
    Attach(mRoot, &mPlugin);

    // A choice added, a child added, a disable and an enable each send their notice at once; only
    // a drain is needed, not a tick.
    mode->AddDiscreteValue(ZString("Auto"));
    mRoot->AddChildElement(Make("extra", ZFLOAT));
    mode->Disable(false);
    mode->Enable(false);
    mLooper.DrainQueue();
    EXPECT_EQ(mLog, (Log{Line("view", 30, mode), Line("plugin", 30, mRoot), Line("view", 135, mode),
                         Line("view", 134, mode)}));
    mLog.clear();

    // Restoring ends with an immediate notice to every handler.
    boost::shared_ptr<ZXMLElement> tag(new ZXMLElement("element"));
    // int32value 2 selects "Auto", the choice added above. Restoring logs one more update notice
    // and then the changed notice.
    tag->SetAttribute("name", "mode");
    tag->SetIntAttribute("int32value", 2);
    mode->Restore(tag);
    mLooper.DrainQueue();
    EXPECT_EQ(mode->GetDiscrete(), 2);
    EXPECT_EQ(mLog, (Log{Line("view", 30, mode), Line("view", 29, mode)}));
}

TEST_F(ZElementNoticeTest, DeferredEnableWaitsForTheTickAndTellsTheLastState)
{
    ElementPtr panel = Make("panel", ZGROUP);
    ElementPtr slider = Make("slider", ZFLOAT);
    panel->AddChildElement(slider);
    mRoot->AddChildElement(panel);
    Attach(panel, &mView);
    Attach(slider, &mView);
    Attach(mKnob, &mPlugin);

    // As the audio thread does it: the flags change at once, nothing is made or posted.
    test::ZAllocationGuard guard;
    guard.Arm();
    // The second true defers the notice. panel's disable also reaches slider.
    panel->Disable(true, true);
    // The knob ends enabled, and only that last state is told at the tick.
    mKnob->Disable(false, true);
    mKnob->Enable(false, true);
    guard.Disarm();
    EXPECT_EQ(guard.GetAllocations(), 0u);
    EXPECT_EQ(guard.GetFrees(), 0u);
    EXPECT_FALSE(panel->IsEnabled());
    EXPECT_FALSE(slider->IsEnabled());
    EXPECT_TRUE(mKnob->IsEnabled());
    EXPECT_EQ(mLooper.GetQueueSize(), 0u);

    // The tick tells groups and leaves once each, with the state as it is now.
    Tick();
    // One line per element: the knob's enable to the plug-in, and the disable to the view for the
    // panel and for the slider.
    EXPECT_EQ(mLog, (Log{Line("plugin", 134, mKnob), Line("view", 135, panel), Line("view", 135, slider)}));
    mLog.clear();
    Tick();
    EXPECT_TRUE(mLog.empty());

    // An immediate notice takes the place of one still waiting.
    mKnob->Disable(false, true);
    mKnob->Enable(false);
    mLooper.DrainQueue();
    Tick();
    EXPECT_EQ(mLog, (Log{Line("plugin", 134, mKnob)}));
}

TEST_F(ZElementNoticeTest, IdsAreNeverReusedSoAStaleNoticeCannotHideANewOne)
{
    ElementPtr old = Make("old", ZFLOAT);
    Attach(old, &mView);
    // The notice is left queued while its element and handler registration go away.
    old->NotifyChanged(nullptr, false); // waits in the queue
    uint32_t oldId = old->GetElementId();
    old->RemoveHandler(&mView);
    old.reset();

    ElementPtr fresh = Make("fresh", ZFLOAT);
    Attach(fresh, &mView); // drains the old notice too
    mLog.clear();
    EXPECT_NE(fresh->GetElementId(), oldId);
    // The new element may reuse the freed address, but its id is new. The notices for both live
    // elements are each delivered.
    old = Make("again", ZFLOAT);
    Attach(old, &mView);
    old->NotifyChanged(nullptr, false);
    fresh->NotifyChanged(nullptr, false);
    mLooper.DrainQueue();
    EXPECT_EQ(mLog, (Log{Line("view", 29, old), Line("view", 29, fresh)}));
}

} // namespace
} // namespace osmy
