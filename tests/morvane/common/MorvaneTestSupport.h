#pragma once

// The product started as a plug-in host starts it: a headless ZPlugin with
// the product's classes and message names, built from the embedded, signed
// "morvane_rtas.xml", on a virtual run loop, with a settings store of its own.

#include "support/ZAlertCapture.h"
#include "support/ZFileTestDir.h"

#include "MorvaneDocument.h"
#include "MorvaneProduct.h"
#include "ZBlockProcessingBay.h"
#include "ZElement.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPlugin.h"
#include "ZRunLoop.h"
#include "ZSettingsStore.h"
#include "ZSignalBay.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace osmy::test {

struct MorvaneModule
{
    MorvaneModule()
    {
        CreateMessageRegistry();
        ZElement::AddFrameworkClasses();
        ZSignalBay::AddFrameworkClasses();
        RegisterMorvaneCommands();
    }
};

// Points the settings store at a private folder for one scope.
class SettingsFolder
{
public:
    SettingsFolder()
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        mHadOld = old != nullptr;
        if (old)
            mOld = old;
        setenv("XDG_CONFIG_HOME", mDir.Path("config").c_str(), 1);
    }
    ~SettingsFolder()
    {
        if (mHadOld)
            setenv("XDG_CONFIG_HOME", mOld.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    ZSettingsStore Store() const { return ZSettingsStore(GetApplicationIdentifier()); }
    ZFileTestDir& Dir() { return mDir; }

private:
    ZFileTestDir mDir;
    std::string mOld;
    bool mHadOld = false;
};

class MorvanePlugin : public ZPlugin
{
public:
    explicit MorvanePlugin(ZRunLoop& loop)
    {
        RegisterMorvaneClasses(this);
        SetAppResourceName(ZString(GetAppXMLName()));
        SetRunLoop(&loop);
    }
    ~MorvanePlugin() override { ZLooper::SetIdleHook(nullptr); }
    void Start()
    {
        PostCode(ZLOOPERSTART);
        DrainQueue();
    }

    // Where the private fonts are looked for; empty: beside the module, as in a host.
    std::string fontFolder;

protected:
    std::string GetPrivateFontFolder() override
    {
        return fontFolder.empty() ? ZPlugin::GetPrivateFontFolder() : fontFolder;
    }
};

// A started product instance.
class MorvaneInstance
{
public:
    MorvaneInstance()
    {
        app.Start();
        // The looper window is what runs the idle tick on the run loop.
        app.CreateLooperWindow();
        document = boost::dynamic_pointer_cast<MorvaneDocument>(app.GetCurrentDocument());
    }
    boost::shared_ptr<ZElement> Find(const char* name)
    {
        boost::shared_ptr<ZElement> found;
        if (!document || !document->FindChildElement(name, found))
            found.reset();
        return found;
    }
    // An idle tick: marked elements post their notices and the queue is drained.
    void Tick() { loop.Advance(42); }
    void Send(int32_t code)
    {
        document->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(code)));
        Tick();
    }

    ZRunLoop loop{ZRunLoop::Clock::Virtual};
    MorvanePlugin app{loop};
    boost::shared_ptr<MorvaneDocument> document;
};

// Adaptive broadband, nine hum harmonics, rumble, click and crackle at 10 dB, gate.
inline const std::pair<const char*, float> kEverythingOn[] = {
    {"BroadBandMode", 1}, {"BroadBandAdaptive", 1}, {"HumFrequency", 50},     {"HumMode", 1},
    {"HumHarmonics", 8},  {"RumbleMode", 1},        {"ClickCrackleMode", 1}, {"CrackleThreshold", 10},
    {"ClickThreshold", 10}, {"NoiseGateMode", 1}};

} // namespace osmy::test
