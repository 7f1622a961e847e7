#pragma once

// The controls tests' world: a shown headless window driven by synthetic input
// through its native window, an exposed element the host hears about, and
// pixel probes on the window's back buffer.

#include "WindowTestSupport.h"

#include "ZBitmap.h"
#include "ZControl.h"
#include "ZViewClasses.h"
#include "ZNativeWindow.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace osmy::test {

// Records what the plug-in tells the host: "begin 0", "set 0 0.5", "end 0".
class ZHostRecorder : public ZSetParameterFn
{
public:
    void SetParameter(const boost::shared_ptr<ZElement>& element, int index) override
    {
        std::string value = element->GetType() == ZFLOAT ? std::to_string(element->GetZFloat())
                                                         : std::to_string(element->GetDiscrete());
        calls.push_back("set " + std::to_string(index) + " " + value);
    }
    void BeginEdit(int index) override { calls.push_back("begin " + std::to_string(index)); }
    void EndEdit(int index) override { calls.push_back("end " + std::to_string(index)); }

    std::vector<std::string> calls;
};

// A view that records the change notices of the element it watches.
class ZNoticeCounter : public ZView
{
public:
    explicit ZNoticeCounter(ZLooper* looper) : ZView("notices", looper, 0) {}
    void ElementChanged(ZElement*) override { ++notices; }
    int notices = 0;
};

// The window tests' application, whose parameter edits also reach the host.
class ZControlTestApp : public ZWindowTestApp
{
public:
    // String resource 7 is "Seven"; there is no other.
    bool LoadResourceString(int id, ZString& text) override
    {
        if (id != 7)
            return false;
        text = ZString("Seven");
        return true;
    }
    void BeginParameterEdit(const boost::shared_ptr<ZElement>& element) override
    {
        ZWindowTestApp::BeginParameterEdit(element);
        ZPlugin::BeginParameterEdit(element);
    }
    // Element changes also reach the plug-in, which reports them to the host.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        ZWindowTestApp::HandleZMessage(message);
        if (message && message->mCode == ZELEMENTCHANGED)
            ZPlugin::HandleZMessage(message);
    }
    void EndParameterEdit(const boost::shared_ptr<ZElement>& element) override
    {
        ZWindowTestApp::EndParameterEdit(element);
        ZPlugin::EndParameterEdit(element);
    }
};

// A colour as the back buffer's 0xAARRGGBB word, opaque.
inline std::uint32_t Word(const ZColor& c)
{
    return 0xff000000u | (std::uint32_t(c.red) << 16) | (std::uint32_t(c.green) << 8) | c.blue;
}

// Fixture base: a 200x100 window with a back buffer, shown; an exposed float
// element "Gain" (0..1, 0.5) the host is told about; helpers that press,
// drag and release the left button in window coordinates.
class ControlTest : public ::testing::Test
{
protected:
    ZWindowWorld world;
    ZControlTestApp app;
    boost::shared_ptr<ZHostRecorder> host = boost::make_shared<ZHostRecorder>();
    boost::shared_ptr<ZWindow> window;

    void SetUp() override
    {
        window = boost::shared_ptr<ZWindow>(new ZWindow(ParseWindowElement(WindowTypeXML("")), &app));
        RegisterFrameworkClassesOnce();
        // A white root, so what a view stops drawing goes away.
        window->GetRootView()->SetBackgroundColor(ZColor(255, 255, 255, 255));
        window->GetRootView()->SetDrawsBackground(true);
        window->CreateNativeWindow(nullptr, ZWindowHandle{});
        window->Show();
        app.SetParameterCallback(host);
    }
    // The controls join the framework set once per process; the test
    // application registers them on top of its own.
    void RegisterFrameworkClassesOnce()
    {
        AddViewFrameworkClasses();
        RegisterFrameworkClasses(*app.GetClassRegistry());
    }
    void TearDown() override
    {
        window.reset();
        app.DrainQueue();
    }

    // An exposed element from its XML attributes, e.g. MakeElement("Gain", "min=\"0\" max=\"1\"").
    boost::shared_ptr<ZElement> MakeElement(const std::string& name, const std::string& attributes,
                                            const std::string& type = "ZFLOAT", const std::string& inner = "")
    {
        auto element = boost::shared_ptr<ZElement>(new ZElement(
            ParseWindowElement("<element name=\"" + name + "\" type=\"" + type + "\" exposed=\"true\" " + attributes +
                               ">" + inner + "</element>"),
            &app));
        app.AddExposedElement(element);
        elements.push_back(element);
        return element;
    }

    // Adds the view to the window's root, binds it to the element, and damages the whole window.
    template <class T>
    T* Add(const boost::shared_ptr<T>& view, const boost::shared_ptr<ZElement>& element = {})
    {
        window->GetRootView()->AddSubview(view);
        window->AttachViews();
        if (element)
            view->SetElement(element);
        window->InvalidateAll(); // the first paint; later changes must invalidate themselves
        return view.get();
    }

    ZNativeWindow& Native() { return *window->GetNativeWindow(); }
    // Each press comes a second after the last event: never a double-click.
    void Press(int x, int y) { Native().OnButton(1, true, ZPoint(x, y), {}, mClock += 1000); }
    void Move(int x, int y) { Native().OnMotion(ZPoint(x, y), {}); }
    void Release(int x, int y) { Native().OnButton(1, false, ZPoint(x, y), {}, mClock += 10); }
    void Click(int x, int y)
    {
        Press(x, y);
        Release(x, y);
    }
    // The application's tick for the elements made here, then every queued
    // message: change notices, control messages, host reports.
    void Drain()
    {
        for (const auto& element : elements) {
            element->PostMarkedEnable();
            element->PostMarkedChange();
        }
        app.DrainQueue();
    }

    // A solid off-screen image, for skins drawn in one colour.
    static boost::shared_ptr<ZBitmap> Solid(int w, int h, const ZColor& colour)
    {
        auto image = boost::shared_ptr<ZBitmap>(new ZBitmap(w, h, static_cast<ZDrawingContext*>(nullptr), 0, false));
        image->LockPixels(false);
        image->FillPixels(colour);
        image->UnlockPixels();
        return image;
    }

    // A view of the given class made from its description through the application's registry.
    template <class T>
    boost::shared_ptr<T> FromXML(const std::string& xml)
    {
        boost::shared_ptr<ZXMLElement> element = ParseWindowElement(xml);
        const char* cls = element->GetAttribute("class");
        return boost::dynamic_pointer_cast<T>(app.GetClassRegistry()->CreateObject(cls ? cls : "", element));
    }

    // Paints the window's damage into its back buffer; returns the 0xAARRGGBB word at (x, y).
    std::uint32_t Pixel(int x, int y)
    {
        window->UpdateNow();
        ZBackBuffer* buffer = window->GetBackBuffer();
        if (buffer == nullptr || x < 0 || y < 0 || x >= buffer->GetWidth() || y >= buffer->GetHeight())
            return 0;
        cairo_surface_flush(buffer->GetSurface());
        const unsigned char* data = cairo_image_surface_get_data(buffer->GetSurface());
        int stride = cairo_image_surface_get_stride(buffer->GetSurface());
        return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) | 0xff000000u;
    }

    std::uint64_t mClock = 0;
    std::vector<boost::shared_ptr<ZElement>> elements;
};

} // namespace osmy::test
