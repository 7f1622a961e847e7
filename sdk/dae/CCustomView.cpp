/*
 * Keeps a module-wide, mutex-guarded map from four-character names to custom view factories, and
 * parses "!Name[...]" texts into such names. It lets a CNoResourceView make, own, draw and pass
 * state to the views those factories build.
 */
#include "CCustomView.h"

#include <cstring>
#include <map>
#include <mutex>

namespace osmy::dae {

namespace {
std::mutex gFactoryMutex;
std::map<OSType, CustomViewFactory>& Factories()
{
    // Allocated once and never destroyed, so the map outlives static destructors.
    static auto* factories = new std::map<OSType, CustomViewFactory>;
    return *factories;
}
} // namespace

void RegisterCustomViewFactory(OSType name, CustomViewFactory factory)
{
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    // A null factory removes the name; a second registration under a name replaces the first.
    if (factory)
        Factories()[name] = factory;
    else
        Factories().erase(name);
}

CustomViewFactory FindCustomViewFactory(OSType name)
{
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    auto found = Factories().find(name);
    return found == Factories().end() ? nullptr : found->second;
}

OSType CustomViewName(const char* text)
{
    if (!text || text[0] != '!')
        return 0;
    for (int i = 1; i <= 4; ++i)
        if (text[i] == '\0' || text[i] == '[')
            return 0;
    // "!Knob[x]" gives FourCC('K','n','o','b'). "!Kno[x]" is refused by the loop above, since its
    // fourth character is '['. "!Knobs[x]" is refused here, since position five is 's'.
    if (text[5] != '[' || !std::strchr(text + 5, ']'))
        return 0;
    return FourCC(text[1], text[2], text[3], text[4]);
}

CCustomView* CNoResourceView::AddCustomView(const char* text, std::int16_t x, std::int16_t y, std::int16_t width,
                                            std::int16_t height)
{
    const OSType name = CustomViewName(text);
    CustomViewFactory factory = name ? FindCustomViewFactory(name) : nullptr;
    if (!factory)
        return nullptr;
    std::unique_ptr<CCustomView> view(factory());
    if (!view)
        return nullptr;
    DAERect rect;
    rect.top = y;
    rect.left = x;
    // The sums are cut to 16 bits. For example, x 10, y 20, width 100, height 50 give left 10, top
    // 20, right 110, bottom 70.
    rect.bottom = static_cast<std::int16_t>(y + height);
    rect.right = static_cast<std::int16_t>(x + width);
    view->SetRect(rect);
    mViews.push_back(std::move(view));
    return mViews.back().get();
}

void CNoResourceView::GetSize(std::int16_t* width, std::int16_t* height)
{
    if (width)
        *width = mWidth;
    if (height)
        *height = mHeight;
}

void CNoResourceView::Draw()
{
    for (const auto& view : mViews)
        view->Draw(view->GetRect());
}

void CNoResourceView::SetState(std::int32_t state)
{
    for (const auto& view : mViews)
        view->SetState(state);
}

} // namespace osmy::dae
