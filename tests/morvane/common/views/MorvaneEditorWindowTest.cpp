// The whole editor built from the VST module's description, as the module
// builds it, on the headless window backend.

#include "ProductViewsTestSupport.h"

#include "MorvaneViewClasses.h"
#include "ZClassRegistry.h"
#include "ZException.h"
#include "ZFloatEdit.h"
#include "ZResources.h"
#include "ZSimpleTab.h"
#include "ZViewClasses.h"
#include "ZWindowManager.h"

#include <functional>
#include <string>

namespace osmy::test {
namespace {

void WalkViews(const boost::shared_ptr<ZXMLElement>& e, const std::function<void(const boost::shared_ptr<ZXMLElement>&)>& visit)
{
    for (int i = 0; i < e->CountChildren(); ++i) {
        auto child = e->GetChild(i);
        if (child->IsTag("view") || child->IsTag("windowtype"))
            visit(child);
        WalkViews(child, visit);
    }
}

TEST(MorvaneEditorLayoutTest, EveryClassIsRegistered)
{
    EditorProduct product;
    auto bytes = ZResources::Find("XML", "morvane_vst_editor.xml");
    ASSERT_NE(bytes.data(), nullptr);
    ZXMLDocument document(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    auto app = document.FindFirstChild("app");
    ASSERT_TRUE(app);
    auto manager = app->FindFirstChild("windowmanager");
    ASSERT_TRUE(manager);
    ZClassRegistry* registry = product.app.GetClassRegistry();
    WalkViews(manager, [&](const boost::shared_ptr<ZXMLElement>& e) {
        const char* name = e->GetAttribute("class");
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(registry->IsRegistered(name)) << name;
    });
}

TEST(MorvaneEditorWindowTest, TheVstDescriptionBuildsTheWholeEditorAndEveryTabShowsItsPage)
{
    EditorProduct product;
    ASSERT_TRUE(product.app.IsBuilt());
    ASSERT_FALSE(product.app.HasStartFailed());
    boost::shared_ptr<ZWindow> window = product.app.GetCurrentWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetLocalBounds(), ZRect(0, 0, 450, 452));
    // The built window keeps what its description says of it.
    EXPECT_TRUE(window->IsChildWindow());
    EXPECT_EQ(window->GetTitleStyle(), ZWindow::kTitleAppDoc);
    EXPECT_FALSE(window->IsResizable());
    EXPECT_EQ(window->GetMaxFrameRate(), 12);
    window->CreateNativeWindow(nullptr, ZWindowHandle{});
    window->Show();
    boost::shared_ptr<ZView> root = window->GetRootView();
    ASSERT_TRUE(root);

    boost::shared_ptr<ZView> group;
    ASSERT_TRUE(root->FindSubview("The Tab Group", group));
    auto* manager = dynamic_cast<ZSimpleTabMgr*>(group.get());
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->CountSubviews(), 5);
    for (int i = 0; i < manager->CountSubviews(); ++i) {
        boost::shared_ptr<ZView> view;
        ASSERT_TRUE(manager->GetSubview(i, view));
        auto* tab = dynamic_cast<ZSimpleTab*>(view.get());
        ASSERT_NE(tab, nullptr) << i;
        SCOPED_TRACE(tab->GetName());
        ASSERT_TRUE(tab->GetTargetView()) << tab->GetTargetViewName().ToStdString();
        manager->SelectTab(tab);
        EXPECT_EQ(manager->GetActiveTab(), tab);
        EXPECT_TRUE(tab->GetTargetView()->IsVisible());
        // Only the active tab's page shows.
        for (int j = 0; j < manager->CountSubviews(); ++j) {
            boost::shared_ptr<ZView> other;
            manager->GetSubview(j, other);
            auto* otherTab = dynamic_cast<ZSimpleTab*>(other.get());
            if (otherTab != tab && otherTab->GetTargetView() != tab->GetTargetView()) {
                EXPECT_FALSE(otherTab->GetTargetView()->IsVisible()) << otherTab->GetName();
            }
        }
        window->InvalidateAll();
        product.world.backend.Pump();
    }
    window->Hide();
    window->DestroyNativeWindow();
}

// The editor open on its broadband tab, driven as the user drives it: clicks, keys and tab switches
// through the native window, the host's changes through the elements.
class MorvaneEditorValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = product.app.GetCurrentWindow();
        ASSERT_TRUE(window);
        boost::shared_ptr<ZView> view;
        ASSERT_TRUE(window->FindView("The Tab Group", view));
        tabs = dynamic_cast<ZSimpleTabMgr*>(view.get());
        ASSERT_NE(tabs, nullptr);
        window->CreateNativeWindow(nullptr, ZWindowHandle{});
        window->InvalidateAll();
        window->Show();
        ShowTab(3);
    }
    void TearDown() override
    {
        window->Hide();
        window->DetachViews();
        window->DestroyNativeWindow();
    }
    void ShowTab(int index)
    {
        boost::shared_ptr<ZView> tab;
        ASSERT_TRUE(tabs->GetSubview(index, tab));
        tabs->SelectTab(dynamic_cast<ZSimpleTab*>(tab.get()));
        Paint();
    }
    void Paint() { product.world.backend.PaintPending(); }
    // The change notices as the module's idle time posts them, and the queued messages; the window's
    // clock stands still (no animation frame).
    void Drain()
    {
        ZPlugin::PostCurrentDocumentChanges(&product.app);
        product.app.DrainQueue();
        Paint();
    }
    template <class T>
    T* Find(const char* name)
    {
        boost::shared_ptr<ZView> view;
        if (!window->FindView(name, view))
            return nullptr;
        return dynamic_cast<T*>(view.get());
    }
    boost::shared_ptr<ZElement> Element(const char* name)
    {
        boost::shared_ptr<ZElement> element;
        product.app.GetCurrentDocument()->FindElement(name, element);
        return element;
    }
    void DoubleClick(const ZView& view)
    {
        const ZRect f = view.GetWindowFrame();
        const ZPoint at(f.left + 8, (f.top + f.bottom) / 2);
        for (int i = 0; i < 2; ++i) {
            window->GetNativeWindow()->OnButton(1, true, at, {}, when += i == 0 ? 1000 : 10);
            window->GetNativeWindow()->OnButton(1, false, at, {}, when += 10);
        }
    }
    void Type(const std::string& text)
    {
        for (char c : text) {
            window->GetNativeWindow()->OnKey(static_cast<unsigned char>(c), static_cast<unsigned char>(c), true, {});
            window->GetNativeWindow()->OnKey(static_cast<unsigned char>(c), static_cast<unsigned char>(c), false, {});
        }
    }
    void Enter()
    {
        window->GetNativeWindow()->OnKey(0xff0d, 13, true, {});
        window->GetNativeWindow()->OnKey(0xff0d, 13, false, {});
    }
    // The screen under a view's frame.
    std::vector<std::uint32_t> Screen(const ZView& view)
    {
        Paint();
        const std::vector<std::uint32_t> all = product.world.backend.GetScreenPixels(window->GetHandle());
        const ZRect f = view.GetWindowFrame();
        std::vector<std::uint32_t> pixels;
        for (int y = f.top; y < f.bottom; ++y)
            for (int x = f.left; x < f.right; ++x)
                pixels.push_back(all[static_cast<size_t>(y) * 450 + x]);
        return pixels;
    }
    std::vector<std::uint32_t> FreshScreen(const ZView& view)
    {
        window->InvalidateAll();
        return Screen(view);
    }
    static void ExpectWholeFromItsStart(ZFloatEdit& edit, const char* leading)
    {
        const std::string text = edit.GetText().ToStdString();
        EXPECT_EQ(text.rfind(leading, 0), 0u) << text << " does not start with " << leading;
        EXPECT_EQ(edit.GetScroll(), 0) << text;
        EXPECT_LE(edit.TextX(static_cast<int>(text.size())), edit.GetEditRect().right) << text << " is cut";
    }

    EditorProduct product;
    boost::shared_ptr<ZWindow> window;
    ZSimpleTabMgr* tabs = nullptr;
    std::uint64_t when = 0;
};

