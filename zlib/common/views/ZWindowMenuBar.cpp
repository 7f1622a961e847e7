/*
 * Draws the window's menu bar and runs its keyboard and menu tracking. Paint renders the
 * ZMenuBarModel into an offscreen bitmap as wide as the window and hands it to the native window.
 * Two flags carry the keyboard state: mAltTapped records an Alt press with no key since, and KeyUp
 * turns it into mKeys, which lets KeyDown move along the bar. OpenItem has Prepare send an
 * init-popup message for each menu, loops through the tracker while Left or Right moves to a
 * neighbouring item, and finally sends the picked id to the window as a command.
 */
#include "ZWindowMenuBar.h"

#include "ZBitmap.h"
#include "ZMenu.h"
#include "ZNativeMessages.h"
#include "ZNativeWindow.h"
#include "ZWindow.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace osmy {

namespace {

bool IsLetterOrDigit(unsigned key) { return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'); }

} // namespace

ZWindowMenuBar::ZWindowMenuBar(ZWindow& window, const boost::shared_ptr<ZMenu>& bar) : mWindow(window), mModel(bar) {}

ZWindowMenuBar::~ZWindowMenuBar() = default;

void ZWindowMenuBar::Paint()
{
    ZNativeWindow* native = mWindow.mNative.get();
    if (!native)
        return;
    // The bar spans the whole window rectangle; a width of zero or less is raised to 1 so the
    // bitmap is still made, and the height is the model's fixed bar height.
    const ZRect outer = native->GetWindowRect();
    ZBitmap image(std::max(1, outer.right - outer.left), ZMenuBarModel::kHeight,
                  static_cast<ZDrawingContext*>(nullptr), 0, false);
    mModel.Render(image);
    native->PresentFrame(image.GetSurface());
}

void ZWindowMenuBar::LeaveKeys()
{
    mKeys = false;
    mAltTapped = false;
    if (mModel.GetHighlight() != -1) {
        mModel.SetHighlight(-1);
        Paint();
    }
}

void ZWindowMenuBar::Prepare(ZMenu& menu, int index)
{
    // The application gets the menu's handle and its position on the bar in the low word, the same
    // message each submenu gets below.
    mWindow.WindowProc(mWindow.GetHandle(), wm::kInitMenuPopup, static_cast<uintptr_t>(menu.GetHandle()),
                       static_cast<intptr_t>(wm::MakeLong(index, 0)));
    if (mWindow.mWindowMenu.get() == &menu)
        mWindow.UpdateWindowMenu();
    // Submenus at any depth, each once (a menu may hold itself).
    std::vector<ZMenu*> seen{&menu};
    std::vector<ZMenu*> pending{&menu};
    while (!pending.empty()) {
        ZMenu* parent = pending.back();
        pending.pop_back();
        const std::vector<ZMenuEntry>& entries = parent->GetEntries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            ZMenu* submenu = entries[i].submenu.get();
            if (!submenu || std::find(seen.begin(), seen.end(), submenu) != seen.end())
                continue;
            seen.push_back(submenu);
            pending.push_back(submenu);
            mWindow.WindowProc(mWindow.GetHandle(), wm::kInitMenuPopup, static_cast<uintptr_t>(submenu->GetHandle()),
                               static_cast<intptr_t>(wm::MakeLong(static_cast<int>(i), 0)));
        }
    }
}

