#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace osmy {

// The framework's standard message names and their fixed codes.
#define OSMY_STANDARD_MESSAGES(X) \
    X(ZERROR, -1) \
    X(ZOK, 0) \
    X(ZABOUT, 1) \
    X(ZPREFSCHANGED, 2) \
    X(ZATTACHED, 3) \
    X(ZAUDIODRIVERSELECT, 4) \
    X(ZBAR, 5) \
    X(ZBOUNCE, 6) \
    X(ZBOXREDISTIBUTE, 7) \
    X(ZBUFFERCHANGED, 8) \
    X(ZBYPASS, 9) \
    X(ZBUTTON, 10) \
    X(ZBOUNCECANCEL, 11) \
    X(ZCANCEL, 12) \
    X(ZCHILDRESIZED, 13) \
    X(ZCLOSE, 14) \
    X(ZCOPY, 15) \
    X(ZCREATE, 16) \
    X(ZCUT, 17) \
    X(ZDELETE, 18) \
    X(ZDETACHED, 19) \
    X(ZDRAW, 20) \
    X(ZDOCUMENTCHANGED, 21) \
    X(ZDOCUMENTCLOSED, 22) \
    X(ZDOCUMENTNEW, 23) \
    X(ZDOCNEXT, 24) \
    X(ZDOCPREV, 25) \
    X(ZDOCCLOSE, 26) \
    X(ZDOCSELECT, 27) \
    X(ZEDIT, 28) \
    X(ZELEMENTCHANGED, 29) \
    X(ZELEMENTUPDATED, 30) \
    X(ZFILECLOSE, 31) \
    X(ZFILEOPEN, 32) \
    X(ZFILENEW, 33) \
    X(ZFILESAVE, 34) \
    X(ZFILESAVEAS, 35) \
    X(ZFOO, 36) \
    X(ZFRAMERESIZED, 37) \
    X(ZHIDE, 38) \
    X(ZHZOOMTOALL, 39) \
    X(ZHZOOMTOSAMPLE, 40) \
    X(ZKEYCOMMAND, 41) \
    X(ZKNOB, 42) \
    X(ZLABEL, 43) \
    X(ZHZOOMOUT, 44) \
    X(ZLOOPERSTART, 46) \
    X(ZLOOP, 47) \
    X(ZMAXBUFFERCHANGED, 48) \
    X(ZMETER, 51) \
    X(ZHZOOMIN, 52) \
    X(ZVZOOMIN, 53) \
    X(ZMODALENABLE, 54) \
    X(ZMODALDISABLE, 55) \
    X(ZMOUSEDOWN, 56) \
    X(ZMOUSEUP, 57) \
    X(ZMOUSEDOUBLECLICK, 58) \
    X(ZMOUSEMOVED, 59) \
    X(ZMOVEFORWARDSMALL, 60) \
    X(ZMOVEBACKSMALL, 61) \
    X(ZMOVEFORWARDLARGE, 62) \
    X(ZMOVEBACKLARGE, 63) \
    X(ZMOVEPLAYHEADTOIN, 64) \
    X(ZMOVEPLAYHEADTOOUT, 65) \
    X(ZMOVEPLAYHEADTOHOME, 66) \
    X(ZMOVEPLAYHEADTOEND, 67) \
    X(ZMOVEINPOINTTOPLAYHEAD, 68) \
    X(ZMOVEOUTPOINTTOPLAYHEAD, 69) \
    X(ZMOVED, 70) \
    X(ZMUTE, 71) \
    X(ZPASTE, 72) \
    X(ZPLAY, 73) \
    X(ZPRESETSAVE, 74) \
    X(ZPRESETLOAD, 75) \
    X(ZPORTVALUECHANGED, 76) \
    X(ZPRINTLINE, 80) \
    X(ZQUEUECHANGED, 81) \
    X(ZQUIT, 82) \
    X(ZRADIOBUTTONPRESSED, 83) \
    X(ZRADIOOFF, 84) \
    X(ZRANGECHANGED, 85) \
    X(ZREADY, 86) \
    X(ZRECORDSTART, 87) \
    X(ZREDO, 88) \
    X(ZRESIZE, 89) \
    X(ZSAVE, 90) \
    X(ZSAVEAS, 91) \
    X(ZSELECTALL, 93) \
    X(ZSELECTIONREDO, 94) \
    X(ZSELECTIONUNDO, 95) \
    X(ZSELECTNONE, 96) \
    X(ZSETDEFAULTS, 97) \
    X(ZSHOW, 98) \
    X(ZSHOWPREFS, 99) \
    X(ZSIZED, 100) \
    X(ZSIZING, 101) \
    X(ZSLIDER, 102) \
    X(ZSOLO, 103) \
    X(ZSTOP, 104) \
    X(ZSYSSCROLLEVENT, 105) \
    X(ZSYSCONTROLHITEVENT, 106) \
    X(ZSYSCONTROLTRACKEVENT, 107) \
    X(ZSAMPLERATECHANGED, 108) \
    X(ZRESET, 109) \
    X(ZTIMER, 110) \
    X(ZUNDO, 111) \
    X(ZWHATEVER, 112) \
    X(ZWHATYOUTALKINBOUTWILLIS, 113) \
    X(ZWINDOWCLOSED, 114) \
    X(ZWINDOWOFFSETCHANGED, 115) \
    X(ZWINFORCEREDRAW, 116) \
    X(ZWINNEW, 117) \
    X(ZWINMINIMIZE, 118) \
    X(ZWINRESTORE, 119) \
    X(ZWINCLOSE, 120) \
    X(ZWINNEXT, 121) \
    X(ZWINPREV, 122) \
    X(ZWINTILEH, 123) \
    X(ZWINTILEV, 124) \
    X(ZWINCASCADE, 125) \
    X(ZWINTOOLACTIVATE, 126) \
    X(ZWINTOOLDEACTIVATE, 127) \
    X(ZWINHALFNORMALSIZE, 128) \
    X(ZWINDOUBLENORMALSIZE, 129) \
    X(ZWINNORMALSIZE, 130) \
    X(ZQTEVENT, 131) \
    X(ZATTACHEDTOELEMENT, 132) \
    X(ZSHOWDIALOG, 133) \
    X(ZENABLE, 134) \
    X(ZDISABLE, 135) \
    X(ZDONEBOUNCING, 136) \
    X(ZDONESAVING, 137) \
    X(ZGOTOURL, 138) \
    X(ZSCALEHORIZONTAL, 139) \
    X(ZSCALEVERTICAL, 140) \
    X(ZSYSCONTROLNOTIFICATION, 141) \
    X(ZTEXTINPUT, 142) \
    X(ZKEYDOWN, 143) \
    X(ZADDTOOLBARITEM, 144) \
    X(ZREMOVETOOLBARITEM, 145) \
    X(ZMIDINOTEON, 146) \
    X(ZMIDINOTEOFF, 147) \
    X(ZMIDIPOLYPRESSURE, 148) \
    X(ZMIDICONTROLLER, 149) \
    X(ZMIDIPROGRAMCHANGE, 150) \
    X(ZMIDICHANNELPRESSURE, 151) \
    X(ZMIDIPITCHBEND, 152) \
    X(ZMIDITIMECODE, 153) \
    X(ZMIDISYSEX, 154) \
    X(ZMIDIMONITOR, 155) \
    X(ZMIDISEQUENCERFILLREQUEST, 156) \
    X(ZDOCUMENTLOADED, 157) \
    X(ZSHOWSYSDIALOG, 158) \
    X(ZWMGRAPHNOTIFY, 159) \
    X(ZRELEASEMOVIE, 160) \
    X(ZMOUSEENTERED, 161) \
    X(ZMOUSELEFT, 162) \
    X(PLUGINSAVETOPRESETA, 163) \
    X(PLUGINRECALLPRESETA, 164) \
    X(PLUGINSAVETOPRESETB, 165) \
    X(PLUGINRECALLPRESETB, 166) \
    X(PLUGINSAVETOPRESETC, 167) \
    X(PLUGINRECALLPRESETC, 168) \
    X(PLUGINSAVETOPRESETD, 169) \
    X(PLUGINRECALLPRESETD, 170) \
    X(ZSENDTOITUNES, 182) \
    X(ZSENDREGIONSTOITUNES, 183) \
    X(ZENABLEQAPP, 184) \
    X(ZPRESETLOADBEGIN, 185) \
    X(ZPRESETLOADEND, 186) \
    X(ZUSERMESSAGESTART, 0x1000000)
