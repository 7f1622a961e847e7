/*
 * Keeps one rotating slider per band in step with two threshold curves and one reduction curve,
 * each a per-bin float buffer in the document. ComputeBandRanges splits the bins into bands whose
 * edges shrink by a factor of 1.5 from the top. A slider drag shifts a band's bins
 * (SetThresholdBand, SetReductionBand), and a change to a per-band value element shifts them the
 * other way (ThresholdBandValueChanged, ReductionBandValueChanged). Curve notices write band means
 * back into those elements (UpdateThresholdBandValues, UpdateReductionBandValues), and
 * mKnownThreshold and mKnownReduction tell this group's own writes from outside ones. The lock and
 * power-level buffers are created here and shared through the document, so that every group of one
 * document sees the same locks. Until DocumentChanged has set the ranges and found the curves,
 * every band is empty and the band maths does nothing.
 */
#include "ZMorvaneBroadBandSliderGroup.h"

#include "MorvaneViewSupport.h"
#include "ZBitmap.h"
#include "ZBuffer.h"
#include "ZDocument.h"
#include "ZElement.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZMorvaneRotatingSlider.h"
#include "ZPublishedBuffer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace osmy {

namespace {

// Process-wide switches, read by every group and slider. They are atomics with relaxed ordering
// because each holds a single flag and orders no other data.
std::atomic<bool> gSliderHelpOn{false};
std::atomic<bool> gThresholdSlidersDisabled{false};

// A band value this close to the band's mean is taken as the mean: a state
// restored from a preset then leaves the curves exactly as they were saved
// (float rounding of the bins keeps the mean a few ulps off the value).
constexpr float kBandValueTolerance = 1e-4f;

// These names are how groups of one document find each other's buffers in AdoptOwnElement, so
// every group must use the same names.
const char* const kThresholdLocksName = "ThresholdLockedArray";
const char* const kReductionLocksName = "ReductionLockedArray";
const char* const kPowerLevelsName = "PowerMeterValues";

} // namespace

bool ZMorvaneBroadBandSliderGroup::IsSliderHelpOn()
{
    return gSliderHelpOn.load(std::memory_order_relaxed);
}

bool ZMorvaneBroadBandSliderGroup::AreThresholdSlidersDisabled()
{
    return gThresholdSlidersDisabled.load(std::memory_order_relaxed);
}

void ZMorvaneBroadBandSliderGroup::SetSliderHelpOn(bool on)
{
    gSliderHelpOn.store(on, std::memory_order_relaxed);
}

