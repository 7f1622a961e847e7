#pragma once

#include "ZPluginAudioDocument.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace osmy {

class ZFileBase;

// The product's processing document: the declared elements of its description,
// the network of the five product bays, and 24 band elements of its own. It
// keeps three user settings in the settings store, relabels the learn button,
// enables the adaptive broadband settings, handles lock-all, converts
// version-1.0 presets, and keeps presets in files (chosen modules only) and in
// four memories A to D.
//
// Everything here runs on the thread that drains the application's queue.
class MorvaneDocument : public ZPluginAudioDocument
{
public:
    MorvaneDocument(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~MorvaneDocument() override;

    bool IsKindOf(const char* className) const override;
    // Product commands and the preset commands; the rest goes to the plug-in document.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void OnElementChanged(ZElement* element) override;
    // The editor opened: the adaptive rule and the tooltip switch as after a change.
    void ViewsAttached() override;
    // 1 when the version-1.0 element was restored here, else 0.
    int ConvertLegacyElement(boost::shared_ptr<ZXMLElement> child, const ZVersion& version) override;
    ZVersion GetMinPresetVersion() override;
    ZVersion GetPresetVersion() override;

    // Module mask bits of a preset load.
    enum : uint16_t {
        kModuleHum = 1,
        kModuleClickCrackle = 2,
        kModuleBroadBand = 4,
        kModuleNoiseGate = 8,
        kModuleAll = 15,
    };
    static constexpr std::size_t kPresetMemoryCount = 4;

    // Applies the chosen module sections of a preset (a parsed file whose top
    // element is "preset", or a memory's holder). Throws ZException -1
    // "NULL Preset file" for a null root.
    // True when the sections were applied; false when the preset holds none of
    // this product's (the user is told).
    bool LoadModulePresets(const boost::shared_ptr<ZXMLDocument>& root, uint16_t mask);
    // A preset file's text: refused whole (ZException -1) when it is not one
    // complete XML text, else parsed and applied with LoadModulePresets.
    bool LoadModulePresetText(const char* bytes, std::size_t length, uint16_t mask);
    // A preset file as the editor's LOAD applies it, every module.
    bool LoadPresetFileText(const char* bytes, std::size_t length) override;
    void ReadHumPreset(const boost::shared_ptr<ZXMLElement>& network, const ZVersion& version);
    void ReadClickCracklePreset(const boost::shared_ptr<ZXMLElement>& network, const ZVersion& version);
    void ReadBroadBandPreset(const boost::shared_ptr<ZXMLElement>& network, const ZVersion& version);
    void ReadNoiseGatePreset(const boost::shared_ptr<ZXMLElement>& network, const ZVersion& version);

    // Memories A to D (index 0 to 3); other indices are ignored.
    void SaveToPresetSlot(std::size_t index);
    void RecallPreset(std::size_t index);
    // The memory's holder element (it holds the "preset"), or empty.
    boost::shared_ptr<ZXMLElement> GetPresetMemory(std::size_t index) const;

    // Bay names of a module's sections, in the order they are tested; null-terminated.
    static const char* const* GetModuleBayNames(uint16_t moduleBit);

private:
    void AddBandElements();
    void ReadSettingsStore();
    boost::shared_ptr<ZElement> Find(const char* name);
    void FillLockArray(const char* arrayName, float value);
    void AdaptiveChanged(int value);

    void SavePresetFile(const ZMessage& message);
    void LoadPresetFile();
    void SavePresetText(ZFileBase& file);
    // The module sections of the preset that this network has, for the mask;
    // with mask kModuleAll and an empty result the file holds nothing known.
    std::vector<boost::shared_ptr<ZXMLElement>> CollectSections(const boost::shared_ptr<ZXMLElement>& network,
                                                                 uint16_t mask);
    void ReadModulePreset(const boost::shared_ptr<ZXMLElement>& network, const ZVersion& version, uint16_t moduleBit);

    std::vector<boost::shared_ptr<ZXMLElement>> mPresetMemories;
    boost::shared_ptr<ZElement> mFloorOffset;
    boost::shared_ptr<ZElement> mAdaptTime;
    std::vector<boost::shared_ptr<ZElement>> mWatched;
};

} // namespace osmy
