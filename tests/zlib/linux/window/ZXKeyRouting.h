#pragma once

// Where the keys go while an editor is embedded in a host's window, checked as a user meets it:
// with the host's window focused, a key after a click on a knob reaches the host; a click in a
// text edit takes the keys (they change the edit and never reach the host) until Enter, Escape
// or a click elsewhere ends the edit and gives the focus back to the host's window. The editor
// runs as in a host: its X connection pumped by the module's service thread (or by `idle`).

#include "ZFrameworkLock.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZTextEdit.h"
#include "ZWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

// Xlib last: its macros must not reach the headers above.
#include "ZXKeyHost.h"

namespace osmy::test {

struct ZXKeyRoutingEditor
{
    ZWindow* window = nullptr;       // the editor's window, open in the host's window
    ZPoint knob;                     // a point on a view that edits no text
    ZPoint edit;                     // a point inside the text edit
    const char* editName = nullptr;  // the text edit's view name
    std::function<void()> idle;      // the host's idle call into the module, when it makes one
};

namespace detail {
class ZMouseUpCounter : public ZMessageHook
{
public:
    void HandleMessage(boost::shared_ptr<ZMessage>) override { ++count; }
    std::atomic<int> count{0};
};
} // namespace detail

inline void CheckKeyRouting(ZXKeyHost& host, const ZXKeyRoutingEditor& editor)
{
    auto ups = boost::make_shared<detail::ZMouseUpCounter>();
    ZTextEdit* edit = nullptr;
    ::Window window = 0;
    {
        ZFrameworkLockGuard lock;
        editor.window->AddMessageHook(ZMOUSEUP, ups);
        boost::shared_ptr<ZView> view;
        ASSERT_TRUE(editor.window->FindView(editor.editName, view));
        edit = dynamic_cast<ZTextEdit*>(view.get());
        window = static_cast<::Window>(editor.window->GetHandle());
    }
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(window, 0u);
    auto idle = [&] {
        if (editor.idle)
            editor.idle();
    };
    auto text = [&] {
        ZFrameworkLockGuard lock;
        return edit->GetText().ToStdString();
    };
    // Clicks, waiting until the editor has handled the button's release.
    auto click = [&](const ZPoint& at) {
        const int before = ups->count;
        host.Click(window, at.x, at.y);
        EXPECT_TRUE(ZXKeyHost::WaitUntil(5000, [&] {
            idle();
            return ups->count > before;
        })) << "the editor never saw the click at " << at.x << ", " << at.y;
    };
    auto focusIs = [&](::Window expected) {
        return ZXKeyHost::WaitUntil(5000, [&] {
            idle();
            return host.FocusWindow() == expected;
        });
    };
    // A key the host's window must get.
    auto reachesHost = [&](KeySym key, const char* when) {
        host.Type(key);
        std::vector<KeySym> keys;
        EXPECT_TRUE(ZXKeyHost::WaitUntil(5000, [&] {
            idle();
            for (KeySym k : host.TakeKeys())
                keys.push_back(k);
            return !keys.empty();
        })) << when << ": the host's window got no key";
        EXPECT_EQ(keys, std::vector<KeySym>{key}) << when;
    };
    // A key the edit must take, with nothing reaching the host's window.
    auto typedInEdit = [&](KeySym key, char typed, const char* when) {
        const std::string before = text();
        host.Type(key);
        EXPECT_TRUE(ZXKeyHost::WaitUntil(5000, [&] {
            idle();
            return text().find(typed) != std::string::npos && text() != before;
        })) << when << ": the edit shows '" << text() << "'";
        XSync(host.GetDisplay(), False);
        EXPECT_TRUE(host.TakeKeys().empty()) << when << ": the host's window got the edit's key";
    };

    host.Focus();
    ASSERT_EQ(host.FocusWindow(), host.GetWindow());

    // A click on a knob leaves the keyboard to the host: the space bar is its transport.
    click(editor.knob);
    EXPECT_EQ(host.FocusWindow(), host.GetWindow()) << "a click on a knob took the host's focus";
    reachesHost(XK_space, "after a click on a knob");

    // A click in the edit takes the keys until Enter.
    struct End
    {
        const char* name;
        std::function<void()> end;
    };
    const End ends[] = {
        {"Enter", [&] { host.Type(XK_Return); }},
        {"Escape", [&] { host.Type(XK_Escape); }},
        {"a click on the knob", [&] { click(editor.knob); }},
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.name);
        click(editor.edit);
        ASSERT_TRUE(focusIs(window)) << "the edit did not take the keyboard focus";
        typedInEdit(XK_5, '5', "typed in the edit");
        end.end();
        EXPECT_TRUE(focusIs(host.GetWindow())) << "the focus did not come back to the host's window";
        reachesHost(XK_space, "after the edit ended");
        {
            ZFrameworkLockGuard lock;
            EXPECT_EQ(editor.window->GetFocusView(), nullptr);
        }
    }

    ZFrameworkLockGuard lock;
    editor.window->RemoveMessageHook(ZMOUSEUP, ups);
}

} // namespace osmy::test
