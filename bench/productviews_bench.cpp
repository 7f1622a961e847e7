// One animation frame of each editor tab with live spectra at 48 kHz: the
// spectra change as the audio thread writes them, every animated view takes
// its frame, and the damage is painted into the 450 x 452 back buffer and
// presented (headless backend). Microseconds per frame; at the editor's frame
// rate (12 to 25 fps) 5% of a core is 2000 to 4000 us per frame.

#include "MorvaneCreditsRoll.h"
#include "MorvaneSpectroGramView.h"
#include "MorvaneViewClasses.h"
#include "ZBuffer.h"
#include "ZElement.h"
#include "ZHeadlessBackend.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZMorvaneBroadBandSliderGroup.h"
#include "ZMorvaneMeter.h"
#include "ZMorvaneMiniViews.h"
#include "ZMorvaneNoiseGateWaveform.h"
#include "ZSignalLooper.h"
#include "ZWindow.h"
#include "ZWindowClassTable.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"
#include "support/BenchProduct.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace osmy;

namespace {

// Parses one XML snippet and returns the document's first child; every view description below goes
// through it.
boost::shared_ptr<ZXMLElement> Xml(const std::string& text)
{
    ZXMLDocument document(text.data(), static_cast<int>(text.size()));
    return document.GetChild(0);
}

// maximum is inserted as raw attribute text into both the outer view and the data view; an empty
// string leaves both without it. The data view reads InputSpectrum and ProcessedSpectrum, the
// elements LiveSpectra rewrites.
std::string Spectrogram(const char* maximum)
{
    return std::string("<view class=\"MorvaneSpectroGramViewClass\" name=\"SpectroGram\" ") + maximum +
           "><rect name=\"bounds\" left=\"6\" top=\"6\" width=\"426\" height=\"94\"/>"
           "<font typeface=\"Vosk 5pt\" height=\"5\"/><bitmap type=\"key\" id=\"SpectroGramKey.png\"/>"
           "<targetview><view class=\"ZSpectrogramDataViewClass\" name=\"SpectroGramImage\" " +
           maximum +
           "><element inputdata=\"InputSpectrum\" processeddata=\"ProcessedSpectrum\"/>"
           "<rect name=\"bounds\" left=\"1\" top=\"0\" width=\"421\" height=\"80\"/>"
           "<bgcolor red=\"0\" green=\"0\" blue=\"0\" alpha=\"255\"/><history width=\"844\" height=\"78\"/>"
           "</view></targetview></view>";
}

std::string Rect(int l, int t, int w, int h)
{
    return "<rect name=\"bounds\" left=\"" + std::to_string(l) + "\" top=\"" + std::to_string(t) + "\" width=\"" +
           std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"/>";
}

enum class Tab { Launch, HumRumble, ClickCrackle, BroadBand, NoiseGate };

// A headless editor window for one tab on its own product instance; the constructor does all the
// set-up and Frame is the step that gets timed.
struct Editor
{
    // product is declared first, so it is built before, and destroyed after, the window and views
    // that are given its App.
    explicit Editor(Tab tab) : product(48000.0f, 512)
    {
        // Runs only for the first Editor in the process, although each benchmark builds a new
        // Editor.
        static bool once = [] {
            ZWindowClassTable::SetResourceModule(1);
            ZWindow::RegisterWindowClass();
            return true;
        }();
        (void)once;
        // Set before the window is created so the window uses the headless backend.
        ZWindowBackend::SetCurrent(&backend);
        RegisterMorvaneViewClasses(&product.App());
        product.App().GetSignalLooper()->SetSampleRate(48000.0f);
        window = boost::shared_ptr<ZWindow>(new ZWindow(
            Xml("<windowtype name=\"editor\"><rect left=\"0\" top=\"0\" width=\"450\" height=\"452\"/></windowtype>"),
            &product.App()));
        ZLooper* app = &product.App();
        std::vector<boost::shared_ptr<ZView>> views;
        const char* noMaximum = "";
        switch (tab) {
        case Tab::Launch:
            // Its drift is a window timer, not an animation: each frame repaints it as the timer does.
            views.emplace_back(new MorvaneCreditsRoll(
                Xml("<view name=\"CreditsRoll\">" + Rect(13, 40, 423, 163) +
                    "<bitmap type=\"scrollingbackground\" id=\"Bubbles.png\"/>"
                    "<creditslist><credittext text=\"v. 2\" style=\"bold\" align=\"center\"/></creditslist></view>"),
                app));
            // Kept so that Frame repaints the credits roll as its timer would.
            timerDriven = views.back();
            break;
        case Tab::HumRumble:
            // Only the hum tab limits its spectrogram to a maximum display frequency, here 1000.
            views.emplace_back(new MorvaneSpectroGramView(Xml(Spectrogram("maxdisplayfrequency=\"1000.0\"")), app));
            views.emplace_back(new ZMorvaneMeter(Xml("<view name=\"HumMeter\">" + Rect(12, 230, 165, 26) +
                                                     "<bitmap type=\"background\" id=\"HumMeterBackground.png\"/>"
                                                     "</view>"),
                                                 app));
            break;
        case Tab::ClickCrackle:
            views.emplace_back(new MorvaneSpectroGramView(Xml(Spectrogram(noMaximum)), app));
            break;
        case Tab::BroadBand: {
            views.emplace_back(new MorvaneSpectroGramView(Xml(Spectrogram(noMaximum)), app));
            boost::shared_ptr<ZView> group(new ZMorvaneBroadBandSliderGroup(
                Xml("<view name=\"BroadBandSliderGroup\">" + Rect(20, 120, 275, 115) +
                    "<thresholdelement target=\"BroadBandThresholds\"/><reductionelement target=\"BroadBandReductions\"/>"
                    "<tooltipselement target=\"SliderHelpEnabled\"/><heartbeatelement target=\"BBHeartbeat\"/></view>"),
                app));
            views.push_back(group);
            break;
        }
        case Tab::NoiseGate:
            views.emplace_back(new MorvaneSpectroGramView(Xml(Spectrogram(noMaximum)), app));
            views.emplace_back(new ZMorvaneNoiseGateWaveform(Xml("<view name=\"NoiseGateWaveform\">" +
                                                                 Rect(47, 200, 264, 79) + "</view>"),
                                                             app));
            break;
        }
        // The four tab buttons' summaries are on screen in every tab.
        const std::string mini = Rect(0, 400, 87, 49);
        views.emplace_back(new ZMorvaneMiniHumRumbleView(Xml("<view name=\"m1\">" + mini + "</view>"), app));
        views.emplace_back(new ZMorvaneMiniClickCrackleView(Xml("<view name=\"m2\">" + mini + "</view>"), app));
        views.emplace_back(new ZMorvaneMiniBroadBandView(Xml("<view name=\"m3\">" + mini + "</view>"), app));
        views.emplace_back(new ZMorvaneMiniNoiseGateView(Xml("<view name=\"m4\">" + mini + "</view>"), app));
        // Views go under the root view before the native window is created, shown and attached.
        for (const auto& view : views)
            window->GetRootView()->AddSubview(view);
        window->CreateNativeWindow(nullptr, ZWindowHandle{});
        window->Show();
        window->AttachViews();
        // Every view is handed the product's current document under "NewDocument" before the first
        // frame.
        boost::shared_ptr<ZMessage> message(new ZMessage(ZDOCUMENTCHANGED));
        message->AddDocument("NewDocument", product.App().GetCurrentDocument());
        for (const auto& view : views)
            view->HandleZMessage(message);
        // Looked up after the views have the document; LiveSpectra writes through both every
        // frame.
        input = Find("InputSpectrum");
        processed = Find("ProcessedSpectrum");
        // The first full paint happens here, outside timing, so timed frames paint only their
        // damage.
        window->InvalidateAll();
        backend.Pump();
    }
    // Returns an empty pointer when the document has no element of that name.
    boost::shared_ptr<ZElement> Find(const char* name)
    {
        boost::shared_ptr<ZElement> found;
        product.Document().FindChildElement(name, found);
        return found;
    }
    // New spectra, as the difference bay writes them in place.
    void LiveSpectra()
    {
        // A linear congruential step that wraps modulo 2^32; each bin takes one byte of the seed
        // shifted by i % 16, scaled to the range 0 to 255/512, so the pattern repeats every 16
        // bins and changes every frame.
        seed = seed * 1664525u + 1013904223u;
        for (ZElement* e : {input.get(), processed.get()}) {
            float* bins = e->GetZBuffer()->GetData();
            const std::uint32_t n = e->GetZBuffer()->GetLength();
            for (std::uint32_t i = 0; i < n; ++i)
                bins[i] = static_cast<float>((seed >> (i % 16)) & 0xff) / 512.0f;
        }
    }
    // Order matters: the data changes first, then views animate and mark damage, and Pump paints
    // the damage and presents it.
    void Frame()
    {
        LiveSpectra();
        window->AnimationTick();
        if (timerDriven)
            timerDriven->Invalidate();
        backend.Pump();
    }

    bench::ProductInstance product;
    ZHeadlessBackend backend;
    boost::shared_ptr<ZWindow> window;
    boost::shared_ptr<ZElement> input, processed;
    boost::shared_ptr<ZView> timerDriven;
    // Starting at 1 makes every run see the same sequence of spectra.
    std::uint32_t seed = 1;
};

// The Editor is built before the loop, so set-up is not part of the time per frame.
void RunTab(benchmark::State& state, Tab tab)
{
    Editor editor(tab);
    for (auto _ : state)
        editor.Frame();
}

void BM_LaunchTabFrame(benchmark::State& s) { RunTab(s, Tab::Launch); }
void BM_HumRumbleTabFrame(benchmark::State& s) { RunTab(s, Tab::HumRumble); }
void BM_ClickCrackleTabFrame(benchmark::State& s) { RunTab(s, Tab::ClickCrackle); }
void BM_BroadBandTabFrame(benchmark::State& s) { RunTab(s, Tab::BroadBand); }
void BM_NoiseGateTabFrame(benchmark::State& s) { RunTab(s, Tab::NoiseGate); }
BENCHMARK(BM_LaunchTabFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HumRumbleTabFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClickCrackleTabFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BroadBandTabFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoiseGateTabFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
