/*
 * Declares the VST 2.x layer on top of AEffect.h: opcode numbers that continue the 1.0 enums, and
 * the fixed-layout structures that travel through the dispatcher's ptr argument or the host
 * callback. Nothing here has behaviour; every type is shared memory whose layout the host and the
 * effect must agree on byte for byte. The static_asserts pin each offset and size on the 64-bit
 * target that AEffect.h requires, so reordering a member or changing an array length fails the
 * build instead of corrupting data at run time. Events come as a VstEvents block of pointers to
 * VstEvent headers; a header's type tells which larger structure the pointer really addresses.
 */
#pragma once

// The VST 2.x extensions of the binary interface: the further dispatcher and host opcodes, events,
// parameter and pin properties, key codes and plug-in categories.

#include "AEffect.h"

namespace osmy
{

// Host -> effect, version 2.x opcodes (continue AEffectOpcodes).
enum AEffectXOpcodes : VstInt32
{
    // Numbering continues from effNumOpcodes (25), so a dispatcher switch can mix AEffectOpcodes
    // and AEffectXOpcodes in one range; every value is fixed by the interface, which is why each
    // one is written out rather than left to counting.
    effProcessEvents = effNumOpcodes,  // 25, ptr: VstEvents*
    effCanBeAutomated = 26,            // index, return: 1 yes
    // A null ptr is a query: the host asks whether text conversion is supported at all, without
    // giving a text.
    effString2Parameter = 27,          // index, ptr: text (null: ask whether supported)
    effGetNumProgramCategories = 28,   // deprecated
    effGetProgramNameIndexed = 29,     // index: program, value: category, ptr: char[kVstMaxProgNameLen]
    effCopyProgram = 30,               // deprecated
    effConnectInput = 31,              // deprecated
    effConnectOutput = 32,             // deprecated
    effGetInputProperties = 33,        // index, ptr: VstPinProperties*
    effGetOutputProperties = 34,       // index, ptr: VstPinProperties*
    effGetPlugCategory = 35,           // return: VstPlugCategory
    effGetCurrentPosition = 36,        // deprecated
    effGetDestinationBuffer = 37,      // deprecated
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42,
    effSetBlockSizeAndSampleRate = 43, // deprecated; value: block size, opt: rate
    effSetBypass = 44,                 // value: 1 bypass
    effGetEffectName = 45,             // ptr: char[kVstMaxEffectNameLen]
    effGetErrorText = 46,              // deprecated
    effGetVendorString = 47,           // ptr: char[kVstMaxVendorStrLen]
    effGetProductString = 48,          // ptr: char[kVstMaxProductStrLen]
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    // Tri-state answer: 0 means the effect gives no opinion, which differs from -1, a firm no.
    effCanDo = 51,                     // ptr: text, return: 1 yes, -1 no, 0 unknown
    effGetTailSize = 52,
    effIdle = 53,                      // deprecated
    effGetIcon = 54,                   // deprecated
    effSetViewPosition = 55,           // deprecated
    effGetParameterProperties = 56,    // index, ptr: VstParameterProperties*
    // The sense is inverted: returning 0 asks for keys.
    effKeysRequired = 57,              // deprecated; return: 0 keys wanted, 1 not wanted
    effGetVstVersion = 58,             // return: 2400
    // The key arrives spread over index, value and opt rather than as a VstKeyCode, so it has to
    // be repacked before it can reach AEffEditor::onKeyDown.
    effEditKeyDown = 59,               // index: character, value: virtual key, opt: modifiers
    effEditKeyUp = 60,                 // as effEditKeyDown
    effSetEditKnobMode = 61,           // value: mode
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    // kVstProcessPrecision64 selects the double-precision process entry, kVstProcessPrecision32
    // the float one.
    effSetProcessPrecision = 77,       // value: VstProcessPrecision
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Effect -> host, version 2.x opcodes (continue AudioMasterOpcodes).
enum AudioMasterOpcodesX : VstInt32
{
    // This enum starts at 6 and AudioMasterOpcodes ends at 4, so 5 is defined in neither.
    audioMasterWantMidi = 6,                     // deprecated; value: filter
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,                // ptr: VstEvents*
    audioMasterSetTime = 9,                      // deprecated
    audioMasterTempoAt = 10,                     // deprecated
    audioMasterGetNumAutomatableParameters = 11, // deprecated
    audioMasterGetParameterQuantization = 12,    // deprecated
    // Tells the host to read numInputs, numOutputs or initialDelay again from the AEffect
    // structure after the effect has changed them.
    audioMasterIOChanged = 13,                   // numInputs, numOutputs or initialDelay changed
    audioMasterNeedIdle = 14,                    // deprecated
    // The editor's new size travels as two integers, width in index and height in value, not as an
    // ERect.
    audioMasterSizeWindow = 15,                  // index: width, value: height
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,             // deprecated
    audioMasterGetNextPlug = 21,                 // deprecated
    audioMasterWillReplaceOrAccumulate = 22,     // deprecated
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,         // deprecated
    audioMasterGetOutputSpeakerArrangement = 31, // deprecated
    audioMasterGetVendorString = 32,             // ptr: char[kVstMaxVendorStrLen]
    audioMasterGetProductString = 33,            // ptr: char[kVstMaxProductStrLen]
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,                     // deprecated
    audioMasterCanDo = 37,                       // ptr: text
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,                  // deprecated
    audioMasterCloseWindow = 40,                 // deprecated
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,                   // index: parameter
    audioMasterEndEdit = 44,                     // index: parameter
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterEditFile = 47,                    // deprecated
    audioMasterGetChunkFile = 48,                // deprecated
    audioMasterGetInputSpeakerArrangement = 49,  // deprecated
};

// Answer of effGetPlugCategory. kPlugCategShell marks a module that holds several effects;
// audioMasterCurrentId and effShellGetNextPlugin are the opcodes that pick among them.
enum VstPlugCategory : VstInt32
{
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategAnalysis = 3,
    kPlugCategMastering = 4,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugSurroundFx = 7,
    kPlugCategRestoration = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell = 10,
    kPlugCategGenerator = 11,
};

enum VstProcessPrecision : VstInt32
{
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64 = 1,
};

// ---- events ----

enum VstEventTypes : VstInt32
{
    // Only these two event types are declared; the gap between 1 and 6 is left unnamed.
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// Generic event header. A pointer from VstEvents::events has to be cast to VstMidiEvent or
// VstMidiSysexEvent only after checking type, because the structures differ in size (32 and 48
// bytes).
struct VstEvent
{
    VstInt32 type;
    // Excludes type and byteSize themselves: a VstMidiEvent gives 32 - 8 = 24.
    VstInt32 byteSize;    // of the whole event, less the first 8 bytes
    VstInt32 deltaFrames; // offset into the current block
    VstInt32 flags;
    char data[16];
};
static_assert(sizeof(VstEvent) == 32);

struct VstMidiEvent
{
    VstInt32 type; // kVstMidiType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    // Standard MIDI bytes, status first: 0x90, 60, 100 is a note-on of middle C at velocity 100 on
    // the first channel.
    char midiData[4]; // status, data 1, data 2, zero
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
// Pinned like the header so the first 16 bytes line up with VstEvent's type, byteSize, deltaFrames
// and flags.
static_assert(offsetof(VstMidiEvent, type) == 0);
static_assert(offsetof(VstMidiEvent, byteSize) == 4);
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, flags) == 12);
static_assert(offsetof(VstMidiEvent, noteLength) == 16);
static_assert(offsetof(VstMidiEvent, noteOffset) == 20);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(offsetof(VstMidiEvent, noteOffVelocity) == 29);
static_assert(sizeof(VstMidiEvent) == 32);

struct VstMidiSysexEvent
{
    VstInt32 type; // kVstSysExType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    // Byte count of the buffer sysexDump points to; the event carries only the pointer, not the
    // bytes.
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    char* sysexDump;
    VstIntPtr resvd2;
};
static_assert(offsetof(VstMidiSysexEvent, dumpBytes) == 16);
// resvd1 starts at 24, not 20: the compiler pads four bytes after dumpBytes to align the 8-byte
// VstIntPtr.
static_assert(offsetof(VstMidiSysexEvent, resvd1) == 24);
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert(offsetof(VstMidiSysexEvent, resvd2) == 40);
static_assert(sizeof(VstMidiSysexEvent) == 48);

// A block's events; the host allocates as many pointers as numEvents (the array is open-ended).
struct VstEvents
{
    VstInt32 numEvents;
    // At offset 8, not 4, for the same alignment reason; the four bytes after numEvents are
    // padding.
    VstIntPtr reserved;
    // Loop up to numEvents, not up to 2. The block the host passes is 16 + 8 × numEvents bytes, so
    // five events take 56 bytes although sizeof(VstEvents) is 32.
    VstEvent* events[2];
};
static_assert(offsetof(VstEvents, numEvents) == 0);
static_assert(offsetof(VstEvents, reserved) == 8);
static_assert(offsetof(VstEvents, events) == 16);
static_assert(sizeof(VstEvents) == 32);

// ---- parameter and pin properties ----

enum VstParameterFlags : VstInt32
{
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

// Filled by the effect for effGetParameterProperties into a 152-byte structure whose memory
// belongs to the host.
struct VstParameterProperties
{
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    // Each text field is a full buffer size including the terminating zero; writing with
    // VstCopyString(label, text, sizeof label) keeps at most 63 characters here, 7 in shortLabel
    // and 23 in categoryLabel.
    char label[kVstMaxLabelLen];
    VstInt32 flags; // VstParameterFlags
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    VstInt16 displayIndex;
    // 1-based, so the first category is 1 and 0 means the parameter belongs to none.
    VstInt16 category; // 0: none, else 1-based
    VstInt16 numParametersInCategory;
    VstInt16 reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};
static_assert(offsetof(VstParameterProperties, stepFloat) == 0);
static_assert(offsetof(VstParameterProperties, smallStepFloat) == 4);
static_assert(offsetof(VstParameterProperties, largeStepFloat) == 8);
static_assert(offsetof(VstParameterProperties, label) == 12);
// 76 = 12 + 64: flags follows the three 4-byte floats and the 64-byte label with no padding.
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, minInteger) == 80);
static_assert(offsetof(VstParameterProperties, maxInteger) == 84);
static_assert(offsetof(VstParameterProperties, stepInteger) == 88);
static_assert(offsetof(VstParameterProperties, largeStepInteger) == 92);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
// 104 = 96 + 8, right after the 8-byte shortLabel; the four VstInt16 fields then fill 104 to 111,
// which puts categoryLabel at 112.
static_assert(offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, category) == 106);
static_assert(offsetof(VstParameterProperties, numParametersInCategory) == 108);
static_assert(offsetof(VstParameterProperties, reserved) == 110);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);
static_assert(offsetof(VstParameterProperties, future) == 136);
// future takes 136 to 151, padding the structure to 152 bytes.
static_assert(sizeof(VstParameterProperties) == 152);

