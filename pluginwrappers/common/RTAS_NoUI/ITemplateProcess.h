#pragma once

// The seam between the DAE process classes and the framework: one per effect
// instance. It owns the instance's processing application and offers the
// host side flat operations on numbers and buffers; the host side never
// touches a framework object and the framework never sees a host type.
//
// Threads. The audio operations (WriteInput, ReadOutput, ProcessSamples) run
// on the host's audio or offline thread inside the caller's ZSignalLooper
// audio scope: they allocate nothing, report nothing and never wait; a
// failure there is flagged and reported at the next idle call. Parameter
// sets are real-time safe (host writes, marked and posted at the tick).
// Everything else runs on host threads with the framework lock held by the
// caller.

#include "ZApp.h"
#include "ZFrameworkLock.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace osmy {

class ZAudioDocument;
class ZElement;
class ZDAEViewDocument;
class ZPlugin;
class ZPluginDAEView;
class ZSignalLooper;
class ZView;
class ZWindow;

class ITemplateProcess
{
public:
    // Names copied with a maximum of 0 (the full label) are cut to this many bytes.
    static constexpr int kMaxNameLength = 255;

    // Creates the processing application, then the editor application (nothing is loaded
    // yet). A failure of the first is reported and leaves both null; a failure of the second
    // leaves GetViewApp() null. The process classes refuse an instance missing either.
    ITemplateProcess();
    virtual ~ITemplateProcess();
    ITemplateProcess(const ITemplateProcess&) = delete;
    ITemplateProcess& operator=(const ITemplateProcess&) = delete;

    // Host controls (the process classes implement these).
    virtual int PushControlValue(int control, int hostValue) = 0;
    virtual void BeginControlTouch(int control) = 0;
    virtual void EndControlTouch(int control) = 0;
    virtual int PullControlValue(int control, float* value) = 0;
    // A value the editor gives a control: the host's control takes it and applies it to the
    // processing application as it applies its own changes (no echo back to the host).
    virtual int PushEditorControlValue(int control, int hostValue) { return PushControlValue(control, hostValue); }
    // A value the editor shows without telling anyone (a band value following its curve): the
    // control takes it, and neither the host nor the processing application hears of it.
    void KeepEditorControlValue(int control, int hostValue) { StoreControlValue(control, hostValue); }

    // Audio.
    virtual bool WriteInput(int n, int channel, const float* samples);
    virtual int ReadOutput(int n, int channel, float* destination);
    virtual int ProcessSamples(int n);
    virtual bool Reset(bool flag);

    // State: GetStateSize builds the state text and keeps it; GetState copies
    // that text (built anew when none is kept) into the caller's buffer, at
    // most capacity bytes, and forgets it. Both give the text's length.
    virtual int GetStateSize();
    virtual int GetState(char** buffer, int capacity);
    // False when the text holds no "preset" element, is of an unsupported
    // version, or cannot be applied; the document is unchanged then.
    virtual bool SetState(const char* text, int length);

    virtual int GetLatency();
    virtual int CollectParameters();
    virtual int GetParameterCount();
    virtual int GetParameterType(int i);
    // max 0: the full label (at most kMaxNameLength bytes), else the label fitting max; the
    // destination holds max + 1 (or kMaxNameLength + 1) bytes. Returns the length copied.
    virtual int GetParameterName(int i, char* destination, int max);
    virtual float GetParameterMin(int i);
    virtual float GetParameterMax(int i);
    virtual int GetDiscreteMin(int i);
    virtual int GetDiscreteMax(int i);
    virtual float GetParameterStep(int i);
    virtual float GetParameterDefault(int i);
    virtual int GetDiscreteDefault(int i);
    // The element's value (a discrete choice as a float); 0 outside the list.
    virtual float GetParameterValue(int i);
    virtual int SetDiscreteParameter(int i, int value);
    virtual int SetFloatParameter(int i, float value);
    virtual bool SetMaxBlockSize(int n);
    virtual void SetSampleRate(int rate);
    // The host's state (the extension library's entry 521); 0 when the host has none.
    virtual int PollHostState();

