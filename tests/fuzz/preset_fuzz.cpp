// Fuzzes the product's preset files: the module path of "Load Settings"
// (completeness check, parse, module sections, legacy conversion) and the
// whole-document path the hosts use for their saved state, on one product
// instance built from the embedded processing description.
#include "MorvaneDocument.h"
#include "MorvaneProduct.h"
#include "ZAlert.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZMessageRegistry.h"
#include "ZPlugin.h"
#include "ZRunLoop.h"
#include "ZSignalBay.h"
#include "ZSignalLooper.h"
#include "ZXMLDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class QuietAlerts : public osmy::ZAlertSink
{
public:
    bool Show(const std::string&, const std::string&, int) override { return true; }
};

class FuzzPlugin : public osmy::ZPlugin
{
public:
    explicit FuzzPlugin(osmy::ZRunLoop& loop)
    {
        osmy::RegisterMorvaneClasses(this);
        SetAppResourceName(osmy::ZString(osmy::GetAppXMLName()));
        SetRunLoop(&loop);
        PostCode(osmy::ZLOOPERSTART);
        DrainQueue();
    }
};

FuzzPlugin* gApp = nullptr;

osmy::MorvaneDocument* Document()
{
    static osmy::MorvaneDocument* document = [] {
        osmy::SetAlertSink(boost::shared_ptr<osmy::ZAlertSink>(new QuietAlerts));
        osmy::CreateMessageRegistry();
        osmy::ZElement::AddFrameworkClasses();
        osmy::ZSignalBay::AddFrameworkClasses();
        osmy::RegisterMorvaneCommands();
        // Lives for the whole run: the document's bays hold the application.
        auto* loop = new osmy::ZRunLoop(osmy::ZRunLoop::Clock::Virtual);
        gApp = new FuzzPlugin(*loop);
        return dynamic_cast<osmy::MorvaneDocument*>(gApp->GetCurrentDocument().get());
    }();
    return document;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    osmy::MorvaneDocument* document = Document();
    if (!document)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const auto mask = static_cast<std::uint16_t>(size % 16);
    try {
        document->LoadModulePresetText(text, size, mask == 0 ? 15 : mask);
    } catch (const osmy::ZException&) {
        // A file that is not one complete XML text is refused whole.
    }
    try {
        boost::shared_ptr<osmy::ZXMLDocument> parsed(
            new osmy::ZXMLDocument(text, static_cast<int>(size), osmy::ZXMLDocument::Source::File));
        document->LoadPreset(parsed);
    } catch (const osmy::ZException&) {
    }
    // The notices the changes posted, as the application's tick and the next audio call take them.
    gApp->DrainQueue();
    if (boost::shared_ptr<osmy::ZSignalLooper> engine = gApp->GetSignalLooper())
        engine->DrainQueue();
    return 0;
}
