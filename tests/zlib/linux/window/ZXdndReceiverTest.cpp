/*
 * Drives the module's XDND receiving side end to end on an Xvfb server: a fixture hosts the editor
 * as a child of a host window, and ZXdndSource plays another application's drag source on the host
 * connection. The source sends XDND client messages to the editor and answers its selection
 * requests with `uriList`. Settle passes each side's requests and events back and forth until
 * replies have arrived. ZRecordingDropTarget takes the window's place as drop target and logs
 * every call and path, and ZRecordingFileManager logs what the drop asks to open. Each test then
 * checks the replies, the logs and that no X error was counted.
 */
#include "ZXvfbServer.h"
#include "zlib/common/views/WindowTestSupport.h"

#include "ZDocumentManager.h"
#include "ZFile.h"
#include "ZWinDropTarget.h"
#include "ZXlibBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Xlib last: its macros must not reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace osmy {
namespace {

using namespace test;

// A WAV file manager that records what a drop asks it to open.
class ZRecordingFileManager : public ZFileDocumentManager
{
public:
    // The manager's single file type, winext wav, decides which dropped files the tests expect to
    // be opened; every other path may reach the target but not `opened`.
    explicit ZRecordingFileManager(ZLooper* looper)
        : ZFileDocumentManager(ParseWindowElement("<documentmanager name=\"Media File\" class=\"ZFileDocumentManager\">"
                                                  "<filetypes><filetype docclass=\"TestDocumentClass\" winext=\"wav\" />"
                                                  "</filetypes></documentmanager>"),
                               looper)
    {
    }
    // Records the path as UTF-8 instead of opening anything, so a test can compare it with the
    // exact bytes it dragged.
    void NewMediaDocument(boost::shared_ptr<ZFile> file) override { opened.push_back(file->GetPath().ToUTF8String()); }
    std::vector<std::string> opened;
};

// The real target, recording the calls that reach it and the paths of the drop.
class ZRecordingDropTarget : public ZWinDropTarget
{
public:
    // Built with an empty handle; SetUp installs it on the native window through SetDropTarget in
    // place of the window's own target.
    explicit ZRecordingDropTarget(ZFileDocumentManager* manager) : ZWinDropTarget(ZWindowHandle{}, manager) {}
    int32_t DragEnter(const ZDropData& data, uint32_t keys, ZPoint point, uint32_t& effect) override
    {
        // The point is logged as the target receives it; SetUp sends editor point (30,20) in root
        // coordinates, so "enter 30,20" shows the receiver translated it back into the editor's
        // own coordinates.
        calls.push_back("enter " + std::to_string(point.x) + "," + std::to_string(point.y));
        return ZWinDropTarget::DragEnter(data, keys, point, effect);
    }
    int32_t DragOver(uint32_t keys, ZPoint point, uint32_t& effect) override
    {
        calls.push_back("over");
        return ZWinDropTarget::DragOver(keys, point, effect);
    }
    int32_t DragLeave() override
    {
        calls.push_back("leave");
        return ZWinDropTarget::DragLeave();
    }
    int32_t Drop(const ZDropData& data, uint32_t keys, ZPoint point, uint32_t& effect) override
    {
        calls.push_back("drop");
        // Paths are copied before the base class runs, so `dropped` holds every file the data
        // yields, including ones the manager will not open.
        data.GetFilePaths(dropped);
        return ZWinDropTarget::Drop(data, keys, point, effect);
    }
    std::vector<std::string> calls;
    std::vector<std::string> dropped;
};

// X errors of the whole process while a test runs: counted, never Xlib's
// default (which ends the process, leaving the server behind).
int gXErrors = 0;
// Returning 0 lets Xlib carry on; the count is checked at the end of each test.
int CountError(Display*, XErrorEvent*)
{
    ++gXErrors;
    return 0;
}

// A file: URI as drag sources write it: every byte but the unreserved ones and '/' percent-encoded.
std::string FileUri(const std::string& path)
{
    // Each escaped byte becomes '%' plus its high and low nibble: a space, 0x20, gives "%20", and
    // the two UTF-8 bytes C3 BC give "%C3%BC".
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

// A drag source on a connection of its own, as another application's would be.
class ZXdndSource
{
public:
    ZXdndSource(Display* display, Window target) : mDisplay(display), mTarget(target)
    {
        // The source's own window, unmapped and 10x10; it is named in every message and owns the
        // selection.
        mWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 10, 10, 0, 0, 0);
        // Owning XdndSelection makes the editor's conversion requests arrive on this connection as
        // SelectionRequest events, which Poll answers.
        XSetSelectionOwner(mDisplay, AtomOf("XdndSelection"), mWindow, CurrentTime);
        XSync(mDisplay, False);
    }
    ~ZXdndSource()
    {
        // Vanish sets mWindow to 0, so a window already destroyed is not destroyed again here.
        if (mWindow)
            XDestroyWindow(mDisplay, mWindow);
        XSync(mDisplay, False);
    }
    ZXdndSource(const ZXdndSource&) = delete;
    ZXdndSource& operator=(const ZXdndSource&) = delete;

    unsigned long AtomOf(const char* name) { return XInternAtom(mDisplay, name, False); }
    Window GetWindow() const { return mWindow; }
    // The source goes away in the middle of its drag.
    void Vanish()
    {
        XDestroyWindow(mDisplay, mWindow);
        mWindow = 0;
        XSync(mDisplay, False);
    }

    // data.l[0] is the source window; passing `source` lets a test name a window that no longer
    // exists. With an empty event mask the event goes to the destination window's creator, and
    // XSync puts it through the server at once.
    void Send(const char* type, long l1, long l2, long l3, long l4, Window source = 0)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = mTarget;
        e.xclient.message_type = AtomOf(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(source ? source : mWindow);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(mDisplay, mTarget, False, NoEventMask, &e);
        XSync(mDisplay, False);
    }
    // Up to three types in the message, more through XdndTypeList.
    void Enter(const std::vector<const char*>& types, long version = 5)
    {
        long l[3] = {0, 0, 0};
        long more = 0;
        // More than three types go into XdndTypeList and bit 0 of l[1] tells the target to read
        // it; the version sits in the top byte, so version 5 with four types sends (5 << 24) | 1.
        if (types.size() > 3) {
            std::vector<unsigned long> atoms;
            for (const char* type : types)
                atoms.push_back(AtomOf(type));
            // Format-32 data is handed to Xlib as an array of unsigned long, one per atom.
            XChangeProperty(mDisplay, mWindow, AtomOf("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
            more = 1;
        } else {
            for (size_t i = 0; i < types.size(); ++i)
                l[i] = static_cast<long>(AtomOf(types[i]));
        }
        Send("XdndEnter", (version << 24) | more, l[0], l[1], l[2]);
    }
    void Position(int rootX, int rootY, const char* action)
    {
        // The root position is packed x in the high 16 bits and y in the low: (50, 40) becomes (50
        // << 16) | 40. l[3] is the time and l[4] the requested action's atom.
        Send("XdndPosition", 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime,
             static_cast<long>(AtomOf(action)));
    }

    // Answers data requests with the list; keeps every XDND reply that came.
    void Poll()
    {
        // XPending keeps this from blocking: only events already queued are handled.
        while (XPending(mDisplay) > 0) {
            XEvent e;
            XNextEvent(mDisplay, &e);
            if (e.type == SelectionRequest) {
                const XSelectionRequestEvent& r = e.xselectionrequest;
                XEvent answer{};
                answer.xselection.type = SelectionNotify;
                answer.xselection.requestor = r.requestor;
                answer.xselection.selection = r.selection;
                answer.xselection.target = r.target;
                answer.xselection.time = r.time;
                answer.xselection.property = None;
                // Only a text/uri-list request with a property gets data; any other is answered
                // with property None, a refusal, yet still counted in `requests`.
                if (r.target == AtomOf("text/uri-list") && r.property != None) {
                    // The whole list is written in one format-8 property, however long, so the
                    // reading side has to fetch it all.
                    XChangeProperty(mDisplay, r.requestor, r.property, r.target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(uriList.data()),
                                    static_cast<int>(uriList.size()));
                    answer.xselection.property = r.property;
                }
                ++requests;
                XSendEvent(mDisplay, r.requestor, False, NoEventMask, &answer);
                XSync(mDisplay, False);
            } else if (e.type == ClientMessage) {
                // Other client messages, XdndStatus and XdndFinished among them, are kept in
                // arrival order for Take.
                replies.push_back(e.xclient);
            }
        }
    }
    // Takes the first reply of that type, if one has come.
    bool Take(const char* type, XClientMessageEvent& reply)
    {
        const unsigned long atom = AtomOf(type);
        // Removes only the first match, so a later reply of the same type stays for the next Take.
        for (auto it = replies.begin(); it != replies.end(); ++it)
            if (it->message_type == atom) {
                reply = *it;
                replies.erase(it);
                return true;
            }
        return false;
    }

    std::string uriList;
    int requests = 0;
    std::vector<XClientMessageEvent> replies;

private:
    Display* mDisplay;
    Window mTarget;
    Window mWindow = 0;
};

class ZXdndReceiverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!XvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
        // The backend opens a connection of its own to the server and `host` another, as a plug-in
        // and its host would.
        server = std::make_unique<ZXvfbServer>();
        ASSERT_FALSE(server->GetDisplay().empty()) << "Xvfb did not start";
        backend = ZXlibBackend::Open(server->GetDisplay().c_str());
        ASSERT_TRUE(backend);
        host = XOpenDisplay(server->GetDisplay().c_str());
        ASSERT_NE(host, nullptr);
        gXErrors = 0;
        // The handler is process-wide, so errors on the backend's connection count as well; the
        // previous one is restored in TearDown before `host` closes.
        previousHandler = XSetErrorHandler(CountError);

        // The host's top-level window with the editor inside, as a plug-in's editor is.
        parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 20, 30, 300, 200, 0, 0, 0);
        // The parent sits at (20,30), 300x200, and is mapped and synced before the editor is
        // created inside it.
        XMapWindow(host, parent);
        XSync(host, False);
        // The Xlib backend is made current before the ZWindow exists, so its native window is
        // created there.
        ZWindowBackend::SetCurrent(backend.get());
        window = boost::shared_ptr<ZWindow>(
            new ZWindow(ParseWindowElement(WindowTypeXML("child=\"true\" droptarget=\"true\"", "", 120, 90)), &app));
        // The parent is a window of the host connection: the editor lives inside another client's
        // window.
        window->CreateNativeWindow(nullptr, static_cast<ZWindowHandle>(parent));
        window->Show();
        ASSERT_NE(window->GetNativeWindow(), nullptr);
        // The window made its own target; the test's records what reaches it.
        ASSERT_NE(window->GetDropTarget(), nullptr);
        // The window installed its own target first; only then is it swapped for the recorder.
        EXPECT_EQ(window->GetNativeWindow()->GetDropTarget(), window->GetDropTarget());
        window->GetNativeWindow()->SetDropTarget(&target);
        // The editor's X window is where every XDND message is sent and what replies must name.
        editor = static_cast<Window>(window->GetHandle());
        source = std::make_unique<ZXdndSource>(host, editor);
        Window unused = 0;
        // Editor point (30,20) in root coordinates, which Position sends; the target is expected
        // to see it as (30,20) again.
        XTranslateCoordinates(host, editor, DefaultRootWindow(host), 30, 20, &rootX, &rootY, &unused);
    }

