#pragma once

#include "ZPlugin.h"

namespace osmy {

class ZDAEViewDocument;

// The DAE editor's own application, beside the instance's processing
// application. Its parameter list stays empty: the editor document's proxies
// stand for the parameters, and every value they are given or asked for goes
// through this application's host callback (the host's control), never to the
// processing document directly. Runs on the module's service thread (or the
// host's window thread) with the framework lock held; never on the audio thread.
class ZPluginDAEView : public ZPlugin
{
public:
    // The editor document's proxies for the tree instead of a parameter list.
    void CollectExposedElements(const boost::shared_ptr<ZElement>& root) override;
    // Proxy i; null outside the table.
    boost::shared_ptr<ZElement> GetParameter(int index) override;
    void BeginParameterEdit(const boost::shared_ptr<ZElement>& element) override;
    void EndParameterEdit(const boost::shared_ptr<ZElement>& element) override;
    // The host control's value; 0 for an element that is no proxy or without a callback.
    float GetParameterValue(const boost::shared_ptr<ZElement>& element) override;
    void SetParameterValue(const boost::shared_ptr<ZElement>& element, float value) override;
    // A silent write: the host control shows the value; neither the host nor the processing
    // application hears of it (see ZDAEViewElement).
    void KeepParameterValue(const boost::shared_ptr<ZElement>& element, float value);

    // The current document as the editor document, or null.
    ZDAEViewDocument* GetViewDocument() const;

private:
    int IndexOf(const boost::shared_ptr<ZElement>& element) const;
};

} // namespace osmy
