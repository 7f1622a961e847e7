#pragma once

// The SDK's editor views: CNoResourceView, the view a process hands the host
// (a size and nothing drawn of its own), holding custom views made by name
// through the factories a group registers ("!Name[...]" asks for the factory
// registered under the four-character code Name).

#include "DAETypes.h"

#include <memory>
#include <vector>

namespace osmy::dae {

class CCustomView
{
public:
    CCustomView() = default;
    virtual ~CCustomView() = default;
    CCustomView(const CCustomView&) = delete;
    CCustomView& operator=(const CCustomView&) = delete;

    // The view's drawing, with its rectangle.
    virtual void Draw(const DAERect& area) { (void)area; }
    // The host's port came (1) or went (0).
    virtual void SetState(std::int32_t state) { mState = state; }

    void SetRect(const DAERect& rect) { mRect = rect; }
    const DAERect& GetRect() const { return mRect; }
    std::int32_t GetState() const { return mState; }

private:
    DAERect mRect;
    std::int32_t mState = 0;
};

using CustomViewFactory = CCustomView* (*)();

// Module-wide factories by name (a group registers its own at initialisation).
void RegisterCustomViewFactory(OSType name, CustomViewFactory factory);
CustomViewFactory FindCustomViewFactory(OSType name);
// The factory name of "!Name[...]" (exactly four characters between '!' and '['); 0 otherwise.
OSType CustomViewName(const char* text);

class CNoResourceView final : public IDAEView
{
public:
    CNoResourceView(std::int16_t width, std::int16_t height) : mWidth(width), mHeight(height) {}

    // A custom view made by the factory text names, placed at (x, y) with the size given and
    // owned by this view; null (nothing added) when no factory has that name or it makes none.
    CCustomView* AddCustomView(const char* text, std::int16_t x, std::int16_t y, std::int16_t width,
                               std::int16_t height);

    void GetSize(std::int16_t* width, std::int16_t* height) override;
    // Draws each custom view with its rectangle.
    void Draw() override;
    void SetState(std::int32_t state) override;

private:
    std::int16_t mWidth;
    std::int16_t mHeight;
    std::vector<std::unique_ptr<CCustomView>> mViews;
};

} // namespace osmy::dae