    void TearDown() override
    {
        // The source goes first, while `host` is still open to destroy its window.
        source.reset();
        if (window && window->GetNativeWindow())
            window->GetNativeWindow()->SetDropTarget(nullptr);
        window.reset();
        // One pump lets the backend handle the window's destruction before the backend is
        // replaced.
        if (backend)
            backend->Pump();
        ZWindowBackend::SetCurrent(&world.backend);
        if (host) {
            XSetErrorHandler(previousHandler);
            XCloseDisplay(host);
        }
        // The backend is reset before the server, whose end would take the connection from under
        // it.
        backend.reset();
        server.reset();
    }

    static bool XvfbInstalled()
    {
        // Scans each PATH entry for an executable Xvfb; an empty entry gives "/Xvfb", and `start
        // <= size` also checks the empty entry after a trailing ':', e.g. "/usr/bin:" tests
        // "/usr/bin/Xvfb" and then "/Xvfb".
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "";
        size_t start = 0;
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos)
                end = dirs.size();
            if (access((dirs.substr(start, end - start) + "/Xvfb").c_str(), X_OK) == 0)
                return true;
            start = end + 1;
        }
        return false;
    }

    // Every request both sides made is through the server and every event
    // that came of it has been handled: the source has whatever the editor
    // answered. No waiting on the clock; each round is a pair of round trips.
    void Settle()
    {
        // A fixed number of rounds: each carries requests one hop further between the two
        // connections, so an exchange with more hops than rounds would leave replies unseen.
        for (int round = 0; round < 4; ++round) {
            XSync(host, False);
            source->Poll();
            XSync(backend->GetDisplay(), False);
            // Pump handles the editor's events; the sync after it puts its answers through the
            // server before the source polls.
            backend->Pump();
            XSync(backend->GetDisplay(), False);
        }
        // The last poll picks up what the final pump sent.
        XSync(host, False);
        source->Poll();
    }

    bool Await(const char* type, XClientMessageEvent& reply)
    {
        Settle();
        // False when no reply of that type came within the settle.
        return source->Take(type, reply);
    }

    // As a long, to compare directly with a client message's data.l fields.
    long Action(const char* name) { return static_cast<long>(source->AtomOf(name)); }

    // Members are built in order: the manager needs `app`, and `target` keeps a pointer to
    // `manager`.
    ZWindowWorld world;
    ZWindowTestApp app;
    ZRecordingFileManager manager{&app};
    ZRecordingDropTarget target{&manager};
    std::unique_ptr<ZXvfbServer> server;
    std::unique_ptr<ZXlibBackend> backend;
    Display* host = nullptr;
    XErrorHandler previousHandler = nullptr;
    Window parent = 0;
    boost::shared_ptr<ZWindow> window;
    Window editor = 0;
    std::unique_ptr<ZXdndSource> source;
    int rootX = 0, rootY = 0;
};

