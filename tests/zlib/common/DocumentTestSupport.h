#pragma once

// Shared pieces of the document, command and application tests: a handler
// that records what it is handed, a document that records its hooks, and a
// small headless application.

#include "ZApp.h"
#include "ZClassRegistry.h"
#include "ZDocument.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPreferenceManager.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <boost/make_shared.hpp>

#include <functional>
#include <string>
#include <vector>

namespace osmy::test {

// Parses one element from text.
inline boost::shared_ptr<ZXMLElement> ParseElement(const std::string& text)
{
    ZXMLDocument document(text.data(), static_cast<int>(text.size()));
    return document.GetChild(0);
}

// The message of the ZException the call throws, "<none>" when it throws none.
inline std::string ExceptionText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ZException& error) {
        return error.GetMessage().ToUTF8String();
    }
    return "<none>";
}

class RecordingHandler : public ZHandler {
public:
    explicit RecordingHandler(ZLooper* looper) : ZHandler("recorder", looper) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override { messages.push_back(message); }
    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        for (const auto& m : messages)
            codes.push_back(m->mCode);
        return codes;
    }
    std::vector<boost::shared_ptr<ZMessage>> messages;
};

class RecordingDocument : public ZDocument {
public:
    RecordingDocument(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZDocument(element, looper) {}
    void OnElementChanged(ZElement* element) override { changed.push_back(element); }
    void DocumentCreated() override { hooks.push_back("created"); }
    void BeginChange() override { hooks.push_back("begin"); }
    void EndChange() override { hooks.push_back("end"); }
    bool CanClose() override { return closable; }
    bool OpenFile(boost::shared_ptr<ZFile>) override { return opens; }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message)
            received.push_back(message->mCode);
        ZDocument::HandleZMessage(message);
    }

    std::vector<ZElement*> changed;
    std::vector<std::string> hooks;
    std::vector<int> received;
    bool closable = true;
    bool opens = true;
};

// A headless application: its audio manager records what it is told, and the
// description can be replaced by test bytes.
class TestApp : public ZApp {
public:
    TestApp()
    {
        GetClassRegistry()->RegisterStandard<RecordingDocument>("TestDocumentClass");
        GetClassRegistry()->RegisterStandard<ZPrefsDocument>("ZPrefsDocumentClass");
    }
    ~TestApp() override = default;

    void AddAudioManager(const boost::shared_ptr<ZXMLElement>&) override
    {
        audio = boost::make_shared<RecordingHandler>(this);
        SetAudioManager(audio);
    }
    void ShowAbout() override { ++aboutShown; }

    // Starts the application the way its looper does.
    void Start()
    {
        PostCode(ZLOOPERSTART);
        DrainQueue();
    }

    // Replaces the module resource when set.
    bool overrideDescription = false;
    std::string description;
    boost::shared_ptr<RecordingHandler> audio;
    int aboutShown = 0;

protected:
    bool ReadDescription(const ZString& name, std::string& bytes) override
    {
        if (!overrideDescription)
            return ZApp::ReadDescription(name, bytes);
        bytes = description;
        return true;
    }
};

// Message names and the element class are process-wide set-up of a module.
inline void PrepareModule()
{
    CreateMessageRegistry();
    ZElement::AddFrameworkClasses();
}

} // namespace osmy::test

namespace osmy::test {

// Put first in a fixture, so the module is set up before the fixture's application.
struct ModulePrepared {
    ModulePrepared() { PrepareModule(); }
};

} // namespace osmy::test
