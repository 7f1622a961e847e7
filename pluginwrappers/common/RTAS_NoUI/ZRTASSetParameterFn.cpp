/*
 * Converts element values to host control values and passes them to the process, adding 2 to each
 * parameter index to get the control number. ToHostValue picks the discrete or continuous
 * conversion from the element's type. SetParameter reads the element's own value, while
 * SetParameterValue and KeepParameterValue take one given. ZExceptions, including
 * CheckAutomatable's for a null or non-automatable element, are reported and not passed on, so the
 * integer-returning calls then give 0.
 */
#include "ZRTASSetParameterFn.h"

#include "CPluginControl.h"
#include "ITemplateProcess.h"
#include "ZElement.h"
#include "ZException.h"

#include <cmath>

namespace osmy {

namespace {
void CheckAutomatable(const boost::shared_ptr<ZElement>& element)
{
    if (!element || (element->GetType() != ZDISCRETE && element->GetType() != ZFLOAT))
        throw ZException(ZException::kFailed, ZString("non-automatable element"), ZString("ZToDAECallBack"),
                         __LINE__);
}
} // namespace

int ZRTASSetParameterFn::ToHostValue(ZElement& element, float value)
{
    if (element.GetType() == ZDISCRETE) {
        // Truncated toward zero; NaN counts as the first choice.
        const int choice = std::isnan(value) ? 0 : static_cast<int>(std::clamp(value, -1e9f, 1e9f));
        return dae::DAEHostRange::FromDiscrete(choice, element.CountDiscreteValues());
    }
    return dae::DAEHostRange::FromContinuous(value, element.Min(), element.Max());
}

void ZRTASSetParameterFn::SetParameter(const boost::shared_ptr<ZElement>& element, int index)
{
    try {
        CheckAutomatable(element);
        // A discrete choice is widened to float so both types share ToHostValue.
        const float value =
            element->GetType() == ZDISCRETE ? static_cast<float>(element->GetDiscrete()) : element->GetZFloat();
        if (mProcess)
            mProcess->PushControlValue(index + 2, ToHostValue(*element, value));
    } catch (const ZException& error) {
        error.Report();
    }
}

void ZRTASSetParameterFn::BeginEdit(int index)
{
    if (mProcess)
        mProcess->BeginControlTouch(index + 2);
}

void ZRTASSetParameterFn::EndEdit(int index)
{
    if (mProcess)
        mProcess->EndControlTouch(index + 2);
}

int ZRTASSetParameterFn::SetParameterValue(boost::shared_ptr<ZElement> element, int index, float value)
{
    try {
        CheckAutomatable(element);
        if (!mProcess)
            return 0;
        const int host = ToHostValue(*element, value);
        // The editor application's callback uses the editor push; either call's result is returned
        // as is.
        return mFromEditor ? mProcess->PushEditorControlValue(index + 2, host) : mProcess->PushControlValue(index + 2, host);
    } catch (const ZException& error) {
        error.Report();
    }
    return 0;
}

void ZRTASSetParameterFn::KeepParameterValue(const boost::shared_ptr<ZElement>& element, int index, float value)
{
    try {
        CheckAutomatable(element);
        if (mProcess)
            mProcess->KeepEditorControlValue(index + 2, ToHostValue(*element, value));
    } catch (const ZException& error) {
        error.Report();
    }
}

int ZRTASSetParameterFn::GetParameterValue(boost::shared_ptr<ZElement> element, int index, float* value)
{
    // The element is unused: the value is pulled by control number alone.
    element.reset();
    try {
        // A null output pointer reads as 0 without calling the process.
        return mProcess && value ? mProcess->PullControlValue(index + 2, value) : 0;
    } catch (const ZException& error) {
        error.Report();
    }
    return 0;
}

} // namespace osmy