TEST_F(ZXdndReceiverTest, AFileDroppedOnTheEditorReachesItsDropTarget)
{
    // The editor says it takes drops, in version 5.
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // XdndAware is read as one atom-typed value holding the version the editor speaks.
        ASSERT_EQ(XGetWindowProperty(host, editor, source->AtomOf("XdndAware"), 0, 1, False, XA_ATOM, &type, &format,
                                     &count, &after, &data),
                  Success);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(*reinterpret_cast<long*>(data), 5);
        XFree(data);
    }

    // Longer than any fixed path buffer, with non-ASCII names, percent-encoded as a file manager sends it.
    std::string folder = "/tmp";
    // Spaces, '#' and the UTF-8 'ü' are escaped to three bytes each, so the encoded path grows
    // well beyond its 5000 raw bytes.
    while (folder.size() < 5000)
        folder += "/Aufnahmen \xC3\xBC" "ber Nacht #" + std::to_string(folder.size());
    // The first file the application cannot open; the first it can is opened.
    const std::string notes = "/tmp/readme.txt";
    const std::string first = folder + "/caf\xC3\xA9 take 1.WAV";
    const std::string second = "/tmp/b.wav";
    source->uriList = "# dragged from a file manager\r\n" + FileUri(notes) + "\r\n" + FileUri(first) +
                      "\r\nhttp://example.com/c.wav\r\nfile://localhost" + second + "\r\n";
    EXPECT_GT(source->uriList.size(), 6000u);

    // More than three types: the list comes through XdndTypeList.
    source->Enter({"text/plain", "UTF8_STRING", "text/x-moz-url", "text/uri-list"});
    source->Position(rootX, rootY, "XdndActionCopy");
    XClientMessageEvent reply{};
    // The status names the editor in l[0], bit 0 of l[1] marks acceptance, and l[4] the action it
    // accepted.
    ASSERT_TRUE(Await("XdndStatus", reply));
    EXPECT_EQ(static_cast<Window>(reply.data.l[0]), editor);
    EXPECT_EQ(reply.data.l[1] & 1, 1);
    EXPECT_EQ(reply.data.l[4], Action("XdndActionCopy"));

    // A second position with another action: the accepted action follows the source's latest
    // request.
    source->Position(rootX + 5, rootY + 1, "XdndActionMove");
    ASSERT_TRUE(Await("XdndStatus", reply));
    EXPECT_EQ(reply.data.l[1] & 1, 1);
    EXPECT_EQ(reply.data.l[4], Action("XdndActionMove"));

    // l[2] of XdndDrop is the time; the drop ends in XdndFinished, not XdndStatus.
    source->Send("XdndDrop", 0, CurrentTime, 0, 0);
    ASSERT_TRUE(Await("XdndFinished", reply));
    EXPECT_EQ(static_cast<Window>(reply.data.l[0]), editor);
    EXPECT_EQ(reply.data.l[1] & 1, 1);
    // In XdndFinished, bit 0 of l[1] is success and l[2] the action performed: the last one
    // accepted, Move.
    EXPECT_EQ(reply.data.l[2], Action("XdndActionMove"));

    // The first position enters, the second is an over, then the drop; no leave follows a drop.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter 30,20", "over", "drop"}));
    EXPECT_EQ(target.dropped, (std::vector<std::string>{notes, first, second}));
    EXPECT_EQ(manager.opened, std::vector<std::string>{first});
    // One data request across both positions and the drop: the list is fetched once per drag.
    EXPECT_EQ(source->requests, 1);
    // Nothing is left unanswered or extra among the replies.
    EXPECT_TRUE(source->replies.empty());
    EXPECT_EQ(gXErrors, 0);
}

