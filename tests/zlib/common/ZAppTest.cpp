/*
 * Tests ZApp across its main jobs. These cover start-up from a signed XML description, with the
 * managers and document it builds, and command dispatch. They also cover how each kind of load
 * failure is reported, which application is current on each thread, quitting, user guide links and
 * help alerts, manager element checks and label texts from a language pack. Each test first
 * prepares the module and sets a host identifier, so it can tell whether a description replaced
 * that identifier. TearDown clears the system version override used by a guide test.
 */
#include "DocumentTestSupport.h"

#include "support/ZAlertCapture.h"
#include "ZBrowser.h"
#include "ZCommand.h"
#include "ZCommandList.h"
#include "ZElement.h"
#include "ZString.h"
#include "ZXMLElement.h"
#include "ZDocumentManager.h"
#include "ZException.h"
#include "ZMenu.h"
#include "ZModule.h"
#include "ZResources.h"
#include "ZSystem.h"
#include "ZThread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include <mutex>

using namespace osmy;
using namespace osmy::test;

namespace {

class ZAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareModule();
        ZApp::SetAppIdentifier(ZString("HostIdentifier"));
    }
    // The version override is reset here because the guide test that sets it never restores it.
    void TearDown() override { ZSystem::SetMajorVersionForTest(0); }

    static std::string SignedDescription()
    {
        // The embedded resource bytes are copied into a string that the load-failure cases cut or
        // edit.
        auto bytes = ZResources::Find("XML", "documents_app.xml");
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
};

class CapturingLauncher : public ZBrowserLauncher {
public:
    // URLs may arrive from the browser thread the application starts, so the list is guarded, and
    // the test takes the same lock before reading it.
    bool Open(const std::string& url) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        urls.push_back(url);
        return true;
    }
    std::mutex mutex;
    std::vector<std::string> urls;
};

} // namespace

TEST_F(ZAppTest, ValidDescriptionBuildsManagersAndRunsStartup)
{
    ZAlertCapture alerts;
    TestApp app;
    app.SetAppResourceName(ZString("documents_app.xml"));
    // Start posts the start code and drains the queue, so the description is fully handled when it
    // returns.
    app.Start();

    EXPECT_EQ(alerts.Count(), 0u);
    ASSERT_FALSE(app.HasStartFailed());
    EXPECT_TRUE(app.IsBuilt());
    // Once the app is built, waiting returns true at once instead of blocking.
    EXPECT_TRUE(app.WaitUntilBuilt());
    EXPECT_EQ(app.GetTitle().ToUTF8String(), "Documents Test App");
    EXPECT_EQ(ZApp::GetAppIdentifier().ToUTF8String(), "DocumentsTestApp");
    EXPECT_EQ(ZApp::GetCurrentApp(), &app);

    // Managers in description order; this build has no window library. The empty
    // "menubar" gives a menu bar without items.
    ZCommandList* commands = app.GetCommandManager();
    ASSERT_EQ(commands->GetCommandCount(), 4);
    EXPECT_EQ(app.GetWindowManager(), nullptr);
    auto bar = boost::dynamic_pointer_cast<ZMenu>(app.GetMenuBar());
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->IsPopup());
    EXPECT_EQ(bar->GetItemCount(), 0);
    ASSERT_TRUE(app.audio);
    // The preference manager getter throws here instead of returning null.
    EXPECT_THROW(app.GetPreferenceManager(), ZException);

    // The unknown start-up item was skipped; the next one made the document.
    ZDocumentManager* documents = app.GetDocumentManager();
    EXPECT_FALSE(documents->IsMDI());
    ASSERT_EQ(documents->GetDocumentCount(), 1);
    auto document = boost::dynamic_pointer_cast<RecordingDocument>(app.GetCurrentDocument());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->GetDocumentName().ToUTF8String(), "Untitled Media File 1");
    EXPECT_STREQ(document->GetDocTypeName(), "Media File");
    EXPECT_EQ(document->hooks, std::vector<std::string>{"created"});
    boost::shared_ptr<ZElement> gain;
    EXPECT_TRUE(document->FindChildElement("Gain", gain));

    // The audio manager is told of the new document, as a shared pointer.
    app.DrainQueue();
    // The queue is drained first, so the document notice is checked only after queued messages
    // were handled.
    ASSERT_EQ(app.audio->Codes(), std::vector<int>{ZDOCUMENTNEW});
    boost::shared_ptr<ZDocument> told;
    // The "Document" field is read back as a shared pointer and must be the same object as the
    // current document.
    ASSERT_TRUE(app.audio->messages[0]->FindDocument("Document", &told));
    EXPECT_EQ(told, app.GetCurrentDocument());
}

