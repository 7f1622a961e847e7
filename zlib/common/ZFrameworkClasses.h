#pragma once

// Classes of the windows, views, controls, plug-in adapter and audio data
// libraries that the core names but does not build. Each library defines its
// own and adds its creatable classes to the framework class set
// (AddFrameworkClass in ZClassRegistry.h) under the names below.

#include <boost/shared_ptr.hpp>

namespace osmy {

// Windows, views and drawing.
class ZWindow;
class ZWindowManager;
class ZView;
class ZBitmap;

// Controls and generic views.
class ZPluginWindow;
class ZPluginLogoView;
class ZPluginBackground;
class DrawImage;
class ZBevelView;
class ZBox;
class ZStringView;
class ZWorkAreaBackground;
class ZGraphAreaBackground;
class ZArcKnob;
class ZBitmapButton;
class ZLabelButton;
class ZRadioButtonGroup;
class ZFloatEdit;
class ZMetalButton;
class ZMetalDividerView;
class ZMetalPopupMenu;
class ZMetalSlider;
class ZMeter;
class ZMidiBWKeysView;
class ZNyquistZoomScrollView;
class ZSimpleTab;
class ZSimpleTabMgr;
class LeftRightSpanScale;
class VertScale;
class HorizTicks;
class ZWindowsGetFileDialog;
class ZProgressDialog;

// Audio data model.
class ZAudioBlend;
class ZAudioData;
class ZAudioDataFile;
class ZRawData;
class ZAudioEDL;
class ZAudioEdit;
class ZRedux;

// The one process-wide switch every view consults before it shows a tooltip.
void SetToolTipsEnabled(bool enabled);

// The same object when the view is a ZLabelButton, else empty.
boost::shared_ptr<ZLabelButton> ZLabelButtonCast(const boost::shared_ptr<ZView>& view);

// Registry names of the framework class set, in registration order.
inline constexpr const char* kFrameworkClassNames[] = {
    "ZWindowClass",         "ZPluginWindowClass",        "ZPluginLogoViewClass",  "ZPluginBackgroundClass",
    "ZViewClass",           "DrawImageClass",            "ZBevelViewClass",       "ZBoxClass",
    "ZStringViewClass",     "ZWorkAreaBackgroundClass",  "ZGraphAreaBackgroundClass",
    "ZArcKnobClass",        "ZBitmapButtonClass",        "ZLabelButtonClass",     "ZRadioButtonGroupClass",
    "ZFloatEditClass",      "ZMetalButtonClass",         "ZMetalDividerViewClass", "ZMetalPopupMenuClass",
    "ZMetalSliderClass",    "ZMeterClass",               "ZMidiBWKeysView",       "ZNyquistZoomScrollViewClass",
    "ZAudioDocumentClass",  "ZSimpleTabClass",           "ZSimpleTabMgrClass",    "LeftRightSpanScaleClass",
    "VertScaleClass",       "HorizTicksClass",           "ZElementClass",         "ZSignalBayClass",
    "ZElementBayClass",     "ZThruBayClass",             "ZMeterBayClass",        "ZAudioBlend",
};

} // namespace osmy
