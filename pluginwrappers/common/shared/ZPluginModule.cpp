#include "ZPluginModule.h"

#include "ZAudioDocument.h"
#include "ZBlockProcessingBay.h"
#include "ZElement.h"
#include "ZMessageRegistry.h"
#include "ZMeterBay.h"
#include "ZServiceThread.h"
#include "ZSignalBay.h"

#include <atomic>
#include <mutex>

namespace osmy {

namespace {
std::once_flag gAttachOnce;
std::atomic<bool> gAttached{false};
} // namespace

void ZPluginModule::Attach(ProductSetup productSetup)
{
    std::call_once(gAttachOnce, [productSetup] {
        CreateMessageRegistry();
        ZElement::AddFrameworkClasses();
        ZSignalBay::AddFrameworkClasses();
        ZMeterBay::AddFrameworkClasses();
        ZAudioDocument::AddFrameworkClasses();
        ZBlockProcessingBay::AddFrameworkClasses();
        if (productSetup)
            productSetup();
        gAttached.store(true);
    });
}

bool ZPluginModule::IsAttached()
{
    return gAttached.load();
}

void ZPluginModule::Detach()
{
    ZServiceThread::Shutdown();
    // The module's code and data go with it: its retired loops and its message
    // names are freed too, so nothing it made outlives it unreachable.
    ZServiceThread::ReleaseRetired();
    DestroyMessageRegistry();
}

} // namespace osmy