void ZMorvaneBroadBandSliderGroup::SetThresholdSlidersDisabled(bool disabled)
{
    gThresholdSlidersDisabled.store(disabled, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Construction

ZMorvaneBroadBandSliderGroup::ZMorvaneBroadBandSliderGroup(const boost::shared_ptr<ZXMLElement>& element,
                                                           ZLooper* looper)
    : ZView(element, looper)
{
    // Each type name fills its slot. A type the element does not carry leaves that slot empty, and
    // the slider is still built with it.
    LoadTypedBitmaps(element, looper,
                     {{"sliderbase", &mSliderBase},
                      {"sliderhighlight", &mSliderHighlight},
                      {"reductionsliders", &mReductionPositions},
                      {"thresholdsliders", &mThresholdPositions},
                      {"disabled_thresholdsliders", &mDisabledThresholdPositions}});
    const std::string threshold = ChildTarget(element, "thresholdelement");
    if (!threshold.empty()) {
        // The threshold target names a pair of curves, one per channel, suffixed "0" and "1".
        mThresholdNames[0] = threshold + "0";
        mThresholdNames[1] = threshold + "1";
    }
    mReductionName = ChildTarget(element, "reductionelement");
    mHelpName = ChildTarget(element, "tooltipselement");
    mHeartbeatName = ChildTarget(element, "heartbeatelement");
    MakeOwnElementsAndSliders();
}

ZMorvaneBroadBandSliderGroup::ZMorvaneBroadBandSliderGroup(const char* name, ZLooper* looper)
    : ZView(name, ZRect(0, 0, 275, 115), looper, 0)
{
    // These fixed names are used by the resident group that MorvaneViewsLink builds. Its bitmap
    // slots stay empty because it has no XML to load them from.
    mThresholdNames[0] = "BroadBandThresholds0";
    mThresholdNames[1] = "BroadBandThresholds1";
    mReductionName = "BroadBandReductions";
    mHelpName = "SliderHelpEnabled";
    mHeartbeatName = "BBHeartbeat";
    MakeOwnElementsAndSliders();
}

void ZMorvaneBroadBandSliderGroup::MakeOwnElementsAndSliders()
{
    // Each buffer holds one float per band. Until DocumentChanged adopts them, these buffers
    // belong to this group alone.
    mThresholdLocks.reset(new ZElement(kThresholdLocksName, ZBUFFER, GetLooper(), kBands));
    mReductionLocks.reset(new ZElement(kReductionLocksName, ZBUFFER, GetLooper(), kBands));
    mPowerLevels.reset(new ZElement(kPowerLevelsName, ZBUFFER, GetLooper(), kBands));
    mThresholdLocks->AddHandler(this);
    mReductionLocks->AddHandler(this);
    for (int i = 0; i < kBands; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "BroadBandSlider%02d", i);
        boost::shared_ptr<ZMorvaneRotatingSlider> slider(
            new ZMorvaneRotatingSlider(name, ZRect(23 * i, 0, 23 * i + 22, 117), GetLooper()));
        slider->SetBaseBitmap(mSliderBase);
        slider->SetHighlightBitmap(mSliderHighlight);
        slider->SetReductionPositionsBitmap(mReductionPositions);
        slider->SetThresholdPositionsBitmap(mThresholdPositions);
        slider->SetDisabledThresholdPositionsBitmap(mDisabledThresholdPositions);
        slider->SetBandIndex(i);
        AddSubview(slider);
        // The range stays empty until DocumentChanged computes the real ones.
        mRanges[static_cast<std::size_t>(i)] = BandRange(0, 0);
        // Every band starts locked, since a value of 1.0 means locked.
        mThresholdLocks->GetZBuffer()->GetData()[i] = 1.0f;
        mThresholdLocks->NotifyChanged(nullptr, false);
        mReductionLocks->GetZBuffer()->GetData()[i] = 1.0f;
        mReductionLocks->NotifyChanged(nullptr, false);
    }
    // Power meters start at zero.
    mPowerLevels->GetZBuffer()->Fill(0.0f);
    mPowerLevels->NotifyChanged(nullptr, false);
    // Animation is switched on so that AnimationTick runs each frame.
    SetAnimated(true);
}

ZMorvaneBroadBandSliderGroup::~ZMorvaneBroadBandSliderGroup()
{
    // Every element bound through Handle is unhooked before the group goes away.
    for (const boost::shared_ptr<ZElement>& element : mHandled)
        element->RemoveHandler(this);
    mHandled.clear();
    mThresholdLocks->RemoveHandler(this);
    mReductionLocks->RemoveHandler(this);
}

boost::shared_ptr<ZXMLElement> ZMorvaneBroadBandSliderGroup::ExtractHeader()
{
    ThrowNoExtractHeader();
}

void ZMorvaneBroadBandSliderGroup::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ThrowNoExtractBody();
}

ZMorvaneRotatingSlider* ZMorvaneBroadBandSliderGroup::GetSlider(int band) const
{
    boost::shared_ptr<ZView> view;
    // Sliders were added in band order, so subview index band is that band's slider. A view of any
    // other type makes dynamic_cast return null.
    if (band < 0 || band >= kBands || !GetSubview(band, view))
        return nullptr;
    return dynamic_cast<ZMorvaneRotatingSlider*>(view.get());
}

// ---------------------------------------------------------------------------
// Binding

void ZMorvaneBroadBandSliderGroup::Handle(const boost::shared_ptr<ZElement>& element)
{
    if (!element)
        return;
    // Each bound element is also recorded in mHandled, so it can be unhooked later in
    // DocumentChanged, DetachElements or the destructor.
    element->AddHandler(this);
    mHandled.push_back(element);
}

