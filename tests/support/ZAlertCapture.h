/*
 * Construction swaps a recording Sink in through SetAlertSink and keeps the sink it hands back,
 * and destruction puts that one back, so captures should nest in scope order. The Sink stores each
 * alert it is shown under its own mutex and returns the same fixed answer every time. Count, At
 * and All take that lock too and return copies, so they can be read while other threads still
 * raise alerts.
 */
#pragma once

// Test helper: installs a recording alert sink for one scope and restores the previous sink.
//
//     ZAlertCapture alerts;
//     ... code that may raise alerts ...
//     ASSERT_EQ(alerts.Count(), 1u);
//     EXPECT_EQ(alerts.At(0).caption, "Error");

#include "ZAlert.h"

#include <boost/make_shared.hpp>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace osmy
{

struct ZCapturedAlert
{
    std::string caption;
    std::string text;
    int kind;
};

class ZAlertCapture
{
public:
    // answer is what every captured Show returns, which is what code asking the user a question
    // gets back.
    explicit ZAlertCapture(bool answer = true) : mSink(boost::make_shared<Sink>(answer))
    {
        mPrevious = SetAlertSink(mSink);
    }
    ~ZAlertCapture() { SetAlertSink(mPrevious); }
    ZAlertCapture(const ZAlertCapture&) = delete;
    ZAlertCapture& operator=(const ZAlertCapture&) = delete;

    std::size_t Count() const
    {
        std::lock_guard<std::mutex> lock(mSink->mutex);
        return mSink->alerts.size();
    }
    ZCapturedAlert At(std::size_t i) const
    {
        std::lock_guard<std::mutex> lock(mSink->mutex);
        // An index at or beyond Count throws std::out_of_range.
        return mSink->alerts.at(i);
    }
    std::vector<ZCapturedAlert> All() const
    {
        std::lock_guard<std::mutex> lock(mSink->mutex);
        return mSink->alerts;
    }

private:
    struct Sink : ZAlertSink
    {
        explicit Sink(bool a) : answer(a) {}
        bool Show(const std::string& caption, const std::string& text, int kind) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            alerts.push_back({caption, text, kind});
            return answer;
        }
        mutable std::mutex mutex;
        std::vector<ZCapturedAlert> alerts;
        bool answer;
    };

    boost::shared_ptr<Sink> mSink;
    boost::shared_ptr<ZAlertSink> mPrevious;
};

} // namespace osmy