// Typed into the attack box (28 pixels), 123.45 shows from its first digit after Enter and after a
// tab switch, and so do the values the host sets afterwards.
TEST_F(MorvaneEditorValuesTest, ATypedAttackShowsWholeFromItsStart)
{
    auto* attack = Find<ZFloatEdit>("BroadBandAttackView");
    ASSERT_NE(attack, nullptr);
    boost::shared_ptr<ZElement> element = Element("BroadBandAttack");
    ASSERT_TRUE(element);
    DoubleClick(*attack);
    ASSERT_TRUE(attack->HasFocus());
    Type("123.45");
    Enter();
    Drain();
    EXPECT_FALSE(attack->HasFocus());
    EXPECT_FLOAT_EQ(element->GetZFloat(), 123.45f);
    ExpectWholeFromItsStart(*attack, "123");
    ShowTab(1);
    ShowTab(3);
    ExpectWholeFromItsStart(*attack, "123");
    // A knob drag, a recall or automation to 150: the whole value, drawn as a fresh picture draws it.
    element->SetZFloat(150.0f, false);
    Drain();
    ExpectWholeFromItsStart(*attack, "150");
    const std::vector<std::uint32_t> shown = Screen(*attack);
    EXPECT_EQ(shown, FreshScreen(*attack));
    // A box never typed into keeps its last digit too.
    auto* release = Find<ZFloatEdit>("BroadBandReleaseView");
    ASSERT_NE(release, nullptr);
    Element("BroadBandRelease")->SetZFloat(149.5f, false);
    Drain();
    ExpectWholeFromItsStart(*release, "149.5");
}

// A preset's broadband settings show in the tab strip's summary as soon as they are set, with the
// fields, without a tab switch or an animation frame.
TEST_F(MorvaneEditorValuesTest, TheBroadbandSummaryFollowsTheSettingsAtOnce)
{
    auto* summary = Find<ZView>("BroadBandMiniView");
    ASSERT_NE(summary, nullptr);
    auto* speed = Find<ZFloatEdit>("BroadBandSpeedView");
    ASSERT_NE(speed, nullptr);
    const std::vector<std::uint32_t> before = Screen(*summary);
    const struct {
        const char* name;
        float value;
    } preset[] = {{"BBAdaptTime", 1.5f}, {"BBFloorOffset", -3.2f}, {"BroadBandAttack", 12.5f}, {"BroadBandRelease", 33.3f}};
    for (const auto& p : preset)
        Element(p.name)->SetZFloat(p.value, false);
    Drain();
    EXPECT_EQ(speed->GetText().ToStdString(), "1.5");
    const std::vector<std::uint32_t> shown = Screen(*summary);
    EXPECT_NE(shown, before) << "the summary still shows the old settings";
    EXPECT_EQ(shown, FreshScreen(*summary)) << "the summary differs from a fresh picture of the settings";
}

} // namespace
} // namespace osmy::test
