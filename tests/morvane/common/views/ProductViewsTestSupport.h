#pragma once

// The started product with the band mapping views bound to its document, on
// the headless window backend with a virtual clock.

#include "../MorvaneTestSupport.h"
#include "zlib/common/views/WindowTestSupport.h"

#include "MorvaneViewClasses.h"
#include "MorvaneViewsLink.h"
#include "ZBuffer.h"
#include "ZException.h"
#include "ZFont.h"
#include "ZHeadlessBackend.h"
#include "ZMorvaneBroadBandSliderGroup.h"
#include "ZMorvaneRotatingSlider.h"
#include "ZView.h"
#include "ZViewClasses.h"
#include "ZWindow.h"
#include "ZWindowBackend.h"
#include "ZWindowClassTable.h"
#include "ZWindowManager.h"
#include "ZNativeWindow.h"

#include <cairo.h>

#include <filesystem>
#include <string>
#include <vector>

namespace osmy::test {

// Headless backend and the window timer clock for one test.
struct ProductViewsWorld
{
    ProductViewsWorld()
    {
        ZWindowClassTable::SetResourceModule(0x5eed);
        ZWindow::RegisterWindowClass();
        RegisterHelperWindowClass();
        ZWindowBackend::SetCurrent(&backend);
        ZWindow::SetTimerLoop(&clock);
    }
    ~ProductViewsWorld()
    {
        ZWindow::SetTimerLoop(nullptr);
        ZWindowBackend::SetCurrent(nullptr);
        ZWindow::UnregisterWindowClass();
        ZWindow::UnregisterHelperWindowClass();
        ZWindowClassTable::SetResourceModule(0);
    }
    ZHeadlessBackend backend;
    ZRunLoop clock{ZRunLoop::Clock::Virtual};
};

// The product with the resident views the VST module keeps from start-up.
class ProductWithViews
{
public:
    ProductWithViews()
    {
        MorvaneViewsLink link;
        root = link.MakeResidentViews(&product.app, product.document);
        boost::shared_ptr<ZView> view;
        if (root && root->GetSubview(0, view))
            group = boost::dynamic_pointer_cast<ZMorvaneBroadBandSliderGroup>(view);
        product.Tick();
    }
    ~ProductWithViews() { root.reset(); }

    std::vector<float> Curve(const char* name)
    {
        boost::shared_ptr<ZElement> e = product.Find(name);
        const ZBuffer* b = e->GetZBuffer();
        return std::vector<float>(b->GetData(), b->GetData() + b->GetLength());
    }
    void SetCurve(const char* name, const std::vector<float>& values)
    {
        boost::shared_ptr<ZElement> e = product.Find(name);
        std::copy(values.begin(), values.end(), e->GetZBuffer()->GetData());
        e->NoteBufferWritten(); // as a preset or a state writes it
        e->NotifyChanged(nullptr, false);
    }

    MorvaneModule module;
    ProductViewsWorld world;
    MorvaneInstance product;
    boost::shared_ptr<ZView> root;
    boost::shared_ptr<ZMorvaneBroadBandSliderGroup> group;
};

// The started product with a shown 450 x 452 headless window (the editor's
// size) over its application; views are added to the root and bound to the document.
class ProductWindow
{
public:
    ProductWindow()
    {
        window = boost::shared_ptr<ZWindow>(
            new ZWindow(ParseWindowElement(WindowTypeXML("", "", 450, 452)), &product.app));
        window->CreateNativeWindow(nullptr, ZWindowHandle{});
        window->Show();
    }
    ~ProductWindow()
    {
        window.reset();
        product.app.DrainQueue();
    }

