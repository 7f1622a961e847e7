// A small VST host for the X server loss test: it opens the module's editor in an X window of
// its own, processes audio on a thread of its own and idles the editor on its main thread, and
// answers on stdout to the lines it reads on stdin: "blocks" (how many blocks it processed) and
// "quit" (it closes the editor, deletes the effect, unloads the module and exits with 42).
// Its own X connection's I/O errors go to handlers of its own that keep the process: it is
// the host's choice to go on when its server goes.
//
// usage: x_server_loss_host MODULE   (DISPLAY names the server)

#include "ZHostedEffect.h"
#include "ZVstModule.h"

#include <boost/make_shared.hpp>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

namespace {

std::atomic<int> gHostIOErrors{0};
std::atomic<bool> gHostConnectionLost{false};

int HostIOError(Display*)
{
    ++gHostIOErrors;
    return 0;
}

void HostIOErrorExit(Display*, void*)
{
    gHostConnectionLost = true;
}

void Say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: x_server_loss_host MODULE\n", stderr);
        return 2;
    }
    XSetIOErrorHandler(&HostIOError);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        Say("no display");
        return 3;
    }
    XSetIOErrorExitHandler(display, &HostIOErrorExit, nullptr);
    try {
        auto module = boost::make_shared<osmy::ZVstModule>(argv[1]);
        auto effect = std::make_unique<osmy::ZHostedEffect>(module);
        effect->SetSampleRate(44100.0f);
        effect->SetBlockSize(256);
        effect->Resume();
        osmy::ERect* rect = nullptr;
        if (effect->Dispatch(osmy::effEditGetRect, 0, 0, &rect) == 0 || !rect) {
            Say("no editor");
            return 4;
        }
        const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                                  static_cast<unsigned>(rect->right - rect->left),
                                                  static_cast<unsigned>(rect->bottom - rect->top), 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
        if (effect->Dispatch(osmy::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))) == 0) {
            Say("editor did not open");
            return 5;
        }

        std::atomic<bool> running{true};
        std::atomic<long> blocks{0};
        std::thread audio([&] {
            std::vector<float> in(2 * 256, 0.01f), out(2 * 256, 0.0f);
            float* inputs[2] = {in.data(), in.data() + 256};
            float* outputs[2] = {out.data(), out.data() + 256};
            while (running) {
                effect->Process(inputs, outputs, 256);
                ++blocks;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        Say("ready");

        std::string pending;
        bool quit = false;
        while (!quit) {
            effect->Dispatch(osmy::effEditIdle);
            // The host's own window events, while its connection lives.
            while (!gHostConnectionLost && XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
            }
            pollfd input{0, POLLIN, 0};
            if (poll(&input, 1, 20) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = read(0, buffer, sizeof buffer);
            if (n <= 0)
                break;
            pending.append(buffer, static_cast<size_t>(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (line == "blocks")
                    Say("blocks " + std::to_string(blocks.load()));
                else if (line == "quit")
                    quit = true;
            }
        }
        running = false;
        audio.join();
        effect->Dispatch(osmy::effEditClose);
        effect.reset();
        module.reset();
        Say("unloaded; host I/O errors: " + std::to_string(gHostIOErrors.load()));
    } catch (const std::exception& error) {
        Say(std::string("failed: ") + error.what());
        return 6;
    }
    // The host's connection is closed only while it lives (a lost one has nothing to close).
    if (!gHostConnectionLost)
        XCloseDisplay(display);
    return 42;
}