enum ZMessageCode : std::int32_t {
#define OSMY_MESSAGE_ENUM(name, code) name = code,
    OSMY_STANDARD_MESSAGES(OSMY_MESSAGE_ENUM)
#undef OSMY_MESSAGE_ENUM
};

// Codes the window layer uses without a registered name.
inline constexpr std::int32_t ZMENUCOMMAND_CODE = 49;
inline constexpr std::int32_t ZMENUPOPUP_CODE = 50;
inline constexpr std::int32_t ZMOUSEWHEEL_CODE = 181;

// Symbolic message names of descriptions to codes; case-sensitive. One per
// module, written while the module attaches and only read afterwards.
class ZMessageRegistry {
public:
    // Throws ZException (-1, "Message already defined") for a name already present.
    void Define(std::string_view name, std::int32_t code);
    // Throws ZException (-1, "Message not found") for an unknown name.
    std::int32_t Lookup(std::string_view name) const;
    bool IsDefined(std::string_view name) const;
    std::size_t Count() const { return mCodes.size(); }
    void Clear() { mCodes.clear(); }

    // The standard names and codes, in code order.
    struct StandardEntry {
        const char* name;
        std::int32_t code;
    };
    static const StandardEntry* StandardTable(std::size_t* count);

private:
    std::map<std::string, std::int32_t, std::less<>> mCodes;
};

// Makes the module's registry, filled with the standard names; a second call
// keeps the existing one.
ZMessageRegistry* CreateMessageRegistry();
// Deletes the module's registry; the pointer becomes null. Safe to repeat.
void DestroyMessageRegistry();
// The module's registry, or null before creation and after destruction.
ZMessageRegistry* GetMessageRegistry();
// Lookup through the module's registry; throws ZException when there is none.
std::int32_t LookupMessage(std::string_view name);

} // namespace osmy
