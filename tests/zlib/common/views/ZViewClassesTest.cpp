/*
 * Several libraries add their class names to the framework class set, in mixed order and once
 * twice over, and the set must still come out in the one order of kExpected, with each name also
 * present in the static kFrameworkClassNames table. A second test builds a view from a bare view
 * description for each listed class that is not skipped, and checks that base and helper classes
 * stay out of the app's registry.
 */
#include "ControlTestSupport.h"

#include "ZAudioDocument.h"
#include "ZClassRegistry.h"
#include "ZFrameworkClasses.h"
#include "ZSignalBay.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace osmy {
namespace {

using namespace test;

// Every framework class this library and the core add, in the set's order.
const std::vector<std::string> kExpected = {
    "ZWindowClass",           "ZPluginWindowClass",       "ZPluginLogoViewClass",      "ZPluginBackgroundClass",
    "ZViewClass",             "DrawImageClass",           "ZBevelViewClass",           "ZBoxClass",
    "ZStringViewClass",       "ZWorkAreaBackgroundClass", "ZGraphAreaBackgroundClass", "ZArcKnobClass",
    "ZBitmapButtonClass",     "ZLabelButtonClass",        "ZRadioButtonGroupClass",    "ZFloatEditClass",
    "ZMetalButtonClass",      "ZMetalDividerViewClass",   "ZMetalPopupMenuClass",      "ZMetalSliderClass",
    "ZMeterClass",            "ZMidiBWKeysView",          "ZNyquistZoomScrollViewClass", "ZAudioDocumentClass",
    "ZSimpleTabClass",        "ZSimpleTabMgrClass",
    "LeftRightSpanScaleClass", "VertScaleClass",          "HorizTicksClass",           "ZElementClass",
    "ZSignalBayClass",        "ZElementBayClass",         "ZThruBayClass",
};

TEST(ZViewClassesTest, FrameworkSetListsEveryClassInItsOrder)
{
    ZFrameworkClassSetSwap isolated;
    // Libraries add theirs in any order; the set keeps its own.
    ZSignalBay::AddFrameworkClasses();
    AddViewFrameworkClasses();
    ZElement::AddFrameworkClasses();
    ZAudioDocument::AddFrameworkClasses();
    AddViewFrameworkClasses(); // a second call adds nothing
    EXPECT_EQ(FrameworkClassNames(), kExpected);
    // Each expected name must also be in kFrameworkClassNames; this checks that the table holds
    // the name, not where it stands in the table.
    for (const std::string& name : kExpected)
        EXPECT_NE(std::find(std::begin(kFrameworkClassNames), std::end(kFrameworkClassNames), name),
                  std::end(kFrameworkClassNames))
            << name;
}

class ZViewClassesAppTest : public ControlTest
{
};

TEST_F(ZViewClassesAppTest, EveryRegisteredViewClassMakesItsView)
{
    for (const std::string& name : kExpected) {
        // These classes are left out of the view check. The find on "Bay" catches ZSignalBayClass,
        // ZElementBayClass and ZThruBayClass at once.
        if (name == "ZWindowClass" || name == "ZPluginWindowClass" || name == "ZAudioDocumentClass" ||
            name == "ZElementClass" || name.find("Bay") != std::string::npos ||
            name == "ZMidiBWKeysView") // needs a MIDI manager: ZMidiBWKeysViewTest
            continue;
        // Each description is the same 20 by 20 view at the origin, with only the class name
        // changed.
        auto view = FromXML<ZView>("<view name=\"v\" class=\"" + name +
                                   "\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"20\" height=\"20\"/></view>");
        // The class name is streamed into the failure, so a class that made no view names itself.
        EXPECT_TRUE(view) << name;
    }
    // Bases and helpers that no description names are not registered.
    for (const char* name : {"ZControlClass", "ZSplitterBarClass", "ZScaleViewClass"})
        EXPECT_FALSE(app.GetClassRegistry()->IsRegistered(name)) << name;
}

} // namespace
} // namespace osmy