    ZPlugin* GetProcessingApp() const { return mProcessingApp.get(); }
    // The editor application; null when it could not be made. Its window and document exist
    // once it has started (HasEditor).
    ZPluginDAEView* GetViewApp() const { return mViewApp.get(); }
    bool HasEditor() const { return mViewStarted; }
    boost::shared_ptr<ZWindow> GetViewWindow() const;
    ZDAEViewDocument* GetViewDocument() const;
    // The frames the audio operations take at most (the looper's block size); 0 before start.
    int GetBlockCapacity() const { return mBlockCapacity.load(std::memory_order_relaxed); }
    ZSignalLooper* GetLooper() const { return mLooper.get(); }
    bool HasAudioFailed() const { return mAudioFailed.load(); }

    // The module's idle work for one application: posts the document's
    // marked changes and releases what the audio thread handed back. The idle
    // hook of every application of the module. Framework lock held.
    static void IdleTick(class ZApp* app);

    // Test seam: runs at the start of each application's construction with "processing" or
    // "editor"; an exception thrown there fails that construction. Null: none.
    using CreationHook = void (*)(const char* application);
    static void SetCreationHookForTest(CreationHook hook);

protected:
    // A host call that is not real time: the framework lock, and this instance's
    // application as the current one for the framework code it runs, as the VST
    // dispatcher does, so no other instance (or its destruction) is seen there.
    class HostCall
    {
    public:
        explicit HostCall(const ITemplateProcess& process);

    private:
        ZFrameworkLockGuard mLock;
        ZApp::CurrentScope mCurrent;
    };

    // Loads the description, routes the network, fills the parameter list and
    // installs the host callback. Throws ZException when the start fails.
    void StartProcessingApp();
    // Loads the editor description (its document builds the proxies over the processing
    // document), then installs the editor's host callback. A failure is reported once and
    // leaves the instance without an editor; the processing side is unaffected.
    void StartViewApp();
    // Reports an audio failure once (host thread, framework lock held).
    void ReportAudioFailure();
    // A host's reconfiguration of the instance (its first block size, a rate): what it changes in
    // the parameters is not the user's, so the tick tells the host nothing of it and the host's
    // controls only take the values (StoreControlValue). Framework lock held.
    class HostReconfiguration
    {
    public:
        explicit HostReconfiguration(ITemplateProcess& process);
        ~HostReconfiguration();
        HostReconfiguration(const HostReconfiguration&) = delete;
        HostReconfiguration& operator=(const HostReconfiguration&) = delete;

    private:
        ITemplateProcess& mProcess;
        std::vector<char> mPending; // changes already waiting for the tick: the user's
    };
    // A control takes a value without the host being told.
    virtual void StoreControlValue(int control, int hostValue) = 0;
    // Unhooks the applications' host callbacks. The most-derived destructor calls it first,
    // under a host call: a change the service thread handles later must not reach a process
    // whose derived parts are already gone.
    void StopHostCallbacks();

private:
    void CreatePlugInApps();
    void DestroyPlugInApps();
    ZElement* Parameter(int i, int type) const;
    void MarkProxy(int i);
    std::string BuildStateText();

    void CreateViewApp();

    std::unique_ptr<ZPlugin> mProcessingApp;
    std::unique_ptr<ZPluginDAEView> mViewApp;
    bool mViewStarted = false;
    boost::shared_ptr<ZAudioDocument> mDocument;
    boost::shared_ptr<ZSignalLooper> mLooper;
    // The broadband band mapping, alive from the start with no editor open.
    boost::shared_ptr<ZView> mResidentViews;
    // Fixed once started: read on the audio thread.
    std::vector<boost::shared_ptr<ZElement>> mParameters;
    // The editor's proxies in parameter order (owned by its document), fixed once it started:
    // a host value equal to the element's marks only its proxy, on the audio thread too.
    std::vector<ZElement*> mProxies;
    std::atomic<int> mBlockCapacity{0};
    std::atomic<bool> mAudioFailed{false};
    bool mFailureReported = false;
    std::string mStateText;
    bool mStateKept = false;
};

} // namespace osmy
