/*
 * Lays out a horizontal menu bar from a ZMenu's top-level entries, laid out left to right with one
 * font. ItemEdges measures every entry again on each call, and GetItemRect, ItemAt and Render all
 * use it. MoveHighlight sets the highlight index that Render paints, and FindMnemonic looks up an
 * item by its mnemonic character.
 */
#include "ZMenuBarModel.h"

#include "ZBitmap.h"
#include "ZFont.h"

#include <cctype>

namespace osmy {

namespace {
constexpr int kItemPadding = 8;

// What a bar item shows: its text without the mnemonic mark, and without the key text of a
// command item.
ZString Label(const ZMenuEntry& entry)
{
    const std::string shown = ZMenu::ShownText(entry.text).ToStdString();
    // The label keeps the text only up to the first tab.
    return ZString(shown.substr(0, shown.find('\t')).c_str());
}
} // namespace

ZMenuBarModel::ZMenuBarModel(const boost::shared_ptr<ZMenu>& menu)
    : mMenu(menu), mFont(new ZFont(ZString("Arial"), 12))
{
}

ZMenuBarModel::~ZMenuBarModel() = default;

int ZMenuBarModel::CountItems() const { return mMenu ? static_cast<int>(mMenu->GetEntries().size()) : 0; }

const ZMenuEntry* ZMenuBarModel::GetEntry(int index) const
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    return &mMenu->GetEntries()[static_cast<std::size_t>(index)];
}

std::vector<int> ZMenuBarModel::ItemEdges() const
{
    // The left edge of each item, then the right edge of the last.
    std::vector<int> edges{0};
    ZBitmap measure(1, 1, static_cast<ZDrawingContext*>(nullptr), 0, false);
    measure.SetFont(mFont);
    for (int i = 0; i < CountItems(); ++i) {
        const ZMenuEntry& entry = *GetEntry(i);
        // Separators take only the padding as width. Other items take their text width plus
        // padding on both sides. Example: "File" at 20 pixels, a separator and "Edit" at 24 pixels
        // give edges {0, 36, 44, 84}.
        const int width = entry.separator ? kItemPadding
                                          : static_cast<int>(measure.GetTextWidth(Label(entry))) +
                                                2 * kItemPadding;
        edges.push_back(edges.back() + width);
    }
    return edges;
}

ZRect ZMenuBarModel::GetItemRect(int index) const
{
    if (index < 0 || index >= CountItems())
        return ZRect(0, 0, 0, 0);
    const std::vector<int> edges = ItemEdges();
    return ZRect(edges[static_cast<std::size_t>(index)], 0, edges[static_cast<std::size_t>(index) + 1], kHeight);
}

int ZMenuBarModel::ItemAt(const ZPoint& point) const
{
    if (point.y < 0 || point.y >= kHeight)
        return -1;
    const std::vector<int> edges = ItemEdges();
    for (int i = 0; i < CountItems(); ++i)
        if (point.x >= edges[static_cast<std::size_t>(i)] && point.x < edges[static_cast<std::size_t>(i) + 1])
            return GetEntry(i)->separator ? -1 : i;
    return -1;
}

int ZMenuBarModel::FindMnemonic(char character) const
{
    const char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    for (int i = 0; i < CountItems(); ++i) {
        const ZMenuEntry& entry = *GetEntry(i);
        // The mnemonic is matched case-folded, skipping separators and disabled items. The first
        // match wins, and a zero character never matches.
        if (!entry.separator && entry.enabled && wanted != 0 && ZMenu::MnemonicOf(entry.text) == wanted)
            return i;
    }
    return -1;
}

void ZMenuBarModel::MoveHighlight(int step)
{
    const int n = CountItems();
    int index = mHighlight;
    for (int tries = 0; tries < n; ++tries) {
        // With no highlight, stepping starts from the first or last item. Otherwise it wraps: with
        // 4 items, index 0 and step -1 give 3. If every item is a separator or there are none, the
        // highlight stays as it was.
        index = index < 0 ? (step > 0 ? 0 : n - 1) : (index + step + n) % n;
        if (!GetEntry(index)->separator) {
            mHighlight = index;
            return;
        }
    }
}

void ZMenuBarModel::Render(ZBitmap& image) const
{
    image.SetAntialias(false);
    image.SetFillColor(ZColor(242, 242, 242, 255));
    image.FillRect(0, 0, image.GetWidth(), kHeight);
    image.SetPenWidth(1);
    image.SetPenColor(ZColor(200, 200, 200, 255));
    image.DrawLine(0, kHeight - 1, image.GetWidth(), kHeight - 1);
    image.SetFont(mFont);
    const std::vector<int> edges = ItemEdges();
    for (int i = 0; i < CountItems(); ++i) {
        const ZMenuEntry& entry = *GetEntry(i);
        if (entry.separator)
            continue;
        const ZRect r(edges[static_cast<std::size_t>(i)], 0, edges[static_cast<std::size_t>(i) + 1], kHeight - 1);
        const bool lit = i == mHighlight;
        if (lit) {
            image.SetFillColor(ZColor(51, 122, 204, 255));
            image.FillRect(r.left, r.top, r.right, r.bottom);
        }
        // A disabled item stays grey even on the highlight's blue.
        image.SetPenColor(!entry.enabled ? ZColor(150, 150, 150, 255)
                                         : (lit ? ZColor(255, 255, 255, 255) : ZColor(0, 0, 0, 255)));
        image.DrawString(Label(entry), r, 0, 0, 0);
    }
}

} // namespace osmy