TEST_F(ZAppTest, CommandsReachTheirTargets)
{
    TestApp app;
    app.SetAppResourceName(ZString("documents_app.xml"));
    app.Start();
    ASSERT_TRUE(app.IsBuilt());
    ZCommandList* commands = app.GetCommandManager();

    boost::shared_ptr<ZCommand> about;
    ASSERT_TRUE(commands->FindCommand(ZString("About"), about));
    // Dispatch returns whether a target handled the command: true for the application, and false
    // below, where the window target is missing.
    EXPECT_TRUE(about->Dispatch()); // "app"
    EXPECT_EQ(app.aboutShown, 1);

    boost::shared_ptr<ZCommand> next;
    ASSERT_TRUE(commands->FindCommand(ZString("Next Window"), next));
    EXPECT_FALSE(next->Dispatch()); // "win": no window manager in this build

    // "doc" through the hot key Ctrl+N: a second document in the SDI manager.
    auto key = boost::make_shared<ZMessage>(ZKEYCOMMAND);
    key->AddInt32("hotkey", 78);
    key->AddBool("control", true);
    commands->HandleZMessage(key);
    // The hot key goes straight to the command list, and the second document already exists when
    // the call returns.
    EXPECT_EQ(app.GetDocumentManager()->GetDocumentCount(), 2);
    EXPECT_EQ(app.GetDocumentManager()->GetDocument(1)->GetDocumentName().ToUTF8String(),
              "Untitled Media File 2");

    // Automatic menu ids count only the commands without one.
    boost::shared_ptr<ZCommand> found;
    ASSERT_TRUE(commands->FindCommandByMenuID(50000, found));
    EXPECT_STREQ(found->GetName(), "New Media");
    ASSERT_TRUE(commands->FindCommandByMenuID(50002, found));
    EXPECT_STREQ(found->GetName(), "User Guide");
    // About has an explicit id of 100, which is why it takes none of the automatic ids.
    EXPECT_EQ(about->GetMenuID(), 100);
}

// One failure case: name selects the set-up in Configure and names the test, and code is the
// exception code the start must fail with.
struct LoadFailure {
    const char* name;
    int code;
};

// gtest prints the parameter through this overload, showing the case name instead of the struct's
// bytes.
void PrintTo(const LoadFailure& failure, std::ostream* out)
{
    *out << failure.name;
}

class ZAppLoadFailureTest : public ZAppTest, public ::testing::WithParamInterface<LoadFailure> {
protected:
    // Configures the app to read the case's description.
    void Configure(TestApp& app)
    {
        std::string text = SignedDescription();
        std::string name = GetParam().name;
        app.SetAppResourceName(ZString("documents_app.xml"));
        // Each name alters the description in one way. "no declaration" keeps the text from the
        // first comment marker on, "tampered" lower-cases the title's first letter and leaves the
        // signature as it was, and "unsigned" cuts the text before its signature element. The
        // file-name cases read other resources, one of which does not exist, and an unknown name
        // leaves the normal resource.
        if (name == "no declaration") {
            app.overrideDescription = true;
            app.description = text.substr(text.find("<!--"));
        } else if (name == "tampered") {
            app.overrideDescription = true;
            app.description = text;
            app.description[text.find("Documents Test App")] = 'd';
        } else if (name == "no app") {
            app.SetAppResourceName(ZString("documents_noapp.xml"));
        } else if (name == "nested too deep") {
            app.SetAppResourceName(ZString("documents_deep.xml"));
        } else if (name == "missing resource") {
            app.SetAppResourceName(ZString("no_such_description.xml"));
        } else if (name == "unsigned") {
            app.overrideDescription = true;
            app.description = text.substr(0, text.find("<signature"));
        }
    }
};

