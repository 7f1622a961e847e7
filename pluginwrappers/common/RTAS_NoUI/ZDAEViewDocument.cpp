/*
 * Builds the editor's document as a layer over the processing application's document. At
 * construction it walks the processing document's tree and wraps each exposed float or discrete
 * leaf in a ZDAEViewElement proxy; the proxy's index in mProxies is its parameter index.
 * MorvaneDAEViewDocument finds six named elements once at construction and listens for changes to
 * four of them. It reacts by filling a lock array, switching the learn button and the
 * adaptive-only settings, or toggling tooltips, and passes preset and product commands on to the
 * processing document. The creators build each kind of document with the two application pointers.
 */
#include "ZDAEViewDocument.h"

#include "MorvaneEditorLink.h"
#include "MorvaneProduct.h"
#include "ZBuffer.h"
#include "ZDAEViewElement.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPlugin.h"

#include <algorithm>
#include <cstring>

namespace osmy {

// ---------------------------------------------------------------------------
// ZDAEViewDocument

ZDAEViewDocument::ZDAEViewDocument(const boost::shared_ptr<ZXMLElement>& element, ZPlugin* processingApp,
                                   ZPlugin* viewApp)
    : ZPluginAudioDocument(element, viewApp), mProcessingApp(processingApp), mViewApp(viewApp)
{
    // Without a processing application no proxies are made, so the parameter list stays empty.
    if (mProcessingApp)
        AddProxies(mProcessingApp->GetCurrentDocument());
}

ZDAEViewDocument::~ZDAEViewDocument() = default;

bool ZDAEViewDocument::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZDAEViewDocumentClass") == 0)
        return true;
    return ZPluginAudioDocument::IsKindOf(className);
}

// Depth first in child order: a child with no children is a parameter candidate, any other is
// descended into, and a failed fetch is skipped. For children A (leaf), B (with B1, B2) and C
// (leaf), the order is A, B1, B2, C.
void ZDAEViewDocument::AddProxies(const boost::shared_ptr<ZElement>& root)
{
    if (!root)
        return;
    const int n = root->CountChildElements();
    for (int i = 0; i < n; ++i) {
        boost::shared_ptr<ZElement> child;
        if (!root->GetChildElement(child, i) || !child)
            continue;
        if (child->CountChildElements() == 0)
            AddProxy(child);
        else
            AddProxies(child);
    }
}

void ZDAEViewDocument::AddProxy(const boost::shared_ptr<ZElement>& element)
{
    // Hidden elements and other types get no proxy, so they take no parameter index.
    if (!element || !element->IsExposed() || (element->GetType() != ZFLOAT && element->GetType() != ZDISCRETE))
        return;
    // The proxy is built against the view application, not the processing one.
    mProxies.push_back(boost::shared_ptr<ZDAEViewElement>(new ZDAEViewElement(element, mViewApp)));
}

int ZDAEViewDocument::FindParameterIndex(const ZElement* proxy) const
{
    // Linear search by pointer identity; an element that is not one of the proxies gives -1.
    for (std::size_t i = 0; i < mProxies.size(); ++i)
        if (mProxies[i].get() == proxy)
            return static_cast<int>(i);
    return -1;
}

void ZDAEViewDocument::PostMarkedProxyChanges()
{
    for (const auto& proxy : mProxies)
        proxy->PostMarkedChange();
}

boost::shared_ptr<ZDAEViewElement> ZDAEViewDocument::GetProxy(int index) const
{
    if (index < 0 || index >= CountProxies())
        return {};
    return mProxies[static_cast<std::size_t>(index)];
}

bool ZDAEViewDocument::FindElement(const char* name, boost::shared_ptr<ZElement>& found)
{
    if (!name)
        return false;
    // Proxies win over any element of the same name in either tree; names are compared exactly and
    // case-sensitively.
    for (const auto& proxy : mProxies) {
        if (std::strcmp(proxy->GetName(), name) == 0) {
            found = proxy;
            return true;
        }
    }
    if (FindChildElement(name, found))
        return true;
    if (mProcessingApp)
        if (boost::shared_ptr<ZDocument> processing = mProcessingApp->GetCurrentDocument())
            return processing->FindElement(name, found);
    return false;
}

