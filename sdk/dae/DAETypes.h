#pragma once

// The binary interface between a DAE-style host and a plug-in module, as this
// project defines it: four-character codes, error codes, the chunk header,
// offline blocks, and the pure interfaces through which the host reaches the
// module's group, effect types and processes. Host and module are built from
// these same declarations; no exception ever crosses them (every module-side
// implementation catches and returns an error code).

#include <cstdint>

namespace osmy::dae {

using OSType = std::uint32_t;
using DAEErr = std::int32_t;

constexpr OSType FourCC(char a, char b, char c, char d)
{
    return (static_cast<OSType>(static_cast<unsigned char>(a)) << 24) |
           (static_cast<OSType>(static_cast<unsigned char>(b)) << 16) |
           (static_cast<OSType>(static_cast<unsigned char>(c)) << 8) | static_cast<OSType>(static_cast<unsigned char>(d));
}

// Error codes the host understands.
constexpr DAEErr kDAENoErr = 0;
constexpr DAEErr kDAEErrBadIndex = -7000;        // no control, chunk or channel of that index
constexpr DAEErr kDAEErrNoGroup = -7003;         // the module made no plug-in group
constexpr DAEErr kDAEErrInstanceRefused = -7054; // the effect type refused to make a process
constexpr DAEErr kDAEErrEmptyChunk = -7083;      // the process has nothing to put in the chunk
constexpr DAEErr kDAEErrNoInput = -7103;         // an offline block without its first input
constexpr DAEErr kDAEErrBadChunk = -7104;        // a chunk that is cut, of another product or not accepted
constexpr DAEErr kDAEErrNotInitialized = -7105;  // the process was not initialised (or its start failed)
constexpr DAEErr kDAEErrGeneric = -7401;         // anything unexpected

// Host values of controls span the whole signed 32-bit range.
constexpr std::int32_t kHostValueMin = INT32_MIN;
constexpr std::int32_t kHostValueMax = INT32_MAX;
// Meter queries have room for this many channels.
constexpr std::int32_t kMaxMeterChannels = 48;

// Every chunk starts with this header; fSize counts the whole chunk, header included.
struct DAEChunkHeader {
    std::int32_t fSize;
    std::int32_t fVersion;
    OSType fManufacturerID;
    OSType fProductID;
    OSType fPlugInID;
    OSType fChunkID;
    char fName[32];
};
static_assert(sizeof(DAEChunkHeader) == 56, "the chunk header is 56 bytes");
constexpr std::int32_t kChunkHeaderSize = 56;

// Sample formats of offline blocks: 0 is packed 24-bit, 1 and 2 are 32-bit.
enum : std::int32_t { kSampleFormat24 = 0, kSampleFormat32 = 1, kSampleFormatFloat = 2 };

// One channel's block of an offline pass. The process reads sampleCount from
// an input and writes the count it produced into the output's; it sets the
// input's to 0 when it took the block.
struct DAEOfflineBlock {
    float* samples = nullptr;
    std::int32_t sampleCount = 0;
    std::int32_t byteSize = 0;
    std::int32_t format = kSampleFormatFloat;
    std::int64_t startPosition = 0;
};

enum : std::int32_t { kControlOnOff = 0, kControlContinuous = 1, kControlDiscrete = 2 };

struct DAEControlInfo {
    OSType id = 0;
    std::int32_t kind = kControlOnOff;
    std::int32_t steps = 2;    // discrete and on/off: number of choices; continuous: 0
    float minimum = 0.0f;       // continuous range, or the first and last discrete value
    float maximum = 1.0f;
    std::int32_t hostDefault = kHostValueMin;
    char names[64] = {};        // names separated by '\n', longest first
};

// The host side of one process: what the process reports to the host. Called
// only on threads where the host called the process (its idle call delivers
// what came in between).
class IDAEHostProcess
{
public:
    virtual void ControlValueChanged(std::int32_t control, std::int32_t hostValue) = 0;
    virtual void TouchBegan(std::int32_t control) = 0;
    virtual void TouchEnded(std::int32_t control) = 0;

protected:
    ~IDAEHostProcess() = default;
};

// An editor rectangle in the host's 16-bit window coordinates.
struct DAERect {
    std::int16_t top = 0;
    std::int16_t left = 0;
    std::int16_t bottom = 0;
    std::int16_t right = 0;
};

// The view a process gives the host for its editor: the host sizes its
// window to it, draws it, and tells it when its port comes (1) and goes (0).
class IDAEView
{
public:
    virtual void GetSize(std::int16_t* width, std::int16_t* height) = 0;
    virtual void Draw() = 0;
    virtual void SetState(std::int32_t state) = 0;

protected:
    ~IDAEView() = default;
};

// One effect instance. Controls and channels are numbered from 1.
class IDAEProcess
{
public:
    virtual void Release() = 0;
    // The effect initialisation: builds the controls. maxBlock <= 0: the host names none.
    virtual DAEErr Initialize(IDAEHostProcess* host, std::int32_t maxBlock, double sampleRate) = 0;
    virtual bool IsRealTime() = 0;
    virtual std::int32_t CountInputs() = 0;
    virtual std::int32_t CountOutputs() = 0;

    virtual std::int32_t CountControls() = 0;
    virtual std::int32_t GetMasterBypassControl() = 0;
    virtual DAEErr GetControlInfo(std::int32_t control, DAEControlInfo* info) = 0;
    // At most length characters and a terminating zero at [length].
    virtual DAEErr GetControlName(std::int32_t control, std::int32_t length, char* name) = 0;
    virtual DAEErr GetControlValue(std::int32_t control, std::int32_t* hostValue) = 0;
    virtual DAEErr SetControlValue(std::int32_t control, std::int32_t hostValue) = 0;

