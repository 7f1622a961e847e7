/*
 * Holds the product's fixed tables and identity texts and registers them with the framework.
 * Message names go into the message-name registry and the processing classes into the
 * application's class registry. The tables are static arrays and the texts are literals, so every
 * pointer handed out stays valid for the module's life.
 */
#include "MorvaneProduct.h"

#include "MorvaneDocument.h"
#include "ZApp.h"
#include "ZBroadBandReductionBay.h"
#include "ZClassRegistry.h"
#include "ZClickAndCrackleBay.h"
#include "ZDiffBay.h"
#include "ZHumReductionBayLinPh.h"
#include "ZMessageRegistry.h"
#include "ZNoiseGateBay.h"

namespace osmy {

namespace {

// Each row pairs a registered name with its code. The row order is the registration order that
// GetMorvaneMessageNames reports, not the numeric order of the codes.
const MorvaneMessageName kMessageNames[] = {
    {"MORVANEBROADBANDTHRESHOLDLOCK", MORVANEBROADBANDTHRESHOLDLOCK},
    {"MORVANEBROADBANDREDUCTIONLOCK", MORVANEBROADBANDREDUCTIONLOCK},
    {"MORVANESAVETOPRESETA", MORVANESAVETOPRESETA},
    {"MORVANERECALLPRESETA", MORVANERECALLPRESETA},
    {"MORVANESAVETOPRESETB", MORVANESAVETOPRESETB},
    {"MORVANERECALLPRESETB", MORVANERECALLPRESETB},
    {"MORVANESAVETOPRESETC", MORVANESAVETOPRESETC},
    {"MORVANERECALLPRESETC", MORVANERECALLPRESETC},
    {"MORVANESAVETOPRESETD", MORVANESAVETOPRESETD},
    {"MORVANERECALLPRESETD", MORVANERECALLPRESETD},
};

// An entry's position is its host parameter index, so entries must not be reordered. The 28 tool
// controls come first, then twelve reduction slider values, then twelve threshold slider values:
// 52 in all, matching kMorvaneParameterCount.
const char* const kParameterNames[kMorvaneParameterCount] = {
    "HumFrequency",
    "HumQ",
    "HumDepth",
    "RumbleFrequency",
    "HumMode",
    "HumHarmonics",
    "HumHarmonicsTilt",
    "RumbleMode",
    "ClickCrackleMode",
    "BroadBandAttack",
    "BBAttackTilt",
    "BroadBandRelease",
    "BBReleaseTilt",
    "BBPreserveAttacks",
    "BroadBandMode",
    "BroadBandAnalyze",
    "BroadBandContinuousAnalyze",
    "BroadBandAdaptive",
    "BBAdaptTime",
    "BBFloorOffset",
    "NoiseGateThreshold",
    "NoiseGateReduction",
    "NoiseGateAttack",
    "NoiseGateRelease",
    "NoiseGateMode",
    "NoiseOnlyMode",
    "CrackleThreshold",
    "ClickThreshold",
    "ReductionSliderValues1",
    "ReductionSliderValues2",
    "ReductionSliderValues3",
    "ReductionSliderValues4",
    "ReductionSliderValues5",
    "ReductionSliderValues6",
    "ReductionSliderValues7",
    "ReductionSliderValues8",
    "ReductionSliderValues9",
    "ReductionSliderValues10",
    "ReductionSliderValues11",
    "ReductionSliderValues12",
    "ThresholdSliderValues1",
    "ThresholdSliderValues2",
    "ThresholdSliderValues3",
    "ThresholdSliderValues4",
    "ThresholdSliderValues5",
    "ThresholdSliderValues6",
    "ThresholdSliderValues7",
    "ThresholdSliderValues8",
    "ThresholdSliderValues9",
    "ThresholdSliderValues10",
    "ThresholdSliderValues11",
    "ThresholdSliderValues12",
};

} // namespace

// Each identity text is a string literal, so its pointer stays valid after the call.
const char* GetPluginName()
{
    return "PurlanePro";
}

const char* GetApplicationIdentifier()
{
    return "com.osmy.purlanepro";
}

const char* GetVstApplicationIdentifier()
{
    return "com.osmy.purlanepro.vst";
}

const char* GetAppXMLName()
{
    return "morvane_rtas.xml";
}

const char* GetVstAppXMLName()
{
    return "morvane_vst.xml";
}

const char* GetViewXMLName()
{
    return "morvane_rtas_view.xml";
}

const MorvaneMessageName* GetMorvaneMessageNames(std::size_t* count)
{
    // A null count is accepted for callers that want only the table; otherwise it is set to ten,
    // the number of rows.
    if (count)
        *count = sizeof(kMessageNames) / sizeof(kMessageNames[0]);
    return kMessageNames;
}

void RegisterMorvaneCommands()
{
    ZMessageRegistry* registry = CreateMessageRegistry();
    // A name already present keeps its existing code; only missing names are defined.
    for (const MorvaneMessageName& entry : kMessageNames)
        if (!registry->IsDefined(entry.name))
            registry->Define(entry.name, entry.code);
}

void RegisterMorvaneClasses(ZApp* app)
{
    // Without an application or a class registry, nothing is registered and the call returns
    // without error.
    ZClassRegistry* registry = app ? app->GetClassRegistry() : nullptr;
    if (!registry)
        return;
    registry->RegisterStandard<MorvaneDocument>("MorvaneDocumentClass");
    registry->RegisterStandard<ZBroadBandReductionBay>("ZBroadBandReductionBayClass");
    registry->RegisterStandard<ZNoiseGateBay>("ZNoiseGateBayClass");
    registry->RegisterStandard<ZHumReductionBayLinPh>("ZHumReductionBayLinPhClass");
    registry->RegisterStandard<ZDiffBay>("ZDiffBayClass");
    registry->RegisterStandard<ZClickAndCrackleBay>("ZClickAndCrackleBayClass");
}

const char* const* GetMorvaneParameterNames()
{
    return kParameterNames;
}

} // namespace osmy
