#include "ZElement.h"
#include "ZLooper.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

// One thread sets and marks elements the way a host does from its audio
// thread; another ticks (posts the marked changes) and drains, the way the
// application's thread does. Run under ThreadSanitizer by `make tsan`.

namespace osmy {
namespace {

using ElementPtr = boost::shared_ptr<ZElement>;

struct Looper : ZLooper {
    Looper() : ZLooper("ticker", nullptr) {}
    ~Looper() override = default;
};

// Reads the element a notice names, as views and the plug-in do.
class Reader : public ZHandler {
public:
    Reader(const char* name, ZLooper* looper, std::map<uint32_t, ZElement*>& elements)
        : ZHandler(name, looper), mElements(elements)
    {
    }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        int32_t id = 0;
        if (message->mCode != ZELEMENTCHANGED || !message->FindInt32("elementid", &id)) {
            return;
        }
        auto found = mElements.find(static_cast<uint32_t>(id));
        if (found == mElements.end()) {
            return; // an unknown id is ignored
        }
        ++mNotices;
        ZElement* e = found->second;
        if (e->GetType() == ZFLOAT) {
            mLastFloat[e] = e->GetZFloat();
        } else if (e->GetType() == ZDISCRETE) {
            mLastDiscrete[e] = e->GetDiscrete();
        }
    }

    std::map<uint32_t, ZElement*>& mElements;
    int mNotices = 0;
    std::map<ZElement*, float> mLastFloat;
    std::map<ZElement*, int> mLastDiscrete;
};

TEST(ZElementConcurrencyTest, HostThreadSetsWhileApplicationThreadTicks)
{
    Looper looper;
    std::map<uint32_t, ZElement*> byId;
    Reader view("view", &looper, byId);
    Reader plugin("plugin", &looper, byId);

    ElementPtr root(new ZElement("root", ZGROUP, nullptr));
    std::vector<ElementPtr> knobs;
    for (int i = 0; i < 4; ++i) {
        ElementPtr knob(new ZElement("knob", ZFLOAT, nullptr));
        knob->SetRange(0.0f, 1000.0f, true);
        knobs.push_back(knob);
    }
    ElementPtr mode(new ZElement("mode", ZDISCRETE, nullptr));
    for (const char* c : {"a", "b", "c"}) {
        mode->AddDiscreteValue(ZString(c));
    }
    ElementPtr group(new ZElement("group", ZGROUP, nullptr));
    root->AddChildElement(group);
    for (auto& k : knobs) {
        group->AddChildElement(k);
    }
    root->AddChildElement(mode);
    for (ZElement* e : {static_cast<ZElement*>(mode.get()), knobs[0].get(), knobs[1].get(), knobs[2].get(),
                        knobs[3].get()}) {
        byId[e->GetElementId()] = e;
        e->AddHandler(&view);
        e->AddHandler(&plugin);
    }
    looper.DrainQueue();

    constexpr int kRounds = 20000;
    std::atomic<bool> done{false};
    std::atomic<bool> ticking{false};
    std::thread host([&] {
        // The sets overlap the ticks however the threads are scheduled.
        while (!ticking.load(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
        for (int i = 1; i <= kRounds; ++i) {
            ZElement& knob = *knobs[static_cast<size_t>(i) % knobs.size()];
            if (i % 3 == 0) {
                knob.HostSetZFloat(static_cast<float>(i % 1000), &plugin);
            } else {
                knob.SetZFloatClamped(static_cast<float>(i % 1000), false);
            }
            mode->SetDiscrete(i % 5 - 1, i % 7 == 0);
            (void)knob.GetNormalizedValue();
        }
        // Last writes, not by the host: every handler must see them.
        for (size_t k = 0; k < knobs.size(); ++k) {
            knobs[k]->SetZFloat(static_cast<float>(500 + k), false);
        }
        mode->SetDiscrete(2, false);
        done.store(true, std::memory_order_release);
    });

    int ticks = 0;
    ticking.store(true, std::memory_order_release);
    do {
        ZElement::PostMarkedChanges(*root);
        looper.DrainQueue();
        ++ticks;
    } while (!done.load(std::memory_order_acquire));
    host.join();
    ZElement::PostMarkedChanges(*root);
    looper.DrainQueue();

    EXPECT_GT(ticks, 0);
    for (size_t k = 0; k < knobs.size(); ++k) {
        EXPECT_FLOAT_EQ(view.mLastFloat[knobs[k].get()], 500.0f + k);
        EXPECT_FLOAT_EQ(plugin.mLastFloat[knobs[k].get()], 500.0f + k);
        EXPECT_FALSE(knobs[k]->IsChanged());
    }
    EXPECT_EQ(view.mLastDiscrete[mode.get()], 2);
    EXPECT_EQ(plugin.mLastDiscrete[mode.get()], 2);
    // Host writes are never echoed, so the plug-in heard no more than the view.
    EXPECT_LE(plugin.mNotices, view.mNotices);

    for (auto& [id, e] : byId) {
        e->RemoveHandler(&view);
        e->RemoveHandler(&plugin);
    }
}

} // namespace
} // namespace osmy
