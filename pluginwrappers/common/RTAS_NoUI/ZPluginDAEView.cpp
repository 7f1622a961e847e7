/*
 * Routes the editor's parameter requests to the host callback, using each proxy's position in the
 * editor document as the parameter index. Every call first finds that index through IndexOf; an
 * element that is not a proxy, a null element or no editor document gives -1, and the call then
 * does nothing or reads 0. KeepParameterValue differs from SetParameterValue in needing the
 * callback to be a ZRTASSetParameterFn.
 */
#include "ZPluginDAEView.h"

#include "ZDAEViewDocument.h"
#include "ZDAEViewElement.h"
#include "ZRTASSetParameterFn.h"

namespace osmy {

ZDAEViewDocument* ZPluginDAEView::GetViewDocument() const
{
    // dynamic_cast gives null when the current document is of another kind, which every caller
    // treats as no document.
    return dynamic_cast<ZDAEViewDocument*>(GetCurrentDocument().get());
}

int ZPluginDAEView::IndexOf(const boost::shared_ptr<ZElement>& element) const
{
    ZDAEViewDocument* document = GetViewDocument();
    return document && element ? document->FindParameterIndex(element.get()) : -1;
}

void ZPluginDAEView::CollectExposedElements(const boost::shared_ptr<ZElement>& root)
{
    if (ZDAEViewDocument* document = GetViewDocument())
        document->AddProxies(root);
}

boost::shared_ptr<ZElement> ZPluginDAEView::GetParameter(int index)
{
    ZDAEViewDocument* document = GetViewDocument();
    return document ? boost::shared_ptr<ZElement>(document->GetProxy(index)) : boost::shared_ptr<ZElement>();
}

void ZPluginDAEView::BeginParameterEdit(const boost::shared_ptr<ZElement>& element)
{
    const int index = IndexOf(element);
    if (index >= 0 && GetParameterCallback())
        GetParameterCallback()->BeginEdit(index);
}

void ZPluginDAEView::EndParameterEdit(const boost::shared_ptr<ZElement>& element)
{
    const int index = IndexOf(element);
    if (index >= 0 && GetParameterCallback())
        GetParameterCallback()->EndEdit(index);
}

float ZPluginDAEView::GetParameterValue(const boost::shared_ptr<ZElement>& element)
{
    const int index = IndexOf(element);
    float value = 0.0f;
    // The value stays 0 unless the callback fills it; the callback's return is ignored.
    if (index >= 0 && GetParameterCallback())
        GetParameterCallback()->GetParameterValue(element, index, &value);
    return value;
}

void ZPluginDAEView::SetParameterValue(const boost::shared_ptr<ZElement>& element, float value)
{
    const int index = IndexOf(element);
    if (index >= 0 && GetParameterCallback())
        GetParameterCallback()->SetParameterValue(element, index, value);
}

void ZPluginDAEView::KeepParameterValue(const boost::shared_ptr<ZElement>& element, float value)
{
    const int index = IndexOf(element);
    if (index < 0)
        return;
    // Any other callback type drops the keep, with no fallback write.
    if (auto* callback = dynamic_cast<ZRTASSetParameterFn*>(GetParameterCallback().get()))
        callback->KeepParameterValue(element, index, value);
}

} // namespace osmy