void ZWindowMenuBar::OpenItem(int index)
{
    const ZMenuEntry* entry = mModel.GetEntry(index);
    // Separators, disabled items, positions with no item and a window without a native window all
    // just drop the keyboard mode.
    if (!entry || entry->separator || !entry->enabled || !mWindow.mNative) {
        LeaveKeys();
        return;
    }
    // A command may let go of the window, and the window of its native window and this bar:
    // both live until the pick is handled.
    boost::shared_ptr<ZObject> self;
    try {
        // A window not held by a shared pointer throws here; then only the bar itself is kept
        // alive.
        self = mWindow.shared_from_this();
    } catch (const boost::bad_weak_ptr&) {
    }
    ZWindow& window = mWindow;
    const std::shared_ptr<ZWindowMenuBar> keep = window.mWindowMenuBar;
    int picked = entry->id;
    boost::shared_ptr<ZMenu> submenu = entry->submenu;
    // An item without a submenu skips the loop, and its own id is sent as the command.
    while (submenu) {
        mModel.SetHighlight(index);
        Paint();
        Prepare(*submenu, index);
        if (!window.mNative)
            return;
        const ZRect item = mModel.GetItemRect(index);
        // The menu opens under the item's bottom-left corner, with the frame top taken off the y
        // before conversion to screen coordinates.
        const ZPoint at =
            window.mNative->ClientToScreen(ZPoint(item.left, item.bottom - window.mNative->GetFrameTop()));
        ZMenuTracker* tracker = ZMenu::GetTracker();
        int step = 0;
        const int id = tracker ? tracker->TrackBarMenu(*submenu, at.x, at.y, window.GetHandle(), &step) : 0;
        const ZMenuEntry* chosen = id > 0 ? submenu->FindEntryInTree(id) : nullptr;
        // An id not found in the menu tree, or one of a disabled entry, counts as no pick.
        picked = chosen && chosen->enabled ? id : 0;
        // The loop ends on a pick, on a close without Left or Right (also when there is no
        // tracker), or when the window has swapped in another bar during tracking.
        if (picked > 0 || step == 0 || window.mWindowMenuBar.get() != this)
            break;
        // Left or Right in the open menu: the bar's neighbour opens. One without a menu is
        // only highlighted, and the bar keeps the keyboard.
        mModel.MoveHighlight(step);
        index = mModel.GetHighlight();
        entry = mModel.GetEntry(index);
        if (!entry || !entry->submenu || !entry->enabled) {
            mKeys = true;
            Paint();
            return;
        }
        submenu = entry->submenu;
    }
    // A replaced bar neither changes its own state nor sends the command.
    if (window.mWindowMenuBar.get() != this)
        return;
    LeaveKeys();
    if (picked > 0 && window.mNative)
        window.WindowProc(window.GetHandle(), wm::kCommand, static_cast<uintptr_t>(picked), 0);
}

bool ZWindowMenuBar::KeyDown(unsigned key)
{
    if (key == vk::kMenu) {
        // A tap of Alt gives the bar the keyboard; Alt again takes it back.
        if (mKeys) {
            LeaveKeys();
            return true;
        }
        mAltTapped = true;
        return false;
    }
    // Any other key cancels an Alt tap, so Alt used as a modifier never hands the bar the keyboard
    // on release.
    mAltTapped = false;
    if (ZNativeWindow::IsKeyDown(vk::kMenu) && IsLetterOrDigit(key)) {
        const int index = mModel.FindMnemonic(static_cast<char>(key));
        if (index < 0)
            return false;
        OpenItem(index);
        return true;
    }
    if (!mKeys)
        return false;
    switch (key) {
    case vk::kLeft: case vk::kRight:
        mModel.MoveHighlight(key == vk::kLeft ? -1 : 1);
        Paint();
        break;
    case vk::kReturn: case vk::kDown: case vk::kSpace:
        OpenItem(mModel.GetHighlight());
        break;
    case vk::kEscape:
        LeaveKeys();
        break;
    default:
        if (IsLetterOrDigit(key)) {
            const int index = mModel.FindMnemonic(static_cast<char>(key));
            if (index >= 0)
                OpenItem(index);
        }
        break;
    }
    // While the bar has the keyboard every key is taken, even ones it ignores.
    return true;
}

void ZWindowMenuBar::KeyUp(unsigned key)
{
    // For Alt, exchange reads and clears the tap flag in one step, so one tap grants the keyboard
    // once.
    if (key != vk::kMenu || !std::exchange(mAltTapped, false))
        return;
    mKeys = true;
    // Clearing the highlight and then stepping by 1 lands on the first item the model lets the
    // highlight move to.
    mModel.SetHighlight(-1);
    mModel.MoveHighlight(1);
    Paint();
}

} // namespace osmy