    // Adds the view to the root, attaches it and gives it the product document.
    template <class T>
    T* Add(const boost::shared_ptr<T>& view)
    {
        window->GetRootView()->AddSubview(view);
        window->AttachViews();
        boost::shared_ptr<ZMessage> message(new ZMessage(ZDOCUMENTCHANGED));
        message->AddDocument("NewDocument", product.document);
        view->HandleZMessage(message);
        view->Invalidate();
        return view.get();
    }
    boost::shared_ptr<ZXMLElement> Xml(const std::string& text) { return ParseWindowElement(text); }

    ZNativeWindow& Native() { return *window->GetNativeWindow(); }
    void Press(int x, int y, unsigned mods = 0) { Native().OnButton(1, true, ZPoint(x, y), Mods(mods), mClock += 1000); }
    void Move(int x, int y) { Native().OnMotion(ZPoint(x, y), {}); }
    void Release(int x, int y, unsigned mods = 0) { Native().OnButton(1, false, ZPoint(x, y), Mods(mods), mClock += 10); }

    // Paints the damage; the 0xFFRRGGBB word at (x, y) of the back buffer.
    std::uint32_t Pixel(int x, int y)
    {
        window->UpdateNow();
        ZBackBuffer* buffer = window->GetBackBuffer();
        if (buffer == nullptr || x < 0 || y < 0 || x >= buffer->GetWidth() || y >= buffer->GetHeight())
            return 0;
        cairo_surface_flush(buffer->GetSurface());
        const unsigned char* data = cairo_image_surface_get_data(buffer->GetSurface());
        const int stride = cairo_image_surface_get_stride(buffer->GetSurface());
        return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) | 0xff000000u;
    }

    MorvaneModule module;
    ProductViewsWorld world;
    MorvaneInstance product;
    boost::shared_ptr<ZWindow> window;

private:
    // 8: Alt, as "MouseMods" counts it.
    static ZNativeModifiers Mods(unsigned mods)
    {
        ZNativeModifiers m;
        m.alt = (mods & 8) != 0;
        return m;
    }
    std::uint64_t mClock = 0;
};

// The product started from the editor description with every view class the module registers.
class EditorProduct
{
public:
    EditorProduct()
    {
        // The fonts folder the module has beside it: the pixel face as the user-interface font file.
        const std::string face = ZFont::FindUserInterfaceFontFile();
        if (!face.empty()) {
            const std::filesystem::path fonts = settings.Dir().Path("fonts");
            std::filesystem::create_directories(fonts);
            std::filesystem::copy_file(face, fonts / ZPlugin::kUserInterfaceFontFile);
            app.fontFolder = fonts.string();
        }
        RegisterMorvaneViewClasses(&app);
        app.SetAppResourceName(ZString("morvane_vst_editor.xml"));
        try {
            app.Start();
            // As the module makes it: the looper window, and with it the private fonts.
            app.CreateLooperWindow();
        } catch (const ZException& e) {
            ADD_FAILURE() << e.GetMessage().ToStdString();
        }
    }
    ~EditorProduct() { app.DrainQueue(); }

    // The module's attach: the framework set is copied into each new application's registry.
    struct ViewModule
    {
        ViewModule()
        {
            ZView::AddFrameworkClasses();
            AddViewFrameworkClasses();
            ZWindowManager::InstallMaker();
        }
    };
    // The module's link between the document and the editor's views (the learn button's face
    // follows the adaptive switch through it), for as long as this product lives.
    struct ViewsLinkInstalled
    {
        ViewsLinkInstalled() : previous(MorvaneEditorLink::Install(boost::shared_ptr<MorvaneEditorLink>(new MorvaneViewsLink()))) {}
        ~ViewsLinkInstalled() { MorvaneEditorLink::Install(previous); }
        boost::shared_ptr<MorvaneEditorLink> previous;
    };
    MorvaneModule module;
    ViewModule views;
    ViewsLinkInstalled viewsLink;
    ProductViewsWorld world;
    SettingsFolder settings;
    ZRunLoop loop{ZRunLoop::Clock::Virtual};
    MorvanePlugin app{loop};
};

} // namespace osmy::test
