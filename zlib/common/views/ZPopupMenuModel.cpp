/*
 * Lays out and runs a self-drawn pop-up menu built from a ZMenu's entries. The constructor
 * measures each label and key text on a 1×1 bitmap to fix the item tops, the width and the height;
 * GetItemRect and ItemAt map between indices and points using that layout. Mouse and key events
 * move mHighlight and call Pick or Dismiss; both act only in kOpen, so the first call decides the
 * outcome: kPicked with mPicked set to the entry id, or kDismissed with mPicked 0. mOpenRequest
 * asks the caller to open the highlighted submenu. Render paints the current state into a bitmap
 * the caller supplies and counts each call.
 */
#include "ZPopupMenuModel.h"

#include "ZBitmap.h"
#include "ZFont.h"

#include <algorithm>
#include <string>

namespace osmy {

namespace {

constexpr int kLeftMargin = 22; // room for the check mark
constexpr int kRightMargin = 12;
constexpr int kKeyGap = 24;
constexpr int kArrowRoom = 14; // the submenu arrow at an item's right end

// The label and the key text, split at the tab.
std::pair<std::string, std::string> Split(const ZString& text)
{
    // The shown text is split at its first tab only, so any later tab stays inside the key text.
    const std::string all = ZMenu::ShownText(text).ToStdString();
    const std::size_t tab = all.find('\t');
    if (tab == std::string::npos)
        return {all, std::string()};
    return {all.substr(0, tab), all.substr(tab + 1)};
}

} // namespace

ZPopupMenuModel::ZPopupMenuModel(const ZMenu& menu) : mFont(new ZFont(ZString("Arial"), 12))
{
    // The bitmap has no drawing context and serves only to measure text in mFont.
    ZBitmap measure(1, 1, static_cast<ZDrawingContext*>(nullptr), 0, false);
    measure.SetFont(mFont);
    // Items are never narrower than 80 pixels of content, and the list starts 2 pixels down; the
    // matching 2 pixels are added to the height at the end.
    int widest = 80;
    int y = 2;
    bool arrows = false;
    for (const ZMenuEntry& entry : menu.GetEntries()) {
        Item item;
        item.entry = entry;
        item.top = y;
        item.height = entry.separator ? kSeparatorHeight : kItemHeight;
        y += item.height;
        if (!entry.separator) {
            auto [label, key] = Split(entry.text);
            int width = static_cast<int>(measure.GetTextWidth(ZString(label.c_str())));
            if (!key.empty())
                width += kKeyGap + static_cast<int>(measure.GetTextWidth(ZString(key.c_str())));
            widest = std::max(widest, width);
            arrows = arrows || entry.submenu;
        }
        mItems.push_back(item);
    }
    // Arrow room is added once if any entry has a submenu; e.g. widest 114 with a submenu gives 22
    // + 114 + 12 + 14 = 162.
    mWidth = kLeftMargin + widest + kRightMargin + (arrows ? kArrowRoom : 0);
    mHeight = y + 2;
}

ZPopupMenuModel::~ZPopupMenuModel() = default;

ZRect ZPopupMenuModel::GetItemRect(int index) const
{
    if (index < 0 || index >= CountItems())
        return ZRect(0, 0, 0, 0);
    const Item& item = mItems[static_cast<std::size_t>(index)];
    // Item rects are inset 2 pixels from each side, inside the 1-pixel frame that Render draws.
    return ZRect(2, item.top, mWidth - 2, item.top + item.height);
}

int ZPopupMenuModel::ItemAt(const ZPoint& point) const
{
    // Points outside the width give -1 even if their y falls within an item; points in the 2-pixel
    // top and bottom margins match no item and also give -1.
    if (point.x < 0 || point.x >= mWidth)
        return -1;
    for (int i = 0; i < CountItems(); ++i) {
        const ZRect r = GetItemRect(i);
        if (point.y >= r.top && point.y < r.bottom)
            return i;
    }
    return -1;
}

bool ZPopupMenuModel::Pickable(int index) const
{
    if (index < 0 || index >= CountItems())
        return false;
    const ZMenuEntry& entry = mItems[static_cast<std::size_t>(index)].entry;
    // A submenu entry can be highlighted but never picked; ids of 0 or below are never picked, so
    // mPicked 0 always means no pick.
    return !entry.separator && !entry.submenu && entry.enabled && entry.id > 0;
}

bool ZPopupMenuModel::Highlightable(int index) const
{
    if (index < 0 || index >= CountItems())
        return false;
    const ZMenuEntry& entry = mItems[static_cast<std::size_t>(index)].entry;
    return !entry.separator && entry.enabled && (entry.submenu || entry.id > 0);
}

void ZPopupMenuModel::HighlightFirst()
{
    // Resetting to -1 makes MoveHighlight start its search at index 0.
    mHighlight = -1;
    MoveHighlight(1);
}

boost::shared_ptr<ZMenu> ZPopupMenuModel::GetHighlightedSubmenu() const
{
    if (mHighlight < 0 || mHighlight >= CountItems())
        return {};
    return mItems[static_cast<std::size_t>(mHighlight)].entry.submenu;
}

void ZPopupMenuModel::Pick(int index)
{
    if (mState != kOpen || !Pickable(index))
        return;
    mPicked = mItems[static_cast<std::size_t>(index)].entry.id;
    mState = kPicked;
}

void ZPopupMenuModel::Dismiss()
{
    if (mState != kOpen)
        return;
    mState = kDismissed;
    mPicked = 0;
}

void ZPopupMenuModel::OnMotion(const ZPoint& point)
{
    if (mState != kOpen)
        return;
    const int index = ItemAt(point);
    // Moving over a separator, a disabled item or a point outside the items clears the highlight;
    // any motion arms release-picking.
    mHighlight = Highlightable(index) ? index : -1;
    mArmed = true;
}

void ZPopupMenuModel::OnButtonPress(const ZPoint& point)
{
    if (mState != kOpen)
        return;
    // A press anywhere outside the pop-up closes it without a pick.
    if (point.x < 0 || point.y < 0 || point.x >= mWidth || point.y >= mHeight) {
        Dismiss();
        return;
    }
    mArmed = true;
}

void ZPopupMenuModel::OnButtonRelease(const ZPoint& point)
{
    // The release of the click that opened the menu picks nothing.
    if (mState != kOpen || !mArmed)
        return;
    // A release over no item, or over an item that cannot be picked, is ignored by Pick, and the
    // menu stays open.
    Pick(ItemAt(point));
}

void ZPopupMenuModel::MoveHighlight(int step)
{
    const int n = CountItems();
    if (n == 0)
        return;
    int index = mHighlight;
    for (int tries = 0; tries < n; ++tries) {
        // With no highlight, a forward step starts at 0 and a backward step at n-1; otherwise the
        // index wraps, e.g. n=5, index 0, step -1 gives 4. After n tries with nothing
        // highlightable, the highlight is left as it was.
        index = index < 0 ? (step > 0 ? 0 : n - 1) : (index + step + n) % n;
        if (Highlightable(index)) {
            mHighlight = index;
            return;
        }
    }
}

void ZPopupMenuModel::PickMnemonic(int virtualKey)
{
    // A letter or digit picks the item it is the mnemonic of (or asks for its submenu); when
    // several share it, it moves the highlight to the next of them instead.
    if (!((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')))
        return;
    // Upper-case letters are lowered before they are compared with each entry's mnemonic; digits
    // are compared as they are.
    const char wanted = static_cast<char>(virtualKey >= 'A' && virtualKey <= 'Z' ? virtualKey - 'A' + 'a' : virtualKey);
    std::vector<int> matches;
    for (int i = 0; i < CountItems(); ++i)
        if (Highlightable(i) && ZMenu::MnemonicOf(mItems[static_cast<std::size_t>(i)].entry.text) == wanted)
            matches.push_back(i);
    if (matches.size() == 1) {
        mHighlight = matches.front();
        OpenOrPick();
        return;
    }
    // With several matches, the highlight moves to the first match after the current highlight, or
    // wraps back to the first match.
    for (int index : matches) {
        if (index > mHighlight) {
            mHighlight = index;
            return;
        }
    }
    if (!matches.empty())
        mHighlight = matches.front();
}

void ZPopupMenuModel::OpenOrPick()
{
    // With no highlight, or an item that cannot be picked, Pick does nothing and the menu stays
    // open.
    if (GetHighlightedSubmenu())
        mOpenRequest = true;
    else
        Pick(mHighlight);
}

void ZPopupMenuModel::OnKey(int virtualKey)
{
    if (mState != kOpen)
        return;
    // Code 27 dismisses, 38 and 40 move the highlight back and forward, 13 and 32 open or pick, 39
    // only asks for the submenu, and any other key is tried as a mnemonic.
    switch (virtualKey) {
    case 27: Dismiss(); break;
    case 38: MoveHighlight(-1); break;
    case 40: MoveHighlight(1); break;
    case 13:
    case 32: OpenOrPick(); break;
    case 39:
        if (GetHighlightedSubmenu())
            mOpenRequest = true;
        break;
    default: PickMnemonic(virtualKey); break;
    }
}

void ZPopupMenuModel::Render(ZBitmap& image)
{
    ++mRenders;
    image.SetAntialias(false);
    image.SetFillColor(ZColor(242, 242, 242, 255));
    image.FillRect(0, 0, mWidth, mHeight);
    image.SetPenWidth(1);
    image.SetPenColor(ZColor(128, 128, 128, 255));
    // The frame ends at width-1 and height-1, so its lines fall on the last pixel row and column
    // inside the fill.
    image.FrameRect(0, 0, mWidth - 1, mHeight - 1);
    image.SetFont(mFont);
    for (int i = 0; i < CountItems(); ++i) {
        const Item& item = mItems[static_cast<std::size_t>(i)];
        const ZRect r = GetItemRect(i);
        if (item.entry.separator) {
            image.SetPenColor(ZColor(200, 200, 200, 255));
            // The separator line sits at about the middle of its rect.
            image.DrawLine(r.left + 4, r.top + r.bottom / 2 - r.top / 2, r.right - 4, r.top + r.bottom / 2 - r.top / 2);
            continue;
        }
        const bool lit = i == mHighlight;
        if (lit) {
            image.SetFillColor(ZColor(51, 122, 204, 255));
            image.FillRect(r.left, r.top, r.right, r.bottom);
        }
        // A disabled item keeps the grey ink even when it is highlighted.
        const ZColor ink = !item.entry.enabled ? ZColor(150, 150, 150, 255)
                                               : (lit ? ZColor(255, 255, 255, 255) : ZColor(0, 0, 0, 255));
        image.SetPenColor(ink);
        if (item.entry.checked) {
            const int cy = (r.top + r.bottom) / 2;
            image.SetPenWidth(2);
            image.DrawLine(r.left + 6, cy, r.left + 9, cy + 3);
            image.DrawLine(r.left + 9, cy + 3, r.left + 15, cy - 4);
            image.SetPenWidth(1);
        }
        auto [label, key] = Split(item.entry.text);
        // The label (alignment 1) and the key text (alignment 2) share one rect, so the key is
        // drawn flush right against the right margin.
        image.DrawString(ZString(label.c_str()), ZRect(kLeftMargin, r.top, r.right - kRightMargin, r.bottom), 0, 1, 0);
        if (!key.empty())
            image.DrawString(ZString(key.c_str()), ZRect(kLeftMargin, r.top, r.right - kRightMargin, r.bottom), 0, 2, 0);
        if (item.entry.submenu) {
            // A small right-pointing triangle.
            const int cx = r.right - kRightMargin / 2 - 4;
            const int cy = (r.top + r.bottom) / 2;
            for (int d = 0; d < 4; ++d)
                image.DrawLine(cx + d, cy - 3 + d, cx + d, cy + 3 - d);
        }
    }
}

} // namespace osmy
