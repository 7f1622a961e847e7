// Dialogs and alerts opened from an editor lie on the work area, every edge, wherever the host
// put the editor and however small the screen: centred over the editor where that fits, else
// moved in as little as keeps them whole.

#include "WindowTestSupport.h"

#include "ZSysDialog.h"
#include "ZTextEdit.h"
#include "ZViewFileDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace osmy {
namespace {

using namespace test;

// A view over the whole editor that runs what a click asks, as the editor's LOAD and SAVE do.
class ZClickRunsView : public ZView
{
public:
    ZClickRunsView(const ZRect& frame, ZLooper* looper, std::function<void()> run)
        : ZView("clickruns", frame, looper, 0), mRun(std::move(run))
    {
    }
    void MouseUp(const ZPoint&, std::uint32_t) override { mRun(); }

private:
    std::function<void()> mRun;
};

std::string Describe(const ZRect& r)
{
    std::ostringstream text;
    text << "(" << r.left << ", " << r.top << ") - (" << r.right << ", " << r.bottom << ")";
    return text.str();
}

class ZDialogPlacementTest : public ::testing::Test
{
protected:
    ZWindowWorld world;
    ZWindowTestApp app;
    std::string dir;
    std::uint64_t clock = 0;

    void SetUp() override
    {
        char pattern[] = "/tmp/dialogplaceXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        std::ofstream(dir + "/a.xml") << "x";
        ZViewFileDialog::SetStartFolder(dir);
    }
    void TearDown() override
    {
        ZViewFileDialog::SetShownHook(nullptr);
        ZViewFileDialog::SetPromptShownHook(nullptr);
        ZViewFileDialog::SetStartFolder("");
        world.backend.SetWorkArea(ZRect(0, 0, 1024, 768));
        std::filesystem::remove_all(dir);
    }
    // An editor of the VST editor's size at a place of the screen; a click on it runs `run`.
    void ClickEditorAt(int left, int top, std::function<void()> run)
    {
        const std::string xml = "<windowtype name=\"editor\" class=\"ZWindowClass\"><rect left=\"" +
                                std::to_string(left) + "\" top=\"" + std::to_string(top) +
                                "\" width=\"450\" height=\"452\"/></windowtype>";
        auto editor = boost::shared_ptr<ZWindow>(new ZWindow(ParseWindowElement(xml), &app));
        editor->GetRootView()->AddSubview(
            boost::shared_ptr<ZView>(new ZClickRunsView(ZRect(0, 0, 450, 452), &app, std::move(run))));
        editor->CreateNativeWindow(nullptr, ZWindowHandle{});
        editor->Show();
        editor->GetNativeWindow()->OnButton(1, true, ZPoint(100, 100), {}, clock += 1000);
        editor->GetNativeWindow()->OnButton(1, false, ZPoint(100, 100), {}, clock += 10);
    }
    static void Key(ZWindow& window, uint32_t keysym, char32_t character)
    {
        window.GetNativeWindow()->OnKey(keysym, character, true, {});
        window.GetNativeWindow()->OnKey(keysym, character, false, {});
    }
};

TEST_F(ZDialogPlacementTest, DialogsAndAlertsStayOnTheWorkArea)
{
    struct Case
    {
        ZRect area;
        ZPoint editor;
    };
    const Case cases[] = {
        {ZRect(0, 0, 640, 480), ZPoint(400, 220)},   // the host's window low and right on a small screen
        {ZRect(0, 0, 640, 480), ZPoint(-300, -200)}, // dragged partly off the top left
        {ZRect(0, 0, 640, 480), ZPoint(0, 0)},
        {ZRect(0, 0, 800, 600), ZPoint(560, 340)},
        {ZRect(0, 0, 800, 600), ZPoint(760, 580)},   // nearly all of it off the bottom right
        {ZRect(0, 27, 800, 600), ZPoint(100, 0)},    // a panel along the top
        {ZRect(64, 0, 1280, 1024), ZPoint(-100, 300)}, // a dock on the left
        {ZRect(0, 0, 1024, 768), ZPoint(20, 10)},    // room enough: centred over the editor
    };
    for (const Case& c : cases) {
        world.backend.SetWorkArea(c.area);
        const std::string where = "work area " + Describe(c.area) + ", editor at " + std::to_string(c.editor.x) +
                                  ", " + std::to_string(c.editor.y);
        std::vector<std::pair<std::string, ZRect>> placed;
        auto place = [&](const std::string& what, ZWindow* window) {
            ASSERT_TRUE(window && window->GetNativeWindow()) << what;
            placed.push_back({what, window->GetNativeWindow()->GetWindowRect()});
        };
        ZViewFileDialog::SetPromptShownHook([&](ZWindow& prompt) {
            place(prompt.GetNativeWindow()->GetTitle(), &prompt);
            Key(prompt, 0xff1b, 27);
        });
        ClickEditorAt(c.editor.x, c.editor.y, [&] {
            ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
                place("file dialog", dialog.GetWindow());
                // Saving over a file asks; a name without one is refused with a message.
                dialog.GetPathField()->SetText(ZString("a.xml"));
                dialog.Accept();
                dialog.GetPathField()->SetText(ZString(".xml"));
                dialog.Accept();
                dialog.Cancel();
            });
            ZFileDialogAnswer answer;
            ZFileDialogRequest save = MakeSaveRequest({{"Preset", "xml"}}, 0);
            ZViewFileDialog(&app).Run(save, answer);
            ZAlertDialog alert("Editor", "Something to say.", &app, nullptr);
            place("alert", alert.GetWindowHandle());
        });
        ASSERT_EQ(placed.size(), 4u) << where;
        for (const auto& [what, r] : placed) {
            EXPECT_GE(r.left, c.area.left) << what << " at " << Describe(r) << ", " << where;
            EXPECT_GE(r.top, c.area.top) << what << " at " << Describe(r) << ", " << where;
            EXPECT_LE(r.right, c.area.right) << what << " at " << Describe(r) << ", " << where;
            EXPECT_LE(r.bottom, c.area.bottom) << what << " at " << Describe(r) << ", " << where;
        }
        if (c.area == ZRect(0, 0, 1024, 768)) {
            const ZRect dialog = placed[0].second;
            EXPECT_EQ((dialog.left + dialog.right) / 2, c.editor.x + 225);
            EXPECT_EQ((dialog.top + dialog.bottom) / 2, c.editor.y + 226);
        }
    }
}

} // namespace
} // namespace osmy