void ZDAEViewDocument::ZDAEViewDocumentCreator::CreateInstance(boost::shared_ptr<ZObject>& result,
                                                               const boost::shared_ptr<ZXMLElement>& element)
{
    result = boost::shared_ptr<ZObject>(new ZDAEViewDocument(element, mProcessingApp, mViewApp));
}

// ---------------------------------------------------------------------------
// MorvaneDAEViewDocument

MorvaneDAEViewDocument::MorvaneDAEViewDocument(const boost::shared_ptr<ZXMLElement>& element,
                                               ZPlugin* processingApp, ZPlugin* viewApp)
    : ZDAEViewDocument(element, processingApp, viewApp)
{
    // Each name goes through FindElement, so a parameter resolves to its proxy; a name not found
    // leaves its member null, and every later use checks for null.
    const std::pair<const char*, boost::shared_ptr<ZElement>*> wanted[] = {
        {"BroadBandThresholdLockAll", &mThresholdLockAll},
        {"BroadBandReductionLockAll", &mReductionLockAll},
        {"BroadBandAdaptive", &mAdaptive},
        {"ToolTipsEnabled", &mToolTipsEnabled},
        {"BBFloorOffset", &mFloorOffset},
        {"BBAdaptTime", &mAdaptTime},
    };
    for (const auto& [name, member] : wanted)
        if (!FindElement(name, *member))
            member->reset();
    // Only the four controls with rules get this document as a handler; the floor offset and adapt
    // time are only enabled and disabled.
    for (const auto* handled : {&mThresholdLockAll, &mReductionLockAll, &mAdaptive, &mToolTipsEnabled})
        if (*handled)
            (*handled)->AddHandler(this);
    // The adaptive-only settings start disabled; the adaptive rule enables them.
    for (const auto& held : {mFloorOffset, mAdaptTime})
        if (held)
            held->Disable(true);
}

MorvaneDAEViewDocument::~MorvaneDAEViewDocument()
{
    // The handler is removed from the same four elements, so an element that outlives the document
    // does not call back into it.
    for (const auto* handled : {&mThresholdLockAll, &mReductionLockAll, &mAdaptive, &mToolTipsEnabled})
        if (*handled)
            (*handled)->RemoveHandler(this);
}

bool MorvaneDAEViewDocument::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, kClassName) == 0)
        return true;
    return ZDAEViewDocument::IsKindOf(className);
}

void MorvaneDAEViewDocument::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    const int code = message->mCode;
    // Only a change of one of the four handled elements stops here; any other element change falls
    // through to the base.
    if (code == ZELEMENTCHANGED) {
        for (const auto* handled : {&mThresholdLockAll, &mReductionLockAll, &mAdaptive, &mToolTipsEnabled}) {
            if (*handled && (*handled)->IsNamedBy(*message)) {
                ElementChanged(handled->get());
                return;
            }
        }
    } else if (code == ZPRESETSAVE || code == ZPRESETLOAD ||
               (code >= MORVANEBROADBANDREDUCTIONLOCK && code <= MORVANERECALLPRESETD)) {
        // Reached for preset saves and loads and for codes in the inclusive range
        // MORVANEBROADBANDREDUCTIONLOCK to MORVANERECALLPRESETD; without a processing document the
        // message is dropped, not passed to the base.
        if (mProcessingApp)
            if (boost::shared_ptr<ZDocument> processing = mProcessingApp->GetCurrentDocument())
                processing->HandleZMessage(message);
        return;
    }
    ZPluginAudioDocument::HandleZMessage(message);
}