// A failed description never ends the process: one alert, and the start fails with the code.
TEST_P(ZAppLoadFailureTest, ReportsOnceAndFailsTheStart)
{
    ZAlertCapture alerts;
    TestApp app;
    Configure(app);
    app.Start();

    ASSERT_TRUE(app.HasStartFailed());
    // The stored start error carries the case's code.
    EXPECT_EQ(app.GetStartError()->GetCode(), GetParam().code);
    EXPECT_FALSE(app.IsBuilt());
    EXPECT_FALSE(app.WaitUntilBuilt());
    ASSERT_EQ(alerts.Count(), 1u);
    EXPECT_EQ(alerts.At(0).caption, "Error");
    // The alert always shows the fixed resource failure text, not the exception's message.
    EXPECT_EQ(alerts.At(0).text, ZApp::kResourceFailureText);
    EXPECT_EQ(alerts.At(0).kind, kAlertError);
    // The identifier set in SetUp survives, so a failed description does not replace it.
    EXPECT_EQ(ZApp::GetAppIdentifier().ToUTF8String(), "HostIdentifier");
}

TEST_P(ZAppLoadFailureTest, WithoutQuitOnLastWindowTheCallerGetsTheException)
{
    ZAlertCapture alerts;
    TestApp app;
    Configure(app);
    // With quitting on the last window turned off, Start lets the exception reach the caller and
    // raises no alert.
    app.SetQuitOnLastWindow(false);
    try {
        app.Start();
        FAIL() << "no exception";
    } catch (const ZException& error) {
        EXPECT_EQ(error.GetCode(), GetParam().code);
        // The reader's refusal goes on as the reader made it; the loader's own carry its source.
        EXPECT_EQ(error.GetSourceFile().ToUTF8String(),
                  std::string(GetParam().name) == "nested too deep" ? "ZXMLDocument" : "ZApp_Common");
    }
    EXPECT_EQ(alerts.Count(), 0u);
    EXPECT_TRUE(app.HasStartFailed());
    EXPECT_FALSE(app.WaitUntilBuilt()); // a waiter is not left hanging
}

