#pragma once

// What a module's editors need of the window layer, whichever host adapter shows them: the
// window classes and dialogs set up once per module, the X pump on the service loop, the
// product's view classes, and dialogs ended before an editor or an instance closes.

namespace osmy {

class ZApp;
class ZWindowBackend;

class ZModuleEditorServices
{
public:
    // Module set-up of the window layer (attach): the window classes, the
    // window manager's maker, window timers on the service loop. Detach lets go
    // of the service loop (call it before the loop stops) and unregisters the
    // classes. Both run with the framework lock held.
    static void AttachModule();
    static void DetachModule();
    // The window backend's X connection served by the module's service loop (once; a
    // headless backend is pumped by its owner).
    static void AttachBackendPump();
    // Whether the service loop reads this backend's connection (the host's idle then only paints).
    static bool ServiceLoopPumps(const ZWindowBackend& backend);
    // The product's view classes, for an application that shows the editor
    // (the framework's own are added at module attach).
    static void RegisterViewClasses(ZApp* app);
    // Before the framework lock is taken to close an editor (or, with `instanceGoes`, a whole
    // instance): the open pop-up menus and modal dialogs of the application (null: of every
    // application) end as cancelled; both are waited for, so that the lock comes free and
    // nothing outlives the views it shows. Until AllowDialogsAfterClose no new dialog or menu
    // opens (a click still queued). Without the framework lock.
    static void CancelBeforeClose(bool instanceGoes, ZApp* app = nullptr);
    static void AllowDialogsAfterClose(ZApp* app = nullptr);
    // Closes the alerts an application shows before it goes.
    static void CloseDialogsOf(ZApp* app);
};

} // namespace osmy
