#pragma once

// The DAE editor's document. It owns no parameters: for every exposed element
// of the processing document it holds a proxy (ZDAEViewElement) in the order of
// the host's parameter list, and answers a view's element lookup with the proxy
// first, then its own tree, then the processing document (the lock arrays and
// spectra, which are not parameters). MorvaneDAEViewDocument adds the product's
// editor rules (lock-all buttons, adaptive mode, tooltips) and hands preset
// commands to the processing document, where the presets live.

#include "ZClassRegistry.h"
#include "ZPluginAudioDocument.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace osmy {

class ZDAEViewElement;
class ZPlugin;

class ZDAEViewDocument : public ZPluginAudioDocument
{
public:
    // processingApp may be null (no proxies then); neither application is owned.
    ZDAEViewDocument(const boost::shared_ptr<ZXMLElement>& element, ZPlugin* processingApp, ZPlugin* viewApp);
    ~ZDAEViewDocument() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZDAEViewDocumentClass"; }
    bool FindElement(const char* name, boost::shared_ptr<ZElement>& found) override;

    // Walks the tree depth first: each leaf goes to AddProxy (the order of the host's list).
    void AddProxies(const boost::shared_ptr<ZElement>& root);
    // A proxy for an exposed float or discrete element; anything else is skipped.
    void AddProxy(const boost::shared_ptr<ZElement>& element);
    // The proxy's position (by identity), or -1.
    int FindParameterIndex(const ZElement* proxy) const;
    int CountProxies() const { return static_cast<int>(mProxies.size()); }
    // Null outside the table.
    boost::shared_ptr<ZDAEViewElement> GetProxy(int index) const;
    // Tick: posts the proxies' marked changes (the proxies are not in the document's tree).
    void PostMarkedProxyChanges();
    ZPlugin* GetProcessingApp() const { return mProcessingApp; }
    ZPlugin* GetViewApp() const { return mViewApp; }
    // The editor application has started with this document as its current one (the proxies
    // can read the host's controls from now on).
    virtual void EditorStarted() {}

    class ZDAEViewDocumentCreator : public ZCreator
    {
    public:
        ZDAEViewDocumentCreator(ZPlugin* viewApp, ZPlugin* processingApp)
            : mViewApp(viewApp), mProcessingApp(processingApp)
        {
        }
        void CreateInstance(boost::shared_ptr<ZObject>& result, const boost::shared_ptr<ZXMLElement>& element) override;

    protected:
        ZPlugin* mViewApp;
        ZPlugin* mProcessingApp;
    };

protected:
    ZPlugin* mProcessingApp;
    ZPlugin* mViewApp;
    std::vector<boost::shared_ptr<ZDAEViewElement>> mProxies;
};

class MorvaneDAEViewDocument : public ZDAEViewDocument
{
public:
    static constexpr const char* kClassName = "MorvaneDAEViewDocumentClass";

    MorvaneDAEViewDocument(const boost::shared_ptr<ZXMLElement>& element, ZPlugin* processingApp, ZPlugin* viewApp);
    ~MorvaneDAEViewDocument() override;

    // The class name compared whole (a longer or shorter text is another class).
    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return kClassName; }
    // ZELEMENTCHANGED of a handled element: ElementChanged; preset saves and loads and the
    // product's lock and preset commands: the processing document; the rest to the base.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void ElementChanged(ZElement* element);
    // The adaptive rule once for the mode the host holds at the start.
    void EditorStarted() override;

    class MorvaneDAEViewDocumentCreator : public ZDAEViewDocumentCreator
    {
    public:
        using ZDAEViewDocumentCreator::ZDAEViewDocumentCreator;
        void CreateInstance(boost::shared_ptr<ZObject>& result, const boost::shared_ptr<ZXMLElement>& element) override;
    };

private:
    void FillLockArray(const char* name, const boost::shared_ptr<ZElement>& lockAll);
    void AdaptiveChanged();

    boost::shared_ptr<ZElement> mThresholdLockAll;
    boost::shared_ptr<ZElement> mReductionLockAll;
    boost::shared_ptr<ZElement> mAdaptive;
    boost::shared_ptr<ZElement> mToolTipsEnabled;
    boost::shared_ptr<ZElement> mFloorOffset;
    boost::shared_ptr<ZElement> mAdaptTime;
};

ZCreator* NewMorvaneDAEViewDocumentCreator(ZPlugin* viewApp, ZPlugin* processingApp);

} // namespace osmy