INSTANTIATE_TEST_SUITE_P(Cases, ZAppLoadFailureTest,
                         ::testing::Values(LoadFailure{"no declaration", 4}, LoadFailure{"tampered", 5},
                                           LoadFailure{"unsigned", 5}, LoadFailure{"no app", -1},
                                           LoadFailure{"missing resource", -1}, LoadFailure{"nested too deep", -1}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

TEST_F(ZAppTest, MissingTitleAndIdentifier)
{
    TestApp app;
    app.SetAppResourceName(ZString("documents_untitled.xml"));
    app.Start();
    ASSERT_TRUE(app.IsBuilt());
    // Without a title or identifier, the title falls back to "Untitled App" and the host
    // identifier is kept. Managers the description does not declare throw when asked for.
    EXPECT_EQ(app.GetTitle().ToUTF8String(), "Untitled App");
    EXPECT_EQ(ZApp::GetAppIdentifier().ToUTF8String(), "HostIdentifier");
    EXPECT_EQ(app.GetCommandManager()->GetCommandCount(), 0);
    EXPECT_THROW(app.GetDocumentManager(), ZException);
    // Unlike the manager getters, the current document getter returns an empty pointer.
    EXPECT_FALSE(app.GetCurrentDocument());
    EXPECT_THROW(app.GetMainWindow(), ZException);
    EXPECT_THROW(app.GetMidiManager(), ZException);
}

TEST_F(ZAppTest, CurrentApplicationIsClearedWithItsApplication)
{
    auto first = std::make_unique<TestApp>();
    // Each newly constructed application becomes the current one.
    EXPECT_EQ(ZApp::GetCurrentApp(), first.get());
    auto second = std::make_unique<TestApp>();
    EXPECT_EQ(ZApp::GetCurrentApp(), second.get());
    first.reset(); // not the current one: stays
    EXPECT_EQ(ZApp::GetCurrentApp(), second.get());
    // With first already gone, destroying second leaves no current application.
    second.reset();
    EXPECT_EQ(ZApp::GetCurrentApp(), nullptr);
}

TEST_F(ZAppTest, DestroyingOneInstanceLeavesTheOthersTheirCurrentApplication)
{
    auto first = std::make_unique<TestApp>();
    auto second = std::make_unique<TestApp>();
    // The newest instance goes away: the one still alive is current, not nobody.
    second.reset();
    EXPECT_EQ(ZApp::GetCurrentApp(), first.get());

    // Each instance's calls run in its own scope, on any thread, whatever
    // another instance does meanwhile.
    second = std::make_unique<TestApp>();
    auto third = std::make_unique<TestApp>();
    ZApp* seen[2] = {};
    // CurrentScope makes its application current for its own thread while it lives, so the two
    // threads each see their own app even when they run at once.
    std::thread a([&] {
        ZApp::CurrentScope scope(first.get());
        seen[0] = ZApp::GetCurrentApp();
    });
    std::thread b([&] {
        ZApp::CurrentScope scope(second.get());
        seen[1] = ZApp::GetCurrentApp();
    });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], first.get());
    EXPECT_EQ(seen[1], second.get());
    {
        ZApp::CurrentScope scope(second.get());
        // Destroying a third instance inside the scope does not disturb the scope's application,
        // which also stays current after the scope ends.
        third.reset();
        EXPECT_EQ(ZApp::GetCurrentApp(), second.get());
    }
    EXPECT_EQ(ZApp::GetCurrentApp(), second.get());
}

TEST_F(ZAppTest, QuitClosesDocumentsUnlessOneRefuses)
{
    TestApp app;
    app.SetAppResourceName(ZString("documents_app.xml"));
    app.Start();
    ASSERT_TRUE(app.IsBuilt());
    auto document = boost::dynamic_pointer_cast<RecordingDocument>(app.GetCurrentDocument());
    ASSERT_TRUE(document);

    // While the document refuses to close, GetQuitCode tests false and the document stays open.
    document->closable = false;
    app.HandleZMessage(boost::make_shared<ZMessage>(ZQUIT));
    EXPECT_FALSE(app.GetQuitCode());
    EXPECT_EQ(app.GetDocumentManager()->GetDocumentCount(), 1);

    document->closable = true;
    auto quit = boost::make_shared<ZMessage>(ZQUIT);
    app.HandleZMessage(quit);
    // An accepted quit without a "QuitInt" field gives code 0 and closes the documents; a later
    // quit with the field reports its value.
    EXPECT_EQ(app.GetQuitCode(), 0);
    EXPECT_EQ(app.GetDocumentManager()->GetDocumentCount(), 0);

    auto withCode = boost::make_shared<ZMessage>(ZQUIT);
    withCode->AddInt32("QuitInt", 3);
    app.HandleZMessage(withCode);
    EXPECT_EQ(app.GetQuitCode(), 3);
}

