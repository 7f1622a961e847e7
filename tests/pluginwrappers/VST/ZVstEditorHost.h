#pragma once

// purlane_vst.so's editor as a host runs it, on an Xvfb server of the test's own: the host's window
// thread opens the editor and calls its idle, an audio thread processes, and a user clicks and
// types through XTest on a connection of its own. The module pumps its X events on its service
// thread, so a click may open a dialog or a menu there; the host's calls must go on meanwhile.
// Include it after the framework's headers: Xlib's macros must not reach them.

#include "ZVstModule.h"
#include "zlib/linux/window/ZXvfbServer.h"

#include "ZHostedEffect.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

#include "zlib/linux/window/ZXTestUser.h"

namespace osmy::test {

constexpr int kBoundMs = 8000;

// The host's window thread: runs what it is given, and between tasks calls the editor's idle
// every 10 ms while an editor is open. A task that does not return in time ends the process:
// a test of a hang must not hang.
class HostWindowThread
{
public:
    HostWindowThread() : mThread([this] { Loop(); }) {}
    ~HostWindowThread()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQuit = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    void Run(const std::function<void()>& task, const char* what)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mTasks.push_back([task, done] {
                task();
                done->store(true);
            });
        }
        mWake.notify_all();
        if (!ZXTestUser::Until(kBoundMs, [&] { return done->load(); })) {
            std::fprintf(stderr, "FAILED: the host's call (%s) did not return within %d ms\n", what, kBoundMs);
            std::fflush(stderr);
            _exit(1);
        }
    }
    void SetIdle(std::function<void()> idle)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mIdle = std::move(idle);
    }
    int IdleCalls() const { return mIdleCalls.load(); }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        while (!mQuit) {
            if (!mTasks.empty()) {
                auto task = std::move(mTasks.front());
                mTasks.pop_front();
                lock.unlock();
                task();
                lock.lock();
                continue;
            }
            if (mIdle) {
                auto idle = mIdle;
                lock.unlock();
                idle();
                ++mIdleCalls;
                lock.lock();
            }
            mWake.wait_for(lock, std::chrono::milliseconds(10));
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mTasks;
    std::function<void()> mIdle;
    std::atomic<int> mIdleCalls{0};
    bool mQuit = false;
    std::thread mThread;
};

class VstEditorHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifndef PURLANE_EDITOR_BUILT
        GTEST_SKIP() << "purlane_vst.so is built without its editor";
