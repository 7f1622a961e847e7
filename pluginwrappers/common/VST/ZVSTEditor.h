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

private:
    boost::shared_ptr<ZWindow> mWindow;
    std::map<uint8_t, uint8_t> mKeyMap;
    ERect mRect{};
};

} // namespace osmy
