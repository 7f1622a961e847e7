#pragma once

#include <cstdint>
#include <string>

namespace osmy {

class ZNativeWindowClient;

// The window procedure of a class: it receives the creating client on the
// first message and decides what reaches it afterwards.
using ZWindowProcedure = long (*)(uintptr_t handle, unsigned message, uintptr_t wParam, intptr_t lParam);

// A window class record, field by field as the framework fills it.
struct ZWindowClassRecord
{
    uint32_t size = 48;
    uint32_t style = 0;
    ZWindowProcedure procedure = nullptr;
    int classExtra = 0;
    int windowExtra = 0;
    uintptr_t instance = 0;
    uintptr_t icon = 0;
    uintptr_t cursor = 0;
    uintptr_t background = 0;
    std::string menuName;
    std::string className;
    uintptr_t smallIcon = 0;
};

// Class styles.
constexpr uint32_t kClassVRedraw = 1;
constexpr uint32_t kClassHRedraw = 2;
constexpr uint32_t kClassDoubleClicks = 8;

// The module's registered window classes, keyed by (name, instance). A
// window can only be created for a registered class. One per module; written
// from the module's attach and detach.
class ZWindowClassTable
{
public:
    // An atom (non-zero) for a new class, 0 when it is registered already or has no name.
    static uint16_t Register(const ZWindowClassRecord& record);
    static bool Unregister(const std::string& className, uintptr_t instance);
    static bool IsRegistered(const std::string& className, uintptr_t instance);
    static bool Find(const std::string& className, uintptr_t instance, ZWindowClassRecord* out);

    // The module's resource handle (the instance of its classes); 0 when not attached.
    static uintptr_t GetResourceModule();
    static void SetResourceModule(uintptr_t instance);
    // Loads an icon resource of the module; the modules carry none, so 0.
    static uintptr_t LoadIcon(int resourceId);
    static void DestroyIcon(uintptr_t icon);
    // The system arrow cursor's handle.
    static constexpr uintptr_t kArrowCursor = 32512;
};

} // namespace osmy
