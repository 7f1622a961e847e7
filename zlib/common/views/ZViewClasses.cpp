/*
 * Registers this library's windows, views and controls with the framework class set, each under
 * the name an XML element's class attribute uses, mapped to a standard creator for its C++ type.
 * It then gives ZView a placeholder maker. That maker builds a string view showing the class name
 * for an element whose registered class is not a view. Registration and the placeholder maker
 * together let a window description name any of these types by string.
 */
#include "ZViewClasses.h"

#include "ZApp.h"
#include "ZArcKnob.h"
#include "ZBWKeys.h"
#include "ZBevelView.h"
#include "ZBitmapButton.h"
#include "ZBox.h"
#include "ZNyquistZoomScrollView.h"
#include "ZPluginWindow.h"
#include "ZScaleView.h"
#include "ZClassRegistry.h"
#include "ZFloatEdit.h"
#include "ZMetalControls.h"
#include "ZRadioButton.h"
#include "ZMeter.h"
#include "ZSimpleTab.h"
#include "ZStringView.h"
#include "ZView.h"
#include "ZWindow.h"
#include "ZXMLElement.h"

namespace osmy {

namespace {

// A registered class that is not a view shows its class name.
boost::shared_ptr<ZView> MakeStringPlaceholder(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper,
                                               const char* className)
{
    // Made from the same element and looper the real class would have been given, so the
    // placeholder is built from the same description.
    auto view = boost::shared_ptr<ZStringView>(new ZStringView(element, looper));
    // A null class name gives an empty label rather than a ZString built from a null pointer.
    view->SetText(ZString(className != nullptr ? className : ""));
    return view;
}

} // namespace

// The names are the class attribute values XML uses, as the file dialog's window element asks for
// ZWindowClass.
void AddViewFrameworkClasses()
{
    // One line per class; the framework set orders them.
    AddFrameworkClass("ZWindowClass", &MakeStandardCreator<ZWindow>);
    AddFrameworkClass("ZPluginWindowClass", &MakeStandardCreator<ZPluginWindow>);
    AddFrameworkClass("ZPluginLogoViewClass", &MakeStandardCreator<ZPluginLogoView>);
    AddFrameworkClass("ZPluginBackgroundClass", &MakeStandardCreator<ZPluginBackground>);
    AddFrameworkClass("ZViewClass", &MakeStandardCreator<ZView>);
    AddFrameworkClass("DrawImageClass", &MakeStandardCreator<DrawImage>);
    AddFrameworkClass("ZBevelViewClass", &MakeStandardCreator<ZBevelView>);
    AddFrameworkClass("ZBoxClass", &MakeStandardCreator<ZBox>);
    AddFrameworkClass("ZStringViewClass", &MakeStandardCreator<ZStringView>);
    AddFrameworkClass("ZWorkAreaBackgroundClass", &MakeStandardCreator<ZWorkAreaBackground>);
    AddFrameworkClass("ZGraphAreaBackgroundClass", &MakeStandardCreator<ZGraphAreaBackground>);
    AddFrameworkClass("ZBitmapButtonClass", &MakeStandardCreator<ZBitmapButton>);
    AddFrameworkClass("ZLabelButtonClass", &MakeStandardCreator<ZLabelButton>);
    AddFrameworkClass("ZArcKnobClass", &MakeStandardCreator<ZArcKnob>);
    AddFrameworkClass("ZRadioButtonGroupClass", &MakeStandardCreator<ZRadioButtonGroup>);
    AddFrameworkClass("ZFloatEditClass", &MakeStandardCreator<ZFloatEdit>);
    AddFrameworkClass("ZMetalButtonClass", &MakeStandardCreator<ZMetalButton>);
    AddFrameworkClass("ZMetalDividerViewClass", &MakeStandardCreator<ZMetalDividerView>);
    AddFrameworkClass("ZMetalPopupMenuClass", &MakeStandardCreator<ZMetalPopupMenu>);
    AddFrameworkClass("ZMetalSliderClass", &MakeStandardCreator<ZMetalSlider>);
    // Unlike its neighbours this name has no Class suffix: an element must spell it exactly so to
    // get the keyboard view.
    AddFrameworkClass("ZMidiBWKeysView", &MakeStandardCreator<ZMidiBWKeysView>);
    AddFrameworkClass("ZNyquistZoomScrollViewClass", &MakeStandardCreator<ZNyquistZoomScrollView>);
    AddFrameworkClass("LeftRightSpanScaleClass", &MakeStandardCreator<LeftRightSpanScale>);
    AddFrameworkClass("VertScaleClass", &MakeStandardCreator<VertScale>);
    AddFrameworkClass("HorizTicksClass", &MakeStandardCreator<HorizTicks>);
    AddFrameworkClass("ZMeterClass", &MakeStandardCreator<ZMeter>);
    AddFrameworkClass("ZSimpleTabClass", &MakeStandardCreator<ZSimpleTab>);
    AddFrameworkClass("ZSimpleTabMgrClass", &MakeStandardCreator<ZSimpleTabMgr>);
    // Set after the classes are added; the maker receives the element, the looper and the class
    // name.
    ZView::SetPlaceholderMaker(&MakeStringPlaceholder);
}

} // namespace osmy