TEST_F(ZAppTest, UserGuideLinksFallBackAndResolveBesideTheModule)
{
    auto launcher = boost::make_shared<CapturingLauncher>();
    // SetBrowserLauncher returns the previous launcher, which is put back before the assertions so
    // a failed check cannot leave the capturing one installed.
    auto previous = SetBrowserLauncher(launcher);
    TestApp app;
    // Waits for the browser thread, if one was started, so each URL is recorded before the next
    // message is sent.
    auto open = [&](boost::shared_ptr<ZMessage> message) {
        app.HandleZMessage(message);
        if (auto thread = app.GetBrowserThread())
            thread->Wait(ZThread::kInfinite);
    };

    auto vista = boost::make_shared<ZMessage>(ZGOTOURL);
    // With both keys present and no version override yet, the URL_WinVista link is the one opened,
    // and its relative file: form is made absolute.
    vista->AddStringPtr("URL_WinVista", boost::make_shared<ZString>("file:help/guide.html"));
    vista->AddStringPtr("URL", boost::make_shared<ZString>("https://example.org/generic"));
    open(vista);

    auto generic = boost::make_shared<ZMessage>(ZGOTOURL);
    generic->AddStringPtr("URL", boost::make_shared<ZString>("https://example.org/generic"));
    open(generic);

    // Under major version 5, a message with only the URL_WinVista key throws instead of launching,
    // so two URLs are recorded in all.
    ZSystem::SetMajorVersionForTest(5);
    auto vistaOnly = boost::make_shared<ZMessage>(ZGOTOURL);
    vistaOnly->AddStringPtr("URL_WinVista", boost::make_shared<ZString>("https://example.org/vista"));
    EXPECT_THROW(app.HandleZMessage(vistaOnly), ZException);
    SetBrowserLauncher(previous);

    std::lock_guard<std::mutex> lock(launcher->mutex);
    ASSERT_EQ(launcher->urls.size(), 2u);
    EXPECT_EQ(launcher->urls[0].rfind("file:///", 0), 0u) << launcher->urls[0];
    EXPECT_NE(launcher->urls[0].find("/help/guide.html"), std::string::npos);
    EXPECT_EQ(launcher->urls[1], "https://example.org/generic");
}

