#pragma once

#include "ZView.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace osmy {

class ZMessage;

// The base of every view that shows and changes a value of the document. The
// value lives in the bound element; the control keeps no copy of it.
//
// Tracking: a subclass starts a tracked gesture with BeginTracking() from its
// mouse-down (when enabled) and does its action in MouseUp. Whatever MouseUp
// does, the base ends the gesture after it (capture released, the edit pair
// closed), so a control disabled while the button is held never stays stuck.
class ZControl : public ZView {
public:
    ZControl(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ZControl(const char* name, const boost::shared_ptr<ZMessage>& message, ZLooper* looper);
    ZControl(const char* name, const ZRect& frame, const boost::shared_ptr<ZMessage>& message, ZLooper* looper);
    ~ZControl() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZControlClass"; }
    ZString GetClassNameString() override;
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void ElementAttached() override;

    virtual void SendMessage();
    virtual float GetValue();
    virtual void SetValue(float value);
    virtual void Nudge(int steps);
    virtual void SetScrollRange(int, int) {}
    virtual void GetScrollRange(int&, int&) {}
    virtual void SetScrollProportion(float) {}
    virtual void SetEnabled(bool enabled);
    // At binding: the element's enabled state as it is now (its notices only tell of later
    // changes), as ZENABLE and ZDISABLE would set it. Text edits swap their background instead.
    virtual void FollowElementEnabled(bool enabled) { SetEnabled(enabled); }
    virtual float GetNudgeAmount() { return mNudgeAmount; }
    virtual void SetNudgeAmount(float amount) { mNudgeAmount = amount; }
    virtual void SetTargetView(ZView* view) { mTargetView = view; }
    virtual ZView* GetTargetView() { return mTargetView; }

    bool IsEnabled() const { return mEnabled; }
    boost::shared_ptr<ZMessage> GetMessage() const { return mMessage; }
    void NudgeByPercent(float percent);
    void NudgeByWheel(const ZPoint& point, std::uint32_t modifiers, std::uint16_t axis, std::int32_t delta);
    float PositionToValue(float position, bool reversed);
    float ValueToPosition(float value, bool reversed);

protected:
    // Starts a tracked gesture with capture: the window opens the edit of the
    // bound element. Ended by EndTracking or, at the latest, after MouseUp.
    void BeginTracking();
    void EndTracking();

private:
    ZView* mTargetView = nullptr;
    bool mEnabled = true;
    boost::shared_ptr<ZMessage> mMessage;
    float mNudgeAmount = 0.0f;
};

} // namespace osmy
