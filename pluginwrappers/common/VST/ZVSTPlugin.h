#pragma once

// The VST 2.4 form of the product: one framework application (ZPlugin) per
// effect instance, driven by the host through the VST interface.
//
// Calls into the host. The host is called only on a thread on which it is
// calling the effect: reports that arise inside a host call go out at once;
// those the service thread finds (a tick, the editor's timers and input) are
// queued and delivered at the host's next idle or editor idle call.
//
// Threads. The non-real-time dispatcher calls (open, close, rate, block size,
// suspend/resume, chunks, programs, names, editor) hold the module's
// framework lock, which the service thread holds while it runs the
// applications' idle ticks. processReplacing, process, setParameter and
// getParameter never take it: hosts call them from the audio thread. They
// allocate nothing, free nothing and never wait; reconfiguration is kept away
// from them by the signal looper's reconfiguration scope (audio calls output
// silence meanwhile).

#include "AudioEffectX.h"
#include "ZBuffer.h"
#include "ZMidiEventQueue.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace osmy {

class ZView;

class ZApp;
class ZAudioDocument;
class ZElement;
class ZMessage;
class ZPlugin;
class ZSignalLooper;
class ZVSTEditor;
class ZVSTSetParameterFn;
class ZWindow;
class ZXMLElement;

class ZVSTPlugin : public AudioEffectX
{
public:
    static constexpr VstInt32 kUniqueID = VstFourCC('P', 'L', 'P', 'r');
    static constexpr const char* kVendor = "Osmy Inc.";
    // The effect's name and product string; hosts add the format themselves.
    static constexpr const char* kProduct = "PurlanePro";
    // Reports waiting for the host's idle call beyond this many are dropped (and counted).
    static constexpr std::size_t kMaxPendingHostCalls = 4096;
    // Chunks larger than this are refused unread.
    static constexpr VstInt32 kMaxChunkBytes = 64 * 1024 * 1024;

    // The module's main: makes the application from its description, then
    // the effect. Null for a host that reports version 0, a description that
    // fails to load, or any error on the way (reported; nothing is left
    // behind). Call after the module was attached.
    static AEffect* Create(audioMasterCallback master);

    // Takes the started application (its parameter list collected). Throws
    // ZException when the application has no audio document or engine.
    ZVSTPlugin(audioMasterCallback master, std::unique_ptr<ZPlugin> app);
    ~ZVSTPlugin() override;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // ---- identity ----
    bool getVendorString(char* text) override;
    bool getEffectName(char* name) override;
    bool getProductString(char* text) override;
    // major * 1000 + minor * 100 + patch of the module's version.
    VstInt32 getVendorVersion() override;
    static VstInt32 VendorVersion(unsigned major, unsigned minor, unsigned patch);
    VstPlugCategory getPlugCategory() override { return kPlugCategEffect; }
    bool keysRequired() override { return true; }
    // Osmy's own calls (ZVstSnapshotRequest.h); 0 for any other.
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // ---- processing and configuration (ZVSTPluginProcess.cpp) ----
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setBlockSize(VstInt32 blockSize) override;
    void setSampleRate(float sampleRate) override;
    void suspend() override;
    void resume() override;
    // Copies the MIDI events into the effect's queue (audio thread: no
    // allocation, no lock); the tick makes and handles their messages, in
    // order. Events beyond the queue's room are dropped and counted.
    VstInt32 processEvents(VstEvents* events) override;
    // Hands the event's message to the document (the tick's thread).
    void SendMidiMessage(const ZMidiEvent& event);
    // The message of a MIDI event, or null for status bytes below 0x80 or from 0xF0.
    static boost::shared_ptr<ZMessage> MakeMidiMessage(const ZMidiEvent& event);
    // Room for this many events between two ticks.
    static constexpr std::size_t kMidiQueueSize = 1024;
    uint64_t GetDroppedMidiEvents() const { return mMidiEvents.GetDropped(); }

    // ---- parameters (ZVSTPluginProcess.cpp) ----
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setParameterAutomated(VstInt32 index, float value) override;
    // The element's full label, at most kVstParamNameRoom - 1 characters.
    void getParameterName(VstInt32 index, char* text) override;
    // The element's unit ("Hz", "dB", "ms", "%", ...); empty without one.
    void getParameterLabel(VstInt32 index, char* text) override;
    static const char* UnitText(int units);
    void getParameterDisplay(VstInt32 index, char* text) override;
    bool getParameterProperties(VstInt32 index, VstParameterProperties* properties) override;

