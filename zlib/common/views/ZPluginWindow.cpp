/*
 * Implements a plug-in editor window, a logo view that can show a version string, and a background
 * panel drawn once into an image. The window answers the host's dialog-code query so that every
 * key reaches the editor. On detach it clears mAttached and sends a ZDETACHED message naming
 * itself to the root view. The logo view flips between its bitmap and a bold version string on
 * each click, and a window timer turns it back to the bitmap. The background renders its border
 * and title tab into mCache, and Draw renders again only after DetachedFromWindow drops that
 * image.
 */
#include "ZPluginWindow.h"

#include "ZApp.h"
#include "ZBitmap.h"
#include "ZDrawingContext.h"
#include "ZFont.h"
#include "ZLooper.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZNativeMessages.h"
#include "ZPath.h"
#include "ZRegion.h"
#include "ZShading.h"
#include "ZViewXML.h"
#include "ZXMLElement.h"

#include <boost/make_shared.hpp>

#include <cstring>
#include <string>

namespace osmy {

ZPluginWindow::ZPluginWindow(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZWindow(element, looper)
{
}

ZPluginWindow::~ZPluginWindow() = default;

long ZPluginWindow::WindowProc(ZWindowHandle handle, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    // A host dialog must not take the keyboard from the editor.
    if (message == wm::kGetDialogCode)
        return kWantAllKeys;
    return ZWindow::WindowProc(handle, message, wParam, lParam);
}

void ZPluginWindow::DetachViews()
{
    mAttached = false;
    auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZDETACHED));
    // The message carries this window so that receiving views can tell which window is going away;
    // with no root view, no view is told.
    message->AddItem<ZPluginWindow*>("DetachedWindow", this);
    if (boost::shared_ptr<ZView> root = GetRootView())
        root->HandleZMessage(message);
}

// ---------------------------------------------------------------------------

namespace {

// "V major.minor.sub.build", each missing part shown by its placeholder.
ZString VersionText(const boost::shared_ptr<ZXMLElement>& version)
{
    if (!version)
        return ZString("V X.Y.Z.bbb");
    // Each part falls back to its placeholder when the attribute is absent, e.g. major "2", no
    // minor, sub "0", build "17" gives "V 2.Y.0.17".
    auto part = [&version](const char* name, const char* missing) {
        const char* value = version->GetAttribute(name);
        return std::string(value != nullptr ? value : missing);
    };
    std::string text = "V " + part("major", "X") + "." + part("minor", "Y") + "." + part("sub", "Z") + "." +
                       part("build", "bbbb");
    return ZString(text.c_str());
}

} // namespace

ZPluginLogoView::ZPluginLogoView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZStringView(element, looper)
{
    // The bitmap is loaded only when a productnamebitmap child exists, so without one the view
    // draws nothing until it is clicked; without a looper the bitmap gets no app.
    if (auto logo = viewxml::FindNamedChild(element, "productnamebitmap", nullptr))
        mLogo = boost::make_shared<ZBitmap>(logo->GetStringAttribute("resource"),
                                            looper != nullptr ? looper->GetApp() : nullptr);
    // The version text is built once, here, from the XML.
    SetText(VersionText(viewxml::FindNamedChild(element, "version", nullptr)));
    // A copy of the current font is made bold, so the ZFont object returned by GetFont is left
    // unchanged.
    auto font = boost::make_shared<ZFont>(*GetFont());
    font->SetBold(true);
    SetFont(font);
}

ZPluginLogoView::~ZPluginLogoView()
{
    StopVersionTimer();
}

void ZPluginLogoView::StopVersionTimer()
{
    // Without a window the timer cannot be stopped here, but the id is forgotten either way, so -1
    // always means no timer is tracked.
    if (mTimerId != -1 && GetWindow() != nullptr)
        GetWindow()->StopTimer(mTimerId);
    mTimerId = -1;
}

void ZPluginLogoView::DetachedFromWindow()
{
    // A timer left running would fire into a window that no longer shows the view.
    StopVersionTimer();
    mShowingVersion = false;
    ZStringView::DetachedFromWindow();
}

void ZPluginLogoView::MouseDown(const ZPoint&, std::uint32_t)
{
    mShowingVersion = !mShowingVersion;
    Invalidate();
    // Any earlier timer is stopped first, so at most one runs; a timer is started even when this
    // click went back to the logo, and its expiry then only redraws the logo.
    StopVersionTimer();
    if (GetWindow() != nullptr)
        mTimerId = GetWindow()->StartTimer(kVersionShownMicroseconds);
}

