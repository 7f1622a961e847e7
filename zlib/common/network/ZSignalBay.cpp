/*
 * Gives signal bays their base behaviour in a pull-driven network. Ports are sorted into audio and
 * control lists. Consumer counts switch bays on and off: the first consumer engages a bay, which
 * then counts itself once as a consumer of each distinct producer on its imports. In a cycle,
 * RequestImports passes position and budget upstream; a producer gathers one request per consumer
 * and, at the last one, requests its own imports. Pull runs producers depth first, calls
 * ProcessBlock and hands export buffers to the asking ports. ChangeRoute wraps route edits in the
 * processing root's lock and keeps consumer counts in step.
 */
#include "ZSignalBay.h"

#include "ZSignalLooper.h"

#include "ZClassRegistry.h"
#include "ZElement.h"
#include "ZElementBay.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPort.h"
#include "ZThruBay.h"
#include "ZTrace.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>

#include <x86intrin.h>

namespace osmy {

namespace {

// Microseconds of a monotonic clock (the stand-in for the performance counter), rounded up.
uint64_t NowMicroseconds()
{
    using namespace std::chrono;
    // Rounding up means a stamp is never earlier than the clock reading it came from.
    return static_cast<uint64_t>(ceil<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// The pull stamps are read by nobody on the audio path, and reading the clock
// twice per bay and cycle cost more than some bays' work at small host blocks:
// the cycle records the invariant time-stamp counter and the getters convert.
uint64_t NowTicks()
{
    return __rdtsc();
}

// This pair holds one reading of both clocks, taken together, which TicksToMicroseconds uses to
// turn tick stamps into microseconds.
struct ClockPair
{
    uint64_t ticks;
    uint64_t micros;
};

ClockPair ReadClockPair()
{
    return {NowTicks(), NowMicroseconds()};
}

// Taken when the first signal bay is made (never on the audio thread), so the
// counter's rate is measured over at least the life of the network.
const ClockPair& ClockAnchor()
{
    // This function-local static is initialised once, on the first call, and every later call
    // returns that same pair.
    static const ClockPair anchor = ReadClockPair();
    return anchor;
}

// The rate is measured from the anchor to now, and the stamp is then stepped back from now. For
// example, anchor (1000 ticks, 10 us) and now (31000, 20) give 3000 ticks per microsecond, so a
// stamp of 25000 is 2 us back and yields 18.
uint64_t TicksToMicroseconds(uint64_t ticks)
{
    // Zero means the pull was never stamped, so it stays zero.
    if (ticks == 0)
        return 0;
    const ClockPair& anchor = ClockAnchor();
    const ClockPair now = ReadClockPair();
    // If no time or no ticks have passed since the anchor, there is no rate, so the current time
    // is returned; a stamp later than now also gets the current time.
    if (now.micros <= anchor.micros || now.ticks <= anchor.ticks || ticks > now.ticks)
        return now.micros;
    const double ticksPerMicro =
        static_cast<double>(now.ticks - anchor.ticks) / static_cast<double>(now.micros - anchor.micros);
    const double back = std::ceil(static_cast<double>(now.ticks - ticks) / ticksPerMicro);
    // The result clamps at 0, so an old stamp cannot wrap the unsigned subtraction.
    return back >= static_cast<double>(now.micros) ? 0 : now.micros - static_cast<uint64_t>(back);
}

// Erases every copy of item under the list's lock, so duplicates go too; an item that is absent
// changes nothing.
template <class T>
void RemoveFrom(ZLockedVector<T>& list, T item)
{
    ZSemaphoreLocker lock(list.GetLock());
    auto& items = list.GetItems();
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

template <class T>
void AppendTo(ZLockedVector<T>& list, T item)
{
    list.PushBack(item);
}

} // namespace

ZSignalBay::ZSignalBay(const char* name) : ZBay(name)
{
    mSignalBay = this;
    // Called only so that the anchor is taken now and not later.
    ClockAnchor();
}

ZSignalBay::ZSignalBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app) : ZBay(element, app)
{
    mSignalBay = this;
    ClockAnchor();
    ReadPublications(element);
}

// Only the rate and the max buffer come from the other bay. InitLists then rebuilds the four port
// lists from this copy's own imports and exports.
ZSignalBay::ZSignalBay(const ZSignalBay& other)
    : ZBay(other), mSampleRate(other.mSampleRate), mMaxBuffer(other.mMaxBuffer)
{
    mSignalBay = this;
    InitLists();
}

ZSignalBay::~ZSignalBay()
{
    // Disengage runs while the routes still exist, so CollectProducers can still find each
    // producer whose count this bay raised.
    Disengage();
    // Routes go while this bay is whole, so consumers' counts are kept right.
    DisconnectAll();
    mProcessingLock.reset();
    mAudioImports.Clear();
    mAudioExports.Clear();
    mControlImports.Clear();
    mControlExports.Clear();
}

// Ports that are not signal ports, and ports that are neither audio nor control, stay out of all
// four lists.
void ZSignalBay::InitLists()
{
    mAudioImports.Clear();
    mAudioExports.Clear();
    mControlImports.Clear();
    mControlExports.Clear();
    for (ZPort* port : mImports)
        AddImportPort(port);
    for (ZPort* port : mExports)
        AddExportPort(port);
}

bool ZSignalBay::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZSignalBayClass") == 0)
        return true;
    return ZBay::IsKindOf(className);
}

const char* ZSignalBay::GetClassName() const
{
    return "ZSignalBayClass";
}

void ZSignalBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    switch (message->mCode) {
    case ZMAXBUFFERCHANGED: {
        uint32_t frames = 0;
        if (message->FindUInt32("maxbuf", &frames)) {
            // The frame count is capped at 1 << 24 before the cast to int. Prepare runs only after
            // the buffers are resized.
            SetMaxBuffer(static_cast<int>(std::min<uint32_t>(frames, 1u << 24)));
            Prepare();
        }
        break;
    }
    case ZSETDEFAULTS:
        SetDefaults();
        break;
    case ZSAMPLERATECHANGED: {
        float rate = 0.0f;
        if (message->FindFloat("rate", &rate)) {
            // The rate is stored before SampleRateChanged so that overrides see it. The message is
            // forwarded to the children even when it carries no rate.
            mSampleRate = rate;
            SampleRateChanged();
        }
        BroadcastMessage(message);
        break;
    }
    case ZRESET:
        Reset();
        break;
    default:
        ZBay::HandleZMessage(message);
        break;
    }
}

void ZSignalBay::AddImportPort(ZPort* port)
{
    ZSignalPort* signal = AsSignal(port);
    if (!signal)
        return;
    if (port->GetType() == ZPort::kAudio)
        AppendTo(mAudioImports, signal);
    else if (port->GetType() == ZPort::kControl)
        AppendTo(mControlImports, signal);
}

void ZSignalBay::AddExportPort(ZPort* port)
{
    ZSignalPort* signal = AsSignal(port);
    if (!signal)
        return;
    if (port->GetType() == ZPort::kAudio)
        AppendTo(mAudioExports, signal);
    else if (port->GetType() == ZPort::kControl)
        AppendTo(mControlExports, signal);
}

// Removing from both lists means the port's type need not be known here.
void ZSignalBay::RemoveImportPort(ZPort* port)
{
    ZSignalPort* signal = AsSignal(port);
    RemoveFrom(mAudioImports, signal);
    RemoveFrom(mControlImports, signal);
}

void ZSignalBay::RemoveExportPort(ZPort* port)
{
    ZSignalPort* signal = AsSignal(port);
    RemoveFrom(mAudioExports, signal);
    RemoveFrom(mControlExports, signal);
}

// Only each import's first route is followed. Producers are kept without duplicates, so a bay fed
// twice by one producer counts once as its consumer.
void ZSignalBay::CollectProducers(std::vector<ZSignalBay*>& producers)
{
    for (ZPort* port : mImports) {
        const ZRouteEntry* first = port->GetRoute(0);
        ZSignalBay* producer = first ? OwnerOf(first->port) : nullptr;
        if (producer && std::find(producers.begin(), producers.end(), producer) == producers.end())
            producers.push_back(producer);
    }
}

bool ZSignalBay::ReadsFrom(ZSignalBay* producer)
{
    std::vector<ZSignalBay*> producers;
    CollectProducers(producers);
    return std::find(producers.begin(), producers.end(), producer) != producers.end();
}

// Engage runs before the count rises, so activation spreads upstream from the first consumer only.
void ZSignalBay::AddConsumer()
{
    if (mConsumerCount == 0)
        Engage();
    ++mConsumerCount;
}

void ZSignalBay::RemoveConsumer()
{
    // A removal at zero is ignored, so the count never goes negative.
    if (mConsumerCount <= 0)
        return;
    if (--mConsumerCount == 0)
        Disengage();
}

void ZSignalBay::Engage()
{
    if (mActive)
        return;
    std::vector<ZSignalBay*> producers;
    CollectProducers(producers);
    // The flag is set before the producers are told. If the routes loop back here, AddConsumer's
    // Engage call stops at the mActive check instead of recursing.
    mActive = true;
    for (ZSignalBay* producer : producers)
        producer->AddConsumer();
}

void ZSignalBay::Disengage()
{
    if (!mActive)
        return;
    std::vector<ZSignalBay*> producers;
    CollectProducers(producers);
    mActive = false;
    for (ZSignalBay* producer : producers)
        producer->RemoveConsumer();
}

// An inactive bay has no root. Otherwise the root is this bay if it is a sink, or else the first
// sink in its downstream set; that root's processing lock guards changes.
ZSignalBay* ZSignalBay::GetProcessingRoot()
{
    if (!mActive)
        return nullptr;
    if (mSink)
        return this;
    auto below = DownstreamSet(true, true);
    for (ZBay* bay : below->GetItems()) {
        auto* signal = dynamic_cast<ZSignalBay*>(bay);
        if (signal && signal->mSink)
            return signal;
    }
    return nullptr;
}

// Compares whether the consumer leaf reads from the source leaf before and after the change, and
// moves the source's count only on a transition. For example, adding a second route from a
// producer the consumer already reads from changes nothing, and removing one of two such routes
// changes nothing either.
template <class Change>
void ZSignalBay::ChangeRoute(int importIndex, ZBay* producer, int exportIndex, Change change)
{
    // The leaves at both ends: a container lends its children's ports.
    ZSignalBay* consumer = nullptr;
    ZSignalBay* source = nullptr;
    if (importIndex >= 0 && importIndex < CountImports())
        consumer = OwnerOf(mImports[static_cast<std::size_t>(importIndex)]);
    if (producer && exportIndex >= 0 && exportIndex < producer->CountExports())
        source = OwnerOf(producer->GetExport(exportIndex));

    // A network on a signal looper changes only while no audio call runs
    // (the cycle itself takes no lock).
    std::optional<ZSignalLooper::Reconfiguration> quiet;
    // The quiet object lives until the function returns, so it spans the lock and the count
    // updates.
    if (auto* looper = dynamic_cast<ZSignalLooper*>(GetLooper()))
        quiet.emplace(*looper);

    // The root is sought from the consumer leaf when there is one, so an edit made through a
    // container locks the network that the leaf belongs to.
    ZSignalBay* root = consumer ? consumer->GetProcessingRoot() : GetProcessingRoot();
    ZSemaphore* lock = root ? root->mProcessingLock.get() : nullptr;
    if (lock)
        lock->Acquire();
    try {
        // An inactive consumer counts as reading nothing, because it never raised its producers'
        // counts.
        const bool before = consumer && source && consumer->mActive && consumer->ReadsFrom(source);
        change();
        const bool after = consumer && source && consumer->mActive && consumer->ReadsFrom(source);
        if (!before && after)
            source->AddConsumer();
        else if (before && !after)
            source->RemoveConsumer();
    } catch (...) {
        // On any exception the lock is released and the exception rethrown, so a failed change
        // never leaves the lock held.
        if (lock)
            lock->Release();
        throw;
    }
    if (lock)
        lock->Release();
}

void ZSignalBay::AddRoute(int importIndex, ZBay* producer, int exportIndex)
{
    ChangeRoute(importIndex, producer, exportIndex,
                [&] { ZBay::AddRoute(importIndex, producer, exportIndex); });
}

void ZSignalBay::RemoveRoute(int importIndex, ZBay* producer, int exportIndex)
{
    ChangeRoute(importIndex, producer, exportIndex,
                [&] { ZBay::RemoveRoute(importIndex, producer, exportIndex); });
}

boost::shared_ptr<ZBay> ZSignalBay::Clone()
{
    return boost::shared_ptr<ZBay>(new ZSignalBay(*this));
}

void ZSignalBay::DumpBays()
{
    ZTRACE("%ld active routes\n", static_cast<long>(mConsumerCount));
    for (const boost::shared_ptr<ZBay>& child : mChildren.GetItems())
        ZTRACE("%s contained\n", child->GetName());
}

void ZSignalBay::BroadcastMessage(boost::shared_ptr<ZMessage> message)
{
    for (const boost::shared_ptr<ZBay>& child : mChildren.GetItems())
        child->HandleZMessage(message);
}

void ZSignalBay::SetInputChannelCount(int)
{
    throw ZException(ZException::kFailed,
                     ZString("SetInputChannelCount not implemented in ZSignalBay, should be overridden!"),
                     ZString("ZSignalBay"), __LINE__);
}

// Only audio imports count as input channels; control imports are left out.
int ZSignalBay::GetInputChannelCount()
{
    return static_cast<int>(mAudioImports.Size());
}

void ZSignalBay::SetOutputChannelCount(int)
{
    throw ZException(ZException::kFailed,
                     ZString("SetOutputChannelCount not implemented in ZSignalBay, should be overridden!"),
                     ZString("ZSignalBay"), __LINE__);
}

int ZSignalBay::GetOutputChannelCount()
{
    return static_cast<int>(mAudioExports.Size());
}

void ZSignalBay::SampleRateChanged() {}

// A container holds no buffers of its own; only a leaf allocates, for each of its signal imports
// and exports.
void ZSignalBay::AllocateBuffers()
{
    if (CountChildren() > 0)
        return;
    for (ZPort* port : mImports)
        if (ZSignalPort* signal = AsSignal(port))
            signal->AllocateBuffer();
    for (ZPort* port : mExports)
        if (ZSignalPort* signal = AsSignal(port))
            signal->AllocateBuffer();
}

void ZSignalBay::SetMaxBuffer(int frames)
{
    ZTRACE("%s maxbuffer to %d\n", GetName(), frames);
    // Zero or a negative value is stored as 1. Children receive the raw value and clamp it
    // themselves.
    mMaxBuffer = frames > 0 ? frames : 1;
    for (const boost::shared_ptr<ZBay>& child : mChildren.GetItems())
        if (auto* signal = dynamic_cast<ZSignalBay*>(child.get()))
            signal->SetMaxBuffer(frames);
    AllocateBuffers();
}

void ZSignalBay::SetDefaults()
{
    for (const boost::shared_ptr<ZBay>& child : mChildren.GetItems())
        if (auto* signal = dynamic_cast<ZSignalBay*>(child.get()))
            signal->SetDefaults();
}

// The lock is made once, with a count of 1. Because signal->Prepare() comes before && ok, every
// child is prepared even after one has failed.
bool ZSignalBay::Prepare()
{
    if (!mProcessingLock)
        mProcessingLock = std::make_unique<ZSemaphore>("processing lock", 1);
    bool ok = true;
    for (const boost::shared_ptr<ZBay>& child : mChildren.GetItems())
        if (auto* signal = dynamic_cast<ZSignalBay*>(child.get()))
            ok = signal->Prepare() && ok;
    return ok;
}

void ZSignalBay::Reset()
{
    for (const boost::shared_ptr<ZBay>& child : mChildren.GetItems())
        if (auto* signal = dynamic_cast<ZSignalBay*>(child.get()))
            signal->Reset();
}

// Each signal import is reset for the new cycle. An import with a producer is marked unfilled and
// its producer is asked; one without a producer counts as filled at once, so Pull does not run
// anything for it.
void ZSignalBay::RequestImports()
{
    for (ZPort* port : mImports) {
        ZSignalPort* in = AsSignal(port);
        if (!in)
            continue;
        in->SetRequest(mPosition, mBudget);
        in->SetStarved(false);
        in->SetSafe(false);
        ZSignalBay* producer = OwnerOf(in->GetFirstPeer());
        if (producer) {
            in->SetFilled(false);
            in->SetValidCount(0);
            producer->OnRequest(in);
        } else {
            in->SetFilled(true);
        }
    }
}

// The first request after SetStartPosition fixes mOffset, and each request then maps its position
// into this bay's time. For example, start 100 and a first request at 1100 give offset 1000, so a
// later request at 1228 sets the position to 228. The largest budget among the requests wins.
void ZSignalBay::OnRequest(ZSignalPort* port)
{
    if (!mActive || !port)
        return;
    if (mRequestCount >= kMaxRequests) {
        // No room to hand this port a buffer after the pull: it reads nothing
        // this cycle rather than running this bay a second time.
        port->SetStarved(true);
        port->SetFilled(true);
        port->SetValidCount(0);
        ++mRequestOverflows;
        return;
    }
    mRequests[mRequestCount] = port;
    int64_t position = port->GetRequestPosition();
    if (mStartPending) {
        mOffset = position - mStartPosition;
        mStartPending = false;
    }
    mPosition = position - mOffset;
    if (port->GetRequestBudget() > mBudget)
        mBudget = port->GetRequestBudget();
    ++mRequestCount;
    // This bay asks upstream only once every consumer has asked, so its producers see one request
    // per cycle.
    if (mRequestCount == mConsumerCount)
        RequestImports();
}

// Runs the producers of unfilled imports first, then processes the frames the shortest audio
// import holds, up to the budget; control imports set no limit. For example, a budget of 256 with
// audio imports holding 256 and 128 frames gives n = 128.
void ZSignalBay::Pull()
{
    uint32_t n = mBudget;
    mPullStart = NowTicks();
    for (ZPort* port : mImports) {
        ZSignalPort* in = AsSignal(port);
        if (!in)
            continue;
        ZSignalPort* source = in->GetFirstSignalPeer();
        if (source && !in->IsStarved()) {
            if (!in->IsFilled()) {
                ZSignalBay* producer = OwnerOf(source);
                // An inactive producer took no request and runs no pull.
                if (producer && producer->mActive)
                    producer->Pull();
                else
                    source = nullptr;
            }
            in->SetValidCount(source ? source->GetValidCount() : 0);
        } else {
            in->SetValidCount(0);
        }
        if (in->GetType() == ZPort::kAudio)
            n = std::min(n, in->GetValidCount());
    }
    ProcessBlock(mPosition, n, CountExports());
    // The budget goes back to 0 so the next cycle's requests raise it from nothing.
    mBudget = 0;
    for (int i = 0; i < mRequestCount; ++i) {
        ZSignalPort* asking = mRequests[i];
        ZSignalPort* mine = asking->GetFirstSignalPeer();
        if (mine) {
            // Each asking port gets the buffer and safe flag of the export it is routed to, and is
            // marked filled.
            asking->SetBuffer(mine->GetBuffer());
            asking->SetSafe(mine->IsSafe());
            asking->SetFilled(true);
        }
        mRequests[i] = nullptr;
    }
    mPullEnd = NowTicks();
    mRequestCount = 0;
}

uint64_t ZSignalBay::GetPullStartTime() const
{
    return TicksToMicroseconds(mPullStart);
}

uint64_t ZSignalBay::GetPullEndTime() const
{
    return TicksToMicroseconds(mPullEnd);
}

void ZSignalBay::ProcessBlock(int64_t, uint64_t, int) {}

// Drives this bay itself over [start, end) in passes of up to mMaxBuffer frames each. Each pass
// advances by the valid count of the last import; for example, passes yielding 512 and then 488
// cover 0 to 1000. mPosition is restored afterwards.
void ZSignalBay::ProcessRange(int64_t start, int64_t end)
{
    if (mImports.empty())
        return;
    const int64_t ownPosition = mPosition;
    int64_t local = start;
    while (local < end) {
        // Each pass asks for a full block from the local position.
        mBudget = static_cast<uint32_t>(mMaxBuffer);
        mPosition = local;
        for (ZPort* port : mImports)
            if (ZSignalPort* in = AsSignal(port))
                in->SetRequest(local, 128);
        RequestImports();
        Pull();
        ZSignalPort* last = AsSignal(mImports.back());
        const uint32_t produced = last ? last->GetValidCount() : 0;
        if (produced == 0)
            break; // no progress: stop instead of looping for ever
        local += produced;
    }
    mPosition = ownPosition;
}

// The pending flag makes the next OnRequest recompute mOffset. With recursive set, bays upstream
// get offset 0 but keep their own pending state.
void ZSignalBay::SetStartPosition(int64_t position, bool recursive)
{
    mStartPosition = position;
    mPosition = position;
    mStartPending = true;
    mOffset = 0;
    if (recursive) {
        auto above = UpstreamSet(true, true);
        for (ZBay* bay : above->GetItems())
            if (auto* signal = dynamic_cast<ZSignalBay*>(bay))
                signal->mOffset = 0;
    }
}

int64_t ZSignalBay::GetPosition()
{
    return mPosition;
}

void ZSignalBay::SetLatency(int frames)
{
    mLatency = frames;
}

// A leaf reports what SetLatency stored. A container reports the sum of its signal children's
// latencies.
int ZSignalBay::GetLatency()
{
    if (CountChildren() == 0)
        return mLatency;
    int sum = 0;
    for (const boost::shared_ptr<ZBay>& child : mChildren.GetItems())
        if (auto* signal = dynamic_cast<ZSignalBay*>(child.get()))
            sum += signal->GetLatency();
    return sum;
}

// Walks upstream from the import along first routes, going on through each owner's first audio
// import, and adds that owner's latency under this class's own rule; negative values count as 0.
// The walk stops at until, at the end of the chain, after 256 hops or at kMaxChainLatency, and the
// sum is capped at that maximum.
int ZSignalBay::LatencyAhead(ZPort* import, const ZPort* until)
{
    auto sourceOf = [](ZPort* port) -> ZPort* {
        const ZRouteEntry* route = port ? port->GetRoute(0) : nullptr;
        return route ? route->port : nullptr;
    };
    long long sum = 0;
    ZPort* at = sourceOf(import);
    for (int hops = 0; at && at != until && hops < 256; ++hops) {
        auto* owner = dynamic_cast<ZSignalBay*>(at->GetOwner());
        if (!owner)
            break;
        sum += std::max(0, owner->ZSignalBay::GetLatency());
        if (sum >= kMaxChainLatency)
            break;
        at = sourceOf(owner->GetAudioImport(0));
    }
    return static_cast<int>(std::min<long long>(sum, kMaxChainLatency));
}

boost::shared_ptr<ZXMLElement> ZSignalBay::MakePresetElement(const char* name)
{
    boost::shared_ptr<ZXMLElement> preset(new ZXMLElement("preset"));
    // A null name becomes an empty name attribute.
    preset->SetAttribute("name", name ? name : "");
    return preset;
}

void ZSignalBay::DetachElement(boost::shared_ptr<ZElement>& element)
{
    if (!element)
        return;
    // This bay stops handling the element, and the caller's pointer is then cleared.
    element->RemoveHandler(this);
    element.reset();
}

void ZSignalBay::AddFrameworkClasses()
{
    // Registers the three bay class names, each with a standard creator, under the names
    // GetClassName-style lookups use.
    AddFrameworkClass("ZSignalBayClass", &MakeStandardCreator<ZSignalBay>);
    AddFrameworkClass("ZElementBayClass", &MakeStandardCreator<ZElementBay>);
    AddFrameworkClass("ZThruBayClass", &MakeStandardCreator<ZThruBay>);
}

} // namespace osmy
