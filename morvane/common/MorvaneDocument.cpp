#include "MorvaneDocument.h"

#include "MorvaneEditorLink.h"
#include "MorvaneProduct.h"
#include "ZApp.h"
#include "ZBuffer.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZTrace.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace osmy {

namespace {

constexpr int kBandCount = 12;
// Thresholds in dB: the empty threshold and the floor of every conversion.
constexpr float kEmptyThresholdDB = -96.0f;
constexpr float kFloorDB = -144.0f;

// The value read from the settings store as the element's index: 0 stays 0,
// anything else means enabled.
int EnabledIndex(int stored)
{
    return stored == 0 ? 0 : 1;
}

// Only a change reaches the settings store: a value it holds already, or the one an empty store
// gives (absent), is not written, so opening the editor on the tab it chose writes nothing.
void StoreSetting(ZApp* app, const char* name, int value, int absent)
{
    if (!app)
        return;
    int stored = absent;
    if (!app->GetRegistryInt(name, stored))
        stored = absent;
    if (stored != value)
        app->SetRegistryInt(name, value);
}

bool IsThresholdSliderName(const char* name)
{
    static constexpr char kPrefix[] = "ThresholdSliderValues";
    constexpr std::size_t prefixLength = sizeof(kPrefix) - 1;
    if (!name || std::strncmp(name, kPrefix, prefixLength) != 0)
        return false;
    const char* digits = name + prefixLength;
    for (int n = 1; n <= kBandCount; ++n)
        if (std::to_string(n) == digits)
            return true;
    return false;
}

// 10 log10 of a power value, in [-144, 0] dB; nothing that has no logarithm
// (zero, negative, NaN) is taken: it reads as the empty threshold.
float PowerToThresholdDB(float power)
{
    if (!(power > 0.0f))
        return kEmptyThresholdDB;
    const float db = 10.0f * std::log10(power);
    if (std::isnan(db))
        return kEmptyThresholdDB;
    return std::clamp(db, kFloorDB, 0.0f);
}

} // namespace

MorvaneDocument::MorvaneDocument(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZPluginAudioDocument(element, looper), mPresetMemories(kPresetMemoryCount)
{
    AddBandElements();

    for (const char* name : {"BroadBandThresholdLockAll", "BroadBandReductionLockAll", "LastActiveTab",
                             "BroadBandAdaptive", "ToolTipsEnabled", "SliderHelpEnabled"}) {
        if (boost::shared_ptr<ZElement> watched = Find(name)) {
            watched->AddHandler(this);
            mWatched.push_back(watched);
        }
    }

    // The adaptive settings mean nothing until adaptive broadband is switched on.
    mFloorOffset = Find("BBFloorOffset");
    mAdaptTime = Find("BBAdaptTime");
    for (const auto& held : {mFloorOffset, mAdaptTime})
        if (held)
            held->Disable(true);

    ReadSettingsStore();
}

MorvaneDocument::~MorvaneDocument()
{
    // Elements may be held elsewhere (the host's parameter list): none keeps this handler.
    for (const auto& watched : mWatched)
        watched->RemoveHandler(this);
    mWatched.clear();
    mFloorOffset.reset();
    mAdaptTime.reset();
    mPresetMemories.clear();
}

bool MorvaneDocument::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "MorvaneDocumentClass") == 0)
        return true;
    return ZPluginAudioDocument::IsKindOf(className);
}

ZVersion MorvaneDocument::GetMinPresetVersion()
{
    return ZVersion(1, 0);
}

ZVersion MorvaneDocument::GetPresetVersion()
{
    return ZVersion(2, 0);
}

boost::shared_ptr<ZElement> MorvaneDocument::Find(const char* name)
{
    boost::shared_ptr<ZElement> found;
    if (!FindChildElement(name, found))
        found.reset();
    return found;
}

void MorvaneDocument::AddBandElements()
{
    struct Kind
    {
        const char* name;
        float minimum;
        float maximum;
        float initial;
        const char* full;
        const char* medium;
        const char* shortLabel;
        int units;
    };
    static const Kind kinds[] = {
        {"ReductionSliderValues", 0.0f, 40.0f, 15.0f, "BroadBand Reduction ", "BrodbndReduc", "Rd", kUnitsDecibels},
        {"ThresholdSliderValues", -96.0f, 0.0f, -96.0f, "BroadBand Threshold ", "BrodbndThres", "Th", kUnitsDecibels},
    };
    for (const Kind& kind : kinds) {
        for (int n = 1; n <= kBandCount; ++n) {
            const std::string number = std::to_string(n);
            const std::string name = kind.name + number;
            boost::shared_ptr<ZElement> band(new ZElement(name.c_str(), ZFLOAT, GetLooper()));
            band->SetRange(kind.minimum, kind.maximum, true);
            band->SetZFloatDefault(kind.initial);
            band->SetZFloat(kind.initial, true);
            band->SetUnits(kind.units);
            band->SetArchivable(true);
            band->SetExposed(true);
            band->SetLabel(ZString((kind.full + number).c_str()), kLabelFull);
            band->SetLabel(ZString((kind.medium + number).c_str()), kLabelMedium);
            band->SetLabel(ZString((kind.shortLabel + number).c_str()), kLabelShort);
            AddChildElement(band);
        }
    }
}