void ZMorvaneBroadBandSliderGroup::AdoptOwnElement(boost::shared_ptr<ZElement>& own)
{
    // Callers reach this only after DocumentChanged has checked that a document exists.
    ZDocument* document = GetDocument();
    boost::shared_ptr<ZElement> found;
    if (document->FindChildElement(own->GetName(), found) && found) {
        if (found == own)
            return;
        // Another group of this document made it first: share its state, so
        // lock-all and the lock commands reach every group.
        if (found->GetType() == ZBUFFER && found->GetZBuffer()->GetLength() == static_cast<std::uint32_t>(kBands)) {
            // The power buffer is never handled by this group, so only the two lock buffers move
            // their handler to the shared element.
            const bool handled = own != mPowerLevels;
            if (handled)
                own->RemoveHandler(this);
            own = found;
            if (handled)
                own->AddHandler(this);
        }
        return;
    }
    // When the name is not yet in the document, this group's buffer is added, and groups that bind
    // later adopt it.
    document->AddChildElement(own);
}

void ZMorvaneBroadBandSliderGroup::DetachElements()
{
    ZView::DetachElements();
    for (const boost::shared_ptr<ZElement>& element : mHandled)
        element->RemoveHandler(this);
    mHandled.clear();
}

void ZMorvaneBroadBandSliderGroup::DocumentChanged()
{
    if (!GetDocument())
        return;
    AdoptOwnElement(mThresholdLocks);
    AdoptOwnElement(mReductionLocks);
    AdoptOwnElement(mPowerLevels);
    for (const boost::shared_ptr<ZElement>& element : mHandled)
        element->RemoveHandler(this);
    mHandled.clear();

    for (int c = 0; c < 2; ++c) {
        mThresholdCurves[c] = FindDocumentElement(this, mThresholdNames[c].c_str());
        mPublishedThresholds[c] = ZPublishedBuffer::Find(mThresholdCurves[c].get());
        // What was published before binding is no news: the element may have moved
        // since, so the first notice without a newer publication reads the element.
        mSeenThresholds[c] = 0;
        // An all-ones write count never equals a real count, so the first read after binding comes
        // from the element itself.
        mSeenWrites[c] = ~uint64_t{0};
        mObservedThresholds[c].clear();
        if (mPublishedThresholds[c]) {
            mPublishedThresholds[c]->Take();
            mSeenThresholds[c] = mPublishedThresholds[c]->GetGeneration();
        }
    }
    // Only channel 0 is bound. A notice from it refreshes both channels in
    // UpdateThresholdBandValues.
    Handle(mThresholdCurves[0]);
    mReductionCurve = FindDocumentElement(this, mReductionName.c_str());
    Handle(mReductionCurve);
    mHelpElement = FindDocumentElement(this, mHelpName.c_str());
    Handle(mHelpElement);
    mHeartbeat = FindDocumentElement(this, mHeartbeatName.c_str());
    Handle(mHeartbeat);
    mSpectrumPower = FindDocumentElement(this, "BroadBandSpectrumPower");
    mPublishedPower = ZPublishedBuffer::Find(mSpectrumPower.get());
    mSeenPower = 0;
    // The band value elements are named from 1 ("ThresholdSliderValues1"), while the arrays are
    // indexed from 0.
    for (int n = 1; n <= kBands; ++n) {
        const std::string band = std::to_string(n);
        mThresholdBandValues[n - 1] = FindDocumentElement(this, ("ThresholdSliderValues" + band).c_str());
        Handle(mThresholdBandValues[n - 1]);
        mReductionBandValues[n - 1] = FindDocumentElement(this, ("ReductionSliderValues" + band).c_str());
        Handle(mReductionBandValues[n - 1]);
    }
    // The switches start from the elements as they are now, not only from their next change.
    if (mHelpElement) {
        SetSliderHelpOn(mHelpElement->GetDiscrete() == 1);
        AddToolTipTools(); // sliders attached while the help was off get their tools now
    }
    if (mThresholdCurves[0])
        SetThresholdSlidersDisabled(!mThresholdCurves[0]->IsEnabled());

    const int length = mThresholdCurves[0] && mThresholdCurves[0]->GetType() == ZBUFFER
                           ? static_cast<int>(mThresholdCurves[0]->GetZBuffer()->GetLength())
                           : 0;
    mRanges = ComputeBandRanges(length);
    for (int i = 0; i < kBands; ++i) {
        // Starting the known values from the elements' current values lets the first curve notice
        // write band means back. A band whose value then differs from its known value is treated
        // as changed elsewhere.
        mKnownThreshold[i] = mThresholdBandValues[i] ? mThresholdBandValues[i]->GetZFloat() : 0.0f;
        mKnownReduction[i] = mReductionBandValues[i] ? mReductionBandValues[i]->GetZFloat() : 0.0f;
    }
    ThresholdLocksChanged();
    ReductionLocksChanged();
    UpdatePowerLevels();
}