TEST_F(ZXdndReceiverTest, DragsTheTargetCannotTakeAreRefused)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> types;
        std::string uriList;
        // 0 when text/uri-list is not offered: the editor refuses without asking for data or
        // calling the target.
        int requests; // data requests the editor makes
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"no file list offered", {"text/plain", "UTF8_STRING"}, "", 0, {}},
        {"no file the application opens", {"text/uri-list"}, FileUri("/tmp/notes.txt") + "\r\n", 1, {"enter 30,20", "leave"}},
        {"only remote files", {"text/uri-list"}, "file://elsewhere/tmp/a.wav\r\nhttp://a/b.wav\r\n", 1,
         {"enter 30,20", "leave"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target.calls.clear();
        source->requests = 0;
        source->uriList = c.uriList;
        source->Enter(c.types);
        source->Position(rootX, rootY, "XdndActionCopy");
        XClientMessageEvent reply{};
        ASSERT_TRUE(Await("XdndStatus", reply));
        // Bit 0 clear refuses the drop, and the action is None.
        EXPECT_EQ(reply.data.l[1] & 1, 0);
        EXPECT_EQ(reply.data.l[4], static_cast<long>(None));
        // Leave ends each drag, so the next case starts a new one on the same source.
        source->Send("XdndLeave", 0, 0, 0, 0);
        Settle();
        EXPECT_EQ(source->requests, c.requests);
        EXPECT_EQ(target.calls, c.calls);
    }
    // No case opens anything, checked once after all of them.
    EXPECT_TRUE(manager.opened.empty());
    EXPECT_EQ(gXErrors, 0);
}