void MorvaneDocument::ReadSettingsStore()
{
    ZApp* app = GetApp();
    if (!app)
        return;
    int stored = 0;
    if (app->GetRegistryInt("DefaultView", stored))
        if (auto tab = Find("LastActiveTab"))
            tab->SetDiscrete(stored, false);
    for (const char* name : {"SliderHelpEnabled", "ToolTipsEnabled"}) {
        if (!app->GetRegistryInt(name, stored))
            continue;
        if (auto element = Find(name))
            element->SetDiscrete(EnabledIndex(stored), false);
    }
}

// ---------------------------------------------------------------------------
// Messages

void MorvaneDocument::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    switch (message->mCode) {
    case ZELEMENTCHANGED:
        // Resolved against this document's tree; goes no further.
        ZDocument::HandleZMessage(message);
        break;
    case ZPRESETSAVE:
        SavePresetFile(*message);
        break;
    case ZPRESETLOAD:
        LoadPresetFile();
        break;
    case MORVANEBROADBANDREDUCTIONLOCK:
        FillLockArray("ReductionLockedArray", 1.0f);
        break;
    case MORVANEBROADBANDTHRESHOLDLOCK:
        FillLockArray("ThresholdLockedArray", 1.0f);
        break;
    case MORVANESAVETOPRESETA:
    case MORVANESAVETOPRESETB:
    case MORVANESAVETOPRESETC:
    case MORVANESAVETOPRESETD:
        SaveToPresetSlot(static_cast<std::size_t>((message->mCode - MORVANESAVETOPRESETA) / 2));
        break;
    case MORVANERECALLPRESETA:
    case MORVANERECALLPRESETB:
    case MORVANERECALLPRESETC:
    case MORVANERECALLPRESETD:
        RecallPreset(static_cast<std::size_t>((message->mCode - MORVANERECALLPRESETA) / 2));
        break;
    default:
        ZPluginAudioDocument::HandleZMessage(message);
        break;
    }
}

void MorvaneDocument::FillLockArray(const char* arrayName, float value)
{
    boost::shared_ptr<ZElement> array = Find(arrayName);
    if (!array || array->GetType() != ZBUFFER)
        return;
    if (ZBuffer* buffer = array->GetZBuffer())
        std::fill(buffer->GetData(), buffer->GetData() + buffer->GetLength(), value);
    array->NotifyChanged(nullptr, false);
}

void MorvaneDocument::OnElementChanged(ZElement* element)
{
    if (!element)
        return;
    auto is = [&](const char* name) {
        boost::shared_ptr<ZElement> found = Find(name);
        return found && found.get() == element;
    };
    ZApp* app = GetApp();
    if (is("BroadBandAdaptive")) {
        AdaptiveChanged(element->GetDiscrete());
    } else if (is("BroadBandThresholdLockAll")) {
        FillLockArray("ThresholdLockedArray", element->GetDiscrete() == 1 ? 1.0f : 0.0f);
    } else if (is("BroadBandReductionLockAll")) {
        FillLockArray("ReductionLockedArray", element->GetDiscrete() == 1 ? 1.0f : 0.0f);
    } else if (is("LastActiveTab")) {
        // No stored tab opens the first one. A stored tab the editor does not have was read as its
        // nearest one: that is no choice to store, and reading the store never rewrites it.
        int stored = 0;
        const int tab = element->GetDiscrete();
        const bool readAsStored = app && app->GetRegistryInt("DefaultView", stored) &&
                                  std::clamp(stored, -1, element->CountDiscreteValues() - 1) == tab;
        if (!readAsStored)
            StoreSetting(app, "DefaultView", tab, 0);
    } else if (is("ToolTipsEnabled")) {
        const bool enabled = element->GetDiscrete() == 1;
        boost::shared_ptr<MorvaneEditorLink> link = MorvaneEditorLink::Get();
        if (link->HasCurrentWindow(app))
            link->SetToolTipsEnabled(enabled);
        if (app)
            app->SetRegistryInt("ToolTipsEnabled", enabled ? 1 : 0);
    } else if (is("SliderHelpEnabled")) {
        if (app)
            app->SetRegistryInt("SliderHelpEnabled", element->GetDiscrete() == 1 ? 1 : 0);
    }
}

