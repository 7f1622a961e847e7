#pragma once

#include <cstdint>

namespace osmy {

// Keyboard translation shared by the backends: X keysyms to the framework's
// virtual-key codes and to the Unicode character a key types.
class ZKeyTable
{
public:
    // The virtual-key code of a keysym; 0 when the key has none.
    static uint8_t VirtualKeyFromKeysym(uint32_t keysym);
    // The character a keysym types (Latin-1, the legacy keysyms of other scripts,
    // Unicode keysyms, the keypad, and the few function keys that type a control
    // character); 0 when none.
    static char32_t UnicodeFromKeysym(uint32_t keysym);
};

} // namespace osmy
