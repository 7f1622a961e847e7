#pragma once

#include <cstdint>

namespace osmy {

// Keyboard translation shared by the backends: X keysyms to the framework's
// virtual-key codes, and typed characters to the one ANSI (Windows-1252)
// byte a character message carries.
class ZKeyTable
{
public:
    // The virtual-key code of a keysym; 0 when the key has none.
    static uint8_t VirtualKeyFromKeysym(uint32_t keysym);
    // The Windows-1252 byte of a Unicode character; -1 when the code page lacks it.
    static int AnsiFromUnicode(char32_t character);
    // The character a keysym types (Latin-1 keysyms, Unicode keysyms and the
    // few function keys that type a control character); 0 when none.
    static char32_t UnicodeFromKeysym(uint32_t keysym);
};

} // namespace osmy
