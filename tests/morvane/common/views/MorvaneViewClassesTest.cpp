/*
 * Checks that RegisterMorvaneViewClasses adds the product's view classes to an application's class
 * registry. A layout naming ZScaleViewClass is refused before the call and built after it, while
 * framework base classes stay unregistered.
 */
#include "MorvaneViewClasses.h"

#include "ZApp.h"
#include "ZClassRegistry.h"
#include "ZException.h"
#include "ZMessageRegistry.h"
#include "ZScaleView.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <gtest/gtest.h>

#include <string>

namespace osmy {
namespace {

// A bare application whose audio-manager hook does nothing, which is enough to own a class
// registry.
class EditorApp : public ZApp
{
public:
    ~EditorApp() override = default;
    void AddAudioManager(const boost::shared_ptr<ZXMLElement>&) override {}
};

// Returns the first top-level element of the parsed text.
boost::shared_ptr<ZXMLElement> Parse(const std::string& text)
{
    ZXMLDocument document(text.data(), static_cast<int>(text.size()));
    return document.GetChild(0);
}

const char* const kScaleView =
    "<view name=\"zoom\" class=\"ZScaleViewClass\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"10\" "
    "height=\"10\"/></view>";

TEST(RegisterMorvaneViewClassesTest, ProductSetMakesItsViews)
{
    CreateMessageRegistry();
    EditorApp app;
    ZClassRegistry* registry = app.GetClassRegistry();
    // Without the product set a layout naming its classes fails in the registry.
    try {
        registry->CreateObject("ZScaleViewClass", Parse(kScaleView));
        ADD_FAILURE();
    } catch (const ZException& e) {
        EXPECT_EQ(e.GetMessage().ToStdString(), "Unregistered Class ZScaleViewClass found in xml\n");
    }
    RegisterMorvaneViewClasses(&app);
    for (const char* name :
         {"MorvaneBroadBandSliderGroupClass", "MorvaneCreditsRollClass", "MorvaneMeterClass",
          "MorvaneMiniBroadBandClass", "MorvaneMiniClickCrackleClass", "MorvaneMiniHumRumbleClass",
          "MorvaneMiniNoiseGateClass", "MorvaneNoiseGateWaveformClass", "MorvaneSpectroGramViewClass", "MorvaneRotatingSliderClass",
          "MorvaneStringViewClass", "ZScrollViewClass", "ZDiscreteSliderClass", "ZTwoPaneViewClass",
          "ZSimpleHTMLViewClass", "ZSpectrogramDataViewClass", "ZScaleViewClass"}) {
        EXPECT_TRUE(registry->IsRegistered(name)) << name;
    }
    // Once registered, the class builds a ZScaleView that carries the name from its XML.
    auto view = boost::dynamic_pointer_cast<ZScaleView>(registry->CreateObject("ZScaleViewClass", Parse(kScaleView)));
    ASSERT_TRUE(view);
    EXPECT_STREQ(view->GetName(), "zoom");
    // The product set does not register the framework's bases.
    EXPECT_FALSE(registry->IsRegistered("ZControlClass"));
    // With a null application the call must return without throwing.
    RegisterMorvaneViewClasses(nullptr); // no application: nothing to do
}

} // namespace
} // namespace osmy
