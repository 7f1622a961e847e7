/*
 * Implements the base control, whose value lives only in the bound element: reads, writes and
 * nudges all go through GetElement() and do nothing, or return 0 or their input unchanged, when no
 * element is bound. A tracked gesture is closed in three places: after the subclass's mouse-up, on
 * detaching from the window, and in the destructor. Nudges move the value by a fixed amount,
 * chosen from the element's range at binding unless set, or by a percentage of that range.
 * Positions map to values as a fraction of the range, counted up from Min or back from Max.
 */
#include "ZControl.h"

#include "ZElement.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZXMLElement.h"

#include <cmath>
#include <cstring>

namespace osmy {

ZControl::ZControl(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZView(element, looper)
{
    if (element && element->HasAttribute("nudgeamount"))
        mNudgeAmount = element->GetFloatAttribute("nudgeamount");
}

ZControl::ZControl(const char* name, const boost::shared_ptr<ZMessage>& message, ZLooper* looper)
    : ZView(name, looper, 0), mMessage(message)
{
}

ZControl::ZControl(const char* name, const ZRect& frame, const boost::shared_ptr<ZMessage>& message,
                   ZLooper* looper)
    : ZView(name, frame, looper, 0), mMessage(message)
{
}

ZControl::~ZControl()
{
    // A control that dies mid-gesture still closes the edit it opened.
    if (IsTracking())
        EndTracking();
    mMessage.reset();
}

bool ZControl::IsKindOf(const char* className) const
{
    if (className != nullptr && std::strcmp(className, "ZControlClass") == 0)
        return true;
    return ZView::IsKindOf(className);
}

ZString ZControl::GetClassNameString()
{
    return ZString("ZControlClass");
}

boost::shared_ptr<ZXMLElement> ZControl::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element = ZView::ExtractHeader();
    if (element)
        element->SetFloatAttribute("nudgeamount", mNudgeAmount);
    return element;
}

void ZControl::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    ZView::ExtractBody(element);
}

void ZControl::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    switch (message->GetCode()) {
    case ZENABLE:
        SetEnabled(true);
        return;
    case ZDISABLE:
        SetEnabled(false);
        return;
    case ZDETACHED:
        // Leaving the window mid-gesture: close the edit while the window is known.
        if (IsTracking())
            EndTracking();
        ZView::HandleZMessage(message);
        return;
    case ZMOUSEUP:
        ZView::HandleZMessage(message);
        // Only the action depends on the enabled state; the gesture always ends here.
        if (IsTracking())
            EndTracking();
        return;
    default:
        ZView::HandleZMessage(message);
        return;
    }
}

void ZControl::ElementAttached()
{
    boost::shared_ptr<ZElement> element = GetElement();
    if (element)
        FollowElementEnabled(element->IsEnabled());
    // The default amount is picked only for a float element whose amount is still unset: a range
    // of 50 gives 0.1 and a range of 500 gives 1.0.
    if (!element || mNudgeAmount != 0.0f || element->GetType() != ZFLOAT)
        return;
    float range = element->Range();
    mNudgeAmount = range < 100.0f ? 0.1f : 1.0f; // a NaN range compares false: 1.0
}

void ZControl::BeginTracking()
{
    SetTracking(true, true);
}

void ZControl::EndTracking()
{
    SetTracking(false, true);
}

void ZControl::SendMessage()
{
    if (!mMessage)
        return;
    // The message goes out through the bound element when there is one, otherwise through the view
    // itself.
    if (boost::shared_ptr<ZElement> element = GetElement())
        element->PostMessage(mMessage);
    else
        PostMessage(mMessage);
}

float ZControl::GetValue()
{
    boost::shared_ptr<ZElement> element = GetElement();
    return element ? element->GetZFloat() : 0.0f;
}

void ZControl::SetValue(float value)
{
    // A value worked out from a broken range must not reach the document or the host.
    if (!std::isfinite(value))
        return;
    if (boost::shared_ptr<ZElement> element = GetElement())
        element->SetZFloat(value, false);
}

void ZControl::Nudge(int steps)
{
    boost::shared_ptr<ZElement> element = GetElement();
    if (!element || element->GetType() != ZFLOAT)
        return;
    // The sum is worked in double. For example, value 0.3, amount 0.1 and 2 steps give 0.5, and a
    // Max of 0.4 leaves the value at 0.3.
    auto next = static_cast<float>(static_cast<double>(element->GetZFloat()) +
                                   static_cast<double>(mNudgeAmount) * static_cast<double>(steps));
    // A step past either end is refused, not limited.
    if (element->Min() <= next && next <= element->Max())
        element->SetZFloat(next, false);
}

void ZControl::NudgeByPercent(float percent)
{
    boost::shared_ptr<ZElement> element = GetElement();
    if (!element)
        return;
    // For example, a range of 200 nudged by 5 percent moves the value by 10.
    float delta = element->Range() * percent / 100.0f;
    // The clamped set writes (and tells) only when the value changes.
    element->SetZFloatClamped(element->GetZFloat() + delta, false);
}

void ZControl::NudgeByWheel(const ZPoint&, std::uint32_t, std::uint16_t axis, std::int32_t delta)
{
    // A wheel notch counts as one percent per unit of delta, with the sign flipped on axis 0: a
    // delta of 3 on axis 0 nudges by -3 percent.
    float percent = axis != 0 ? static_cast<float>(delta) : -static_cast<float>(delta);
    NudgeByPercent(percent);
}

float ZControl::PositionToValue(float position, bool reversed)
{
    boost::shared_ptr<ZElement> element = GetElement();
    if (!element)
        return position;
    // With Min 0, Max 10 and range 10, position 0.25 gives 2.5, or 7.5 when reversed.
    return reversed ? element->Max() - position * element->Range() : element->Min() + position * element->Range();
}

float ZControl::ValueToPosition(float value, bool reversed)
{
    boost::shared_ptr<ZElement> element = GetElement();
    if (!element)
        return value;
    return reversed ? (element->Max() - value) / element->Range() : (value - element->Min()) / element->Range();
}

void ZControl::SetEnabled(bool enabled)
{
    mEnabled = enabled;
    // The view is invalidated so it redraws in its new state.
    Invalidate();
}

} // namespace osmy