    // ---- programs and chunks (ZVSTPluginPrograms.cpp) ----
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

    // The host value (0..1) of an element: a discrete element's choice over
    // its last choice, a float element's place in its range; 0 otherwise.
    static float ToHostValue(ZElement& element);
    // The text of an element's value that fits `size` bytes with its
    // terminator: a choice's name, or a number with its unit when both fit.
    static std::string DisplayText(ZElement& element, std::size_t size, bool withUnit = true);

    // ---- reports to the host ----
    // Each goes out now inside a host call on this thread, else waits for the next idle.
    void ReportParameter(VstInt32 index, float value);
    void ReportEdit(VstInt32 index, bool begin);
    void ReportIOChanged();
    // Delivers what waits, in order (a host call's thread only).
    void DeliverHostCalls();
    std::size_t GetPendingHostCalls() const { return mPendingHostCalls.size(); }
    // True while the host is calling this effect on the calling thread.
    bool IsInHostCall() const;

    // The editor; null when the description has no editor window.
    ZVSTEditor* GetVSTEditor() const;
    boost::shared_ptr<ZWindow> GetWindow() const { return mWindow; }

    ZPlugin* GetApp() const { return mApp.get(); }
    boost::shared_ptr<ZAudioDocument> GetDocument() const { return mDocument; }
    // True when a block failed since the effect was made (reported once, at a tick).
    bool HasProcessingFailed() const { return mProcessingFailed.load(); }

    // The idle hook of every application of the module: posts the document's
    // marked changes, reports a failed block once, and releases what the audio
    // thread handed back. Runs with the framework lock held.
    static void IdleTick(ZApp* app);

private:
    struct HostCall
    {
        enum Kind { kAutomate, kBeginEdit, kEndEdit, kIOChanged } kind;
        VstInt32 index;
        float value;
    };
    class HostCallScope;
    class HostCommandScope;
    // Changes of parameters that a host command set off are not reported to the host (every
    // other handler still hears of them); those pending before the command still are.
    void AbsorbChanges(const std::vector<char>* pendingBefore);
    void Queue(const HostCall& call);
    void Send(const HostCall& call);
    void HostIdle();

    void Render(float** inputs, float** outputs, VstInt32 frames, bool accumulate);
    void ApplyBlockSize(VstInt32 blockSize);
    void CheckLatency();
    void ReportProcessingFailure();
    void DeliverMidi();
    void Unregister();

    // Programs
    boost::shared_ptr<ZXMLElement> NewProgramElement(unsigned index, const boost::shared_ptr<ZXMLElement>& content);
    void SaveCurrentProgram();
    void ApplyProgram(unsigned index);

    std::unique_ptr<ZPlugin> mApp;
    boost::shared_ptr<ZAudioDocument> mDocument;
    boost::shared_ptr<ZWindow> mWindow;
    std::vector<HostCall> mPendingHostCalls; // with the framework lock held
    uint64_t mDroppedHostCalls = 0;
    // Views that live with the document whether the editor is open or not.
    boost::shared_ptr<ZView> mResidentViews;
    boost::shared_ptr<ZSignalLooper> mLooper;
    boost::shared_ptr<ZVSTSetParameterFn> mSetParameterFn;
    // The application's parameter list, fixed at construction: read on the audio thread.
    std::vector<boost::shared_ptr<ZElement>> mParameters;

    std::atomic<int> mAutomatingIndex{-1};
    std::atomic<int> mSliceFrames{kDefaultBlockSize};
    std::atomic<bool> mProcessingFailed{false};
    bool mFailureReported = false;
    bool mWantsMidi = false;
    ZMidiEventQueue<kMidiQueueSize> mMidiEvents;
    // Every sample of a host block passes through it (LoadFloat, StoreFloat), one slice of
    // at most the block size at a time; sized by setBlockSize, never on the audio thread.
    ZBuffer mScratch{static_cast<uint32_t>(kDefaultBlockSize), "ZBuffer"};

    unsigned mCurrentProgram = 0;
    ZString mProgramName{"Init"};
    std::vector<boost::shared_ptr<ZXMLElement>> mPrograms;
    std::string mChunkBuffer;
};

} // namespace osmy
