/*
 * A ZWindow that can be created as a native child inside a host window and that reports its local
 * bounds as four integers.
 */
#include "DAE_PluginWindow.h"

#include "ZException.h"

#include <cstring>

namespace osmy {

DAE_PluginWindow::DAE_PluginWindow(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZWindow(element, looper)
{
}

bool DAE_PluginWindow::IsKindOf(const char* className) const
{
    // Claims its own class name first, then defers to the base class.
    if (className && std::strcmp(className, "DAE_PluginWindowClass") == 0)
        return true;
    return ZWindow::IsKindOf(className);
}

bool DAE_PluginWindow::CreateChildWindow(ZWindowHandle parent, int x, int y)
{
    // Only a child window with no native window yet is moved by the offset and created; a back
    // buffer is made in every case.
    if (IsChildWindow() && !GetNativeWindow()) {
        const ZRect outer = GetOuterRect();
        MoveToStoredRect(ZPoint(outer.left + x, outer.top + y));
        CreateNativeWindow(nullptr, parent);
    }
    CreateBackBuffer();
    return GetNativeWindow() != nullptr;
}

void DAE_PluginWindow::GetBounds(int& left, int& top, int& right, int& bottom)
{
    // All four values stay zero if GetLocalBounds throws.
    left = top = right = bottom = 0;
    try {
        const ZRect bounds = GetLocalBounds();
        left = bounds.left;
        top = bounds.top;
        right = bounds.right;
        bottom = bounds.bottom;
    } catch (const ZException& error) {
        error.Report();
    }
}

} // namespace osmy