#endif
        if (mServer.GetDisplay().empty())
            GTEST_SKIP() << "Xvfb did not start";
        setenv("DISPLAY", mServer.GetDisplay().c_str(), 1);
        // The project's own dialogs, not a desktop chooser that may be installed; the process's
        // PATH comes back at the end, for the tests after this one.
        if (const char* path = getenv("PATH"))
            mSavedPath = path;
        setenv("PATH", "/nonexistent", 1);
        mDir = std::filesystem::temp_directory_path() / ("editorhost" + std::to_string(getpid()));
        std::filesystem::create_directories(mDir);
        mUser = std::make_unique<ZXTestUser>(mServer.GetDisplay());
        ASSERT_NE(mUser->GetDisplay(), nullptr);

        // A module of the test's own: unloaded (its X connection closed) before the server goes.
        mHost.Run([this] {
            mModule = boost::make_shared<ZVstModule>(PURLANE_VST_MODULE);
            mEffect = std::make_unique<ZHostedEffect>(mModule);
        }, "open");
        mHost.Run([this] { mEffect->Resume(); }, "resume");
        mAudio = std::thread([this] { Audio(); });
        // The host's plug-in window, on a connection of the host's own.
        mHostDisplay = XOpenDisplay(mServer.GetDisplay().c_str());
        ASSERT_NE(mHostDisplay, nullptr);
        mHostWindow = XCreateSimpleWindow(mHostDisplay, DefaultRootWindow(mHostDisplay), 20, 10, 450, 452, 0, 0, 0);
        XStoreName(mHostDisplay, mHostWindow, "host");
        XMapWindow(mHostDisplay, mHostWindow);
        XSync(mHostDisplay, False);
        OpenEditor();
    }
    void TearDown() override
    {
        if (mAudio.joinable()) {
            mAudioRuns.store(false);
            mAudio.join();
        }
        mHost.SetIdle(nullptr);
        mHost.Run([this] {
            mEffect.reset();
            mModule.reset();
        }, "delete the effect, unload the module");
        if (mHostDisplay)
            XCloseDisplay(mHostDisplay);
        std::error_code error;
        std::filesystem::remove_all(mDir, error);
        if (mSavedPath)
            setenv("PATH", mSavedPath->c_str(), 1);
    }

    void OpenEditor()
    {
        void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(mHostWindow));
        mHost.Run([&] { ASSERT_NE(mEffect->Dispatch(effEditOpen, 0, 0, parent), 0); }, "editor open");
        mHost.SetIdle([this] {
            if (mEffect)
                mEffect->Dispatch(effEditIdle);
        });
        ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mUser->Children(mHostWindow).size() == 1; }));
        // Painted and taking input.
        ASSERT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mUser->Viewable(mUser->Children(mHostWindow)[0]); }));
    }
    void CloseEditor()
    {
        mHost.SetIdle(nullptr);
        mHost.Run([this] { mEffect->Dispatch(effEditClose); }, "editor close");
    }
    // The audio thread: a block every 2 ms.
    void Audio()
    {
        std::vector<float> in(2 * 512, 0.0f), out(2 * 512, 0.0f);
        float* ins[2] = {in.data(), in.data() + 512};
        float* outs[2] = {out.data(), out.data() + 512};
        while (mAudioRuns.load()) {
            mEffect->Process(ins, outs, 512);
            ++mBlocks;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Top-level windows on the screen other than the host's.
    int OtherWindows()
    {
        int count = 0;
        for (Window window : mUser->Children(mUser->Root()))
            if (window != mHostWindow && mUser->Viewable(window))
                ++count;
        return count;
    }
    // The host's calls go on while the dialog is open: idle on its window thread, blocks on the
    // audio thread.
    void ExpectHostCallsGoOn()
    {
        const int idle = mHost.IdleCalls();
        const long blocks = mBlocks.load();
        EXPECT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mHost.IdleCalls() >= idle + 5; }));
        EXPECT_TRUE(ZXTestUser::Until(kBoundMs, [&] { return mBlocks.load() >= blocks + 5; }));
    }
    // What a window manager reads: the title in UTF-8, owned by the host's top-level window
    // that holds the editor, a modal dialog of fixed size centred over the editor.
    void ExpectOwnedModalDialog(Window dialog, const std::string& title)
    {
        EXPECT_EQ(mUser->TextProperty(dialog, "_NET_WM_NAME"), title);
        EXPECT_EQ(mUser->TransientFor(dialog), mHostWindow);
        EXPECT_EQ(mUser->AtomProperty(dialog, "_NET_WM_WINDOW_TYPE"),
                  std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
        EXPECT_EQ(mUser->AtomProperty(dialog, "_NET_WM_STATE"), std::vector<std::string>{"_NET_WM_STATE_MODAL"});
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(mUser->GetDisplay(), dialog, &hints, &supplied));
        const std::vector<int> rect = mUser->ScreenRect(dialog);
        ASSERT_EQ(rect.size(), 4u);
        EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
        EXPECT_EQ(hints.min_width, rect[2]);
        EXPECT_EQ(hints.max_width, rect[2]);
        EXPECT_EQ(hints.min_height, rect[3]);
        EXPECT_EQ(hints.max_height, rect[3]);
        const std::vector<int> editor = mUser->ScreenRect(mHostWindow);
        EXPECT_NEAR(rect[0] + rect[2] / 2, editor[0] + editor[2] / 2, 1);
        EXPECT_NEAR(rect[1] + rect[3] / 2, editor[1] + editor[3] / 2, 1);
    }
    float Parameter(const char* name)
    {
        float value = -1.0f;
        mHost.Run([&] { value = mEffect->GetParameter(mEffect->FindParameter(name)); }, "getParameter");
        return value;
    }
    void SetParameter(const char* name, float value)
    {
        mHost.Run([&] { mEffect->SetParameter(mEffect->FindParameter(name), value); }, "setParameter");
    }

    test::ZXvfbServer mServer;
    std::filesystem::path mDir;
    std::optional<std::string> mSavedPath;
    std::unique_ptr<ZXTestUser> mUser;
    HostWindowThread mHost;
    boost::shared_ptr<ZVstModule> mModule;
    std::unique_ptr<ZHostedEffect> mEffect;
    std::thread mAudio;
    std::atomic<bool> mAudioRuns{true};
    std::atomic<long> mBlocks{0};
    Display* mHostDisplay = nullptr;
    Window mHostWindow = 0;
};

} // namespace osmy::test
