/*
 * Helpers the product's views share: loading typed bitmaps and child targets from a view's XML,
 * looking up document elements, finding the processing sample rate, reading the window clock, and
 * throwing for views that cannot be written back. Every helper that takes a pointer checks it for
 * null and falls back to an empty result, or does nothing.
 */
#include "MorvaneViewSupport.h"

#include "ZApp.h"
#include "ZAudioManager.h"
#include "ZBitmap.h"
#include "ZDocument.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZPlugin.h"
#include "ZRunLoop.h"
#include "ZSignalLooper.h"
#include "ZString.h"
#include "ZView.h"
#include "ZWindow.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <cstring>

namespace osmy {

void LoadTypedBitmaps(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper,
                      std::initializer_list<std::pair<const char*, boost::shared_ptr<ZBitmap>*>> slots)
{
    if (!element)
        return;
    // With no looper, the bitmaps are built with a null application.
    ZApp* app = looper ? looper->GetApp() : nullptr;
    const int n = element->CountChildren();
    for (int i = 0; i < n; ++i) {
        boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
        if (!child || !child->IsTag("bitmap"))
            continue;
        const char* type = child->GetAttribute("type");
        const char* id = child->GetAttribute("id");
        // A bitmap child needs both a type and an id; any child missing either is skipped without
        // error.
        if (!type || !id)
            continue;
        // Each matching slot is reset, so when two children share a type the later one is the one
        // kept.
        for (const auto& slot : slots)
            if (std::strcmp(type, slot.first) == 0)
                slot.second->reset(new ZBitmap(ZString(id), app));
    }
}

std::string ChildTarget(const boost::shared_ptr<ZXMLElement>& element, const char* tag)
{
    if (!element)
        return std::string();
    const int n = element->CountChildren();
    for (int i = 0; i < n; ++i) {
        boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
        // Only the first child with the tag counts: if it has no "target", the result is empty
        // even when a later child of that tag has one.
        if (child && child->IsTag(tag)) {
            const char* target = child->GetAttribute("target");
            return target ? std::string(target) : std::string();
        }
    }
    return std::string();
}

boost::shared_ptr<ZElement> FindDocumentElement(ZView* view, const char* name)
{
    boost::shared_ptr<ZElement> found;
    // An empty or null name returns an empty pointer without asking the document.
    if (view && view->GetDocument() && name && *name)
        view->GetDocument()->FindElement(name, found);
    return found;
}

float ProcessingSampleRate(ZLooper* looper)
{
    ZApp* app = looper ? looper->GetApp() : nullptr;
    boost::shared_ptr<ZSignalLooper> signal;
    // A plugin application owns its signal looper. Any other application reaches one through its
    // audio manager, but only when that manager is a ZAudioManager.
    if (auto* plugin = dynamic_cast<ZPlugin*>(app))
        signal = plugin->GetSignalLooper();
    else if (app)
        if (auto* manager = dynamic_cast<ZAudioManager*>(app->GetAudioManager()))
            signal = manager->GetSignalLooper();
    const float rate = signal ? signal->GetSampleRate() : 0.0f;
    // A missing looper, or a rate of zero or below, falls back to 44100, so callers can divide by
    // half the result without checking it.
    return rate > 0.0f ? rate : 44100.0f;
}

std::int64_t NowMicroseconds()
{
    // The milliseconds are widened to 64 bits before the multiply, so the product cannot overflow
    // an int.
    return static_cast<std::int64_t>(ZWindow::GetTimerLoop().NowMs()) * 1000;
}

void ThrowNoExtractHeader()
{
    // Code -2 is the error both of these helpers raise.
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ThrowNoExtractBody()
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

} // namespace osmy
