/*
 * Passes the application's parameter changes to the effect: values by index through
 * ReportParameter, and edit gestures as ReportEdit with true, then false.
 */
#include "ZVSTSetParameterFn.h"

#include "ZElement.h"
#include "ZException.h"
#include "ZVSTPlugin.h"

namespace osmy {

void ZVSTSetParameterFn::SetParameter(const boost::shared_ptr<ZElement>& element, int index)
{
    try {
        // A null element or any other type throws here and is reported below, so nothing reaches
        // the effect.
        if (!element || (element->GetType() != ZDISCRETE && element->GetType() != ZFLOAT))
            throw ZException(ZException::kFailed, ZString("non-automatable element"), ZString("ZToVSTCallBack"),
                             __LINE__);
        mEffect->ReportParameter(index, ZVSTPlugin::ToHostValue(*element));
    } catch (const ZException& error) {
        error.Report();
    }
}

void ZVSTSetParameterFn::BeginEdit(int index)
{
    mEffect->ReportEdit(index, true);
}

void ZVSTSetParameterFn::EndEdit(int index)
{
    mEffect->ReportEdit(index, false);
}

} // namespace osmy
