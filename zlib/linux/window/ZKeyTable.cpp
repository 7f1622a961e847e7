/*
 * Translates X keysyms into the framework's virtual-key codes and typed characters, and Unicode
 * characters into Windows-1252 bytes. VirtualKeyFromKeysym handles letters, digits and numeric
 * ranges arithmetically before searching kKeys and the shifted digits linearly. AnsiFromUnicode
 * passes through the ranges both sets share and searches kCp1252High for the rest. All three are
 * stateless lookups over constant tables.
 */
#include "ZKeyTable.h"

#include "ZNativeMessages.h"

#include <array>

namespace osmy {

namespace {

// One row of the linear keysym table. Several keysyms may map to the same code, and the first
// matching row wins.
struct KeyEntry
{
    uint32_t keysym;
    uint8_t vk;
};

// Keysyms are the X protocol's published values.
constexpr KeyEntry kKeys[] = {
    {0xff08, vk::kBack},     {0xff09, vk::kTab},      {0xfe20, vk::kTab} /* ISO_Left_Tab */,
    {0xff0d, vk::kReturn},   {0xff8d, vk::kReturn} /* KP_Enter */,
    {0xff1b, vk::kEscape},   {0x0020, vk::kSpace},
    {0xff55, vk::kPrior},    {0xff56, vk::kNext},     {0xff57, vk::kEnd},      {0xff50, vk::kHome},
    {0xff51, vk::kLeft},     {0xff52, vk::kUp},       {0xff53, vk::kRight},    {0xff54, vk::kDown},
    {0xff63, vk::kInsert},   {0xffff, vk::kDelete},
    {0xff95, vk::kHome} /* KP_Home */, {0xff96, vk::kLeft}, {0xff97, vk::kUp}, {0xff98, vk::kRight},
    {0xff99, vk::kDown},     {0xff9a, vk::kPrior},    {0xff9b, vk::kNext},     {0xff9c, vk::kEnd},
    {0xff9e, vk::kInsert},   {0xff9f, vk::kDelete},
    {0xffe1, vk::kShift},    {0xffe2, vk::kShift},    {0xffe3, vk::kControl},  {0xffe4, vk::kControl},
    {0xffe9, vk::kMenu},     {0xffea, vk::kMenu},     {0xff7e, vk::kMenu} /* Mode_switch */,
    {0xff13, 19} /* Pause */, {0xffe5, 20} /* Caps_Lock */, {0xff61, 44} /* Print */,
    {0xff7f, 144} /* Num_Lock */, {0xff14, 145} /* Scroll_Lock */,
    {0xffaa, 106} /* KP_Multiply */, {0xffab, 107} /* KP_Add */, {0xffac, 108} /* KP_Separator */,
    {0xffad, 109} /* KP_Subtract */, {0xffae, 110} /* KP_Decimal */, {0xffaf, 111} /* KP_Divide */,
    {0x003b, 186}, {0x003a, 186}, {0x003d, 187}, {0x002b, 187}, {0x002c, 188}, {0x003c, 188},
    {0x002d, 189}, {0x005f, 189}, {0x002e, 190}, {0x003e, 190}, {0x002f, 191}, {0x003f, 191},
    {0x0060, 192}, {0x007e, 192}, {0x005b, 219}, {0x007b, 219}, {0x005c, 220}, {0x007c, 220},
    {0x005d, 221}, {0x007d, 221}, {0x0027, 222}, {0x0022, 222},
};

// The upper half of Windows-1252 where it differs from Latin-1 (0x80..0x9F).
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

uint8_t ZKeyTable::VirtualKeyFromKeysym(uint32_t keysym)
{
    // Lower-case letters give the upper-case code, so a and A give one virtual key.
    if (keysym >= 'a' && keysym <= 'z')
        return static_cast<uint8_t>(keysym - 'a' + 'A');
    if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9'))
        return static_cast<uint8_t>(keysym);
    // Example: 0xffbe gives kF1 (112), and 0xffc0 gives 112 + 2 = 114.
    if (keysym >= 0xffbe && keysym <= 0xffd5) // F1..F24
        return static_cast<uint8_t>(vk::kF1 + (keysym - 0xffbe));
    // Example: 0xffb3 gives 96 + 3 = 99.
    if (keysym >= 0xffb0 && keysym <= 0xffb9) // KP_0..KP_9
        return static_cast<uint8_t>(96 + (keysym - 0xffb0));
    for (const KeyEntry& entry : kKeys)
        if (entry.keysym == keysym)
            return entry.vk;
    // Shifted digits on common layouts carry the digit's key.
    static constexpr char kShiftedDigits[] = ")!@#$%^&*(";
    // The index is the digit: '!' at index 1 gives '1', and '(' at index 9 gives '9'.
    for (int i = 0; i < 10; ++i)
        if (keysym == static_cast<uint32_t>(kShiftedDigits[i]))
            return static_cast<uint8_t>('0' + i);
    // 0 tells the caller the key has no virtual-key code.
    return 0;
}

int ZKeyTable::AnsiFromUnicode(char32_t character)
{
    // These ranges have the same code in both sets, so the value passes through. Anything in
    // 0x80..0x9F or above 0xFF must be found in the table.
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return static_cast<int>(character);
    for (std::size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == character)
            return static_cast<int>(0x80 + i);
    // -1 means the character has no single byte in this set.
    return -1;
}

char32_t ZKeyTable::UnicodeFromKeysym(uint32_t keysym)
{
    // Printable ASCII and the upper Latin-1 range are their own code points.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        return keysym;
    // Unicode keysyms hold the code point in the low 24 bits: 0x010020AC gives 0x20AC.
    if ((keysym & 0xff000000u) == 0x01000000u) // Unicode keysyms
        return keysym & 0x00ffffffu;
    switch (keysym) {
    case 0xff08: return 8;  // BackSpace
    case 0xff09: return 9;  // Tab
    case 0xff0d: return 13; // Return
    case 0xff8d: return 13; // KP_Enter
    case 0xff1b: return 27; // Escape
    case 0x20ac: return 0x20AC; // EuroSign
    default: break;
    }
    // Keypad digits type their digit: 0xffb3 gives '3'.
    if (keysym >= 0xffb0 && keysym <= 0xffb9)
        return U'0' + (keysym - 0xffb0);
    // 0 when the keysym types nothing, as for a modifier or an arrow key.
    return 0;
}

} // namespace osmy
