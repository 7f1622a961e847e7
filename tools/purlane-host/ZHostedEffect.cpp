/*
 * Wraps one effect instance from a loaded module. The constructor runs the module's entry, checks
 * the result and opens it; the destructor suspends and closes it. Calls into the effect go through
 * Dispatch or its function pointers. Calls back from the effect arrive at the static HostCallback,
 * which finds the owning instance through the pointer stored in the effect's resvd1 field (or
 * through a thread-local during the entry call) and hands them to Answer. Automation, edit
 * gestures and I/O changes are appended under a mutex to a list reserved at construction; Events
 * copies that list and ClearEvents empties it.
 */
#include "ZHostedEffect.h"

#include "ZHostError.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace osmy
{

namespace
{
// The instance whose entry is running: the effect may call the host before it has an AEffect.
thread_local ZHostedEffect* tLoading = nullptr;

// Text terminates the last byte of a buffer this size itself, so a returned string holds at most
// 255 characters.
constexpr std::size_t kTextBuffer = 256; // roomier than any documented size

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    // Compares byte by byte through tolower, so only single-byte case differences are ignored. The
    // size test first makes strings of different lengths unequal.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Letters and digits only, lower-cased: "Broadband Continuous Analyze" and
// "BroadBandContinuousAnalyze" fold to the same key.
std::string Folded(const std::string& text)
{
    std::string key;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}
} // namespace

ZHostedEffect::ZHostedEffect(boost::shared_ptr<ZVstModule> module, const ZHostOptions& options)
    : mModule(std::move(module)), mOptions(options), mSampleRate(options.sampleRate),
      mBlockSize(options.blockSize)
{
    mEvents.reserve(kEventCapacity);
    // The previous value is restored rather than cleared, so a constructor that runs inside
    // another entry call on the same thread leaves the outer instance's lookup in place.
    ZHostedEffect* previous = tLoading;
    tLoading = this;
    AEffect* effect = mModule->Entry()(&ZHostedEffect::HostCallback);
    tLoading = previous;
    if (!effect)
        throw ZHostError(mModule->Path() + " made no effect (its " + mModule->EntryName() + " returned null)");
    if (effect->magic != kEffectMagic || !effect->dispatcher)
        throw ZHostError(mModule->Path() + " is not a VST plug-in: its entry returned no VST effect");
    mEffect = effect;
    // The module may call back from its own threads as soon as its entry returns: the
    // host's pointer is published atomically (only the host reads or writes this field).
    __atomic_store_n(&mEffect->resvd1, reinterpret_cast<VstIntPtr>(this), __ATOMIC_RELEASE);
    // effOpen is sent only after resvd1 holds this instance, so callbacks made during open reach
    // Answer without the thread-local.
    Dispatch(effOpen);
}

ZHostedEffect::~ZHostedEffect()
{
    if (!mEffect)
        return;
    // A resumed effect first gets effStopProcess and effMainsChanged off, in the reverse order of
    // Resume, and only then effClose.
    if (mResumed)
        Suspend();
    Dispatch(effClose);
    mEffect = nullptr;
}

VstIntPtr ZHostedEffect::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
}

std::string ZHostedEffect::Text(VstInt32 opcode, VstInt32 index)
{
    char text[kTextBuffer] = {};
    Dispatch(opcode, index, 0, text);
    text[kTextBuffer - 1] = '\0';
    return text;
}

std::string ZHostedEffect::ParamName(VstInt32 index)
{
    VstParameterProperties properties{};
    // A nonzero return means the effect filled the properties. An empty label still falls back to
    // effGetParamName.
    if (Dispatch(effGetParameterProperties, index, 0, &properties) != 0)
    {
        properties.label[sizeof properties.label - 1] = '\0';
        if (properties.label[0] != '\0')
            return properties.label;
    }
    return Text(effGetParamName, index);
}

std::string ZHostedEffect::ParamDisplay(VstInt32 index)
{
    return Text(effGetParamDisplay, index);
}

std::string ZHostedEffect::ParamLabel(VstInt32 index)
{
    return Text(effGetParamLabel, index);
}

float ZHostedEffect::GetParameter(VstInt32 index)
{
    // Without a getParameter function, every parameter reads as 0.
    return mEffect->getParameter ? mEffect->getParameter(mEffect, index) : 0.0f;
}

void ZHostedEffect::SetParameter(VstInt32 index, float value)
{
    if (mEffect->setParameter)
        mEffect->setParameter(mEffect, index, value);
}

VstInt32 ZHostedEffect::FindParameter(const std::string& name)
{
    // folded and loose keep the first index of each weaker match while the loop keeps looking for
    // an exact one. For the name "gain", with "GAIN" at 2 and "Gain" at 5, the result is 2; with
    // only "G-ain" present, its index comes from the folded key.
    VstInt32 folded = -1;
    VstInt32 loose = -1;
    const std::string key = Folded(name);
    for (VstInt32 i = 0; i < NumParams(); ++i)
    {
        const std::string candidate = ParamName(i);
        if (candidate == name)
            return i;
        if (folded < 0 && SameIgnoringCase(candidate, name))
            folded = i;
        // An empty key, as for a name made only of punctuation, never matches loosely, so "--"
        // cannot pick a parameter whose name folds to nothing.
        if (loose < 0 && !key.empty() && Folded(candidate) == key)
            loose = i;
    }
    return folded >= 0 ? folded : loose;
}

std::string ZHostedEffect::EffectName()
{
    return Text(effGetEffectName, 0);
}