// Help that cannot open says so, naming the guide's file, and offers it to be opened only where it
// is; a guide that is not there is said with where it belongs. No launch is attempted.
TEST_F(ZAppTest, AUserGuideThatCannotBeShownIsSaidWithItsFile)
{
    // mkdtemp replaces XXXXXX with a unique name and creates the folder. The guide file in it has
    // a space in its name, which the first URL writes as %20 and the message shows decoded.
    char folder[] = "/tmp/zapp-guide-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string guide = std::string(folder) + "/user guide.html";
    FILE* file = std::fopen(guide.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    auto previous = SetBrowserLauncher(nullptr); // xdg-open, as in a host
    TestApp app;
    auto open = [&](const std::string& url) {
        auto message = boost::make_shared<ZMessage>(ZGOTOURL);
        message->AddStringPtr("URL", boost::make_shared<ZString>(url.c_str()));
        app.HandleZMessage(message);
    };
    // This is the full path the last case's message must name for a guide given relative to the
    // module.
    const std::string besideModule = ZModule::GetFolder() + "/doc/no-such-guide.html";
    struct Case {
        std::string url;
        std::string path; // PATH while it opens
        std::string says; // the whole message
    };
    // Cases that must not find xdg-open set PATH to the temporary folder, which holds only the
    // guide; the others keep the saved PATH.
    const Case cases[] = {
        // No xdg-open anywhere on PATH (an empty folder of its own).
        {"file://" + std::string(folder) + "/user%20guide.html", folder,
         "The user guide cannot be shown here. No program to open it was found (xdg-open is not installed). "
         "You can open it yourself: " + guide},
        // A guide that is not where the link says, with xdg-open and without.
        {"file://" + std::string(folder) + "/missing.html", savedPath,
         "The user guide cannot be shown here. The file " + std::string(folder) + "/missing.html was not found."},
        {"file://" + std::string(folder) + "/missing.html", folder,
         "The user guide cannot be shown here. The file " + std::string(folder) + "/missing.html was not found."},
        // The installed guide's link, beside the module, without its doc folder.
        {"file:doc/no-such-guide.html", savedPath,
         "The user guide cannot be shown here. The file " + besideModule +
             " was not found: it belongs beside the module, in doc/."},
    };
    for (const Case& c : cases) {
        // PATH is restored straight after the open, before any assertion can end the test with it
        // changed.
        setenv("PATH", c.path.c_str(), 1);
        // A fresh capture for each case, so each one expects exactly one alert.
        ZAlertCapture alerts;
        open(c.url);
        setenv("PATH", savedPath.c_str(), 1);
        ASSERT_EQ(alerts.Count(), 1u) << c.url;
        EXPECT_EQ(alerts.At(0).caption, "Help");
        EXPECT_EQ(alerts.At(0).text, c.says);
        // No browser thread means no launch was tried, even in the cases with the saved PATH.
        EXPECT_FALSE(app.GetBrowserThread()) << "nothing is launched";
    }
    SetBrowserLauncher(previous);
    std::remove(guide.c_str());
    rmdir(folder);
}

TEST_F(ZAppTest, ManagerElementsAreCheckedAndReplaced)
{
    TestApp app;
    auto wrong = ParseElement("<manager name=\"x\" />");
    // Runs the call and compares the exact ZException message; a call that does not throw counts
    // as a failure.
    auto expect = [&](auto call, const char* text) {
        try {
            call();
            ADD_FAILURE() << "no exception for " << text;
        } catch (const ZException& error) {
            EXPECT_EQ(error.GetMessage().ToUTF8String(), text);
        }
    };
    // Each Add method rejects an element whose tag is not its own, naming itself and the tag it
    // expects.
    expect([&] { app.AddDocumentManager(wrong); }, "ZApp::AddDocumentManager,  XML tag is not a <documentmanager>.");
    expect([&] { app.AddWindowManager(wrong); }, "ZApp::AddWindowManager,  XML tag is not a <windowmanager>.");
    expect([&] { app.AddCommandList(wrong); }, "ZApp::AddCommandList,  XML tag is not a <commandlist>.");
    expect([&] { app.AddPasteDataManager(wrong); }, "ZApp::AddPasteDataManager, XML tag is not a <pastedatamanager>.");
    expect([&] { app.AddPreferenceManager(wrong); },
           "ZApp::AddPreferenceManager, XML tag is not a <preferencemanager>.");

    app.AddDocumentManager(ParseElement("<documentmanager name=\"First\" />"));
    ZDocumentManager* first = app.GetDocumentManager();
    // A second document manager replaces the first, and its class attribute selects
    // ZFileDocumentManager.
    app.AddDocumentManager(ParseElement("<documentmanager name=\"Second\" class=\"ZFileDocumentManager\" />"));
    EXPECT_NE(app.GetDocumentManager(), first);
    EXPECT_STREQ(app.GetDocumentManager()->GetName(), "Second");
    EXPECT_TRUE(dynamic_cast<ZFileDocumentManager*>(app.GetDocumentManager()));
}

// A label's resource key is looked up through the element's application, so the language pack
// it loaded (here stood in by the override) gives the text, as it does for every resource text.
TEST_F(ZAppTest, ElementLabelKeysComeThroughTheLanguagePack)
{
    struct PackApp : TestApp {
        // Only id 101 is served from the pack; any other id returns false, so the label keyed
        // 424242 keeps its text attribute.
        bool LoadResourceString(int id, ZString& text) override
        {
            if (id != 101)
                return false;
            // The literal is split after the hex escapes so the following "d" is not read as
            // another hex digit.
            text = ZString("R\xC3\xA9" "duction du bruit", kCodePageUTF8);
            return true;
        }
    };
    PackApp app;
    const std::string xml = "<element name=\"x\" type=\"ZFLOAT\"><label text=\"Loaded\" key=\"101\"/>"
                            "<label text=\"Kept\" key=\"424242\" type=\"short\"/></element>";
    ZXMLDocument doc(xml.data(), static_cast<int>(xml.size()));
    boost::shared_ptr<ZElement> e(new ZElement(doc.GetChild(0), &app));
    // The label without a type supplies the full label, and the one typed short supplies the short
    // label.
    EXPECT_EQ(e->GetLabel(kLabelFull).ToUTF8String(), "R\xC3\xA9" "duction du bruit");
    EXPECT_EQ(e->GetLabel(kLabelShort).ToUTF8String(), "Kept");
}
