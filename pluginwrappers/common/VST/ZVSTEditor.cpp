/*
 * Implements the VST editor interface over a ZWindow. open creates the native child window inside
 * the host's parent and shows it; close hides it, detaches its views and destroys the native
 * window; idle pumps the window backend. Keys the host offers become ZKEYDOWN messages for mapped
 * keys or ZTEXTINPUT messages for typed characters, and the sample rate becomes a
 * ZSAMPLERATECHANGED message, each passed to the window. Snapshot fills a caller's request with
 * the editor's size, tab names and, given a buffer, a rendered picture of one tab. ZExceptions are
 * reported or turned into a failure result.
 */
#include "ZVSTEditor.h"

#include "ZModuleEditorServices.h"
#include "ZApp.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZString.h"
#include "MorvaneEditorSnapshot.h"
#include "ZView.h"
#include "ZVSTPlugin.h"
#include "ZWindow.h"
#include "ZWindowBackend.h"
#include "ZXlibBackend.h"
#include "ZVstSnapshotRequest.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace osmy {

ZVSTEditor::ZVSTEditor(ZVSTPlugin* effect, const boost::shared_ptr<ZWindow>& window)
    : AEffEditor(effect), mWindow(window)
{
    // Only these virtual keys become ZKEYDOWN messages carrying the paired code; every other key
    // goes through TextCharacter.
    mKeyMap = {{VKEY_BACK, 8},   {VKEY_TAB, 9},     {VKEY_END, 35},    {VKEY_HOME, 36},
               {VKEY_LEFT, 37},  {VKEY_UP, 38},     {VKEY_RIGHT, 39},  {VKEY_DOWN, 40},
               {VKEY_DELETE, 46}, {VKEY_SHIFT, 16}, {VKEY_CONTROL, 17}};
}

ZVSTEditor::~ZVSTEditor()
{
    // Teardown failures are reported, so a ZException never leaves the destructor.
    try {
        if (mWindow) {
            mWindow->Hide();
            mWindow->DestroyNativeWindow();
        }
        mWindow.reset();
    } catch (const ZException& error) {
        error.Report();
    }
    mKeyMap.clear();
}

bool ZVSTEditor::getRect(ERect** rect)
{
    if (!rect)
        return false;
    *rect = nullptr;
    try {
        if (!mWindow)
            ZTHROW(ZException::kFailed, "The editor has no window.");
        const ZRect bounds = mWindow->GetLocalBounds();
        // Each extent is held to 0..SHRT_MAX to fit VstInt16: a window 40000 wide reports 32767,
        // and a negative extent reports 0.
        auto clamp16 = [](int v) { return static_cast<VstInt16>(std::clamp(v, 0, SHRT_MAX)); };
        // The rectangle lives in a member so the pointer handed out stays valid after the call.
        mRect.top = 0;
        mRect.left = 0;
        mRect.bottom = clamp16(bounds.bottom - bounds.top);
        mRect.right = clamp16(bounds.right - bounds.left);
        *rect = &mRect;
        return true;
    } catch (const ZException& error) {
        error.Report();
    }
    return false;
}

bool ZVSTEditor::open(void* parent)
{
    try {
        if (!mWindow)
            ZTHROW(ZException::kFailed, "The editor has no window.");
        ZModuleEditorServices::AttachBackendPump();
        // A host that opens twice without closing keeps its one child window.
        if (!mWindow->GetNativeWindow())
            mWindow->CreateNativeWindow(nullptr, static_cast<ZWindowHandle>(reinterpret_cast<uintptr_t>(parent)));
        // This catches a creation that left no native window without throwing.
        if (!mWindow->GetNativeWindow())
            ZTHROW(ZException::kFailed, "The editor window could not be made.");
        // The parent is recorded only once the window exists.
        mSystemWindow = parent;
        mWindow->InvalidateAll();
        mWindow->Show();
        return true;
    } catch (const ZException& error) {
        error.Report();
    }
    return false;
}

void ZVSTEditor::close()
{
    mSystemWindow = nullptr;
    if (!mWindow)
        return;
    try {
        mWindow->Hide();
        mWindow->DetachViews();
        // The next open makes a new child: none is left behind to get events for a closed editor.
        mWindow->DestroyNativeWindow();
    } catch (const ZException& error) {
        error.Report();
        // After a failed hide or detach the native window is still destroyed, so the next open
        // makes a new one.
        mWindow->DestroyNativeWindow();
    }
}

void ZVSTEditor::idle()
{
    // Before open and after close there is no native window, so idle does nothing.
    if (!mWindow || !mWindow->GetNativeWindow())
        return;
    try {
        ZWindowBackend& backend = ZWindowBackend::Get();
        // The service thread reads the X connection: a click that opens a dialog runs it there,
        // and the host's idle goes on. Here only the damage is painted.
        if (ZModuleEditorServices::ServiceLoopPumps(backend) && dynamic_cast<ZXlibBackend*>(&backend))
            backend.PaintPending();
        else // input that arrived since the last pump, then the damage: bounded by what is pending
            backend.Pump();
    } catch (const ZException& error) {
        error.Report();
    }
}

