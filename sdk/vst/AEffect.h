#pragma once

// The VST 2.4 binary interface between a host and an effect: the effect structure, the core
// dispatcher and host opcodes, the effect flags and the string limits. Written for this project
// from the published layout of the interface; x86_64 Linux only (no calling-convention tags).

#include <cstddef>
#include <cstdint>

namespace osmy
{

using VstInt16 = std::int16_t;
using VstInt32 = std::int32_t;
using VstInt64 = std::int64_t;
using VstIntPtr = std::intptr_t;

struct AEffect;

// Host side: answers the effect's questions (audioMaster* opcodes).
using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt);
// Effect side: the entry points the host calls through the structure.
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          VstInt32 sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float parameter);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);

// The module's exported entry ("VSTPluginMain", or "main" for old hosts).
using VstPluginMainProc = AEffect* (*)(audioMasterCallback host);

constexpr VstInt32 VstFourCC(char a, char b, char c, char d)
{
    return static_cast<VstInt32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

constexpr VstInt32 kEffectMagic = VstFourCC('V', 's', 't', 'P');
constexpr VstInt32 kVstVersion = 2400;

struct AEffect
{
    VstInt32 magic;                                  // kEffectMagic
    AEffectDispatcherProc dispatcher;                // non-real-time calls (eff* opcodes)
    AEffectProcessProc process;                      // deprecated accumulating process
    AEffectSetParameterProc setParameter;            // may come from the audio thread
    AEffectGetParameterProc getParameter;            // may come from the audio thread
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;                                  // VstAEffectFlags
    VstIntPtr resvd1;                                // reserved for the host
    VstIntPtr resvd2;                                // reserved for the host
    VstInt32 initialDelay;                           // latency in samples
    VstInt32 realQualities;                          // deprecated
    VstInt32 offQualities;                           // deprecated
    float ioRatio;                                   // deprecated
    void* object;                                    // the effect's own object
    void* user;                                      // free for the effect's author
    VstInt32 uniqueID;                               // four-character code
    VstInt32 version;                                // the plug-in's own version
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

static_assert(sizeof(void*) == 8, "this interface is declared for 64-bit targets");
static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, realQualities) == 84);
static_assert(offsetof(AEffect, offQualities) == 88);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);
static_assert(sizeof(AEffect) == 192);

// AEffect::flags
enum VstAEffectFlags : VstInt32
{
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,     // deprecated
    effFlagsHasVu = 1 << 2,       // deprecated
    effFlagsCanMono = 1 << 3,     // deprecated
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsExtIsAsync = 1 << 10, // deprecated
    effFlagsExtHasBuffer = 1 << 11, // deprecated
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Host -> effect, version 1.0 opcodes. The comment gives what index, value, ptr and opt carry.
enum AEffectOpcodes : VstInt32
{
    effOpen = 0,             // after construction
    effClose = 1,            // the effect deletes itself
    effSetProgram = 2,       // value: program
    effGetProgram = 3,       // return: program
    effSetProgramName = 4,   // ptr: name (input)
    effGetProgramName = 5,   // ptr: char[kVstMaxProgNameLen]
    effGetParamLabel = 6,    // index, ptr: char[kVstMaxParamStrLen] (unit)
    effGetParamDisplay = 7,  // index, ptr: char[kVstMaxParamStrLen] (value text)
    effGetParamName = 8,     // index, ptr: char[kVstParamNameRoom]
    effGetVu = 9,            // deprecated
    effSetSampleRate = 10,   // opt: rate
    effSetBlockSize = 11,    // value: largest block
    effMainsChanged = 12,    // value: 0 suspend, 1 resume
    effEditGetRect = 13,     // ptr: ERect** (the effect's rectangle)
    effEditOpen = 14,        // ptr: native parent window
    effEditClose = 15,
    effEditDraw = 16,        // deprecated
    effEditMouse = 17,       // deprecated
    effEditKey = 18,         // deprecated
    effEditIdle = 19,
    effEditTop = 20,         // deprecated
    effEditSleep = 21,       // deprecated
    effIdentify = 22,        // deprecated
    effGetChunk = 23,        // index: 1 preset / 0 bank, ptr: void** data, return: size
    effSetChunk = 24,        // index: 1 preset / 0 bank, value: size (> 0), ptr: data, return: 1 loaded
    effNumOpcodes = 25
};

// Effect -> host, version 1.0 opcodes.
enum AudioMasterOpcodes : VstInt32
{
    audioMasterAutomate = 0,     // index: parameter, opt: value
    audioMasterVersion = 1,      // return: host's VST version (2400), 0 = no usable host
    audioMasterCurrentId = 2,    // return: unique id of the shell child being loaded
    audioMasterIdle = 3,
    audioMasterPinConnected = 4, // deprecated
};

// String limits: the size in bytes of the host's buffer for each text, terminating zero included.
// The dispatcher of AudioEffect never writes more than that.
constexpr std::size_t kVstMaxProgNameLen = 24;    // program names
constexpr std::size_t kVstMaxParamStrLen = 8;     // parameter label (unit) and display
constexpr std::size_t kVstMaxVendorStrLen = 64;   // vendor string
constexpr std::size_t kVstMaxProductStrLen = 64;  // product string
constexpr std::size_t kVstMaxEffectNameLen = 32;  // effect name
constexpr std::size_t kVstMaxNameLen = 64;        // MIDI program and key names
constexpr std::size_t kVstMaxLabelLen = 64;       // parameter and pin property labels
// What effGetParamName writes at most: hosts give a parameter's name the room of a label, and
// names cut to 7 characters read the same in a host that lists them.
constexpr std::size_t kVstParamNameRoom = kVstMaxLabelLen;
constexpr std::size_t kVstMaxShortLabelLen = 8;   // parameter and pin property short labels
constexpr std::size_t kVstMaxCategLabelLen = 24;  // parameter property category label
constexpr std::size_t kVstMaxFileNameLen = 100;

// Copies src into dst, cut to dstSize bytes including the terminating zero (which is always
// written when dstSize > 0). A null src copies as the empty text. Returns dst.
inline char* VstCopyString(char* dst, const char* src, std::size_t dstSize) noexcept
{
    if (!dst || dstSize == 0)
        return dst;
    std::size_t n = 0;
    if (src)
        while (n + 1 < dstSize && src[n] != '\0')
            ++n;
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = src[i];
    dst[n] = '\0';
    return dst;
}

// The editor's rectangle (16-bit, top-left-bottom-right order).
struct ERect
{
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};
static_assert(offsetof(ERect, top) == 0);
static_assert(offsetof(ERect, left) == 2);
static_assert(offsetof(ERect, bottom) == 4);
static_assert(offsetof(ERect, right) == 6);
static_assert(sizeof(ERect) == 8);

} // namespace osmy
