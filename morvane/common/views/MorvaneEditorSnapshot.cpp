#include "MorvaneEditorSnapshot.h"

#include "ZException.h"
#include "ZHeadlessBackend.h"
#include "ZSimpleTab.h"
#include "ZView.h"
#include "ZWindow.h"
#include "ZWindowBackend.h"

#include <algorithm>
#include <memory>
#include <string>

namespace osmy {

namespace {

ZSimpleTabMgr* FindTabGroup(ZWindow& window)
{
    boost::shared_ptr<ZView> root = window.GetRootView();
    boost::shared_ptr<ZView> group;
    if (!root || !root->FindSubview(MorvaneEditorSnapshot::kTabGroupName, group))
        return nullptr;
    return dynamic_cast<ZSimpleTabMgr*>(group.get());
}

ZSimpleTab* TabAt(ZSimpleTabMgr& group, int index)
{
    boost::shared_ptr<ZView> view;
    return group.GetSubview(index, view) ? dynamic_cast<ZSimpleTab*>(view.get()) : nullptr;
}

// The window's native window on an in-memory backend for as long as it lives: the installed one
// when it is in-memory already (tests), else one of its own in place of the screen's. Gone again,
// with the previous backend back, whatever happens in between.
class OffScreenWindow
{
public:
    explicit OffScreenWindow(ZWindow& window) : mWindow(window), mPrevious(ZWindowBackend::GetInstalled())
    {
        mBackend = dynamic_cast<ZHeadlessBackend*>(mPrevious);
        if (!mBackend) {
            mOwn = std::make_unique<ZHeadlessBackend>();
            mBackend = mOwn.get();
            ZWindowBackend::SetCurrent(mBackend);
        }
        try {
            mWindow.CreateNativeWindow(nullptr, ZWindowHandle{});
            if (!mWindow.GetNativeWindow())
                ZTHROW(ZException::kFailed, "The editor window could not be made off screen.");
            mWindow.Show();
        } catch (...) {
            Close();
            throw;
        }
    }
    ~OffScreenWindow() { Close(); }
    OffScreenWindow(const OffScreenWindow&) = delete;
    OffScreenWindow& operator=(const OffScreenWindow&) = delete;

    // Paints the damage and gives what the window presented.
    MorvaneEditorImage Paint()
    {
        mWindow.InvalidateAll();
        mBackend->PaintPending();
        MorvaneEditorImage image;
        const ZRect bounds = mWindow.GetLocalBounds();
        image.width = bounds.right - bounds.left;
        image.height = bounds.bottom - bounds.top;
        image.pixels = mBackend->GetScreenPixels(mWindow.GetHandle());
        // The screen keeps premultiplied words; the picture is straight.
        for (std::uint32_t& p : image.pixels) {
            const std::uint32_t a = p >> 24;
            if (a == 0 || a == 255)
                continue;
            auto straight = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
            p = (a << 24) | (straight((p >> 16) & 0xff) << 16) | (straight((p >> 8) & 0xff) << 8) | straight(p & 0xff);
        }
        if (image.width <= 0 || image.height <= 0 ||
            image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
            ZTHROW(ZException::kFailed, "The editor window presented no picture.");
        return image;
    }

private:
    // As the editor closes: hidden, views detached, no native window left.
    void Close()
    {
        if (mClosed)
            return;
        mClosed = true;
        try {
            mWindow.Hide();
            mWindow.DetachViews();
        } catch (const ZException&) {
            // The native window goes below whatever the views did.
        }
        mWindow.DestroyNativeWindow();
        if (mOwn)
            ZWindowBackend::SetCurrent(mPrevious);
    }

    ZWindow& mWindow;
    ZWindowBackend* mPrevious;
    std::unique_ptr<ZHeadlessBackend> mOwn;
    ZHeadlessBackend* mBackend = nullptr;
    bool mClosed = false;
};

} // namespace

std::vector<ZString> MorvaneEditorSnapshot::TabNames(ZWindow& window)
{
    std::vector<ZString> names;
    ZSimpleTabMgr* group = FindTabGroup(window);
    if (!group)
        return names;
    for (int i = 0; i < group->CountSubviews(); ++i) {
        ZSimpleTab* tab = TabAt(*group, i);
        names.push_back(ZString(tab ? tab->GetName() : ""));
    }
    return names;
}

MorvaneEditorImage MorvaneEditorSnapshot::Render(ZWindow& window, int tab)
{
    if (window.GetNativeWindow())
        ZTHROW(ZException::kFailed, "The editor is open: close it to take a snapshot.");
    ZSimpleTabMgr* group = FindTabGroup(window);
    const int count = group ? group->CountSubviews() : 0;
    if (tab < -1 || tab >= count || (tab >= 0 && !TabAt(*group, tab))) {
        const std::string range = count > 0 ? "tabs 0 to " + std::to_string(count - 1) : "no tabs";
        ZTHROW(ZException::kFailed, ("There is no tab " + std::to_string(tab) + ": the editor has " + range + ".").c_str());
    }
    OffScreenWindow offScreen(window);
    // The tab chosen at attach is the user's: it comes back after the picture, and the tab shown
    // for it is never recorded as the user's choice (nor written to the settings store).
    ZSimpleTab* previous = group ? group->GetActiveTab() : nullptr;
    if (tab < 0)
        return offScreen.Paint();
    group->ShowTab(TabAt(*group, tab));
    try {
        MorvaneEditorImage image = offScreen.Paint();
        if (previous)
            group->ShowTab(previous);
        return image;
    } catch (...) {
        if (previous)
            group->ShowTab(previous);
        throw;
    }
}

} // namespace osmy