void MorvaneDocument::ViewsAttached()
{
    // An editor that opens shows what the rules give for the values as they are now, exactly
    // as after a change: the learn button's face, the adaptive settings' enabled state (also
    // sent to the new views as notices) and the tooltip switch.
    if (auto adaptive = Find("BroadBandAdaptive"))
        AdaptiveChanged(adaptive->GetDiscrete());
    if (auto tips = Find("ToolTipsEnabled")) {
        boost::shared_ptr<MorvaneEditorLink> link = MorvaneEditorLink::Get();
        if (link->HasCurrentWindow(GetApp()))
            link->SetToolTipsEnabled(tips->GetDiscrete() == 1);
    }
}

void MorvaneDocument::AdaptiveChanged(int value)
{
    const bool adaptive = value != 0;
    ZApp* app = GetApp();
    boost::shared_ptr<MorvaneEditorLink> link = MorvaneEditorLink::Get();
    if (link->HasCurrentWindow(app)) {
        boost::shared_ptr<ZView> view = link->FindView(app, "BroadBandLearnNoiseButton");
        if (boost::shared_ptr<ZLabelButton> button = view ? link->AsLabelButton(view) : nullptr) {
            link->SetLabelText(button, ZString(adaptive ? "Extract" : "Learn"));
            link->SetLatch(button, adaptive);
            link->SetToolTip(view, ZString(adaptive ? "Extract noise profile in < 30 second snapshot"
                                                    : "Learn noise profile in < 1 second snapshot"));
        }
        if (boost::shared_ptr<ZView> clock = link->FindView(app, "BroadBandLearnNoiseClock"))
            link->SetToolTip(clock, ZString(adaptive ? "Extract noise profile (manual start/stop)"
                                                     : "Learn noise profile (manual start/stop)"));
    }
    for (const auto& held : {mFloorOffset, mAdaptTime}) {
        if (!held)
            continue;
        if (adaptive)
            held->Enable(true);
        else
            held->Disable(true);
    }
}

// ---------------------------------------------------------------------------
// Version-1.0 presets

int MorvaneDocument::ConvertLegacyElement(boost::shared_ptr<ZXMLElement> child, const ZVersion& version)
{
    if (!child || !child->IsTag("element") || version != ZVersion(1, 0) || !(GetPresetVersion() > ZVersion(1, 0)))
        return 0;
    const char* name = child->GetAttribute("name");
    if (!name)
        return 0;
    const bool thresholds = std::strcmp(name, "BroadBandThresholds0") == 0 ||
                            std::strcmp(name, "BroadBandThresholds1") == 0;
    const bool slider = !thresholds && IsThresholdSliderName(name);
    if (!thresholds && !slider)
        return 0;
    boost::shared_ptr<ZElement> target = Find(name);
    if (!target)
        return 0;
    try {
        if (thresholds) {
            if (target->GetType() != ZBUFFER)
                return 0;
            target->Restore(child);
            if (ZBuffer* buffer = target->GetZBuffer()) {
                float* values = buffer->GetData();
                for (uint32_t i = 0; i < buffer->GetLength(); ++i)
                    values[i] = PowerToThresholdDB(values[i]);
            }
            target->NoteBufferWritten();
            target->NotifyChanged(nullptr, true);
        } else {
            if (target->GetType() != ZFLOAT)
                return 0;
            // A stored value that is not a number keeps the slider where it is.
            const std::optional<double> stored = child->GetNumberAttribute("floatvalue");
            if (!stored || !std::isfinite(*stored))
                return 1;
            // The old 0..1 position lies outside the dB range the element now holds, so it is
            // read from the text, not restored (which would clamp it first).
            const float position = static_cast<float>(std::clamp(*stored, -1.0, 2.0));
            target->SetZFloat(std::clamp(kEmptyThresholdDB - kEmptyThresholdDB * position, kEmptyThresholdDB, 0.0f),
                              false);
        }
    } catch (const ZException& error) {
        // One unreadable entry does not lose the rest of the preset.
        ZTRACE("legacy preset entry '%s' not applied: %s\n", name, error.GetMessage().ToStdString().c_str());
    }
    return 1;
}

} // namespace osmy