// ---------------------------------------------------------------------------
// Messages

void ZMorvaneBroadBandSliderGroup::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message) {
        ZView::HandleZMessage(message);
        return;
    }
    const int code = message->GetCode();
    // Enable and disable are consumed here and not passed on: they flip the process-wide threshold
    // switch and repaint each slider.
    if (code == ZENABLE || code == ZDISABLE) {
        SetThresholdSlidersDisabled(code == ZDISABLE);
        for (int i = 0; i < kBands; ++i)
            if (ZMorvaneRotatingSlider* slider = GetSlider(i))
                slider->Invalidate();
        return;
    }
    std::int32_t id = 0;
    // A message that is not an element change carrying an "elementid" goes to ZView.
    if (code != ZELEMENTCHANGED || !message->FindInt32("elementid", &id)) {
        ZView::HandleZMessage(message);
        return;
    }
    const auto is = [id](const boost::shared_ptr<ZElement>& element) {
        return element && element->GetElementId() == static_cast<std::uint32_t>(id);
    };
    if (is(mThresholdCurves[0])) {
        UpdateThresholdBandValues();
    } else if (is(mReductionCurve)) {
        UpdateReductionBandValues();
    } else if (is(mThresholdLocks)) {
        ThresholdLocksChanged();
    } else if (is(mReductionLocks)) {
        ReductionLocksChanged();
    } else if (is(mHelpElement)) {
        SetSliderHelpOn(mHelpElement->GetDiscrete() == 1);
        AddToolTipTools();
    } else {
        // A band value notice moves that band's bins to the new value; the search stops at the
        // first match.
        for (int i = 0; i < kBands; ++i) {
            if (is(mThresholdBandValues[i])) {
                ThresholdBandValueChanged(mThresholdBandValues[i]->GetZFloat(), i);
                return;
            }
            if (is(mReductionBandValues[i])) {
                ReductionBandValueChanged(mReductionBandValues[i]->GetZFloat(), i);
                return;
            }
        }
    }
}

void ZMorvaneBroadBandSliderGroup::AnimationTick()
{
    if (mHeartbeat) {
        const float beat = mHeartbeat->GetZFloat();
        // The heartbeat counter counts frames in which the processing side's heartbeat value has
        // not moved; UpdatePowerLevels blanks the meters at 3.
        if (beat == mLastHeartbeat)
            ++mUnchangedFrames;
        else
            mUnchangedFrames = 0;
        mLastHeartbeat = beat;
    }
    // Each frame clears the sliders' redraw flags, sets the new power levels, and then refreshes
    // the sliders.
    for (int i = 0; i < kBands; ++i)
        if (ZMorvaneRotatingSlider* slider = GetSlider(i))
            slider->ClearRedrawFlag();
    UpdatePowerLevels();
    for (int i = 0; i < kBands; ++i)
        if (ZMorvaneRotatingSlider* slider = GetSlider(i))
            slider->RefreshFrame();
}

// ---------------------------------------------------------------------------
// Band maths

std::array<ZMorvaneBroadBandSliderGroup::BandRange, ZMorvaneBroadBandSliderGroup::kBands>
ZMorvaneBroadBandSliderGroup::ComputeBandRanges(int length)
{
    // A non-positive length gives all-empty ranges, so every band is then skipped by its callers.
    std::array<BandRange, kBands> ranges{};
    if (length <= 0)
        return ranges;
    int edges[kBands];
    edges[0] = length;
    for (int k = 0; k + 1 < kBands; ++k)
        edges[k + 1] = static_cast<int>(static_cast<float>(edges[k]) / 1.5f);
    for (int band = kBands - 1; band >= 1; --band)
        ranges[static_cast<std::size_t>(band)] = BandRange(edges[kBands - band], edges[kBands - 1 - band]);
    // Band 0 takes everything below the last edge, down to bin 0.
    ranges[0] = BandRange(0, edges[kBands - 1]);
    return ranges;
}

float ZMorvaneBroadBandSliderGroup::BandMean(const ZBuffer* buffer, const BandRange& range)
{
    return buffer ? MeanOf(buffer->GetData(), range) : 0.0f;
}

