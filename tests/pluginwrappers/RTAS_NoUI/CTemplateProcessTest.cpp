// The product's processes as the DAE test host creates them from the product's group: an
// instance missing either framework application is refused, and the host state without the
// host's extension library.

#include "support/ZAlertCapture.h"

#include "CTemplateProcess.h"
#include "DAEHostCalls.h"
#include "MorvaneGroup.h"
#include "MorvaneProduct.h"
#include "ZException.h"
#include "ZHostError.h"
#include "ZHostedDaeProcess.h"
#include "ZPluginModule.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <string>

using namespace osmy;

namespace {

// The application whose construction fails, or null.
const char* gFailing = nullptr;

void FailConstruction(const char* application)
{
    if (gFailing && std::strcmp(application, gFailing) == 0)
        throw ZException(ZException::kFailed, ZString("injected fault"), ZString("CTemplateProcessTest"), __LINE__);
}

dae::CEffectGroup& Group()
{
    static dae::CEffectGroup* group = [] {
        ZPluginModule::Attach(&RegisterMorvaneCommands);
        dae::CEffectGroup* made = NewMorvaneGroup();
        made->Initialize();
        return made;
    }();
    return *group;
}

dae::IDAEEffectType& Type(const char* id)
{
    for (std::int32_t i = 0; i < Group().CountEffectTypes(); ++i)
        if (FourCCText(Group().GetEffectType(i)->GetTypeID()) == id)
            return *Group().GetEffectType(i);
    throw ZHostError(std::string("no type ") + id);
}

} // namespace

TEST(CTemplateProcessTest, InstanceMissingEitherApplicationIsRefused)
{
    ZAlertCapture alerts;
    ITemplateProcess::SetCreationHookForTest(&FailConstruction);
    for (const char* type : {"StRT", "tmRT", "tsAS", "tmAS"}) {
        for (const char* failing : {"processing", "editor"}) {
            SCOPED_TRACE(std::string(type) + ", " + failing);
            gFailing = failing;
            try {
                ZHostedDaeProcess process(Type(type), 256, 44100.0);
                ADD_FAILURE() << "the instance was made";
            } catch (const ZHostError& error) {
                EXPECT_NE(std::string(error.what()).find("refused the instance (error -7054)"), std::string::npos)
                    << error.what();
            }
        }
    }
    // The fault gone, the same types make working instances.
    gFailing = nullptr;
    ZHostedDaeProcess process(Type("StRT"), 256, 44100.0);
    EXPECT_GT(process.CountControls(), 1);
    ITemplateProcess::SetCreationHookForTest(nullptr);
    EXPECT_GT(alerts.Count(), 0u) << "the processing application's failure was reported";
}

// Without the host's extension library there is no entry 521: the state stays 0.
TEST(CTemplateProcessTest, HostStateStaysZeroWithoutTheHostsEntry)
{
    if (void* loaded = dlopen(dae::kExtensionLibrary, RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(loaded);
        GTEST_SKIP() << "another test of this process loaded the extension library";
    }
    ZHostedDaeProcess process(Type("StRT"), 256, 44100.0);
    auto* sdk = dynamic_cast<CTemplateProcessRTAS*>(&process.Process());
    ASSERT_NE(sdk, nullptr);
    for (int k = 0; k < 3; ++k)
        process.Idle();
    EXPECT_EQ(sdk->GetHostState(), 0);
    EXPECT_EQ(sdk->PollHostState(), 0);
}
