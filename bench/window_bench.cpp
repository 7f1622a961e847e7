// Editor window frames: a full repaint of a 450x452 window's back buffer with
// its present, and a typical animation frame (a few damaged rectangles).
// Runs on the headless backend; with DISPLAY set, on that X server as well.

#include "ZApp.h"
#include "ZClassRegistry.h"
#include "ZDrawingContext.h"
#include "ZElement.h"
#include "ZHeadlessBackend.h"
#include "ZMessageRegistry.h"
#include "ZView.h"
#include "ZWindow.h"
#include "ZWindowClassTable.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"
#include "ZXlibBackend.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace osmy;

namespace {

class BenchApp : public ZApp
{
public:
    void AddAudioManager(const boost::shared_ptr<ZXMLElement>&) override {}
};

// A panel with a gradient-like stack of bands and a label, like a module view.
class PanelView : public ZView
{
public:
    PanelView(const char* name, const ZRect& frame, ZLooper* looper) : ZView(name, frame, looper, 0) {}
    void Draw(const ZRect&) override
    {
        auto dc = GetDrawingContext();
        int w = GetFrame().right - GetFrame().left, h = GetFrame().bottom - GetFrame().top;
        for (int band = 0; band < 8; ++band) {
            dc->SetFillColor(ZColor(30 + band * 20, 40, 60 + band * 10, 255));
            dc->FillRect(0, band * h / 8, w, (band + 1) * h / 8);
        }
        dc->SetPenColor(ZColor(230, 230, 230, 255));
        dc->FrameRect(0, 0, w - 1, h - 1);
        dc->DrawString(ZString("Broadband"), ZRect(4, 4, w - 4, 20), 0, 1, 0);
    }
};

struct World
{
    World()
    {
        CreateMessageRegistry();
        ZWindowClassTable::SetResourceModule(1);
        ZWindow::RegisterWindowClass();
    }
};

struct Editor
{
    explicit Editor(ZWindowBackend& backend)
    {
        static World world;
        ZWindowBackend::SetCurrent(&backend);
        std::string xml = "<windowtype name=\"editor\"><rect left=\"0\" top=\"0\" width=\"450\" height=\"452\"/></windowtype>";
        ZXMLDocument document(xml.data(), static_cast<int>(xml.size()));
        window = boost::shared_ptr<ZWindow>(new ZWindow(document.GetChild(0), &app));
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 3; ++column)
                window->GetRootView()->AddSubview(boost::shared_ptr<ZView>(new PanelView(
                    "panel", ZRect(column * 150, row * 113, column * 150 + 150, row * 113 + 113), &app)));
        window->CreateNativeWindow(nullptr, ZWindowHandle{});
        window->Show();
        backend.Pump();
    }
    BenchApp app;
    boost::shared_ptr<ZWindow> window;
};

void FullFrame(benchmark::State& state, ZWindowBackend& backend)
{
    Editor editor(backend);
    for (auto _ : state) {
        editor.window->InvalidateAll();
        backend.Pump();
    }
}

void TypicalFrame(benchmark::State& state, ZWindowBackend& backend)
{
    Editor editor(backend);
    // Three meters and a value readout change in a typical animation frame.
    const ZRect damaged[] = {ZRect(10, 10, 40, 110), ZRect(50, 10, 80, 110), ZRect(160, 240, 290, 260),
                             ZRect(400, 400, 440, 440)};
    for (auto _ : state) {
        for (const ZRect& r : damaged)
            editor.window->InvalidateRect(r);
        backend.Pump();
    }
}

ZHeadlessBackend& Headless()
{
    static ZHeadlessBackend backend;
    return backend;
}

void BM_FullRepaintHeadless(benchmark::State& state) { FullFrame(state, Headless()); }
void BM_TypicalFrameHeadless(benchmark::State& state) { TypicalFrame(state, Headless()); }
BENCHMARK(BM_FullRepaintHeadless)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypicalFrameHeadless)->Unit(benchmark::kMicrosecond);

ZXlibBackend* Xlib()
{
    static std::unique_ptr<ZXlibBackend> backend =
        ZWindowBackend::DisplayConfigured() ? ZXlibBackend::Open(nullptr) : nullptr;
    return backend.get();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The X figures only where a display is set: nothing touches X otherwise.
    if (Xlib()) {
        benchmark::RegisterBenchmark("BM_FullRepaintXlib", [](benchmark::State& s) { FullFrame(s, *Xlib()); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_TypicalFrameXlib", [](benchmark::State& s) { TypicalFrame(s, *Xlib()); })
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