float ZMorvaneBroadBandSliderGroup::MeanOf(const float* data, const BandRange& range)
{
    // An empty or reversed range has no mean and gives 0 rather than dividing by zero.
    if (!data || range.second <= range.first)
        return 0.0f;
    float sum = 0.0f;
    for (int i = range.first; i < range.second; ++i)
        sum += data[i];
    return sum / static_cast<float>(range.second - range.first);
}

ZMorvaneBroadBandSliderGroup::BandRange ZMorvaneBroadBandSliderGroup::ClampedRange(int band,
                                                                                  const ZBuffer* buffer) const
{
    return buffer ? ClampedRange(band, buffer->GetLength()) : BandRange(0, 0);
}

ZMorvaneBroadBandSliderGroup::BandRange ZMorvaneBroadBandSliderGroup::ClampedRange(int band, uint32_t length) const
{
    if (band < 0 || band >= kBands)
        return BandRange(0, 0);
    const int end = static_cast<int>(length);
    BandRange r = mRanges[static_cast<std::size_t>(band)];
    // The stored range is fitted to the buffer actually given. For example, (341, 512) on a
    // 300-bin buffer becomes (300, 300), which is empty and skipped.
    r.first = std::clamp(r.first, 0, end);
    r.second = std::clamp(r.second, r.first, end);
    return r;
}

const float* ZMorvaneBroadBandSliderGroup::ObservedCurve(const boost::shared_ptr<ZElement>& curve,
                                                         ZPublishedBuffer* published, uint64_t& seen,
                                                         uint64_t& seenWrites, bool onlyProcessingWrites,
                                                         uint32_t& length)
{
    length = 0;
    if (!curve || curve->GetType() != ZBUFFER)
        return nullptr;
    // The write count is read before the publication is consulted, so that a direct read records
    // the count it saw.
    const uint64_t writes = curve->GetBufferWrites();
    if (published) {
        published->Take();
        const uint64_t generation = published->GetGeneration();
        // A newer publication wins. With onlyProcessingWrites set, any publication at all is
        // preferred to the element's own bins.
        if (generation > seen || (onlyProcessingWrites && generation > 0)) {
            seen = generation;
            length = published->GetLength();
            return published->Read();
        }
        // The notice of a publication this group already took (it took a newer one
        // early): nothing new, and the processing side may be writing the element now.
        if (generation > 0 && writes == seenWrites)
            return nullptr;
    }
    // Otherwise the element's own bins are read, and their write count is remembered for the next
    // comparison.
    seenWrites = writes;
    const ZBuffer* bins = curve->GetZBuffer();
    length = bins->GetLength();
    return bins->GetData();
}

bool ZMorvaneBroadBandSliderGroup::IsThresholdBandLocked(int band) const
{
    // A band counts as locked only at exactly 1.0, the value that SetThresholdLocked writes.
    return band >= 0 && band < kBands && mThresholdLocks->GetZBuffer()->GetData()[band] == 1.0f;
}

bool ZMorvaneBroadBandSliderGroup::IsReductionBandLocked(int band) const
{
    return band >= 0 && band < kBands && mReductionLocks->GetZBuffer()->GetData()[band] == 1.0f;
}

void ZMorvaneBroadBandSliderGroup::SetThresholdBand(float x, int band, bool absolute)
{
    if (band < 0 || band >= kBands || !std::isfinite(x))
        return;
    // The slider position runs from 0 to 1, and out-of-range input is clamped to that range.
    x = std::clamp(x, 0.0f, 1.0f);
    // The position maps linearly to decibels: 0 gives -96, 0.5 gives -48, and 1 gives 0.
    const float value = 96.0f * x - 96.0f;
    const bool movedLocked = IsThresholdBandLocked(band);
    for (int c = 0; c < 2; ++c) {
        const boost::shared_ptr<ZElement>& curve = mThresholdCurves[c];
        if (!curve || curve->GetType() != ZBUFFER)
            continue;
        ZBuffer* bins = curve->GetZBuffer();
        const BandRange moved = ClampedRange(band, bins);
        if (moved.second <= moved.first)
            continue; // an empty band has no mean to move from
        // The shift is measured against the band's current mean. For example, with a mean of -60
        // and x = 0.5, diff is +12.
        const float diff = value - BandMean(bins, moved);
        if (diff == 0.0f)
            continue;
        float* data = bins->GetData();
        for (int j = 0; j < kBands; ++j) {
            // When the dragged band is locked, every other locked band moves with it; an unlocked
            // drag moves its own band only.
            if (j != band && !(movedLocked && IsThresholdBandLocked(j)))
                continue;
            const BandRange r = ClampedRange(j, bins);
            for (int i = r.first; i < r.second; ++i)
                data[i] = absolute ? value : data[i] + diff;
            // Only channel 0 feeds the band value elements, so the host hears each band once.
            if (c == 0 && mThresholdBandValues[j] && r.second > r.first) {
                mThresholdBandValues[j]->SetZFloat(BandMean(bins, r), true);
                // The known value is read back from the element rather than taken from the mean,
                // so a later compare in UpdateThresholdBandValues sees this write as the group's
                // own.
                mKnownThreshold[j] = mThresholdBandValues[j]->GetZFloat();
                mThresholdBandValues[j]->NotifyChanged(this, false);
            }
        }
        // Whole, to the processing side, which reads its own copy.
        curve->NoteBufferWritten();
        curve->NotifyChanged(this, false);
    }
}

