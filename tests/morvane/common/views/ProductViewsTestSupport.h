#pragma once

// The started product with the band mapping views bound to its document, on
// the headless window backend with a virtual clock.

#include "../MorvaneTestSupport.h"

#include "MorvaneViewsLink.h"
#include "ZBuffer.h"
#include "ZHeadlessBackend.h"
#include "ZMorvaneBroadBandSliderGroup.h"
#include "ZMorvaneRotatingSlider.h"
#include "ZView.h"
#include "ZWindow.h"
#include "ZWindowBackend.h"

#include <vector>

namespace osmy::test {

// Headless backend and the window timer clock for one test.
struct ProductViewsWorld
{
    ProductViewsWorld()
    {
        ZWindowBackend::SetCurrent(&backend);
        ZWindow::SetTimerLoop(&clock);
    }
    ~ProductViewsWorld()
    {
        ZWindow::SetTimerLoop(nullptr);
        ZWindowBackend::SetCurrent(nullptr);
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
        e->NotifyChanged(nullptr, false);
    }

    MorvaneModule module;
    ProductViewsWorld world;
    MorvaneInstance product;
    boost::shared_ptr<ZView> root;
    boost::shared_ptr<ZMorvaneBroadBandSliderGroup> group;
};

} // namespace osmy::test
