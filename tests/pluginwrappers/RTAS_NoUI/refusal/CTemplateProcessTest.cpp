// A DAE process whose processing description cannot be built: the instance is refused at its
// initialisation, with an error code, and nothing it is asked afterwards crashes or writes audio.
// (This binary embeds a broken "morvane_rtas.xml".)

#include "support/ZAlertCapture.h"

#include "CTemplateProcess.h"
#include "MorvaneProduct.h"
#include "ZPluginModule.h"

#include <gtest/gtest.h>

#include <vector>

using namespace osmy;

namespace {
// The host callbacks do nothing, so the process is given a non-null host while nothing reacts to
// its calls.
class NullHost : public dae::IDAEHostProcess
{
public:
    void ControlValueChanged(std::int32_t, std::int32_t) override {}
    void TouchBegan(std::int32_t) override {}
    void TouchEnded(std::int32_t) override {}
};
} // namespace

TEST(CTemplateProcessTest, FailedStartRefusesTheInstanceWithoutCrashing)
{
    ZPluginModule::Attach(&RegisterMorvaneCommands);
    ZAlertCapture alerts;
    NullHost host;
    // Both variants are refused the same way: the real-time one (CTemplateProcessRTAS) and the
    // offline one (CTemplateProcessAS).
    for (bool realTime : {true, false}) {
        SCOPED_TRACE(realTime ? "real time" : "offline");
        dae::CEffectProcess* process = realTime ? static_cast<dae::CEffectProcess*>(new CTemplateProcessRTAS())
                                                : static_cast<dae::CEffectProcess*>(new CTemplateProcessAS());
        EXPECT_EQ(process->Initialize(&host, 256, 44100.0), dae::kDAEErrNotInitialized);
        EXPECT_FALSE(process->IsInitialized());
        EXPECT_EQ(process->GetLatency(), 0);
        // out is filled with 7.0 so that any sample RenderAudio writes on a refused instance shows
        // as a difference.
        std::vector<float> in(256, 0.5f), out(256, 7.0f);
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {out.data(), out.data()};
        process->RenderAudio(inputs, outputs, 256);
        EXPECT_EQ(out, std::vector<float>(256, 7.0f));
        // The offline calls exist only on the offline variant, and both must give back
        // kDAEErrNotInitialized.
        if (!realTime) {
            EXPECT_EQ(process->PrepareOffline(true), dae::kDAEErrNotInitialized);
            EXPECT_EQ(process->RenderOffline(false), dae::kDAEErrNotInitialized);
        }
        std::int32_t size = 0;
        // A chunk size query on a refused instance still returns kDAENoErr, and so does Idle
        // below.
        EXPECT_EQ(process->GetChunkSize(dae::FourCC('x', 'm', 'l', 'C'), &size), dae::kDAENoErr);
        EXPECT_EQ(process->Idle(), dae::kDAENoErr);
        process->Release();
    }
    // ZAlertCapture counts the alerts raised during the test; at least one must come from the
    // failed initialisations.
    EXPECT_GT(alerts.Count(), 0u) << "the failure was reported";
}