void ZMorvaneBroadBandSliderGroup::SetReductionBand(float x, int band, bool absolute)
{
    if (band < 0 || band >= kBands || !std::isfinite(x) || !mReductionCurve || mReductionCurve->GetType() != ZBUFFER)
        return;
    x = std::clamp(x, 0.0f, 1.0f);
    ZBuffer* bins = mReductionCurve->GetZBuffer();
    const BandRange moved = ClampedRange(band, bins);
    if (moved.second <= moved.first)
        return;
    // Reduction runs from 0 to 40 as x goes from 0 to 1.
    const float value = 40.0f * x;
    const bool movedLocked = IsReductionBandLocked(band);
    // The difference is taken in slider units and then scaled back by 40. For example, x = 0.25
    // and a mean of 6 give d = 0.1 and a delta of 4 (10 - 6).
    const float d = x - BandMean(bins, moved) / 40.0f;
    if (d == 0.0f)
        return;
    const float delta = 40.0f * d;
    float* data = bins->GetData();
    for (int j = 0; j < kBands; ++j) {
        if (j != band && !(movedLocked && IsReductionBandLocked(j)))
            continue;
        const BandRange r = ClampedRange(j, bins);
        for (int i = r.first; i < r.second; ++i)
            data[i] = absolute ? value : data[i] + delta;
        if (mReductionBandValues[j] && r.second > r.first) {
            mReductionBandValues[j]->SetZFloat(BandMean(bins, r), true);
            mKnownReduction[j] = mReductionBandValues[j]->GetZFloat();
            mReductionBandValues[j]->NotifyChanged(this, false);
        }
    }
    mReductionCurve->NoteBufferWritten();
    mReductionCurve->NotifyChanged(this, false);
}

void ZMorvaneBroadBandSliderGroup::ThresholdBandValueChanged(float value, int band)
{
    if (band < 0 || band >= kBands || !std::isfinite(value))
        return;
    // Recorded first, so that the curve notice this change causes does not look like an outside
    // change.
    mKnownThreshold[band] = value;
    for (const boost::shared_ptr<ZElement>& curve : mThresholdCurves) {
        if (!curve || curve->GetType() != ZBUFFER)
            continue;
        ZBuffer* bins = curve->GetZBuffer();
        const BandRange r = ClampedRange(band, bins);
        if (r.second <= r.first)
            continue;
        const float diff = value - BandMean(bins, r);
        // The negated compare also skips a NaN difference.
        if (!(std::fabs(diff) > kBandValueTolerance))
            continue;
        float* data = bins->GetData();
        for (int i = r.first; i < r.second; ++i)
            data[i] += diff;
        curve->NoteBufferWritten();
        curve->NotifyChanged(this, false);
    }
}

void ZMorvaneBroadBandSliderGroup::ReductionBandValueChanged(float value, int band)
{
    if (band < 0 || band >= kBands || !std::isfinite(value) || !mReductionCurve ||
        mReductionCurve->GetType() != ZBUFFER)
        return;
    mKnownReduction[band] = value;
    ZBuffer* bins = mReductionCurve->GetZBuffer();
    const BandRange r = ClampedRange(band, bins);
    if (r.second <= r.first)
        return;
    const float diff = value - BandMean(bins, r);
    if (!(std::fabs(diff) > kBandValueTolerance))
        return;
    float* data = bins->GetData();
    for (int i = r.first; i < r.second; ++i)
        data[i] += diff;
    mReductionCurve->NoteBufferWritten();
    mReductionCurve->NotifyChanged(this, false);
}

