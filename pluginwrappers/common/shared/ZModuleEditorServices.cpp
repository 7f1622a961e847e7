#include "ZModuleEditorServices.h"

#include "ZAlert.h"
#include "ZApp.h"
#include "ZModalLoop.h"
#include "ZServiceThread.h"
#include "ZSysDialog.h"
#include "ZView.h"
#include "ZViewClasses.h"
#include "ZViewFileDialog.h"
#include "MorvaneViewClasses.h"
#include "ZWindow.h"
#include "ZWindowBackend.h"
#include "ZWindowClassTable.h"
#include "ZWindowManager.h"
#include "ZXlibBackend.h"
#include "ZXlibMenuTracker.h"

#include <dlfcn.h>

#include <cstdint>

namespace osmy {

namespace {

bool gModuleAttached = false;
// The backend whose X pump runs on the service loop, once per module.
ZWindowBackend* gPumpedBackend = nullptr;
// Window timers run on the service loop (unless a test set its own clock).
bool gTimersOnServiceLoop = false;
// How long closing an instance waits for the modal dialogs it cancelled to return.
constexpr int kModalCloseWaitMs = 2000;
// The alert sink of the module's windows (owned by the process-wide sink slot). Plain
// pointers only here: the module's detach runs after its static objects are gone.
ZWindowAlertSink* gAlertSink = nullptr;

// The module's own base address stands in for its instance handle.
uintptr_t ModuleHandle()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&ModuleHandle), &info) != 0 && info.dli_fbase)
        return reinterpret_cast<uintptr_t>(info.dli_fbase);
    return 1;
}

void AttachPump(ZWindowBackend& backend)
{
    if (gPumpedBackend == &backend)
        return;
    gPumpedBackend = &backend;
    // Tests run windows on a virtual clock and pump by hand: only a host's X server gets the service loop.
    if (auto* x = dynamic_cast<ZXlibBackend*>(&backend))
        x->AttachRunLoop(ZServiceThread::GetRunLoop());
}

} // namespace

void ZModuleEditorServices::AttachModule()
{
    if (gModuleAttached)
        return;
    gModuleAttached = true;
    ZWindowClassTable::SetResourceModule(ModuleHandle());
    ZWindow::RegisterWindowClass();
    RegisterHelperWindowClass();
    ZView::AddFrameworkClasses();
    AddViewFrameworkClasses();
    ZWindowManager::InstallMaker();
    // The editor's own dialogs: file chooser, bounce progress, alerts while an editor is open.
    // One for all instances: each serves the application current when it is asked.
    // The slots are the module's own (hidden symbols) and go with it.
    ZDesktopFileDialog::Install(nullptr);
    ZProgressDialog::InstallProgressMaker();
    gAlertSink = ZWindowAlertSink::Install(nullptr).get();
    // A test that set a loop of its own keeps it.
    if (!ZWindow::HasTimerLoop()) {
        ZWindow::SetTimerLoop(&ZServiceThread::GetRunLoop());
        gTimersOnServiceLoop = true;
    }
}

void ZModuleEditorServices::DetachModule()
{
    if (!gModuleAttached)
        return;
    gModuleAttached = false;
    // The service loop goes after this: nothing of the window layer may point at it.
    if (auto* x = dynamic_cast<ZXlibBackend*>(gPumpedBackend))
        x->DetachRunLoop();
    gPumpedBackend = nullptr;
    // The module's X connection goes with it (a host may load it again).
    ZWindowBackend::Release();
    if (gTimersOnServiceLoop)
        ZWindow::SetTimerLoop(nullptr);
    gTimersOnServiceLoop = false;
    gAlertSink = nullptr;
    ZWindow::UnregisterWindowClass();
    ZWindow::UnregisterHelperWindowClass();
    ZWindowClassTable::SetResourceModule(0);
}

void ZModuleEditorServices::AttachBackendPump()
{
    AttachPump(ZWindowBackend::Get());
}

bool ZModuleEditorServices::ServiceLoopPumps(const ZWindowBackend& backend)
{
    return gPumpedBackend == &backend;
}

void ZModuleEditorServices::CancelBeforeClose(bool, ZApp* app)
{
    // An open pop-up menu of the application goes first: its tracking (on the service thread,
    // without the lock while it waits) returns and the view that opened it is done with it.
    // Another instance's menu stays open.
    ZXlibMenuTracker::BeginClose(kModalCloseWaitMs, app);
    // A dialog open over the editor goes with it, whether the editor or the instance closes:
    // its loop (on the service thread, or wherever the click came) returns, and the stack
    // that opened it unwinds before the lock is taken for the close.
    CancelModalLoops(app);
    WaitForModalLoops(kModalCloseWaitMs, app);
}

void ZModuleEditorServices::AllowDialogsAfterClose(ZApp* app)
{
    AllowModalLoops(app);
    ZXlibMenuTracker::EndClose(app);
}

void ZModuleEditorServices::CloseDialogsOf(ZApp* app)
{
    // Only while it is still the sink in use (a test may have put another in its place).
    if (gAlertSink && GetAlertSink().get() == gAlertSink)
        gAlertSink->CloseFor(app);
}

void ZModuleEditorServices::RegisterViewClasses(ZApp* app)
{
    if (!app)
        return;
    // The framework's windows, views and controls come with the framework class set (module attach).
    RegisterMorvaneViewClasses(app);
}

} // namespace osmy