char ZVSTEditor::TextCharacter(const VstKeyCode& key)
{
    if (key.virt >= VKEY_NUMPAD0 && key.virt <= VKEY_NUMPAD9)
        return static_cast<char>(key.virt + 24);
    switch (key.virt) {
    case VKEY_ENTER:
        return 3;
    case VKEY_RETURN:
        return 13;
    case VKEY_DECIMAL:
        return '.';
    case VKEY_SPACE:
        return ' ';
    default:
        // Other keys use their character's low byte; a key without one yields 0, which onKeyDown
        // leaves to the host.
        return static_cast<char>(key.character & 0xFF);
    }
}

bool ZVSTEditor::onKeyDown(VstKeyCode& key)
{
    // A key no view would take stays the host's (its shortcuts, its transport).
    if (!mWindow || !mWindow->GetFocusView())
        return false;
    try {
        // Mapped keys are checked before text, so they never reach TextCharacter.
        if (auto it = mKeyMap.find(key.virt); it != mKeyMap.end()) {
            auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZKEYDOWN));
            message->AddUInt8("Key", it->second);
            // "shift" is 1 only for the Shift key itself, not for a held modifier.
            message->AddInt32("shift", key.virt == VKEY_SHIFT ? 1 : 0);
            mWindow->HandleZMessage(message);
            return true;
        }
        const char character = TextCharacter(key);
        // The host keeps the space bar (transport) and keys that type nothing.
        if (character == 0 || character == ' ')
            return false;
        const char text[2] = {character, 0};
        auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZTEXTINPUT));
        message->AddString("Text", ZString(text, kCodePageANSI));
        mWindow->HandleZMessage(message);
        return true;
    } catch (const ZException& error) {
        error.Report();
    }
    return false;
}

int ZVSTEditor::SetSampleRate(float rate)
{
    // Without a window nothing is sent and 0 is returned; 1 means the window got the message.
    if (!mWindow)
        return 0;
    auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZSAMPLERATECHANGED));
    message->AddFloat("rate", rate);
    mWindow->HandleZMessage(message);
    return 1;
}

bool ZVSTEditor::Snapshot(ZVstSnapshotRequest& request)
{
    // Each failure writes its reason into the request's fixed-size error text, bounded by its
    // size, and returns false.
    auto fail = [&](const std::string& why) {
        VstCopyString(request.error, why.c_str(), sizeof(request.error));
        return false;
    };
    // Both texts are cleared first, so an early failure carries no stale name.
    request.error[0] = 0;
    request.tabName[0] = 0;
    if (!mWindow)
        return fail("The editor has no window.");
    try {
        const ZRect bounds = mWindow->GetLocalBounds();
        request.width = bounds.right - bounds.left;
        request.height = bounds.bottom - bounds.top;
        const std::vector<ZString> names = MorvaneEditorSnapshot::TabNames(*mWindow);
        request.tabCount = static_cast<VstInt32>(names.size());
        // Tab -1 passes with an empty tab name; with 3 tabs, tab 3 fails with "tabs 0 to 2".
        if (request.tab >= 0 && request.tab < request.tabCount)
            VstCopyString(request.tabName, names[request.tab].ToStdString().c_str(), sizeof(request.tabName));
        if (request.tab < -1 || request.tab >= request.tabCount) {
            return fail("There is no tab " + std::to_string(request.tab) + ": the editor has " +
                        (request.tabCount > 0 ? "tabs 0 to " + std::to_string(request.tabCount - 1) : "no tabs") + ".");
        }
        // Without a pixel buffer the call reports only size and tabs.
        if (!request.pixels)
            return true;
        // The product is taken in long long so width times height cannot overflow: 800 by 600
        // needs 480000 pixels.
        const long long words = static_cast<long long>(request.width) * request.height;
        if (request.capacity < 0 || request.capacity < words)
            return fail("The buffer holds " + std::to_string(request.capacity) + " pixels; the editor needs " +
                        std::to_string(words) + ".");
        const MorvaneEditorImage image = MorvaneEditorSnapshot::Render(*mWindow, request.tab);
        // A picture of another size fails here, before the copy into the caller's buffer.
        if (image.width != request.width || image.height != request.height)
            return fail("The editor painted a picture of another size.");
        std::memcpy(request.pixels, image.pixels.data(), image.pixels.size() * sizeof(std::uint32_t));
        return true;
    } catch (const ZException& error) {
        // The exception's message becomes the request's error text.
        return fail(error.GetMessage().ToStdString());
    }
}

} // namespace osmy