void ZMorvaneBroadBandSliderGroup::UpdateThresholdBandValues()
{
    // A channel with nothing new keeps what this group last read of it.
    bool fresh = false;
    // Both channels are read even when only one has changed, and a channel with nothing new keeps
    // its last copy.
    for (int c = 0; c < 2; ++c) {
        uint32_t length = 0;
        const float* curve = ObservedCurve(mThresholdCurves[c], mPublishedThresholds[c].get(), mSeenThresholds[c],
                                           mSeenWrites[c], false, length);
        if (curve) {
            mObservedThresholds[c].assign(curve, curve + length);
            fresh = true;
        }
    }
    // Nothing is written until both channels have been read at least once and at least one has
    // changed.
    if (!fresh || mObservedThresholds[0].empty() || mObservedThresholds[1].empty())
        return;
    const float* b0 = mObservedThresholds[0].data();
    const float* b1 = mObservedThresholds[1].data();
    const uint32_t n0 = static_cast<uint32_t>(mObservedThresholds[0].size());
    const uint32_t n1 = static_cast<uint32_t>(mObservedThresholds[1].size());
    // A channel whose every bin is below -96 counts as empty and gives no mean.
    const auto empty = [](const float* data, uint32_t length) {
        for (uint32_t k = 0; k < length; ++k)
            if (data[k] >= -96.0f)
                return false;
        return true;
    };
    const bool empty0 = empty(b0, n0);
    const bool empty1 = empty(b1, n1);
    for (int i = 0; i < kBands; ++i) {
        const BandRange r0 = ClampedRange(i, n0);
        const BandRange r1 = ClampedRange(i, n1);
        if (!mThresholdBandValues[i] || r0.second <= r0.first || r1.second <= r1.first)
            continue;
        const float m0 = MeanOf(b0, r0);
        const float m1 = MeanOf(b1, r1);
        // With one channel empty, the other's mean is used. When both are empty, channel 1's mean
        // is used.
        const float value = empty0 ? m1 : empty1 ? m0 : (m0 + m1) / 2.0f;
        // A band value the host (or a preset) changed since this group last saw it
        // is on its way here: its notice moves the curve, so it is not overwritten.
        const float current = mThresholdBandValues[i]->GetZFloat();
        // A band is left alone when it already holds the value within tolerance.
        if (current != mKnownThreshold[i] || std::fabs(value - current) <= kBandValueTolerance)
            continue;
        mThresholdBandValues[i]->SetZFloat(value, true);
        mKnownThreshold[i] = mThresholdBandValues[i]->GetZFloat();
    }
}

void ZMorvaneBroadBandSliderGroup::UpdateReductionBandValues()
{
    if (!mReductionCurve || mReductionCurve->GetType() != ZBUFFER)
        return;
    const ZBuffer* bins = mReductionCurve->GetZBuffer();
    for (int i = 0; i < kBands; ++i) {
        const BandRange r = ClampedRange(i, bins);
        if (!mReductionBandValues[i] || r.second <= r.first)
            continue;
        const float current = mReductionBandValues[i]->GetZFloat();
        if (current != mKnownReduction[i])
            continue; // changed elsewhere; its own notice moves the curve
        const float mean = BandMean(bins, r);
        // An unchanged band tells nobody: the host hears only real moves.
        if (std::fabs(mean - current) <= kBandValueTolerance)
            continue;
        mReductionBandValues[i]->SetZFloat(mean, true);
        mKnownReduction[i] = mReductionBandValues[i]->GetZFloat();
        mReductionBandValues[i]->NotifyChanged(this, false);
    }
}

void ZMorvaneBroadBandSliderGroup::UpdatePowerLevels()
{
    if (!mSpectrumPower || !mPowerLevels || mSpectrumPower->GetType() != ZBUFFER)
        return;
    // After three or more ticks with an unchanged heartbeat, the processing side is taken as
    // stopped and the meters show zero.
    const bool blank = mUnchangedFrames >= 3;
    uint32_t length = 0;
    // With no power data the pointer is null, MeanOf returns 0, and every level is 0.
    const float* power = ObservedCurve(mSpectrumPower, mPublishedPower.get(), mSeenPower, mSeenPowerWrites, true, length);
    float* levels = mPowerLevels->GetZBuffer()->GetData();
    for (int i = 0; i < kBands; ++i)
        levels[i] = blank ? 0.0f : MeanOf(power, ClampedRange(i, length));
    ShowPowerLevels(blank);
}

