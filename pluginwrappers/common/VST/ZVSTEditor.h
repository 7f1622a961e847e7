#pragma once

// The VST editor: the application's editor window placed as a native child
// of the window the host gives, its size, and the host's keys turned into the
// window's key messages.
//
// Threads. Every call comes from the host's window thread with the framework
// lock held (the effect's dispatcher takes it). The window also runs from the
// module's service thread (its timers and the X pump), always under the same
// lock; nothing here runs on the audio thread.

#include "AEffEditor.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>

namespace osmy {

struct ZVstSnapshotRequest;
class ZApp;
class ZVSTPlugin;
class ZWindow;

class ZVSTEditor : public AEffEditor
{
public:
    ZVSTEditor(ZVSTPlugin* effect, const boost::shared_ptr<ZWindow>& window);
    ~ZVSTEditor() override;

    bool getRect(ERect** rect) override;
    // Makes the native child window of the host's X window only when none exists.
    bool open(void* parent) override;
    // Hides the window, detaches its views and destroys the native child.
    void close() override;
    // Paints on the host's window thread; the window's input too when no service thread
    // reads it (a click may open a modal dialog, which must never hold up the host's idle).
    void idle() override;
    // The key to the window's focus view; false (the host keeps it) without one.
    bool onKeyDown(VstKeyCode& key) override;
    // ZSAMPLERATECHANGED to the window.
    int SetSampleRate(float rate);
    // The vendor call's answer: the editor painted off screen (ZVstSnapshotRequest.h). A
    // failure is told in the request's error text.
    bool Snapshot(ZVstSnapshotRequest& request);

    ZWindow* GetWindow() const { return mWindow.get(); }
    const std::map<uint8_t, uint8_t>& GetKeyMap() const { return mKeyMap; }
    // The character a key not in the key map types; 0 for none.
    static char TextCharacter(const VstKeyCode& key);

    // Module set-up of the window layer (attach): the window classes, the
    // window manager's maker, window timers on the service loop. Detach lets go
    // of the service loop (call it before the loop stops) and unregisters the
    // classes. Both run with the framework lock held.
    static void AttachModule();
    static void DetachModule();
    // The window backend's X connection served by the module's service loop (once; a
    // headless backend is pumped by its owner).
    static void AttachBackendPump();
    // The product's view classes, for an application that shows the editor
    // (the framework's own are added at module attach).
    static void RegisterViewClasses(ZApp* app);
    // Before the framework lock is taken to close an editor (or, with `instanceGoes`, a whole
    // instance): open pop-up menus close, and the modal dialogs of the application (null: of
    // every application) end as cancelled and are waited for, so that the lock comes free and
    // nothing outlives the views it shows; until AllowDialogsAfterClose no new one opens (a
    // click still queued). Without the framework lock.
    static void CancelBeforeClose(bool instanceGoes, ZApp* app = nullptr);
    static void AllowDialogsAfterClose(ZApp* app = nullptr);
    // Closes the alerts an application shows before it goes.
    static void CloseDialogsOf(ZApp* app);

private:
    boost::shared_ptr<ZWindow> mWindow;
    std::map<uint8_t, uint8_t> mKeyMap;
    ERect mRect{};
};

} // namespace osmy