void MorvaneDAEViewDocument::FillLockArray(const char* name, const boost::shared_ptr<ZElement>& lockAll)
{
    boost::shared_ptr<ZElement> array;
    if (!FindElement(name, array) || !array)
        return;
    // Every slot gets 1.0 when the lock-all value is exactly 1 and 0.0 otherwise; the change is
    // announced even if the array has no buffer.
    const float value = lockAll->GetDiscrete() == 1 ? 1.0f : 0.0f;
    if (ZBuffer* buffer = array->GetZBuffer())
        std::fill(buffer->GetData(), buffer->GetData() + buffer->GetLength(), value);
    array->NotifyChanged(nullptr, false);
}

void MorvaneDAEViewDocument::AdaptiveChanged()
{
    boost::shared_ptr<ZElement> adaptiveElement;
    // The mode is read again through FindElement (the proxy when one exists), not from the cached
    // member.
    if (!FindElement("BroadBandAdaptive", adaptiveElement) || !adaptiveElement)
        return;
    const bool adaptive = adaptiveElement->GetDiscrete() != 0;
    boost::shared_ptr<MorvaneEditorLink> link = MorvaneEditorLink::Get();
    // The button's label, latch and tooltip are set only while the editor has a window; the two
    // settings are enabled or disabled in either case.
    if (link->HasCurrentWindow(mViewApp)) {
        boost::shared_ptr<ZView> view = link->FindView(mViewApp, "BroadBandLearnNoiseButton");
        if (boost::shared_ptr<ZLabelButton> button = view ? link->AsLabelButton(view) : nullptr) {
            link->SetLabelText(button, ZString(adaptive ? "Extract" : "Learn"));
            link->SetLatch(button, adaptive);
            link->SetToolTip(view, ZString(adaptive ? "Extract noise profile in < 30 second snapshot"
                                                    : "Learn noise profile in < 1 second snapshot"));
        }
    }
    for (const auto& held : {mFloorOffset, mAdaptTime}) {
        if (!held)
            continue;
        if (adaptive)
            held->Enable(true);
        else
            held->Disable(true);
    }
}

void MorvaneDAEViewDocument::EditorStarted()
{
    // Replays the rules for the host's initial state; the lock-all controls are not replayed, so
    // the lock arrays are not filled until their first change.
    if (mAdaptive)
        ElementChanged(mAdaptive.get());
    // The tooltip switch follows the check box from the start, not only from its first change.
    if (mToolTipsEnabled)
        ElementChanged(mToolTipsEnabled.get());
}

void MorvaneDAEViewDocument::ElementChanged(ZElement* element)
{
    if (!element)
        return;
    // A ZException from any rule is reported and stopped here, so it does not leave the message
    // handler.
    try {
        if (element == mThresholdLockAll.get())
            FillLockArray("ThresholdLockedArray", mThresholdLockAll);
        else if (element == mReductionLockAll.get())
            FillLockArray("ReductionLockedArray", mReductionLockAll);
        else if (element == mAdaptive.get())
            AdaptiveChanged();
        else if (element == mToolTipsEnabled.get()) {
            boost::shared_ptr<MorvaneEditorLink> link = MorvaneEditorLink::Get();
            // Without a window the change is not applied here; EditorStarted applies the current
            // value once the editor starts.
            if (link->HasCurrentWindow(mViewApp))
                link->SetToolTipsEnabled(mToolTipsEnabled->GetDiscrete() != 0);
        }
    } catch (const ZException& error) {
        error.Report();
    }
}

void MorvaneDAEViewDocument::MorvaneDAEViewDocumentCreator::CreateInstance(
    boost::shared_ptr<ZObject>& result, const boost::shared_ptr<ZXMLElement>& element)
{
    result = boost::shared_ptr<ZObject>(new MorvaneDAEViewDocument(element, mProcessingApp, mViewApp));
}

ZCreator* NewMorvaneDAEViewDocumentCreator(ZPlugin* viewApp, ZPlugin* processingApp)
{
    // The creator takes the view application first, while the documents it builds take the
    // processing application first.
    return new MorvaneDAEViewDocument::MorvaneDAEViewDocumentCreator(viewApp, processingApp);
}

} // namespace osmy