void ZMorvaneBroadBandSliderGroup::ShowPowerLevels(bool blank)
{
    const float* levels = mPowerLevels->GetZBuffer()->GetData();
    for (int i = 0; i < kBands; ++i)
        if (ZMorvaneRotatingSlider* slider = GetSlider(i))
            slider->SetPowerLevel(blank ? 0.0f : levels[i]);
}

// ---------------------------------------------------------------------------
// Locks

void ZMorvaneBroadBandSliderGroup::SetThresholdLocked(bool locked, int band)
{
    if (band < 0 || band >= kBands)
        return;
    // Because groups of one document share this buffer after AdoptOwnElement, a change here is
    // seen by each of them.
    mThresholdLocks->GetZBuffer()->GetData()[band] = locked ? 1.0f : 0.0f;
    mThresholdLocks->NotifyChanged(nullptr, false);
}

void ZMorvaneBroadBandSliderGroup::SetReductionLocked(bool locked, int band)
{
    if (band < 0 || band >= kBands)
        return;
    mReductionLocks->GetZBuffer()->GetData()[band] = locked ? 1.0f : 0.0f;
    mReductionLocks->NotifyChanged(nullptr, false);
}

void ZMorvaneBroadBandSliderGroup::ThresholdLocksChanged()
{
    for (int i = 0; i < kBands; ++i)
        if (ZMorvaneRotatingSlider* slider = GetSlider(i))
            slider->SetThresholdLockedFlag(IsThresholdBandLocked(i));
}

void ZMorvaneBroadBandSliderGroup::ReductionLocksChanged()
{
    for (int i = 0; i < kBands; ++i)
        if (ZMorvaneRotatingSlider* slider = GetSlider(i))
            slider->SetReductionLockedFlag(IsReductionBandLocked(i));
}

// ---------------------------------------------------------------------------
// Slider support

bool ZMorvaneBroadBandSliderGroup::AnySliderDraggingReduction() const
{
    for (int i = 0; i < kBands; ++i)
        if (ZMorvaneRotatingSlider* slider = GetSlider(i); slider && slider->IsDraggingReduction())
            return true;
    return false;
}

bool ZMorvaneBroadBandSliderGroup::AnySliderDraggingThreshold() const
{
    for (int i = 0; i < kBands; ++i)
        if (ZMorvaneRotatingSlider* slider = GetSlider(i); slider && slider->IsDraggingThreshold())
            return true;
    return false;
}

void ZMorvaneBroadBandSliderGroup::SetLockedTracking(bool threshold, int band, bool on)
{
    const auto locked = [&](int j) { return threshold ? IsThresholdBandLocked(j) : IsReductionBandLocked(j); };
    // Following happens only when the pressed band is locked: its locked partners are switched to
    // match its tracking state.
    if (!locked(band))
        return;
    for (int j = 0; j < kBands; ++j)
        if (j != band && locked(j))
            if (ZMorvaneRotatingSlider* slider = GetSlider(j); slider && slider->IsTracking() != on)
                slider->SetTracking(on, false);
}

bool ZMorvaneBroadBandSliderGroup::GetBandFrequencyRange(int band, float& low, float& high)
{
    if (band < 0 || band >= kBands || !mThresholdCurves[0] || mThresholdCurves[0]->GetType() != ZBUFFER)
        return false;
    const float length = static_cast<float>(mThresholdCurves[0]->GetZBuffer()->GetLength());
    // An empty threshold curve has no bins to map to frequencies.
    if (length <= 0.0f)
        return false;
    const float nyquist = ProcessingSampleRate(GetLooper()) * 0.5f;
    const BandRange r = mRanges[static_cast<std::size_t>(band)];
    // Bin indices map linearly onto 0 to Nyquist. For example, at 44100 Hz with 512 bins, the
    // range (341, 512) gives about 14686 Hz to 22050 Hz.
    low = static_cast<float>(r.first) * nyquist / length;
    high = static_cast<float>(r.second) * nyquist / length;
    return true;
}

} // namespace osmy
