/*
 * Registers, with the application's class registry, the view classes that a layout description can
 * name, each under its class-name string. RegisterMorvaneViewClasses returns without registering
 * anything when it is given no application or the application has no registry.
 */
#include "MorvaneViewClasses.h"

#include "ZApp.h"
#include "ZClassRegistry.h"
#include "MorvaneCreditsRoll.h"
#include "MorvaneSpectroGramView.h"
#include "ZMorvaneBroadBandSliderGroup.h"
#include "ZMorvaneMeter.h"
#include "ZMorvaneMiniViews.h"
#include "ZMorvaneNoiseGateWaveform.h"
#include "ZMorvaneRotatingSlider.h"
#include "ZMorvaneStringView.h"
#include "ZScaleView.h"
#include "ZScrollView.h"
#include "ZSimpleHTMLView.h"
#include "ZTwoPaneView.h"
#include "ZSlider.h"
#include "ZSpectrogramDataView.h"

namespace osmy {

void RegisterMorvaneViewClasses(ZApp* app)
{
    // With no application there is nothing to register with, so the call does nothing.
    if (app == nullptr)
        return;
    ZClassRegistry* registry = app->GetClassRegistry();
    if (registry == nullptr)
        return;
    // One line per class, in the set's order; the product's own views and the
    // generic views built elsewhere join here as they are built.
    registry->RegisterStandard<ZMorvaneBroadBandSliderGroup>("MorvaneBroadBandSliderGroupClass");
    // Each string is the name a layout uses to ask the registry for that class, so renaming one
    // breaks every layout that names it.
    registry->RegisterStandard<MorvaneCreditsRoll>("MorvaneCreditsRollClass");
    registry->RegisterStandard<ZMorvaneMeter>("MorvaneMeterClass");
    registry->RegisterStandard<ZMorvaneMiniBroadBandView>("MorvaneMiniBroadBandClass");
    registry->RegisterStandard<ZMorvaneMiniClickCrackleView>("MorvaneMiniClickCrackleClass");
    registry->RegisterStandard<ZMorvaneMiniHumRumbleView>("MorvaneMiniHumRumbleClass");
    registry->RegisterStandard<ZMorvaneMiniNoiseGateView>("MorvaneMiniNoiseGateClass");
    registry->RegisterStandard<ZMorvaneNoiseGateWaveform>("MorvaneNoiseGateWaveformClass");
    registry->RegisterStandard<MorvaneSpectroGramView>("MorvaneSpectroGramViewClass");
    registry->RegisterStandard<ZMorvaneRotatingSlider>("MorvaneRotatingSliderClass");
    registry->RegisterStandard<ZMorvaneStringView>("MorvaneStringViewClass");
    // From here on, framework views are registered under their own Z-prefixed class names.
    registry->RegisterStandard<ZScrollView>("ZScrollViewClass");
    registry->RegisterStandard<ZDiscreteSlider>("ZDiscreteSliderClass");
    registry->RegisterStandard<ZTwoPaneView>("ZTwoPaneViewClass");
    registry->RegisterStandard<ZSimpleHTMLView>("ZSimpleHTMLViewClass");
    registry->RegisterStandard<ZSpectrogramDataView>("ZSpectrogramDataViewClass");
    registry->RegisterStandard<ZScaleView>("ZScaleViewClass");
}

} // namespace osmy