// Thousands of files make a list longer than one property read: all of it arrives.
TEST_F(ZXdndReceiverTest, AListLongerThanOneReadComesWhole)
{
    std::vector<std::string> paths;
    // 4000 names with UTF-8 and parentheses; escaping takes the list past 300000 bytes.
    for (int i = 0; i < 4000; ++i)
        paths.push_back("/home/user/Aufnahmen/S\xC3\xA4tze " + std::to_string(i) + " aus dem Archiv (Band 7).wav");
    for (const std::string& path : paths)
        source->uriList += FileUri(path) + "\r\n";
    EXPECT_GT(source->uriList.size(), 300000u);
    source->Enter({"text/uri-list"});
    source->Position(rootX, rootY, "XdndActionLink");
    XClientMessageEvent reply{};
    ASSERT_TRUE(Await("XdndStatus", reply));
    EXPECT_EQ(reply.data.l[4], Action("XdndActionLink"));
    source->Send("XdndDrop", 0, CurrentTime, 0, 0);
    ASSERT_TRUE(Await("XdndFinished", reply));
    EXPECT_EQ(reply.data.l[1] & 1, 1);
    EXPECT_EQ(reply.data.l[2], Action("XdndActionLink"));
    EXPECT_EQ(target.dropped, paths);
    // Only the first openable file is expected to open, even with thousands dropped.
    EXPECT_EQ(manager.opened, std::vector<std::string>{paths.front()});
    EXPECT_EQ(gXErrors, 0);
}

