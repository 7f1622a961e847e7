// A small host for the exit test: it loads a module (VST or DAE) as a host does, opens the
// effect's editor in an X window of its own and idles it from its main thread, while the module's
// service thread pumps the editor's X connection. It writes "ready WINDOW" (its window's id) once
// the editor shows, and on the line "exit N" calls exit(N) with the editor and the effect still
// open, as a host that ends does: what runs then is the module's detach at the process's end.
//
// usage: module_exit_host vst|dae MODULE   (DISPLAY names the server)

#include "ZDaeHostWindow.h"
#include "ZDaeModule.h"
#include "ZHostedDaeProcess.h"
#include "ZHostedEffect.h"
#include "ZVstModule.h"
#include "engine/ZDaePort.h"

#include <boost/make_shared.hpp>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

void Say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Idles the editor every 10 ms until the host window holds the editor's window, mapped.
bool AwaitEditor(osmy::ZDaeHostWindow& window, const std::function<void()>& idle)
{
    for (int i = 0; i < 1000; ++i) {
        idle();
        const auto children = window.Children();
        if (children.size() == 1 && children.front().mapped)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Idles the editor between lines from stdin until "exit N", then exits with N there and then.
int Serve(const std::function<void()>& idle)
{
    std::string pending;
    for (;;) {
        idle();
        pollfd input{0, POLLIN, 0};
        if (poll(&input, 1, 10) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0)
            return 3; // the test went away
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind("exit ", 0) == 0)
                std::exit(std::atoi(line.c_str() + 5));
        }
    }
}

int HostVst(const char* path)
{
    auto module = boost::make_shared<osmy::ZVstModule>(path);
    auto* effect = new osmy::ZHostedEffect(module); // kept open until the process ends
    effect->Resume();
    osmy::ERect* rect = nullptr;
    if (effect->Dispatch(osmy::effEditGetRect, 0, 0, &rect) == 0 || !rect) {
        Say("no editor");
        return 4;
    }
    auto* window = new osmy::ZDaeHostWindow(rect->right - rect->left, rect->bottom - rect->top);
    if (effect->Dispatch(osmy::effEditOpen, 0, 0, reinterpret_cast<void*>(window->Window())) == 0) {
        Say("editor did not open");
        return 5;
    }
    const auto idle = [effect] { effect->Dispatch(osmy::effEditIdle); };
    if (!AwaitEditor(*window, idle)) {
        Say("the editor window did not show");
        return 5;
    }
    Say("ready " + std::to_string(window->Window()));
    return Serve(idle);
}

int HostDae(const char* path)
{
    auto* module = new osmy::ZDaeModule(path);
    osmy::dae::IDAEEffectType* type = module->FindType("StRT");
    if (!type) {
        Say("no StRT type");
        return 4;
    }
    auto* process = new osmy::ZHostedDaeProcess(*type, 512, 44100.0);
    osmy::dae::IDAEView* view = process->Process().GetEditorView();
    osmy::dae::DAERect rect;
    if (!view || process->Process().GetEditorRect(&rect) != osmy::dae::kDAENoErr) {
        Say("no editor");
        return 4;
    }
    auto* window = new osmy::ZDaeHostWindow(rect.right - rect.left, rect.bottom - rect.top);
    auto* port = new osmy::ZDaePort;
    port->window = window->Window();
    if (process->Process().SetEditorPort(port) != osmy::dae::kDAENoErr) {
        Say("editor did not open");
        return 5;
    }
    view->Draw();
    const auto idle = [process] { process->Idle(); };
    if (!AwaitEditor(*window, idle)) {
        Say("the editor window did not show");
        return 5;
    }
    Say("ready " + std::to_string(window->Window()));
    return Serve(idle);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "vst" && kind != "dae") {
        std::fputs("usage: module_exit_host vst|dae MODULE\n", stderr);
        return 2;
    }
    try {
        return kind == "vst" ? HostVst(argv[2]) : HostDae(argv[2]);
    } catch (const std::exception& error) {
        Say(std::string("failed: ") + error.what());
        return 6;
    }
}
