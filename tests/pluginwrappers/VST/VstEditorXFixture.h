#pragma once

// The product's editor in purlane_vst.so as a host shows it: a host window on an Xvfb server of
// the test's own, the editor opened into it and given idle time from this (the host's) thread,
// while the module's service thread pumps X. Suites that drive it through XTest derive from it.

#include "support/ZFileTestDir.h"
#include "zlib/linux/window/ZXvfbServer.h"

#include "ZHostedEffect.h"
#include "ZVstModule.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Xlib last: its macros must not reach the headers above.
#include <X11/Xlib.h>

namespace osmy::test {

class VstEditorXFixture : public ::testing::Test
{
protected:
    static constexpr int kEditorWidth = 450, kEditorHeight = 452;

    void SetUp() override
    {
        ASSERT_FALSE(mServer.GetDisplay().empty()) << "Xvfb did not start";
        Keep("DISPLAY");
        Keep("XDG_CONFIG_HOME");
        Keep("PATH");
        setenv("DISPLAY", mServer.GetDisplay().c_str(), 1);
        // A settings store of its own: a stored tooltip switch must not come from elsewhere.
        setenv("XDG_CONFIG_HOME", mSettings.Path("").c_str(), 1);
        mX = XOpenDisplay(mServer.GetDisplay().c_str());
        ASSERT_NE(mX, nullptr);
        // A module of the test's own: unloaded at the end, it closes its X connection before the
        // server goes (a connection left open would see the server die and end the process).
        mModule = boost::make_shared<ZVstModule>(PURLANE_VST_MODULE);
        mEffect = std::make_unique<ZHostedEffect>(mModule);
        ERect* rect = nullptr;
        ASSERT_NE(mEffect->Dispatch(effEditGetRect, 0, 0, &rect), 0);
        mHost = XCreateSimpleWindow(mX, DefaultRootWindow(mX), 0, 0, kEditorWidth, kEditorHeight, 0, 0, 0);
        XMapWindow(mX, mHost);
        XSync(mX, False);
        ASSERT_NE(mEffect->Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(mHost))), 0);
        ASSERT_TRUE(IdleUntil([&] { return Editor() != 0 && Viewable(Editor()); })) << "the editor did not show";
    }
    void TearDown() override
    {
        if (mEffect) {
            mEffect->Dispatch(effEditClose);
            Idle(10);
            mEffect.reset();
        }
        mModule.reset();
        if (mX) {
            XDestroyWindow(mX, mHost);
            XCloseDisplay(mX);
        }
        for (const auto& [name, value] : mKept) {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    void Keep(const char* name)
    {
        const char* value = std::getenv(name);
        mKept.push_back({name, {value != nullptr, value ? value : ""}});
    }

    // The host's idle calls, as a host makes them from its UI thread.
    void Idle(int rounds = 1, int ms = 10)
    {
        for (int i = 0; i < rounds; ++i) {
            mEffect->Dispatch(effEditIdle);
            XSync(mX, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
    }
    bool IdleUntil(const std::function<bool()>& condition, int ms = 5000)
    {
        for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
             std::chrono::steady_clock::now() < end;) {
            Idle();
            if (condition())
                return true;
        }
        return condition();
    }

    Window Editor()
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window editor = 0;
        if (XQueryTree(mX, mHost, &root, &parent, &children, &count) && count > 0)
            editor = children[0];
        if (children)
            XFree(children);
        return editor;
    }
    bool Viewable(Window window)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(mX, window, &attributes) && attributes.map_state == IsViewable;
    }

    ZXvfbServer mServer;
    ZFileTestDir mSettings;
    Display* mX = nullptr;
    Window mHost = 0;
    boost::shared_ptr<ZVstModule> mModule;
    std::unique_ptr<ZHostedEffect> mEffect;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> mKept;
};

} // namespace osmy::test