// Sources speak the version they and the target share; one newer than ours is ignored.
TEST_F(ZXdndReceiverTest, SourcesOfANewerVersionAreIgnored)
{
    source->uriList = FileUri("/tmp/a.wav") + "\r\n";
    const struct
    {
        long version;
        bool answered;
    } cases[] = {{3, true}, {4, true}, {5, true}, {6, false}, {255, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        target.calls.clear();
        source->Enter({"text/uri-list"}, c.version);
        source->Position(rootX, rootY, "XdndActionCopy");
        XClientMessageEvent reply{};
        EXPECT_EQ(Await("XdndStatus", reply), c.answered);
        if (c.answered) {
            EXPECT_EQ(reply.data.l[1] & 1, 1);
        }
        source->Send("XdndLeave", 0, 0, 0, 0);
        Settle();
        // An answered drag logs enter and leave; an ignored one never reaches the target.
        EXPECT_EQ(target.calls.size(), c.answered ? 2u : 0u);
    }
    EXPECT_EQ(gXErrors, 0);
}

// A drop sent before the first position was answered still enters first, and opens the file.
TEST_F(ZXdndReceiverTest, ADropBeforeTheFirstStatusIsTakenWhole)
{
    // The list ends with a bare "\n", not "\r\n", and the name is non-ASCII.
    source->uriList = FileUri("/tmp/\xE5\xBD\x95\xE9\x9F\xB3.wav") + "\n";
    source->Enter({"text/uri-list"});
    source->Position(rootX, rootY, "XdndActionCopy");
    // The drop follows the position without waiting for a status.
    source->Send("XdndDrop", 0, CurrentTime, 0, 0);
    XClientMessageEvent reply{};
    ASSERT_TRUE(Await("XdndFinished", reply));
    EXPECT_EQ(reply.data.l[1] & 1, 1);
    EXPECT_EQ(reply.data.l[2], Action("XdndActionCopy"));
    // Enter and drop only: no over is logged for a drop that came before the first status.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter 30,20", "drop"}));
    EXPECT_EQ(manager.opened, std::vector<std::string>{"/tmp/\xE5\xBD\x95\xE9\x9F\xB3.wav"});
    EXPECT_EQ(gXErrors, 0);
}

// A source that dies mid-drag costs the host nothing: no X error reaches its handler.
TEST_F(ZXdndReceiverTest, ASourceThatVanishesMidDragRaisesNoXError)
{
    source->uriList = FileUri("/tmp/a.wav") + "\n";
    source->Enter({"text/uri-list"});
    source->Position(rootX, rootY, "XdndActionCopy");
    // Kept before Vanish sets the source's window to 0.
    const Window gone = source->GetWindow();
    source->Vanish();
    Settle();
    // The drop still names the destroyed window, where the editor's replies and requests must go.
    source->Send("XdndDrop", 0, CurrentTime, 0, 0, gone);
    Settle();
    // No X error reached the handler installed in SetUp, on either connection.
    EXPECT_EQ(gXErrors, 0);
    EXPECT_TRUE(manager.opened.empty());
}

} // namespace
} // namespace osmy
