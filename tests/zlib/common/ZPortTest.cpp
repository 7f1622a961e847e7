#include "ZPort.h"

#include <gtest/gtest.h>

#include <vector>

using namespace osmy;

// The processing cycle reads a port's first peer from the port itself: it must
// follow the first route entry through every addition and removal.
TEST(ZPortTest, FirstPeerFollowsTheFirstRouteEntry)
{
    ZSignalPort port("in", ZPort::kAudio);
    ZSignalPort a("a", ZPort::kAudio), c("c", ZPort::kAudio);
    ZPort b("plain", ZPort::kAudio);
    struct Step
    {
        bool add;
        ZPort* peer;
        ZPort* first;
        ZSignalPort* firstSignal;
    };
    const std::vector<Step> steps = {
        {true, &a, &a, &a},           // the first entry
        {true, &b, &a, &a},           // a later entry changes nothing
        {false, &c, &a, &a},          // removing an absent entry changes nothing
        {false, &a, &b, nullptr},     // the second becomes first; not a signal port
        {true, &c, &b, nullptr},
        {false, &b, &c, &c},
        {true, nullptr, &c, &c},      // an entry without a port
        {false, &c, nullptr, nullptr}, // first entry now has no port
        {false, nullptr, nullptr, nullptr},
        {true, &a, &a, &a},           // routed again after being empty
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (s.add)
            port.AddRouteEntry(nullptr, s.peer);
        else
            port.RemoveRouteEntry(nullptr, s.peer);
        const ZRouteEntry* entry = port.GetRoute(0);
        EXPECT_EQ(entry ? entry->port : nullptr, s.first) << "step " << i;
        EXPECT_EQ(port.GetFirstPeer(), s.first) << "step " << i;
        EXPECT_EQ(port.GetFirstSignalPeer(), s.firstSignal) << "step " << i;
    }
}