    virtual DAEErr SetSampleRate(double rate) = 0;
    virtual std::int32_t GetLatency() = 0;
    virtual DAEErr Idle() = 0;

    virtual std::int32_t CountChunks() = 0;
    virtual DAEErr GetChunkInfo(std::int32_t index, OSType* id, char name[32]) = 0;
    virtual DAEErr GetChunkSize(OSType id, std::int32_t* size) = 0;
    // chunk points to fSize bytes as GetChunkSize gave them.
    virtual DAEErr GetChunk(OSType id, DAEChunkHeader* chunk) = 0;
    // bytes: what the host holds of the chunk.
    virtual DAEErr SetChunk(OSType id, const DAEChunkHeader* chunk, std::int32_t bytes) = 0;

    // Real time (the host's audio thread): inputs[c] and outputs[c] null for a
    // channel the host does not supply; two channels always.
    virtual void RenderAudio(float** inputs, float** outputs, std::int32_t frames) = 0;
    // Fills at most capacity values and clip flags; returns the channel count.
    virtual std::int32_t GetMeters(std::int32_t* values, std::uint8_t* clips, std::int32_t capacity) = 0;

    // Offline (the host's processing thread). The host keeps the blocks it sets (two inputs and
    // two outputs, each null when it has none for that channel) alive until it sets others.
    virtual void SetOfflineMode(std::int32_t mode) = 0;
    virtual void SetOfflineBlocks(DAEOfflineBlock* const* inputs, DAEOfflineBlock* const* outputs) = 0;
    virtual DAEErr PrepareOffline(bool starting) = 0;
    virtual std::int32_t RenderOffline(bool bypass) = 0;
    virtual DAEErr GetOfflinePosition(std::int32_t channel, std::int64_t hostPosition, std::int64_t* position) = 0;
    virtual std::int32_t GetOfflineMeter(std::int32_t channel) = 0;

    // Editor (the host's window thread). The view belongs to the process and lives until the
    // next GetEditorView or the release; null when the process has no editor.
    virtual IDAEView* GetEditorView() = 0;
    virtual DAEErr GetEditorRect(DAERect* rect) = 0;
    // port: the host's port (opaque to the process; the extension library answers for it), or
    // null when the host takes the editor away.
    virtual DAEErr SetEditorPort(void* port) = 0;
    virtual std::int32_t ForwardEditorEvent(std::int32_t what, std::int32_t detail) = 0;

    // The host puts the process into the SDK's idle state (true) and takes it out (false). While
    // it holds, the process's idle calls do their own work but ask the host nothing.
    virtual void SetIdleState(bool holds) = 0;

protected:
    ~IDAEProcess() = default;
};

class IDAEEffectType
{
public:
    virtual OSType GetTypeID() = 0;
    virtual OSType GetProductID() = 0;
    virtual void GetNames(char* names, std::int32_t size) = 0;
    virtual void GetStemFormats(std::int32_t* input, std::int32_t* output) = 0;
    virtual bool IsRealTime() = 0;
    virtual std::int32_t CountProperties() = 0;
    virtual std::int32_t GetProperty(std::int32_t index) = 0;
    virtual void GetPageTableName(char* name, std::int32_t size) = 0;
    virtual DAEErr CreateProcess(IDAEProcess** process) = 0;

protected:
    ~IDAEEffectType() = default;
};

class IDAEGroup
{
public:
    virtual void GetNames(char* names, std::int32_t size) = 0;
    virtual void GetManufacturerNames(char* names, std::int32_t size) = 0;
    virtual OSType GetManufacturerID() = 0;
    virtual std::int32_t CountEffectTypes() = 0;
    virtual IDAEEffectType* GetEffectType(std::int32_t index) = 0;

protected:
    ~IDAEGroup() = default;
};

// What "_PI_GetRoutineDescriptor" gives the host.
struct DAERoutineDescriptor {
    std::uint32_t version;
    IDAEGroup* (*GetGroup)(); // null while the module is not open or its open failed
    // The module's resource of that type and name in that language (1033: US English), as the
    // host reads the resources a module carries for it; null (size 0) when there is none. The
    // bytes stay valid while the module is loaded. Null: the module carries none.
    const unsigned char* (*FindResource)(const char* type, const char* name, std::int32_t language,
                                         std::int32_t* size);
};
constexpr std::uint32_t kRoutineDescriptorVersion = 2;
// The language of a module's own resources.
constexpr std::int32_t kResourceLanguageUS = 1033;

} // namespace osmy::dae

// The module's exports and the host libraries' calls, as C functions.
extern "C" {
typedef std::int16_t (*DAENewPlugInProc)(void*);
typedef std::int16_t (*DAEWinPlugInOpenProc)(std::int32_t);
typedef std::int16_t (*DAEWinPlugInCloseProc)();
typedef const osmy::dae::DAERoutineDescriptor* (*DAEGetRoutineDescriptorProc)();
// The module's open and close procedures, handed to the engine's hook.
typedef std::int16_t (*DAEPlugInOpenCloseProc)();
typedef void (*DAESetPlugInOpenAndCloseProcsProc)(DAEPlugInOpenCloseProc open, DAEPlugInOpenCloseProc close);
// Byte-order callback of the resource file reader: returns 1 when it swapped.
typedef std::int32_t (*DAESwapResourceProc)(osmy::dae::OSType type, void* data, std::int32_t length);
}
