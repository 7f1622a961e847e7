#pragma once

// The window tests' world: a headless backend installed for the module, the
// framework's window classes registered, window timers on a virtual clock,
// and a small application that records what windows hand it.

#include "ZApp.h"
#include "ZClassRegistry.h"
#include "ZDocument.h"
#include "ZElement.h"
#include "ZHeadlessBackend.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPlugin.h"
#include "ZRunLoop.h"
#include "ZView.h"
#include "ZWindow.h"
#include "ZWindowClassTable.h"
#include "ZWindowManager.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

namespace osmy::test {

inline boost::shared_ptr<ZXMLElement> ParseWindowElement(const std::string& text)
{
    ZXMLDocument document(text.data(), static_cast<int>(text.size()));
    return document.GetChild(0);
}

// Module set-up shared by every window test: put first in a fixture.
struct ZWindowWorld
{
    ZWindowWorld() : loop(ZRunLoop::Clock::Virtual)
    {
        CreateMessageRegistry();
        ZElement::AddFrameworkClasses();
        ZWindowClassTable::SetResourceModule(0x5eed);
        ZWindow::RegisterWindowClass();
        RegisterHelperWindowClass();
        ZWindowBackend::SetCurrent(&backend);
        ZWindow::SetTimerLoop(&loop);
    }
    ~ZWindowWorld()
    {
        ZWindow::SetTimerLoop(nullptr);
        ZWindowBackend::SetCurrent(nullptr);
        ZWindow::UnregisterWindowClass();
        ZWindow::UnregisterHelperWindowClass();
        ZWindowClassTable::SetResourceModule(0);
    }
    ZHeadlessBackend backend;
    ZRunLoop loop;
};

// A document whose name and type the tests choose.
class ZTestWindowDocument : public ZDocument
{
public:
    ZTestWindowDocument(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZDocument(element, looper) {}
};

inline boost::shared_ptr<ZDocument> MakeDocument(ZLooper* looper, const char* typeName, const char* name)
{
    auto document = boost::shared_ptr<ZDocument>(
        new ZTestWindowDocument(ParseWindowElement("<document name=\"d\"/>"), looper));
    document->SetDocTypeName(typeName);
    document->SetDocumentName(ZString(name));
    return document;
}

// A plug-in application that records the messages and parameter edits it is given.
class ZWindowTestApp : public ZPlugin
{
public:
    ZWindowTestApp()
    {
        GetClassRegistry()->RegisterStandard<ZWindow>("ZWindowClass");
        GetClassRegistry()->RegisterStandard<ZView>("ZViewClass");
    }
    ~ZWindowTestApp() override = default;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message)
            codes.push_back(message->mCode);
    }
    ZString GetTitle() override { return ZString(title.c_str()); }
    void BeginParameterEdit(const boost::shared_ptr<ZElement>& element) override { edits.push_back(std::string("begin ") + element->GetName()); }
    void EndParameterEdit(const boost::shared_ptr<ZElement>& element) override { edits.push_back(std::string("end ") + element->GetName()); }

    std::vector<int> codes;
    std::vector<std::string> edits;
    std::string title = "App";
};

// The application of mdi_app.xml: a menu bar, an MDI frame for "Frame" documents and its
// children for "Media File" ones. Records the "Mark" command's message.
class ZMDITestApp : public ZApp
{
public:
    ZMDITestApp()
    {
        GetClassRegistry()->RegisterStandard<ZWindow>("ZWindowClass");
        GetClassRegistry()->RegisterStandard<ZTestWindowDocument>("TestWindowDocumentClass");
        SetAppResourceName(ZString("mdi_app.xml"));
        SetQuitOnLastWindow(false);
    }
    ~ZMDITestApp() override = default;
    void AddAudioManager(const boost::shared_ptr<ZXMLElement>&) override {}
    void Start()
    {
        PostCode(ZLOOPERSTART);
        DrainQueue();
    }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message && message->mCode == ZSAMPLERATECHANGED) {
            ++marks;
            message->FindHWND("CmdWindow", &markWindow);
        }
        ZApp::HandleZMessage(message);
    }
    int marks = 0;
    ZWindowHandle markWindow{};
};

// A window description of the given attributes and inner text.
inline std::string WindowTypeXML(const std::string& attributes, const std::string& inner = "",
                                 int width = 200, int height = 100)
{
    return "<windowtype name=\"w\" class=\"ZWindowClass\" " + attributes + "><rect left=\"10\" top=\"20\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"/>" + inner + "</windowtype>";
}

// A view that records what reaches it.
class ZRecordingWindowView : public ZView
{
public:
    ZRecordingWindowView(const char* name, const ZRect& frame, ZLooper* looper, int options)
        : ZView(name, frame, looper, options)
    {
    }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message) {
            codes.push_back(message->mCode);
            last = message;
        }
        ZView::HandleZMessage(message);
    }
    bool HandleTimer(std::uint32_t id) override
    {
        timers.push_back(id);
        return true;
    }
    void AnimationTick() override { ++ticks; }
    void SetFrameRate(float fps) override { rates.push_back(fps); }
    boost::shared_ptr<ZElement> GetElement() override { return element; }
    void MouseDown(const ZPoint&, std::uint32_t) override
    {
        if (tracks)
            SetTracking(true, true);
    }
    void MouseUp(const ZPoint&, std::uint32_t) override
    {
        if (tracks && IsTracking())
            SetTracking(false, true);
    }

    std::vector<int> codes;
    std::vector<std::uint32_t> timers;
    std::vector<float> rates;
    boost::shared_ptr<ZMessage> last;
    boost::shared_ptr<ZElement> element;
    int ticks = 0;
    bool tracks = false;
};

} // namespace osmy::test