bool ZPluginLogoView::HandleTimer(std::uint32_t id)
{
    // Timers that are not this view's, or that arrive after it stopped its own, return false and
    // are left for other handlers.
    if (mTimerId == -1 || id != static_cast<std::uint32_t>(mTimerId))
        return false;
    // The timer acts once: it is stopped on its first firing, and the logo comes back.
    StopVersionTimer();
    mShowingVersion = false;
    Invalidate();
    return true;
}

void ZPluginLogoView::Draw(const ZRect&)
{
    if (!mShowingVersion) {
        if (mLogo)
            DrawBitmap(mLogo, ZPoint(0, 0));
        return;
    }
    DrawString(GetText(), GetBounds(), 0, GetTextAlignment(), 0);
}

// ---------------------------------------------------------------------------

ZPluginBackground::ZPluginBackground(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZView(element, looper)
{
    viewxml::ReadRect(viewxml::FindNamedChild(element, "rect", "titleframe"), mTitleFrame);
}

ZPluginBackground::~ZPluginBackground() = default;

bool ZPluginBackground::IsKindOf(const char* className) const
{
    if (className != nullptr && std::strcmp(className, "ZPluginBackgroundClass") == 0)
        return true;
    return ZView::IsKindOf(className);
}

ZRegion ZPluginBackground::GetOpaqueRegion()
{
    return ZRegion(GetBounds());
}

void ZPluginBackground::DrawBackground(const ZRect& rect)
{
    // With no background bitmap, or when a redraw is needed, the ordinary ZView background is
    // drawn; otherwise the saved background under this view is restored at offset 0,0.
    if (GetBackgroundBitmap() == nullptr || NeedsRedraw())
        ZView::DrawBackground(rect);
    else
        RestoreBackgroundUnder(this, 0, 0, GetBackgroundBitmap());
}

void ZPluginBackground::DetachedFromWindow()
{
    // Dropping the image makes the next Draw render again, at the size the view has then.
    mCache.reset();
}

void ZPluginBackground::Render()
{
    const int W = GetWidth();
    const int H = GetHeight();
    const int L = mTitleFrame.left;
    const int T = mTitleFrame.top;
    const int R = mTitleFrame.right;
    auto image = boost::make_shared<ZBitmap>(W, H, GetDrawingContext(), 0, false);
    // Antialiasing is off so that the one- and two-pixel border lines stay sharp.
    image->SetAntialias(false);
    auto line = [&image](const ZColor& colour, float width, int x1, int y1, int x2, int y2) {
        image->SetPenColor(colour);
        image->SetPenWidth(width);
        image->DrawLine(x1, y1, x2, y2);
    };
    line(ZColor(0, 0, 0, 255), 2.0f, L, T, R, T);
    line(ZColor(22, 22, 22, 255), 1.0f, L, T + 2, R, T + 2);
    line(ZColor(64, 64, 64, 255), 1.0f, 0, 0, 0, H);
    line(ZColor(61, 61, 61, 255), 1.0f, 1, 0, 1, H);
    line(ZColor(47, 47, 47, 255), 1.0f, 2, 0, 2, H);
    line(ZColor(89, 89, 89, 255), 1.0f, 0, 0, W, 0);
    line(ZColor(85, 85, 85, 255), 1.0f, 0, 1, W, 1);
    line(ZColor(61, 61, 61, 255), 1.0f, 0, 2, W, 2);
    image->SetAntialias(true);
    // The tab outline runs along row T+3 and back along row T+9 with sloped ends; e.g. L=100,
    // R=300, T=20 goes from (100,23) to (300,23), down to (278,29), across to (122,29), and up to
    // (100,23).
    const ZPoint tab[] = {{L, T + 3},      {R, T + 3},      {R - 7, T + 6},  {R - 10, T + 7},
                          {R - 14, T + 8}, {R - 22, T + 9}, {L + 22, T + 9}, {L + 14, T + 8},
                          {L + 10, T + 7}, {L + 7, T + 6},  {L, T + 3}};
    ZPath path;
    path.AddLines(tab, static_cast<int>(std::size(tab)));
    path.Close();
    // Clipping to the tab means the full-image ShadeRect paints only inside the tab.
    image->SetClipPath(path);
    ZShader shader(ZShadingFunction::CreateByName(ZString("ZNyquistTitleShader")), ZPoint(L, T + 4), ZPoint(R, T + 4));
    image->ShadeRect(shader, ZRect(0, 0, W, H));
    mCache = image;
}

void ZPluginBackground::Draw(const ZRect&)
{
    // The image is rendered lazily, on the first draw after construction or after detachment.
    if (!mCache)
        Render();
    DrawBitmap(mCache, ZPoint(0, 0));
}

} // namespace osmy
