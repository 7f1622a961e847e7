#pragma once

#include "ZAudioDocument.h"

#include <vector>

namespace osmy {

class ZFileType;

// The audio document of plug-in applications: it can always be opened and
// closed, and saves and loads its preset XML as "Osmy Plug-In Preset" files.
// Base of the product's processing document.
class ZPluginAudioDocument : public ZAudioDocument
{
public:
    ZPluginAudioDocument(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ZPluginAudioDocument(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper, ZClassRegistry* registry);
    ~ZPluginAudioDocument() override;

    bool IsKindOf(const char* className) const override;
    // ZPRESETSAVE and ZPRESETLOAD as files; everything else goes to the audio document.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    bool OpenFile(boost::shared_ptr<ZFile> file) override;
    bool CanClose() override;

    // The preset file type ("xml", "Osmy Plug-In Preset", "text/xml").
    static boost::shared_ptr<ZFileType> MakePresetFileType();
    // Preset files larger than this are refused as invalid.
    static constexpr int64_t kMaxPresetFileBytes = 16 << 20;

private:
    void SavePresetAsFile(const ZMessage& message);
    void LoadPresetFromFile(const ZMessage& message);
};

} // namespace osmy
