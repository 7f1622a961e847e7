#include "ZPluginModule.h"

#include "ZAudioDocument.h"
#include "ZBitmap.h"
#include "ZBlockProcessingBay.h"
#include "ZElement.h"
#include "ZMessageRegistry.h"
#include "ZMeterBay.h"
#include "ZPasteDataManager.h"
#include "ZResources.h"
#include "ZServiceThread.h"
#include "ZSignalBay.h"
#include "ZTextLayout.h"

#include <atomic>
#include <mutex>

namespace osmy {

namespace {
std::mutex gAttachMutex;
std::atomic<bool> gAttached{false};
} // namespace

void ZPluginModule::Attach(ProductSetup productSetup)
{
    std::lock_guard<std::mutex> lock(gAttachMutex);
    if (gAttached.load())
        return;
    {
        CreateMessageRegistry();
        ZElement::AddFrameworkClasses();
        ZSignalBay::AddFrameworkClasses();
        ZMeterBay::AddFrameworkClasses();
        ZAudioDocument::AddFrameworkClasses();
        ZBlockProcessingBay::AddFrameworkClasses();
        // The audio data model: "ZAudioBlend" in the framework set, and the maker of the
        // paste data manager a description's "pastedatamanager" names.
        ZPasteDataManager::Install();
        if (productSetup)
            productSetup();
        gAttached.store(true);
    }
}

bool ZPluginModule::IsAttached()
{
    return gAttached.load();
}

void ZPluginModule::Detach()
{
    ZServiceThread::Shutdown();
    ZServiceThread::ReleaseRetired();
    // With the service thread gone nothing draws: the font matches, decoded skin images and the
    // resource index the module kept go with it.
    ZTextLayout::ReleaseCaches();
    ZBitmap::ReleaseDecodedImages();
    ZResources::ReleaseIndex();
    // The message names go with the module; the FFT library's plan cache stays,
    // since other plug-ins in the process may share it.
    std::lock_guard<std::mutex> lock(gAttachMutex);
    if (gAttached.exchange(false))
        DestroyMessageRegistry();
}

} // namespace osmy
