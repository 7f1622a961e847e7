/*
 * Helpers for signal-network tests. TestBay is a configurable bay that counts its calls and either
 * generates audio or copies its first import. RegistryFixture builds bays from XML through a class
 * registry that holds the network classes. MakeSink and Cycle set up a sink and drive one
 * request-and-pull pass through it. Build can only create classes registered in the fixture's
 * constructor.
 */
#pragma once

#include "ZBuffer.h"
#include "ZClassRegistry.h"
#include "ZElement.h"
#include "ZElementBay.h"
#include "ZThruBay.h"
#include "ZPort.h"
#include "ZSignalBay.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace osmy::test {

// A leaf for cycle tests: "imports" audio imports, "controls" control imports
// after them, "exports" audio exports. A bay without imports is a source that
// offers `available` frames; others pass import 0 through.
class TestBay : public ZSignalBay
{
public:
    TestBay(const char* name, int imports, int exports, int controls = 0) : ZSignalBay(name) { MakePorts(imports, exports, controls); }
    // Reads the port counts from attributes; a negative latency is stored as 0.
    TestBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app) : ZSignalBay(element, app)
    {
        MakePorts(element->GetIntAttribute("imports"), element->GetIntAttribute("exports"),
                  element->GetIntAttribute("controls"));
        SetLatency(std::max(0, element->GetIntAttribute("latency")));
    }
    const char* GetClassName() const override { return "ZTestBayClass"; }
    // Splits the imports back into audio and control by port type, so a header written here
    // rebuilds the same ports through the XML constructor.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override
    {
        auto element = ZSignalBay::ExtractHeader();
        int audio = 0;
        for (int i = 0; i < CountImports(); ++i)
            audio += GetImport(i)->GetType() == ZPort::kAudio ? 1 : 0;
        element->SetIntAttribute("imports", audio);
        element->SetIntAttribute("controls", CountImports() - audio);
        element->SetIntAttribute("exports", CountExports());
        element->SetIntAttribute("latency", GetLatency());
        return element;
    }

    void ProcessBlock(int64_t position, uint64_t count, int) override
    {
        ++runs;
        lastCount = count;
        lastPosition = position;
        // A source delivers at most `available` frames per block, so 512 requested with 100
        // available gives 100; a bay with imports passes the full count.
        uint64_t frames = CountImports() == 0 ? std::min<uint64_t>(count, available) : count;
        for (int e = 0; e < CountExports(); ++e) {
            ZSignalPort* out = GetExport(e)->AsSignalPort();
            if (!out->GetBuffer())
                continue;
            ZSignalPort* in = CountImports() > 0 ? GetImport(0)->AsSignalPort() : nullptr;
            // Writes stop at the export buffer's length. Without an import buffer, the export gets
            // the ramp 1, 2, 3 and so on.
            for (uint64_t i = 0; i < frames && i < out->GetBuffer()->GetLength(); ++i)
                out->GetBuffer()->GetData()[i] =
                    in && in->GetBuffer() ? in->GetBuffer()->GetData()[i] : static_cast<float>(i + 1);
            out->SetValidCount(static_cast<uint32_t>(frames));
        }
    }
    void SampleRateChanged() override { ++rateChanges; }
    void Reset() override
    {
        // The clock is one static counter shared by every TestBay, so comparing resetOrder values
        // shows the order in which bays were reset; onReset runs before the base reset.
        resetOrder = ++ResetClock();
        if (onReset)
            onReset();
        ZSignalBay::Reset();
    }
    std::function<void()> onReset;
    static int& ResetClock()
    {
        static int clock = 0;
        return clock;
    }
    int resetOrder = 0;
    bool Prepare() override
    {
        ++prepares;
        return ZSignalBay::Prepare();
    }

    int runs = 0;
    uint64_t lastCount = 0;
    int64_t lastPosition = 0;
    uint32_t available = 0;
    int rateChanges = 0;
    int prepares = 0;

private:
    void MakePorts(int imports, int exports, int controls)
    {
        // Audio imports are published before control imports, so import 0 is audio whenever the
        // bay has one.
        for (int i = 0; i < imports; ++i)
            PublishImport(new ZSignalPort("in", ZPort::kAudio));
        for (int i = 0; i < controls; ++i)
            PublishImport(new ZSignalPort("control", ZPort::kControl));
        for (int i = 0; i < exports; ++i)
            PublishExport(new ZSignalPort("out", ZPort::kAudio));
    }
};

// Elements without a looper (the stand-in application below is no looper).
class DetachedElementCreator : public ZCreator
{
public:
    void CreateInstance(boost::shared_ptr<ZObject>& result, const boost::shared_ptr<ZXMLElement>& element) override
    {
        // Every ZElement created through this creator gets a null looper.
        result.reset(new ZElement(element, nullptr));
    }
};

// A class registry under a stand-in application key, with the network classes.
// The process-wide framework class set is left alone (other suites count it).
class RegistryFixture : public ::testing::Test
{
protected:
    // The registry is keyed by the address of mAppKey cast to ZApp*; mAppKey is declared first, so
    // it exists when App() runs in the initialiser.
    RegistryFixture() : mRegistry(App())
    {
        mRegistry.RegisterStandard<ZSignalBay>("ZSignalBayClass");
        mRegistry.RegisterStandard<ZElementBay>("ZElementBayClass");
        mRegistry.RegisterStandard<ZThruBay>("ZThruBayClass");
        mRegistry.RegisterClass("ZElementClass", std::make_unique<DetachedElementCreator>());
        mRegistry.RegisterStandard<TestBay>("ZTestBayClass");
    }

    ZApp* App() { return reinterpret_cast<ZApp*>(&mAppKey); }

public:
    static boost::shared_ptr<ZXMLElement> Parse(const std::string& text)
    {
        ZXMLDocument document(text.c_str(), static_cast<int>(text.size()));
        return document.GetChild(0);
    }

protected:
    template <class T = ZSignalBay>
    boost::shared_ptr<T> Build(const std::string& text)
    {
        auto element = Parse(text);
        // The class attribute picks the creator, and the cast yields null when the created object
        // is not a T.
        return boost::dynamic_pointer_cast<T>(
            mRegistry.CreateObject(element->GetAttribute("class"), element));
    }

    int mAppKey = 0;
    ZClassRegistry mRegistry;
};

// A sink that takes whatever arrives (prepared: active, a sink).
inline boost::shared_ptr<TestBay> MakeSink(const char* name, int imports, int maxbuf = 512)
{
    // The sink has no exports; its buffer size and sink flag are set before it is engaged and
    // prepared.
    boost::shared_ptr<TestBay> sink(new TestBay(name, imports, 0));
    sink->SetMaxBuffer(maxbuf);
    sink->SetSink(true);
    sink->Engage();
    sink->Prepare();
    return sink;
}

inline void Cycle(ZSignalBay& sink, uint32_t budget)
{
    // The budget is set before the imports are requested, and then Pull runs.
    sink.SetRequestBudget(budget);
    sink.RequestImports();
    sink.Pull();
}

} // namespace osmy::test
