#pragma once

#include "ZWindow.h"

namespace osmy {

// The DAE editor's window: a child window placed inside the host's plug-in
// window. The window object lives with the editor application; its native
// window is made at each opening and destroyed at each closing.
class DAE_PluginWindow : public ZWindow
{
public:
    DAE_PluginWindow(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "DAE_PluginWindowClass"; }
    ZString GetClassNameString() override { return ZString("DAE_PluginWindowClass"); }

    // Places the window at (x, y) and makes its native child of parent, unless it is not a
    // child window or has a native window already; then (re)makes the back buffer. True
    // when a native window exists afterwards.
    virtual bool CreateChildWindow(ZWindowHandle parent, int x, int y);
    // 0, 0, width, height.
    virtual void GetBounds(int& left, int& top, int& right, int& bottom);
};

} // namespace osmy
