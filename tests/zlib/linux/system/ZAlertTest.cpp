/*
 * Tests the replaceable alert sink: how an alert kind maps to an icon, how ZAlertCapture installs
 * a sink and puts the old one back, how a null sink brings back the stderr sink, and that swapping
 * sinks while other threads show alerts does not crash or hang.
 */
#include "ZAlert.h"

#include "support/ZAlertCapture.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <atomic>
#include <thread>
#include <vector>

using namespace osmy;

TEST(ZAlertTest, IconByKind)
{
    // Kinds 0 and 2 map to Information and 1 to Warning; 3 and any kind outside these, such as -1
    // or 99, map to Error.
    const std::pair<int, ZAlertIcon> cases[] = {
        {0, ZAlertIcon::Information}, {1, ZAlertIcon::Warning}, {2, ZAlertIcon::Information},
        {3, ZAlertIcon::Error},       {-1, ZAlertIcon::Error},  {99, ZAlertIcon::Error},
    };
    for (const auto& [kind, icon] : cases)
        EXPECT_EQ(AlertIconForKind(kind), icon) << kind;
}

TEST(ZAlertTest, InjectedSinkSeesAlertsAndIsRestored)
{
    const boost::shared_ptr<ZAlertSink> original = GetAlertSink();
    {
        ZAlertCapture alerts(false);
        EXPECT_FALSE(ShowAlert(kAlertNotice, "File Error", "Problem when writing file"));
        ASSERT_EQ(alerts.Count(), 1u);
        EXPECT_EQ(alerts.At(0).caption, "File Error");
        EXPECT_EQ(alerts.At(0).text, "Problem when writing file");
        EXPECT_EQ(alerts.At(0).kind, kAlertNotice);
    }
    // Leaving the capture's scope restores exactly the sink that was installed before.
    EXPECT_EQ(GetAlertSink(), original);
}

TEST(ZAlertTest, NullSinkRestoresTheLoggingDefault)
{
    // SetAlertSink returns the previous sink, which is kept so the test can reinstall it at the
    // end.
    const boost::shared_ptr<ZAlertSink> previous = SetAlertSink(boost::shared_ptr<ZAlertSink>());
    EXPECT_NE(dynamic_cast<ZStderrAlertSink*>(GetAlertSink().get()), nullptr);
    EXPECT_TRUE(ShowAlert(kAlertError, "Error", "logged, not shown"));
    SetAlertSink(previous);
}

TEST(ZAlertTest, SwappingSinksWhileAlertsRunIsSafe)
{
    ZAlertCapture outer;
    std::atomic<bool> stop{false};
    std::vector<std::thread> showers;
    // Three threads keep calling ShowAlert until stop is set, so every sink swap below races with
    // alerts in progress.
    for (int t = 0; t < 3; ++t)
        showers.emplace_back([&] {
            while (!stop)
                ShowAlert(kAlertInformation, "c", "t");
        });
    // Each pass constructs and destroys a capture, so the global sink is replaced 400 times; the
    // test passes if nothing crashes or deadlocks.
    for (int i = 0; i < 200; ++i)
    {
        ZAlertCapture inner; // installs and restores a sink while the others show alerts
    }
    // Stop must be set before joining, or the threads would never leave their loops.
    stop = true;
    for (auto& t : showers)
        t.join();
    SUCCEED();
}