enum VstPinPropertiesFlags : VstInt32
{
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

// Answer of effGetInputProperties and effGetOutputProperties, one structure per pin index, written
// into host memory.
struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    // Holds VstPinPropertiesFlags bits, combined with OR: an active stereo pin gives 1 | 2 = 3.
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, arrangementType) == 68);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(sizeof(VstPinProperties) == 128);

// ---- keys ----

// Key of effEditKeyDown / effEditKeyUp: a character, or a virtual key when character is 0.
struct VstKeyCode
{
    // A nonzero character means an ordinary character key and virt is then not the key's identity;
    // 0 means virt carries it.
    VstInt32 character;
    unsigned char virt;     // VstVirtualKey
    unsigned char modifier; // VstModifierKey bits
};
static_assert(offsetof(VstKeyCode, character) == 0);
static_assert(offsetof(VstKeyCode, virt) == 4);
static_assert(offsetof(VstKeyCode, modifier) == 5);
static_assert(sizeof(VstKeyCode) == 8);

// Codes start at 1 and each following name takes the next number, so 0 stays free to mean "no
// virtual key" in VstKeyCode::virt.
enum VstVirtualKey : unsigned char
{
    VKEY_BACK = 1,
    VKEY_TAB,
    VKEY_CLEAR,
    VKEY_RETURN,
    VKEY_PAUSE,
    VKEY_ESCAPE,
    VKEY_SPACE,
    VKEY_NEXT,
    VKEY_END,
    VKEY_HOME,
    VKEY_LEFT,
    VKEY_UP,
    VKEY_RIGHT,
    VKEY_DOWN,
    VKEY_PAGEUP,
    VKEY_PAGEDOWN,
    VKEY_SELECT,
    VKEY_PRINT,
    VKEY_ENTER,
    VKEY_SNAPSHOT,
    VKEY_INSERT,
    VKEY_DELETE,
    VKEY_HELP,
    VKEY_NUMPAD0,
    VKEY_NUMPAD1,
    VKEY_NUMPAD2,
    VKEY_NUMPAD3,
    VKEY_NUMPAD4,
    VKEY_NUMPAD5,
    VKEY_NUMPAD6,
    VKEY_NUMPAD7,
    VKEY_NUMPAD8,
    VKEY_NUMPAD9,
    VKEY_MULTIPLY,
    VKEY_ADD,
    VKEY_SEPARATOR,
    VKEY_SUBTRACT,
    VKEY_DECIMAL,
    VKEY_DIVIDE,
    VKEY_F1,
    VKEY_F2,
    VKEY_F3,
    VKEY_F4,
    VKEY_F5,
    VKEY_F6,
    VKEY_F7,
    VKEY_F8,
    VKEY_F9,
    VKEY_F10,
    VKEY_F11,
    VKEY_F12,
    VKEY_NUMLOCK,
    VKEY_SCROLL,
    VKEY_SHIFT,
    VKEY_CONTROL,
    VKEY_ALT,
    VKEY_EQUALS,
};
// Sample values across the list are pinned: inserting or removing a name shifts every later code
// and breaks these asserts.
static_assert(VKEY_SPACE == 7 && VKEY_ENTER == 19 && VKEY_DELETE == 22 && VKEY_NUMPAD0 == 24);
static_assert(VKEY_DECIMAL == 38 && VKEY_SHIFT == 54 && VKEY_CONTROL == 55 && VKEY_EQUALS == 57);

// Bits of VstKeyCode::modifier, combined with OR: shift with control is 1 | 8 = 9.
enum VstModifierKey : unsigned char
{
    MODIFIER_SHIFT = 1 << 0,
    MODIFIER_ALTERNATE = 1 << 1,
    MODIFIER_COMMAND = 1 << 2,
    MODIFIER_CONTROL = 1 << 3,
};

} // namespace osmy
