/*
 * Stands an editor-side element in for a target element. Range, default and choice queries go to
 * the target, while each value read or written goes through the editor application's parameter
 * calls, keyed by this proxy itself. Every typed accessor first calls Require, which throws a
 * ZException when the element's type does not match. A silent write on a ZPluginDAEView only keeps
 * the value in the host control and sets mKeptOnly; the proxy's next NotifyChanged sends it on
 * with SetParameterValue, while a change notice from the target clears the flag. The constructor
 * registers the proxy as the target's handler and the destructor removes it.
 */
#include "ZDAEViewElement.h"

#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPlugin.h"
#include "ZPluginDAEView.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace osmy {

// The base's looper is the editor application when one is given, else the target's own; name and
// type come from the target, so the proxy describes itself the same way.
ZDAEViewElement::ZDAEViewElement(const boost::shared_ptr<ZElement>& target, ZPlugin* viewApp)
    // The editor's queue carries the proxy's notices (the processing elements may have no looper).
    : ZElement(target->GetName(), target->GetType(), viewApp ? static_cast<ZLooper*>(viewApp) : target->GetLooper()),
      mTarget(target), mViewApp(viewApp)
{
    SetExposed(true);
    // Registering here routes the target's messages to HandleZMessage; mTarget's shared ownership
    // keeps the target alive until the destructor unregisters.
    mTarget->AddHandler(this);
}

ZDAEViewElement::~ZDAEViewElement()
{
    mTarget->RemoveHandler(this);
}

void ZDAEViewElement::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // ZElement::NotifyChanged is called directly with a null sender, bypassing this class's
    // override, so the dropped kept value is not sent.
    if (message && message->mCode == ZELEMENTCHANGED && mTarget->IsNamedBy(*message)) {
        // The target's newer value stands: a silent write before it is not sent on.
        mKeptOnly = false;
        ZElement::NotifyChanged(nullptr, false);
        return;
    }
    ZElement::HandleZMessage(message);
}

void ZDAEViewElement::Require(int type, const char* operation) const
{
    if (GetType() == type)
        return;
    // The text names the expected type: SetDiscrete on a float element gives "SetDiscrete() called
    // on a non discrete element."; any type but ZDISCRETE gives the float wording.
    const std::string text = std::string(operation) +
                             (type == ZDISCRETE ? "() called on a non discrete element." : "() called on a non float element.");
    throw ZException(ZException::kFailed, ZString(text.c_str()), ZString("ZDAEViewElement"), __LINE__);
}

namespace {
boost::shared_ptr<ZElement> Self(ZDAEViewElement* element)
{
    // shared_from_this needs the proxy to be owned by a shared pointer already; the cast back to
    // ZElement suits the editor application's calls.
    return boost::static_pointer_cast<ZElement>(element->shared_from_this());
}
} // namespace

void ZDAEViewElement::Write(float value, bool silent)
{
    // Without an editor application the write is dropped, and mKeptOnly keeps its old value.
    if (!mViewApp)
        return;
    // Only a silent write to a ZPluginDAEView becomes a keep; a silent write to any other
    // application is sent like a normal one, with mKeptOnly false.
    auto* editor = silent ? dynamic_cast<ZPluginDAEView*>(mViewApp) : nullptr;
    mKeptOnly = editor != nullptr;
    if (editor)
        editor->KeepParameterValue(Self(this), value);
    else
        mViewApp->SetParameterValue(Self(this), value);
}

void ZDAEViewElement::NotifyChanged(ZHandler* sender, bool deferred)
{
    if (mKeptOnly && mViewApp) {
        mKeptOnly = false;
        // The kept value is read back from the host control and sent as a full write before the
        // handlers hear the notice.
        mViewApp->SetParameterValue(Self(this), GetType() == ZDISCRETE ? static_cast<float>(GetDiscrete()) : GetZFloat());
    }
    ZElement::NotifyChanged(sender, deferred);
}

void ZDAEViewElement::SetZFloat(float value, bool silent)
{
    Require(ZFLOAT, "SetZFloat");
    Write(value, silent);
}

float ZDAEViewElement::GetZFloat()
{
    Require(ZFLOAT, "GetZFloat");
    return mViewApp ? mViewApp->GetParameterValue(Self(this)) : 0.0f;
}

void ZDAEViewElement::SetZFloatClamped(float value, bool silent)
{
    Require(ZFLOAT, "SetZFloat");
    // NaN is rejected here because it fails both comparisons below and would pass through
    // unclamped.
    if (std::isnan(value))
        return;
    const float minimum = Min(), maximum = Max();
    // With a range of 0 to 10, 12 becomes 10 and -3 becomes 0.
    value = value > maximum ? maximum : value < minimum ? minimum : value;
    // An equal host value sends nothing, so repeated clamping at a bound writes once.
    if (value != GetZFloat())
        SetZFloat(value, silent);
}

float ZDAEViewElement::GetNormalizedValue()
{
    Require(ZFLOAT, "GetNormalizedValue");
    const float minimum = Min(), maximum = Max();
    // An empty range would divide by zero, so it reads as 0.
    if (maximum == minimum)
        return 0.0f;
    const float v = GetZFloat();
    const float limited = v > maximum ? maximum : v < minimum ? minimum : v;
    // Computed in double: a range of 0 to 10 and a host value of 2.5 give 0.25; clamping first
    // keeps the result within 0 to 1.
    return static_cast<float>((static_cast<double>(limited) - minimum) / (static_cast<double>(maximum) - minimum));
}

void ZDAEViewElement::SetDiscrete(int index, bool silent)
{
    Require(ZDISCRETE, "SetDiscrete");
    // The choice index travels as a float; GetDiscrete truncates it back.
    Write(static_cast<float>(index), silent);
}

int ZDAEViewElement::GetDiscrete()
{
    Require(ZDISCRETE, "GetDiscrete");
    const float value = mViewApp ? mViewApp->GetParameterValue(Self(this)) : 0.0f;
    // NaN or infinity reads as choice 0; a finite value is held to ±2e9 so the int conversion
    // cannot overflow, and 2.7 truncates to 2.
    return std::isfinite(value) ? static_cast<int>(std::clamp(value, -2e9f, 2e9f)) : 0;
}

int ZDAEViewElement::CountDiscreteValues()
{
    Require(ZDISCRETE, "CountDiscreteValues");
    // Choices, defaults and range stay with the target; the proxy stores only the link.
    return mTarget->CountDiscreteValues();
}

boost::shared_ptr<ZString> ZDAEViewElement::GetDiscreteString(int index)
{
    Require(ZDISCRETE, "GetDiscreteString");
    return mTarget->GetDiscreteString(index);
}

int ZDAEViewElement::GetDiscreteDefault()
{
    Require(ZDISCRETE, "GetDiscreteDefault");
    return mTarget->GetDiscreteDefault();
}

float ZDAEViewElement::GetZFloatDefault()
{
    Require(ZFLOAT, "GetZFloatDefault");
    return mTarget->GetZFloatDefault();
}

float ZDAEViewElement::Range()
{
    Require(ZFLOAT, "Range");
    return mTarget->Range();
}

float ZDAEViewElement::Min()
{
    Require(ZFLOAT, "Min");
    return mTarget->Min();
}

float ZDAEViewElement::Max()
{
    Require(ZFLOAT, "Max");
    return mTarget->Max();
}

void ZDAEViewElement::SetRange(float, float, bool)
{
    throw ZException(ZException::kFailed, ZString("SetRange() called on a ZDAEViewElement."),
                     ZString("ZDAEViewElement"), __LINE__);
}

} // namespace osmy
