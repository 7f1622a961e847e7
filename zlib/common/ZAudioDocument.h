#pragma once

#include "ZDocument.h"
#include "ZVersion.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>

namespace osmy {

class ZAudioFormatElement;
class ZBay;
class ZClassRegistry;
class ZXMLDocument;

// A document that owns the processing networks built from its description
// (an input and an output network), writes and reads its state as preset XML,
// reports the output network's latency and posts the notices of marked
// elements at each idle tick.
class ZAudioDocument : public ZDocument
{
public:
    // Networks are made by the class registry of the looper's application.
    ZAudioDocument(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    // With a registry of the caller's choosing (tests, tools without an application).
    ZAudioDocument(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper, ZClassRegistry* registry);
    ~ZAudioDocument() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override;
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // An audio document is never closed by the user.
    bool CanClose() override;

    virtual boost::shared_ptr<ZBay> GetInputNetwork();
    virtual boost::shared_ptr<ZBay> GetOutputNetwork();
    virtual boost::shared_ptr<ZObject> GetSharedMember();
    virtual int GetNetworkLatency();
    virtual void WritePreset(boost::shared_ptr<ZXMLElement> parent);
    // Throws ZException -1 "NULL preset file" for a null node.
    virtual void LoadPreset(boost::shared_ptr<ZXMLDocument> node);
    // A preset file's text (its "preset" element, as a product's own SAVE writes it), applied
    // as the product's own LOAD applies it; false when it was not applied. The audio document
    // has no such file of its own: false.
    virtual bool LoadPresetFileText(const char* bytes, std::size_t length);
    virtual void PostMarkedChanges(boost::shared_ptr<ZElement> root);
    // 0: apply the child; 2: it cannot be converted (the user is told); else handled.
    virtual int ConvertLegacyElement(boost::shared_ptr<ZXMLElement> child, const ZVersion& version);
    virtual ZVersion GetMinPresetVersion();
    virtual ZVersion GetPresetVersion();
    // False when node's "preset" child names a version outside GetMinPresetVersion ..
    // GetPresetVersion (no version reads as 1.0; no "preset" child is not refused here).
    bool AcceptsPresetVersion(const boost::shared_ptr<ZXMLElement>& node);

    // Applies every "element" at any depth under the node, by name, to the
    // elements of this document's tree, archivable or not. The networks are
    // held out of the audio calls meanwhile: the elements it writes (curves,
    // spectra) are ones the audio thread reads or writes in place.
    void ApplyPreset(const boost::shared_ptr<ZXMLDocument>& node, const ZVersion& version);
    boost::shared_ptr<ZAudioFormatElement> GetAudioFormat() const { return mAudioFormat; }

    // Adds "ZAudioDocumentClass" to the framework class set.
    static void AddFrameworkClasses();

private:
    void ApplyPresetNodes(const boost::shared_ptr<ZXMLDocument>& node, const ZVersion& version);

    void BuildNetworks(const boost::shared_ptr<ZXMLElement>& element, ZClassRegistry* registry);
    void PassToNetworks(const boost::shared_ptr<ZMessage>& message);
    void SavePresetFile(const boost::shared_ptr<ZMessage>& message);
    void LoadPresetFile(const boost::shared_ptr<ZMessage>& message);

    boost::shared_ptr<ZAudioFormatElement> mAudioFormat;
    boost::shared_ptr<ZBay> mInputNetwork;
    boost::shared_ptr<ZBay> mOutputNetwork;
};

} // namespace osmy
