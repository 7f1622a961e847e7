#pragma once

// The bridge between the DAE host's editor view and the editor application's
// window: the host gets an SDK view of the editor's size that draws nothing,
// and the framework window is placed as a native child inside the host's
// window, drawing and taking input itself from then on. Everything here runs
// on the host's window thread with the framework lock held.

#include "CCustomView.h"
#include "ZMessage.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace osmy {

class DAE_PluginWindow;
class ZWindow;

class ITemplateCustomUI
{
public:
    virtual ~ITemplateCustomUI() = default;
    virtual bool UpdateRect() = 0;
    virtual bool Open(ZWindowHandle parent, int x, int y) = 0;
    virtual bool Close() = 0;
    virtual std::int32_t ForwardEvent(std::int32_t what, std::int32_t detail) = 0;
    virtual void Idle() = 0;
    virtual void Draw(int left, int top, int right, int bottom) = 0;
    virtual void GetRect(std::int16_t* left, std::int16_t* top, std::int16_t* right, std::int16_t* bottom) = 0;
};

class CTemplateCustomUI : public ITemplateCustomUI
{
public:
    // The editor application's window (null: a custom UI with nothing to show).
    explicit CTemplateCustomUI(const boost::shared_ptr<ZWindow>& window);
    ~CTemplateCustomUI() override;

    bool UpdateRect() override;
    // False without a parent; else makes the native child at (x, y), shows and paints it.
    bool Open(ZWindowHandle parent, int x, int y) override;
    // Destroys the native child (its stored position back to 0, 0), hides the window and
    // detaches its views; the window object stays for the next opening.
    bool Close() override;
    std::int32_t ForwardEvent(std::int32_t, std::int32_t) override { return 0; }
    void Idle() override {}
    void Draw(int, int, int, int) override {}
    void GetRect(std::int16_t* left, std::int16_t* top, std::int16_t* right, std::int16_t* bottom) override;

    const boost::shared_ptr<ZWindow>& GetWindow() const { return mWindow; }
    ZWindowHandle GetParent() const { return mParent; }

private:
    DAE_PluginWindow* PluginWindow() const;

    boost::shared_ptr<ZWindow> mWindow;
    ZWindowHandle mParent{};
    int mLeft = 0;
    int mTop = 0;
    int mRight = 0;
    int mBottom = 0;
};

// The SDK view content registered under "ZLib": it draws nothing itself; the
// custom UI it is given draws inside the host's drawing bracket.
class CTemplateNoUIView : public dae::CCustomView
{
public:
    void Draw(const dae::DAERect& area) override;
    void SetCustomUI(ITemplateCustomUI* ui) { mCustomUI = ui; }
    ITemplateCustomUI* GetCustomUI() const { return mCustomUI; }

private:
    ITemplateCustomUI* mCustomUI = nullptr; // not owned: the process owns it
};

dae::CCustomView* NewTemplateNoUIView();

} // namespace osmy