std::string ZHostedEffect::VendorString()
{
    return Text(effGetVendorString, 0);
}

std::string ZHostedEffect::ProductString()
{
    return Text(effGetProductString, 0);
}

std::string ZHostedEffect::GetChunk(bool preset)
{
    void* data = nullptr;
    // The preset flag goes as the index: 1 for one program, 0 for the bank. The effect returns the
    // size and points data at its own buffer, whose bytes are copied into the returned string.
    const VstIntPtr size = Dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
    if (size <= 0 || !data)
        return std::string();
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

bool ZHostedEffect::SetChunk(const std::string& chunk, bool preset)
{
    // The effect may keep no pointer into the buffer after the call; a copy keeps it writable.
    std::vector<char> data(chunk.begin(), chunk.end());
    // The extra zero byte is not counted in the size passed as value.
    data.push_back('\0');
    return Dispatch(effSetChunk, preset ? 1 : 0, static_cast<VstIntPtr>(chunk.size()), data.data()) != 0;
}

void ZHostedEffect::SetSampleRate(float rate)
{
    mSampleRate = rate;
    Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}

void ZHostedEffect::SetBlockSize(VstInt32 frames)
{
    mBlockSize = frames;
    Dispatch(effSetBlockSize, 0, frames);
}

void ZHostedEffect::Resume()
{
    // Turns the effect on and then starts processing; Suspend undoes these two steps in the
    // reverse order.
    Dispatch(effMainsChanged, 0, 1);
    Dispatch(effStartProcess);
    mResumed = true;
}

void ZHostedEffect::Idle()
{
    Dispatch(effIdle);
}

void ZHostedEffect::Suspend()
{
    Dispatch(effStopProcess);
    Dispatch(effMainsChanged, 0, 0);
    mResumed = false;
}

void ZHostedEffect::Process(float** inputs, float** outputs, VstInt32 frames)
{
    // processReplacing is used only when the effect both sets the flag and provides the function.
    if ((mEffect->flags & effFlagsCanReplacing) && mEffect->processReplacing)
    {
        mEffect->processReplacing(mEffect, inputs, outputs, frames);
        return;
    }
    // The accumulating process adds into the outputs, so each output channel is cleared over the
    // block's frames first.
    for (VstInt32 c = 0; c < mEffect->numOutputs; ++c)
        std::fill(outputs[c], outputs[c] + frames, 0.0f);
    if (mEffect->process)
        mEffect->process(mEffect, inputs, outputs, frames);
}

std::vector<ZHostEvent> ZHostedEffect::Events() const
{
    std::lock_guard<std::mutex> lock(mEventsLock);
    return mEvents;
}

void ZHostedEffect::ClearEvents()
{
    std::lock_guard<std::mutex> lock(mEventsLock);
    mEvents.clear();
}

void ZHostedEffect::Record(ZHostEvent::Kind kind, VstInt32 index, float value)
{
    std::lock_guard<std::mutex> lock(mEventsLock);
    // The capacity is kEventCapacity from construction, and clear keeps it. Once that many events
    // are held, further ones are dropped until ClearEvents, so no allocation happens in a call
    // from the effect.
    if (mEvents.size() < mEvents.capacity()) // never grows from the effect's call
        mEvents.push_back({kind, index, value});
}

VstIntPtr ZHostedEffect::HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                      float opt)
{
    // The acquire load pairs with the constructor's release store, so a callback on another thread
    // sees the instance fully made. Before that store exists, the thread-local set around the
    // entry call is used instead.
    const VstIntPtr published = effect ? __atomic_load_n(&effect->resvd1, __ATOMIC_ACQUIRE) : 0;
    ZHostedEffect* host = published ? reinterpret_cast<ZHostedEffect*>(published) : tLoading;
    if (host)
        return host->Answer(opcode, index, value, ptr, opt);
    // An effect we do not know of: answer as a plain host.
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

VstIntPtr ZHostedEffect::Answer(VstInt32 opcode, VstInt32 index, VstIntPtr /*value*/, void* ptr, float opt)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return mOptions.version;
    case audioMasterAutomate:
        Record(ZHostEvent::kAutomate, index, opt);
        return 1;
    case audioMasterBeginEdit:
        Record(ZHostEvent::kBeginEdit, index, 0.0f);
        return 1;
    case audioMasterEndEdit:
        Record(ZHostEvent::kEndEdit, index, 0.0f);
        return 1;
    case audioMasterIOChanged:
        Record(ZHostEvent::kIOChanged, 0, 0.0f);
        return 1;
    case audioMasterGetVendorString:
        // The strings are copied only when the effect passes a buffer; VstCopyString limits each
        // to the interface's vendor or product length.
        return ptr ? (VstCopyString(static_cast<char*>(ptr), kVendor, kVstMaxVendorStrLen), 1) : 0;
    case audioMasterGetProductString:
        return ptr ? (VstCopyString(static_cast<char*>(ptr), kProduct, kVstMaxProductStrLen), 1) : 0;
    case audioMasterGetVendorVersion:
        return 1000;
    case audioMasterGetSampleRate:
        // The rate is rounded to a whole number: 44100.0 answers 44100.
        return static_cast<VstIntPtr>(std::lround(mSampleRate));
    case audioMasterGetBlockSize:
        return mBlockSize;
    case audioMasterGetLanguage:
        return 1; // English
    case audioMasterUpdateDisplay:
        return 1;
    default:
        return 0;
    }
}

} // namespace osmy
