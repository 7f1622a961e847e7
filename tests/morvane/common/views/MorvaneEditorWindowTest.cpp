// The whole editor built from the VST module's description, as the module
// builds it, on the headless window backend.

#include "ProductViewsTestSupport.h"

#include "MorvaneViewClasses.h"
#include "ZClassRegistry.h"
#include "ZException.h"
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

} // namespace
} // namespace osmy::test
