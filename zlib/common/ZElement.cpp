/*
 * Implements ZElement, a typed value node (group, discrete choice list, float, 64-bit position,
 * buffer or range) that is built from an "element" XML tag, written back by ExtractHeader and
 * ExtractBody, and read again by Restore. Changes reach attached handlers in one of two ways:
 * posted at once, or deferred by storing a single atomic mark word (changed bit, processing-told
 * bit and the writer's address) that a later tick collects by walking the tree with
 * PostMarkedChanges. Host writes queue a ready-made notice, in order, on each processing handler's
 * looper before they mark. Processing writes are refused while such a notice is still queued, and
 * otherwise go directly to the processing handlers. Buffer elements also pass each write to an
 * optional handover object and let it fold its data back in before a read.
 */
#include "ZElement.h"

#include "ZBuffer.h"
#include "ZBufferHandover.h"
#include "ZClassRegistry.h"
#include "ZElementSerial.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZResourcePack.h"
#include "ZResources.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "ZApp.h"
#include "ZLooper.h"

namespace osmy {

namespace {

// The mark keeps a handler's address in the bits above bit 0.
static_assert(alignof(ZHandler) >= 4, "the changed mark needs bits 0 and 1 of a handler's address");
// Bit 0 of mMark means a change is waiting for the tick. The static_assert guarantees that a
// handler's address always has bits 0 and 1 clear, so both flags fit beside the pointer.
constexpr uintptr_t kChangedBit = 1;
// The processing handlers have this change already (given to them in order, on
// the processing thread): the tick tells only the others.
constexpr uintptr_t kProcessingToldBit = 2;
// Clearing these bits from mMark leaves the writer's handler pointer; GetHostWriter and
// PostMarkedChange both read the writer this way.
constexpr uintptr_t kMarkBits = kChangedBit | kProcessingToldBit;

// Serial ids are never reused, so a notice (or a pending-change entry in a
// looper) of a destroyed element can never be taken for a later element made
// at the same address.
uint32_t NextElementId()
{
    // The serial is cut to 32 bits because the id travels in every notice as the int32 "elementid"
    // field.
    return static_cast<uint32_t>(ZElementSerial::Next());
}

// False when either side is null, so a tag with no "name" or "class" attribute never matches.
bool SameText(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// Creates elements from "element" tags for a registry.
class ZElementCreator : public ZCreator {
public:
    // The registry's maker for "ZElementClass" tags. Every instance it makes uses the application
    // as its looper.
    explicit ZElementCreator(ZApp* app) : mApp(app) {}
    void CreateInstance(boost::shared_ptr<ZObject>& result,
                        const boost::shared_ptr<ZXMLElement>& element) override
    {
        result = boost::shared_ptr<ZObject>(new ZElement(element, LooperOf(mApp)));
    }

    // A plain upcast: a null application gives a null looper.
    static ZLooper* LooperOf(ZApp* app)
    {
        return app; // an application is its own looper
    }

private:
    ZApp* mApp;
};

// Passed to AddFrameworkClass, which calls it with an application to get that application's
// creator.
std::unique_ptr<ZCreator> MakeElementCreator(ZApp* app)
{
    return std::make_unique<ZElementCreator>(app);
}

// A name's position here is the code stored in mType, and TypeName maps the code back. The order
// therefore has to follow the values of ZGROUP through ZRANGE that the switches test.
const char* const kTypeNames[] = {"ZGROUP", "ZMESSAGE", "ZDISCRETE", "ZFLOAT", "ZPOS", "ZBUFFER", "ZRANGE"};
// As with the type names, a name's position is the value kept in mUnits and returned by UnitsName.
const char* const kUnitsNames[] = {"Generic",   "Percent", "Seconds", "SampleFrames",
                                   "Phase",     "Rate",    "Hertz",   "Cents",
                                   "Decibels",  "LinearGain", "Milliseconds"};

// A range from a start and an inclusive end, as XML gives it.
boost::shared_ptr<ZRange> RangeFromInclusive(int64_t start, int64_t inclusiveEnd)
{
    // Example: start 10 with inclusive end 19 gives length 10. End 9 passes the test and gives
    // length 0. End 5 fails the test and also gives 0. Start at the lowest int64 with end at the
    // highest makes the 128-bit width 2^64, which saturates to the int64 maximum.
    int64_t length = 0;
    if (inclusiveEnd >= start - 1 || start == std::numeric_limits<int64_t>::min()) {
        // end + 1 - start without overflowing; saturates for spans beyond 64 bits.
        __int128 wide = static_cast<__int128>(inclusiveEnd) + 1 - start;
        if (wide > std::numeric_limits<int64_t>::max()) {
            wide = std::numeric_limits<int64_t>::max();
        }
        // A width of zero or below becomes an empty range at the given start.
        length = wide > 0 ? static_cast<int64_t>(wide) : 0;
    }
    return boost::shared_ptr<ZRange>(new ZRange(ZRange::FromStartLength(start, length)));
}

// The inverse of RangeFromInclusive, computed in 128 bits and clamped to int64. Example: start 10,
// length 10 gives 19. The empty range at 0 gives -1, which reads back through RangeFromInclusive
// as length 0.
int64_t InclusiveEnd(const ZRange& range)
{
    __int128 end = static_cast<__int128>(range.GetStart()) + range.GetLength() - 1;
    end = std::clamp<__int128>(end, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
    return static_cast<int64_t>(end);
}

} // namespace

DiscreteItem::~DiscreteItem() = default;

// ---------------------------------------------------------------------------
// Construction

ZElement::ZElement(const char* name, int type, ZLooper* looper, uint32_t bufferLength)
    : ZHandler(name, looper), mId(NextElementId()), mType(type)
{
    // Only buffer elements own a ZBuffer. The buffer methods reach mBuffer only after CheckType
    // has confirmed the type.
    if (type == ZBUFFER) {
        mBuffer = std::make_unique<ZBuffer>(bufferLength, "ElementBuffer");
    }
}

// Reads in a fixed order: labels, type, flags, units, then the values for the chosen type. Any
// attribute that is absent keeps the member's default.
ZElement::ZElement(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZHandler(element, looper), mId(NextElementId())
{
    // A null tag leaves every member at its default.
    if (!element) {
        return;
    }
    ReadLabels(element);

    // Without a "type" attribute, mType keeps its default. An unlisted name throws, so no element
    // with an unknown code is ever built.
    if (const char* type = element->GetAttribute("type")) {
        int found = -1;
        for (int i = 0; i < static_cast<int>(std::size(kTypeNames)); ++i) {
            if (std::strcmp(type, kTypeNames[i]) == 0) {
                found = i;
            }
        }
        if (found < 0) {
            ZTHROW(ZException::kFailed, "Unrecognized Element Type.");
        }
        mType = found;
    }

    mArchivable = element->GetBoolAttribute("archivable");
    mExposed = element->GetBoolAttribute("exposed");

    // Units work like the type: absent means the default, and an unlisted name throws.
    if (const char* units = element->GetAttribute("units")) {
        int found = -1;
        for (int i = 0; i < static_cast<int>(std::size(kUnitsNames)); ++i) {
            if (std::strcmp(units, kUnitsNames[i]) == 0) {
                found = i;
            }
        }
        if (found < 0) {
            ZTHROW(ZException::kFailed, "Unrecognized Units Type.");
        }
        mUnits = found;
    }

    switch (mType) {
    case ZGROUP:
        if (auto sub = element->FindFirstChild("subelements")) {
            AddChildElements(sub);
        }
        break;
    case ZMESSAGE:
        // A ZMESSAGE description is rejected here even though TypeName still names that type.
        ZTHROW(ZException::kFailed, "Unknown element type!");
    case ZDISCRETE:
        // Each "discrete" child becomes a choice in document order, so a choice's index is its
        // position among those children. Each append runs NotifyDiscreteListChanged, but the
        // stored value and default below are read after that and are not pulled into the list.
        for (int i = 0, n = element->CountChildren(); i < n; ++i) {
            auto child = element->GetChild(i);
            if (child && child->IsTag("discrete")) {
                AddDiscreteValue(child);
            }
        }
        // Not clamped: descriptions use -1 for no choice.
        if (element->HasAttribute("int32value")) {
            mDiscreteValue.store(element->GetIntAttribute("int32value"));
        }
        if (element->HasAttribute("int32default")) {
            mDiscreteDefault.store(element->GetIntAttribute("int32default"));
        }
        break;
    case ZFLOAT:
        // Each float field is set only when its attribute exists, so a tag with only "floatvalue"
        // keeps the default minimum and maximum.
        if (element->HasAttribute("floatvalue")) {
            mFloatValue.store(element->GetFloatAttribute("floatvalue"));
        }
        if (element->HasAttribute("floatdefault")) {
            mFloatDefault.store(element->GetFloatAttribute("floatdefault"));
        }
        if (element->HasAttribute("min")) {
            mMin.store(element->GetFloatAttribute("min"));
        }
        if (element->HasAttribute("max")) {
            mMax.store(element->GetFloatAttribute("max"));
        }
        break;
    case ZPOS:
        if (element->HasAttribute("int64value")) {
            mPosition.store(element->GetInt64Attribute("int64value"));
        }
        break;
    // The "length" attribute must lie between 1 and ZBuffer::kMaxRestoredLength, or construction
    // throws. The buffer gets that length and then restores its data from the tag. No handover can
    // be attached yet, so NoteBufferWritten only advances the write counter here.
    case ZBUFFER: {
        if (element->HasAttribute("buffermin")) {
            mBufferMin.store(element->GetFloatAttribute("buffermin"));
        }
        if (element->HasAttribute("buffermax")) {
            mBufferMax.store(element->GetFloatAttribute("buffermax"));
        }
        auto buffer = element->FindFirstChild("buffer");
        if (!buffer) {
            ZTHROW(ZException::kFailed, "Buffer element without a buffer.");
        }
        int32_t length = buffer->GetIntAttribute("length");
        if (length <= 0 || static_cast<uint32_t>(length) > ZBuffer::kMaxRestoredLength) {
            ZTHROW(ZException::kFailed, "Buffer element with an invalid buffer length.");
        }
        mBuffer = std::make_unique<ZBuffer>(static_cast<uint32_t>(length), "ElementBuffer");
        mBuffer->Restore(buffer, false);
        NoteBufferWritten();
        break;
    }
    case ZRANGE:
        ReadRanges(element);
        break;
    default:
        break;
    }
}

// Children are shared and may outlive this element. Clearing their back pointer stops
// AddChildElement's ancestor walk from reaching this element after it is gone, and lets another
// group adopt them.
ZElement::~ZElement()
{
    for (auto& child : mChildren) {
        if (child && child->mParent == this) {
            child->mParent = nullptr;
        }
    }
}

// Each "label" child fills one slot: full, medium or short. A later label of the same type
// replaces an earlier one.
void ZElement::ReadLabels(const boost::shared_ptr<ZXMLElement>& element)
{
    for (int i = 0, n = element->CountChildren(); i < n; ++i) {
        auto child = element->GetChild(i);
        if (!child || !child->IsTag("label")) {
            continue;
        }
        // The inline "text" attribute is the fallback whenever there is no "key" or the lookup
        // fails.
        ZString text(*child->GetStringAttribute("text"));
        if (child->HasAttribute("key")) {
            // Through the application, so the language pack's text wins over the module's
            // like every other resource text; without one, the module's table.
            const int key = child->GetIntAttribute("key");
            ZString loaded;
            ZApp* app = GetApp();
            const bool found = app ? app->LoadResourceString(key, loaded)
                                   : key >= 0 && LoadResourceString(ZResourcePack(), static_cast<uint32_t>(key), loaded);
            if (found) {
                text = loaded;
                // Only text loaded from resources is cut to 1024 units; inline text is kept whole.
                if (text.Length() > 1024) {
                    text = ZString(std::u16string_view(text.View().substr(0, 1024)));
                }
            }
        }
        // A missing or unknown "type" attribute gives a full label.
        int type = kLabelFull;
        if (child->AttributeEquals("type", "medium")) {
            type = kLabelMedium;
        } else if (child->AttributeEquals("type", "short")) {
            type = kLabelShort;
        }
        mLabels[type] = text;
    }
}

// Both ranges come from inclusive start/end pairs. See RangeFromInclusive for how an end below the
// start is handled.
void ZElement::ReadRanges(const boost::shared_ptr<ZXMLElement>& element)
{
    // 64-bit reads, so positions beyond 32 bits survive a write and a read.
    mRange = RangeFromInclusive(element->GetInt64Attribute("rangeStart"), element->GetInt64Attribute("rangeEnd"));
    mRangeLimit = RangeFromInclusive(element->GetInt64Attribute("rangeMin"), element->GetInt64Attribute("rangeMax"));
}

// Registers the creator under the same class name that GetClassName and ExtractHeader write, so
// the registry can rebuild saved elements.
void ZElement::AddFrameworkClasses()
{
    AddFrameworkClass("ZElementClass", &MakeElementCreator);
}

// ---------------------------------------------------------------------------
// ZObject and ZHandler parts

const char* ZElement::GetClassName() const
{
    return "ZElementClass";
}

void ZElement::HandleZMessage(boost::shared_ptr<ZMessage>) {}

const char* ZElement::TypeName(int type)
{
    // Null outside the table; ExtractBody throws when it gets null.
    return type >= 0 && type < static_cast<int>(std::size(kTypeNames)) ? kTypeNames[type] : nullptr;
}

const char* ZElement::UnitsName(int units)
{
    return units >= 0 && units < static_cast<int>(std::size(kUnitsNames)) ? kUnitsNames[units] : nullptr;
}

// Every typed accessor calls this first. On a type mismatch it throws before anything is read or
// changed.
void ZElement::CheckType(int type, const char* text) const
{
    if (mType != type) {
        ZTHROW(ZException::kFailed, text);
    }
}

// ---------------------------------------------------------------------------
// Labels, units, changed flag

ZString ZElement::GetFittingLabel(int maxLength)
{
    // Labels are visited in ascending label-type order, and the first whose length is at most
    // maxLength is returned. When none fits, the label with the highest type is returned. With no
    // labels at all, the name is returned whatever its length.
    if (mLabels.empty()) {
        return ZString(GetName());
    }
    for (const auto& [type, text] : mLabels) {
        if (text.Length() <= maxLength) {
            return text;
        }
    }
    return mLabels.rbegin()->second;
}

ZString ZElement::GetLabel(int labelType)
{
    auto found = mLabels.find(labelType);
    // Falls back to the element's name when no label of that type exists.
    return found != mLabels.end() ? found->second : ZString(GetName());
}

void ZElement::SetLabel(const ZString& text, int labelType)
{
    mLabels[labelType] = text;
}

void ZElement::ClearLabels()
{
    mLabels.clear();
}

int ZElement::GetUnits()
{
    return mUnits;
}

bool ZElement::IsChanged()
{
    // Only bit 0 counts. The writer pointer and the told bit matter only alongside it.
    return (mMark.load(std::memory_order_acquire) & kChangedBit) != 0;
}

void ZElement::ClearChanged()
{
    // Zeroes the whole word, dropping the writer and the told bit as well, so the next tick posts
    // nothing for this element.
    mMark.store(0, std::memory_order_release);
}

ZHandler* ZElement::GetHostWriter() const
{
    // The handler that last marked a host change, or null after a plain deferred change, a tick,
    // or ClearChanged.
    return reinterpret_cast<ZHandler*>(mMark.load(std::memory_order_acquire) & ~kMarkBits);
}

// ---------------------------------------------------------------------------
// Message values

boost::shared_ptr<ZMessage> ZElement::GetValue()
{
    // Both value-message methods throw for every ZElement, whatever its type.
    ZTHROW(ZException::kFailed, "This element doesn't have GetValue()");
}

void ZElement::SetValue(boost::shared_ptr<ZMessage>, bool)
{
    ZTHROW(ZException::kFailed, "This element doesn't have GetValue()");
}

// ---------------------------------------------------------------------------
// Discrete values

int ZElement::CountDiscreteValues()
{
    CheckType(ZDISCRETE, "CountDiscreteValues() called on a non discrete element.");
    // Read from the atomic mirror, without taking the list's lock.
    return mDiscreteCount.load(std::memory_order_acquire);
}

boost::shared_ptr<ZString> ZElement::GetDiscreteString(int index)
{
    CheckType(ZDISCRETE, "GetDiscreteString() called on a non discrete element.");
    // An index out of range or an empty slot gives a new empty string, never null. The lookup runs
    // under the list's lock.
    boost::shared_ptr<ZString> result(new ZString());
    ZSemaphoreLocker lock(mDiscreteList.GetLock());
    if (index >= 0 && static_cast<std::size_t>(index) < mDiscreteList.Size()) {
        auto item = mDiscreteList.At(static_cast<std::size_t>(index));
        if (item) {
            *result = item->mName;
        }
    }
    return result;
}

// After clearing, NotifyDiscreteListChanged pulls a value or default of 0 or more down to 0, and
// leaves -1 as it is. The ZELEMENTUPDATED notice goes out even when silent; silent only skips the
// deferred change mark.
void ZElement::RemoveDiscreteValues(bool silent)
{
    CheckType(ZDISCRETE, "RemoveDiscreteValues() called on a non discrete element.");
    {
        ZSemaphoreLocker lock(mDiscreteList.GetLock());
        mDiscreteList.ClearNodes();
        mDiscreteCount.store(0, std::memory_order_release);
    }
    NotifyDiscreteListChanged(nullptr);
    if (!silent) {
        NotifyChanged(nullptr, true);
    }
}

// Example: with 3 choices, last is 2, so 5 becomes 2 and -4 becomes -1. With no choices, every
// index becomes -1.
int ZElement::ClampIndex(int index) const
{
    // -1 means no choice; nothing above the last choice (count - 1, which is -1
    // for an empty list).
    int last = mDiscreteCount.load(std::memory_order_acquire) - 1;
    if (index > last) {
        index = last;
    }
    return index < -1 ? -1 : index;
}

void ZElement::SetDiscrete(int index, bool silent)
{
    CheckType(ZDISCRETE, "SetDiscrete() called on a non discrete element.");
    // Silent stores the clamped value without marking, so no handler hears of it unless something
    // else marks the element.
    mDiscreteValue.store(ClampIndex(index), std::memory_order_release);
    if (!silent) {
        NotifyChanged(nullptr, true);
    }
}

int ZElement::GetDiscrete()
{
    CheckType(ZDISCRETE, "GetDiscrete() called on a non discrete element.");
    return mDiscreteValue.load(std::memory_order_acquire);
}

void ZElement::SetDiscreteDefault(int index)
{
    CheckType(ZDISCRETE, "SetDiscreteDefault() called on a non discrete element.");
    // Neither clamped nor announced. NotifyDiscreteListChanged pulls it down only when the list
    // later changes.
    mDiscreteDefault.store(index, std::memory_order_release);
}

int ZElement::GetDiscreteDefault()
{
    CheckType(ZDISCRETE, "GetDiscrete() called on a non discrete element.");
    return mDiscreteDefault.load(std::memory_order_acquire);
}

// The push and the count update happen under the same lock, so readers of mDiscreteCount never see
// a count larger than the list. The update notice is posted after the lock is released. Returns
// the new choice's index.
int ZElement::AppendChoice(const boost::shared_ptr<DiscreteItem>& item)
{
    int index;
    {
        ZSemaphoreLocker lock(mDiscreteList.GetLock());
        mDiscreteList.GetItems().push_back(item);
        index = static_cast<int>(mDiscreteList.Size()) - 1;
        mDiscreteCount.store(index + 1, std::memory_order_release);
    }
    NotifyDiscreteListChanged(nullptr);
    return index;
}

int ZElement::AddDiscreteValue(const ZString& name)
{
    CheckType(ZDISCRETE, "AddDiscreteValue() called on a non discrete element.");
    boost::shared_ptr<DiscreteItem> item(new DiscreteItem);
    item->mName = name;
    return AppendChoice(item);
}

int ZElement::AddDiscreteValue(const boost::shared_ptr<ZString>& name)
{
    CheckType(ZDISCRETE, "AddDiscreteValue() called on a non discrete element.");
    // A null name still adds a choice, with empty text.
    return AddDiscreteValue(name ? *name : ZString());
}

int ZElement::AddDiscreteValue(const boost::shared_ptr<ZXMLElement>& discrete)
{
    // A null tag adds a nameless choice with no tag. Otherwise the choice keeps the tag itself
    // along with its "name".
    CheckType(ZDISCRETE, "AddDiscreteValue() called on a non discrete element.");
    boost::shared_ptr<DiscreteItem> item(new DiscreteItem);
    if (discrete) {
        item->mName = *discrete->GetStringAttribute("name");
        item->mElement = discrete;
    }
    return AppendChoice(item);
}

// ---------------------------------------------------------------------------
// Float values

void ZElement::SetZFloat(float value, bool silent)
{
    // No range check and no NaN check: any float is stored as given.
    CheckType(ZFLOAT, "SetZFloat() called on a non float element.");
    mFloatValue.store(value, std::memory_order_release);
    if (!silent) {
        NotifyChanged(nullptr, true);
    }
}

// Example: with minimum 0 and maximum 1, 1.5 is stored as 1 and -2 as 0. A result equal to the
// current value returns without a notice, so repeated equal writes do not mark the element.
void ZElement::SetZFloatClamped(float value, bool silent)
{
    CheckType(ZFLOAT, "SetZFloat() called on a non float element.");
    if (std::isnan(value)) {
        return; // no place in any range
    }
    float minimum = mMin.load(std::memory_order_acquire);
    float maximum = mMax.load(std::memory_order_acquire);
    if (value > maximum) {
        value = maximum;
    } else if (value < minimum) {
        value = minimum;
    }
    if (value == mFloatValue.load(std::memory_order_acquire)) {
        return;
    }
    SetZFloat(value, silent);
}

float ZElement::GetZFloat()
{
    CheckType(ZFLOAT, "GetZFloat() called on a non float element.");
    return mFloatValue.load(std::memory_order_acquire);
}

void ZElement::SetZFloatDefault(float value)
{
    CheckType(ZFLOAT, "SetZFloatDefault() called on a non float element.");
    mFloatDefault.store(value, std::memory_order_release);
}

float ZElement::GetZFloatDefault()
{
    CheckType(ZFLOAT, "GetZFloatDefault() called on a non float element.");
    return mFloatDefault.load(std::memory_order_acquire);
}

// The current value is not brought into the new range. NotifyUpdated marks a deferred change and
// also posts ZELEMENTUPDATED at once.
void ZElement::SetRange(float minimum, float maximum, bool silent)
{
    CheckType(ZFLOAT, "SetRange() called on a non float element.");
    mMin.store(minimum, std::memory_order_release);
    mMax.store(maximum, std::memory_order_release);
    if (!silent) {
        NotifyUpdated(nullptr);
    }
}

float ZElement::Range()
{
    CheckType(ZFLOAT, "Range() called on a non float element.");
    return mMax.load(std::memory_order_acquire) - mMin.load(std::memory_order_acquire);
}

float ZElement::Min()
{
    CheckType(ZFLOAT, "Min() called on a non float element.");
    return mMin.load(std::memory_order_acquire);
}

float ZElement::Max()
{
    CheckType(ZFLOAT, "Max() called on a non float element.");
    return mMax.load(std::memory_order_acquire);
}

// The value is clamped into the range first, then divided in double. Example: range 20 to 20000
// with value 10 gives 0, and 20000 gives 1.
float ZElement::GetNormalizedValue()
{
    CheckType(ZFLOAT, "GetNormalizedValue() called on a non float element.");
    float minimum = mMin.load(std::memory_order_acquire);
    float maximum = mMax.load(std::memory_order_acquire);
    float v = mFloatValue.load(std::memory_order_acquire);
    if (v > maximum) {
        v = maximum;
    } else if (v < minimum) {
        v = minimum;
    }
    if (maximum == minimum) {
        return 0.0f; // an empty range has no position within it
    }
    return static_cast<float>((static_cast<double>(v) - minimum) / (static_cast<double>(maximum) - minimum));
}

// No clamping here. Example: 5 in 0..10 gives 0.5, and 15 gives 1.5.
float NormalizeValue(float value, float minimum, float maximum)
{
    long double span = static_cast<long double>(maximum) - minimum;
    return static_cast<float>((static_cast<long double>(value) - minimum) / span);
}

// The inverse of NormalizeValue. Example: 0.5 in 0..10 gives 5.
float DenormalizeValue(float normalised, float minimum, float maximum)
{
    return static_cast<float>(minimum + (static_cast<double>(maximum) - minimum) * normalised);
}

// ---------------------------------------------------------------------------
// Position, buffer, range

void ZElement::SetZPos(int64_t value)
{
    CheckType(ZPOS, "SetZPos() called on a non zpos element.");
    mPosition.store(value, std::memory_order_release);
    // Every position write marks a deferred change; there is no silent form.
    NotifyChanged(nullptr, true);
}

int64_t ZElement::GetZPos()
{
    CheckType(ZPOS, "GetZPos() called on a non zpos element.");
    return mPosition.load(std::memory_order_acquire);
}

void ZElement::SetZBuffer(const ZBuffer& buffer, bool silent)
{
    CheckType(ZBUFFER, "SetZBuffer() called on a non buffer element.");
    // Copying a buffer onto itself is skipped, so callers may pass GetZBuffer()'s own buffer back
    // after editing it in place.
    if (&buffer != mBuffer.get()) {
        mBuffer->Copy(buffer);
    }
    if (!silent) {
        NoteBufferWritten();
        NotifyChanged(nullptr, true);
    } else if (mHandover) {
        // Silent for the handlers, not for the processing side.
        NoteBufferWritten();
    }
}

ZBuffer* ZElement::GetZBuffer()
{
    CheckType(ZBUFFER, "GetZBuffer() called on a non buffer element.");
    // Lets the handover fold its data into this element's buffer before the pointer is returned,
    // which is why ExtractBody reads the buffer through here.
    if (mHandover) {
        mHandover->Fold(mBuffer->GetData(), mBuffer->GetLength());
    }
    return mBuffer.get();
}

void ZElement::NoteBufferWritten()
{
    // Counts every write, whether or not a handover is attached.
    mBufferWrites.fetch_add(1, std::memory_order_acq_rel);
    if (mHandover && mBuffer) {
        mHandover->HandOver(mBuffer->GetData(), mBuffer->GetLength());
    }
}

void ZElement::SetBufferHandover(const boost::shared_ptr<ZBufferHandover>& handover)
{
    CheckType(ZBUFFER, "SetBufferHandover() called on a non buffer element.");
    // A null handover detaches the current one. Current contents reach a new handover only at the
    // next write.
    mHandover = handover;
}

void ZElement::SetZBufferRange(float minimum, float maximum)
{
    CheckType(ZBUFFER, "SetZBufferRange() called on a non buffer element.");
    mBufferMin.store(minimum, std::memory_order_release);
    mBufferMax.store(maximum, std::memory_order_release);
    // Always announced: marks a deferred change and posts ZELEMENTUPDATED at once.
    NotifyUpdated(nullptr);
}

float ZElement::ZBufferMin()
{
    CheckType(ZBUFFER, "ZBufferMin() called on a non buffer element.");
    return mBufferMin.load(std::memory_order_acquire);
}

float ZElement::ZBufferMax()
{
    CheckType(ZBUFFER, "ZBufferMax() called on a non buffer element.");
    return mBufferMax.load(std::memory_order_acquire);
}

void ZElement::SetZRange(boost::shared_ptr<ZRange> range)
{
    CheckType(ZRANGE, "SetZRange() called on a non ZRange element.");
    // Keeps its own copy, so later changes to the caller's range do not touch the element. A null
    // range clears the value. Both range setters always mark.
    mRange = range ? boost::shared_ptr<ZRange>(new ZRange(*range)) : boost::shared_ptr<ZRange>();
    NotifyChanged(nullptr, true);
}

boost::shared_ptr<ZRange> ZElement::GetZRange()
{
    CheckType(ZRANGE, "GetZRange() called on a non zpos element.");
    // Hands out a copy for the same reason. Null when the range was never set or was cleared.
    return mRange ? boost::shared_ptr<ZRange>(new ZRange(*mRange)) : boost::shared_ptr<ZRange>();
}

void ZElement::SetZRangeLimit(boost::shared_ptr<ZRange> range)
{
    CheckType(ZRANGE, "SetZRangeLimit() called on a non ZRange element.");
    mRangeLimit = range ? boost::shared_ptr<ZRange>(new ZRange(*range)) : boost::shared_ptr<ZRange>();
    NotifyChanged(nullptr, true);
}

boost::shared_ptr<ZRange> ZElement::GetZRangeLimit()
{
    CheckType(ZRANGE, "GetZRange() called on a non zpos element.");
    return mRangeLimit ? boost::shared_ptr<ZRange>(new ZRange(*mRangeLimit)) : boost::shared_ptr<ZRange>();
}

// ---------------------------------------------------------------------------
// Children

int ZElement::CountChildElements()
{
    return static_cast<int>(mChildren.size());
}

// On failure, child is left untouched.
bool ZElement::GetChildElement(boost::shared_ptr<ZElement>& child, int index)
{
    if (index < 0 || index >= static_cast<int>(mChildren.size())) {
        return false;
    }
    child = mChildren[static_cast<std::size_t>(index)];
    return true;
}

bool ZElement::FindChildElement(const ZString& name, boost::shared_ptr<ZElement>& found)
{
    std::string narrow = name.ToStdString();
    return FindChildElement(narrow.c_str(), found);
}

// The search is depth first: each child's name is checked before its own descendants, then the
// next sibling. So a matching grandchild under the first child is found before a matching second
// child. Children are never null because AddChildElement rejects null.
bool ZElement::FindChildElement(const char* name, boost::shared_ptr<ZElement>& found)
{
    if (name == nullptr) {
        return false;
    }
    for (const auto& child : mChildren) {
        if (std::strcmp(child->GetName(), name) == 0) {
            found = child;
            return true;
        }
        if (child->FindChildElement(name, found)) {
            return true;
        }
    }
    return false;
}

void ZElement::AddChildElement(boost::shared_ptr<ZElement> child)
{
    // Refuses a child that already has a parent; it must leave that parent's destructor first.
    if (!child || child->mParent != nullptr) {
        return;
    }
    // A child that is this element or one of its ancestors would make a cycle.
    for (ZElement* up = this; up != nullptr; up = up->mParent) {
        if (up == child.get()) {
            return;
        }
    }
    mChildren.push_back(child);
    child->mParent = this;
    // Posts ZELEMENTUPDATED to this element's handlers so they can see the new child list.
    NotifyDiscreteListChanged(nullptr);
}

// Each "element" tag is made by the registry from its "class" attribute; other tags are skipped. A
// tag that yields no ZElement throws, and children added before it stay attached.
void ZElement::AddChildElements(const boost::shared_ptr<ZXMLElement>& subelements)
{
    if (!subelements) {
        return;
    }
    ZClassRegistry* registry = ZClassRegistry::ForApp(GetApp());
    for (int i = 0, n = subelements->CountChildren(); i < n; ++i) {
        auto tag = subelements->GetChild(i);
        if (!tag || !tag->IsTag("element")) {
            continue;
        }
        const char* className = tag->GetAttribute("class");
        const char* name = tag->GetAttribute("name");
        boost::shared_ptr<ZObject> object;
        if (registry != nullptr) {
            object = registry->CreateObject(className, tag);
        } else if (SameText(className, "ZElementClass")) {
            // No application to ask (an element made outside a document): plain
            // elements are still made, with this element's looper.
            object = boost::shared_ptr<ZObject>(new ZElement(tag, GetLooper()));
        }
        auto element = boost::dynamic_pointer_cast<ZElement>(object);
        if (!element) {
            std::string text = std::string("ERROR (ZElement::AddChildElements) '") + (className ? className : "") +
                               "' class (name='" + (name ? name : "") + "') found in XML, unable to make instance!\n";
            ZTHROW(ZException::kFailed, text.c_str());
        }
        AddChildElement(element);
    }
}

// ---------------------------------------------------------------------------
// Handlers and notices

void ZElement::AddHandler(ZHandler* handler)
{
    if (handler == nullptr) {
        return;
    }
    // Duplicates are not checked, so a handler added twice hears each notice twice. The count
    // mirror lets other threads read the size without touching the vector.
    mHandlers.push_back(handler);
    mHandlerCount.store(static_cast<int32_t>(mHandlers.size()), std::memory_order_release);
    boost::shared_ptr<ZMessage> message(new ZMessage(ZATTACHEDTOELEMENT));
    message->AddInt32("elementid", static_cast<int32_t>(mId));
    handler->PostMessage(message);
}

void ZElement::RemoveHandler(ZHandler* handler)
{
    // Removes every copy of the handler and empties any processing slot it held.
    mHandlers.erase(std::remove(mHandlers.begin(), mHandlers.end(), handler), mHandlers.end());
    mHandlerCount.store(static_cast<int32_t>(mHandlers.size()), std::memory_order_release);
    for (auto& slot : mProcessingHandlers) {
        if (slot.load(std::memory_order_acquire) == handler) {
            slot.store(nullptr, std::memory_order_release);
        }
    }
}

void ZElement::AddProcessingHandler(ZHandler* handler)
{
    if (handler == nullptr) {
        return;
    }
    // A processing handler is also an ordinary handler and gets the attach notice.
    AddHandler(handler);
    // The notice is built once, on the first call, and reused. QueueForProcessing and
    // TellProcessing never allocate.
    if (!mProcessingNotice) {
        boost::shared_ptr<ZMessage> notice(new ZMessage(ZELEMENTCHANGED));
        notice->AddInt32("elementid", static_cast<int32_t>(mId));
        mProcessingNotice = notice;
    }
    // A handler already in a slot keeps that slot. Otherwise the first empty slot is claimed by
    // compare-and-swap.
    for (auto& slot : mProcessingHandlers) {
        if (slot.load(std::memory_order_acquire) == handler) {
            return;
        }
    }
    for (auto& slot : mProcessingHandlers) {
        ZHandler* expected = nullptr;
        if (slot.compare_exchange_strong(expected, handler, std::memory_order_acq_rel)) {
            return;
        }
    }
    // No slot left: the handler hears of every change at the tick, as any other.
}

bool ZElement::IsProcessingHandler(const ZHandler* handler) const
{
    for (const auto& slot : mProcessingHandlers) {
        if (handler != nullptr && slot.load(std::memory_order_acquire) == handler) {
            return true;
        }
    }
    return false;
}

// True when any processing handler's looper still holds an unread notice carrying this element's
// id for that handler.
bool ZElement::IsProcessingNoticePending() const
{
    for (const auto& slot : mProcessingHandlers) {
        ZHandler* handler = slot.load(std::memory_order_acquire);
        ZLooper* looper = handler ? handler->GetLooper() : nullptr;
        if (looper != nullptr && looper->IsNoticePending(static_cast<int32_t>(mId), handler)) {
            return true;
        }
    }
    return false;
}

bool ZElement::QueueForProcessing()
{
    // Queued at once, in the order of the writes, on the processing handlers'
    // own queue (real-time safe: the notice is made beforehand and the queue
    // never allocates); the processing thread takes it before its next block.
    bool any = false;
    // Returns true only when at least one slot is filled and every filled slot's looper accepted
    // the notice. With no processing handlers it returns false, so the told bit stays clear and
    // the tick tells them too.
    bool all = true;
    for (const auto& slot : mProcessingHandlers) {
        ZHandler* handler = slot.load(std::memory_order_acquire);
        if (handler == nullptr) {
            continue;
        }
        any = true;
        ZLooper* looper = handler->GetLooper();
        if (looper == nullptr || !looper->PostNoticeInOrder(mProcessingNotice, static_cast<int32_t>(mId), handler)) {
            all = false;
        }
    }
    return any && all;
}

// Calls each processing handler directly on the calling thread; nothing is posted.
void ZElement::TellProcessing()
{
    for (const auto& slot : mProcessingHandlers) {
        if (ZHandler* handler = slot.load(std::memory_order_acquire)) {
            handler->HandleZMessage(mProcessingNotice);
        }
    }
}

// A refused write leaves the value as it was and returns false. An accepted write is marked with
// no writer and the told bit, so the tick tells every other handler.
bool ZElement::ProcessingSetDiscrete(int index)
{
    CheckType(ZDISCRETE, "SetDiscrete() called on a non discrete element.");
    // A newer value that the processing has not taken yet (a host's, queued in
    // order) stands: this write comes from a state older than it.
    if (IsProcessingNoticePending()) {
        return false;
    }
    mDiscreteValue.store(ClampIndex(index), std::memory_order_release);
    Mark(kProcessingToldBit);
    TellProcessing();
    return true;
}

bool ZElement::ProcessingSetZFloat(float value)
{
    CheckType(ZFLOAT, "SetZFloat() called on a non float element.");
    if (IsProcessingNoticePending()) {
        return false;
    }
    mFloatValue.store(value, std::memory_order_release);
    Mark(kProcessingToldBit);
    TellProcessing();
    return true;
}

void ZElement::NotifyHandlers(const boost::shared_ptr<ZMessage>& message, ZHandler* sender)
{
    NotifyHandlers(message, sender, false);
}

// The sender and, when skipProcessing is set, the processing handlers are left out. A handler
// whose looper already holds a change notice for this element is skipped, so a burst of changes
// reaches it as one notice.
void ZElement::NotifyHandlers(const boost::shared_ptr<ZMessage>& message, ZHandler* sender, bool skipProcessing)
{
    // Posting never calls a handler, so the list cannot change under the walk.
    for (ZHandler* handler : mHandlers) {
        if (handler == nullptr || handler == sender) {
            continue;
        }
        if (skipProcessing && IsProcessingHandler(handler)) {
            continue; // told already, in order, on the processing thread
        }
        ZLooper* looper = handler->GetLooper();
        if (looper != nullptr && looper->IsElementChangePending(message, handler)) {
            continue; // the waiting notice reads the current value when it arrives
        }
        handler->PostMessage(message);
    }
}

// Posts a bodiless notice naming this element to every handler.
void ZElement::PostToAll(int code)
{
    boost::shared_ptr<ZMessage> message(new ZMessage(code));
    message->AddInt32("elementid", static_cast<int32_t>(mId));
    NotifyHandlers(message, nullptr);
}

// True only when the message carries an "elementid" equal to this element's id.
bool ZElement::IsNamedBy(const ZMessage& message) const
{
    int32_t id = 0;
    return message.FindInt32("elementid", &id) && static_cast<uint32_t>(id) == mId;
}

// The whole word is replaced, so an earlier writer or told bit is dropped. Example: a host mark by
// writer A followed by Mark(0) makes the tick tell A as well.
void ZElement::Mark(uintptr_t writer)
{
    // One atomic store: no lock, no allocation, safe on the audio thread. Where
    // the framework kept a plain flag and relied on the tick's thread, the word
    // also carries the host writer so the flag and its writer travel together.
    mMark.store(writer | kChangedBit, std::memory_order_release);
}

// The deferred path only marks. The immediate path posts at once and leaves the mark alone, so a
// pending mark still fires at the next tick.
void ZElement::NotifyChanged(ZHandler* sender, bool deferred)
{
    if (deferred) {
        // The sender is dropped: the tick tells every handler, the setter included.
        Mark(0);
        return;
    }
    if (mHandlers.empty()) {
        return;
    }
    boost::shared_ptr<ZMessage> message(new ZMessage(ZELEMENTCHANGED));
    message->AddInt32("elementid", static_cast<int32_t>(mId));
    NotifyHandlers(message, sender);
}

// The sender is left out of the immediate ZELEMENTUPDATED notice only; the deferred change reaches
// every handler.
void ZElement::NotifyUpdated(ZHandler* sender)
{
    NotifyChanged(nullptr, true);
    boost::shared_ptr<ZMessage> message(new ZMessage(ZELEMENTUPDATED));
    message->AddInt32("elementid", static_cast<int32_t>(mId));
    NotifyHandlers(message, sender);
}

void ZElement::NotifyDiscreteListChanged(ZHandler* sender)
{
    // Example: with 2 choices, a value of 5 becomes 1. With no choices, a value of 3 becomes 0
    // rather than -1, and -1 stays -1. The clamp marks no change.
    int count = mDiscreteCount.load(std::memory_order_acquire);
    int top = count - 1 < 0 ? 0 : count - 1;
    if (mDiscreteValue.load() >= count) {
        mDiscreteValue.store(top, std::memory_order_release);
    }
    if (mDiscreteDefault.load() >= count) {
        mDiscreteDefault.store(top, std::memory_order_release);
    }
    boost::shared_ptr<ZMessage> message(new ZMessage(ZELEMENTUPDATED));
    message->AddInt32("elementid", static_cast<int32_t>(mId));
    NotifyHandlers(message, sender);
}

void ZElement::Changed()
{
    NotifyChanged(nullptr, true);
}

void ZElement::Enable(bool recursive, bool deferred)
{
    SetEnabled(true, recursive, deferred);
}

void ZElement::Disable(bool recursive, bool deferred)
{
    SetEnabled(false, recursive, deferred);
}

// Children are set before this element is announced. A deferred call only raises the pending flag,
// which the tick reads through PostMarkedEnable.
void ZElement::SetEnabled(bool enabled, bool recursive, bool deferred)
{
    mEnabled.store(enabled, std::memory_order_release);
    if (recursive) {
        for (const auto& child : mChildren) {
            child->SetEnabled(enabled, true, deferred);
        }
    }
    if (deferred) {
        // After the flag: the tick that takes this mark reads the flag it names.
        mEnableNoticePending.store(true, std::memory_order_release);
        return;
    }
    // Told now; a deferred notice still waiting would only repeat this one.
    mEnableNoticePending.store(false, std::memory_order_release);
    PostToAll(enabled ? ZENABLE : ZDISABLE);
}

bool ZElement::PostMarkedEnable()
{
    // The exchange posts each pending flag at most once. The notice reads the flag as it is now,
    // so several toggles before a tick give one notice with the final state.
    if (!mEnableNoticePending.exchange(false, std::memory_order_acq_rel)) {
        return false;
    }
    PostToAll(IsEnabled() ? ZENABLE : ZDISABLE);
    return true;
}

// ---------------------------------------------------------------------------
// Host writes and the tick

void ZElement::HostSetZFloat(float value, ZHandler* writer)
{
    // The value is stored silently, queued for the processing handlers, and only then marked. The
    // told bit records whether every processing handler got the notice, so the tick leaves them
    // out only in that case.
    SetZFloat(value, true);
    const bool told = QueueForProcessing();
    Mark(reinterpret_cast<uintptr_t>(writer) | (told ? kProcessingToldBit : 0));
}

void ZElement::HostSetDiscrete(int index, ZHandler* writer)
{
    SetDiscrete(index, true);
    const bool told = QueueForProcessing();
    Mark(reinterpret_cast<uintptr_t>(writer) | (told ? kProcessingToldBit : 0));
}

// Sets the changed bit and replaces the writer. The loop retries until no other store has slipped
// in between the read and the swap.
void ZElement::MarkHostChanged(ZHandler* writer)
{
    // Only the writer changes: processing handlers told of the change stay told.
    uintptr_t mark = mMark.load(std::memory_order_acquire);
    while (!mMark.compare_exchange_weak(mark, reinterpret_cast<uintptr_t>(writer) | (mark & kProcessingToldBit) |
                                                  kChangedBit,
                                        std::memory_order_acq_rel)) {
    }
}

// Returns true when a change was taken, even when there was no handler to tell.
bool ZElement::PostMarkedChange()
{
    // Taking the whole word at once: a change marked after this exchange stays
    // marked for the next tick, with its own writer.
    uintptr_t mark = mMark.exchange(0, std::memory_order_acq_rel);
    if ((mark & kChangedBit) == 0) {
        return false;
    }
    if (mHandlers.empty()) {
        return true;
    }
    boost::shared_ptr<ZMessage> message(new ZMessage(ZELEMENTCHANGED));
    message->AddInt32("elementid", static_cast<int32_t>(mId));
    // The writer taken from the word is passed as the sender, so the host handler that made the
    // change does not hear of its own write.
    NotifyHandlers(message, reinterpret_cast<ZHandler*>(mark & ~kMarkBits), (mark & kProcessingToldBit) != 0);
    return true;
}

// The root's own marks are not read. A child with children has only its enable notice posted
// before its subtree is walked; only childless elements have their change marks posted.
void ZElement::PostMarkedChanges(ZElement& root)
{
    // The walk replaces a list of marked elements: marking stays one atomic
    // store on the audio thread, and only the tick's thread touches the tree.
    for (const auto& child : root.mChildren) {
        child->PostMarkedEnable();
        if (!child->mChildren.empty()) {
            PostMarkedChanges(*child);
        } else {
            child->PostMarkedChange();
        }
    }
}

// ---------------------------------------------------------------------------
// XML

boost::shared_ptr<ZXMLElement> ZElement::ExtractHeader()
{
    // Only the name and class go in the header; ExtractBody adds the type and value.
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("element"));
    element->SetAttribute("name", GetName());
    element->SetAttribute("class", "ZElementClass");
    return element;
}

// A group writes only its archivable children. A discrete element saves just its value, not its
// choices or default. A float element saves its value and range, but not its default.
void ZElement::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    const char* typeName = TypeName(mType);
    if (typeName == nullptr) {
        ZTHROW(ZException::kFailed, "Trying to extract a non XML specified type.");
    }
    element->SetAttribute("type", typeName);
    switch (mType) {
    case ZGROUP: {
        boost::shared_ptr<ZXMLElement> sub(new ZXMLElement("subelements"));
        for (const auto& child : mChildren) {
            if (child->mArchivable) {
                sub->WriteChild(child->Extract(), 0);
            }
        }
        element->WriteChild(sub, 0);
        break;
    }
    case ZDISCRETE:
        element->SetIntAttribute("int32value", mDiscreteValue.load());
        break;
    case ZFLOAT:
        element->SetFloatAttribute("floatvalue", mFloatValue.load());
        element->SetFloatAttribute("min", mMin.load());
        element->SetFloatAttribute("max", mMax.load());
        break;
    case ZPOS:
        element->SetInt64Attribute("int64value", mPosition.load());
        break;
    case ZBUFFER:
        element->SetFloatAttribute("buffermin", mBufferMin.load());
        element->SetFloatAttribute("buffermax", mBufferMax.load());
        // The processing side's newest curve is part of the state.
        element->WriteChild(GetZBuffer()->Save(), 0);
        break;
    case ZRANGE: {
        // A range never set is written as an empty range at 0.
        ZRange range = mRange ? *mRange : ZRange();
        ZRange limit = mRangeLimit ? *mRangeLimit : ZRange();
        element->SetInt64Attribute("rangeStart", range.GetStart());
        element->SetInt64Attribute("rangeEnd", InclusiveEnd(range));
        element->SetInt64Attribute("rangeMin", limit.GetStart());
        element->SetInt64Attribute("rangeMax", InclusiveEnd(limit));
        break;
    }
    default:
        break;
    }
}

void ZElement::Restore(boost::shared_ptr<ZXMLElement> element)
{
    // Restores only from a tag whose "name" equals this element's name. A tag without a name is
    // ignored.
    if (!element || !SameText(element->GetAttribute("name"), GetName())) {
        return;
    }
    switch (mType) {
    case ZGROUP:
        if (auto sub = element->FindFirstChild("subelements")) {
            for (int i = 0, n = sub->CountChildren(); i < n; ++i) {
                auto tag = sub->GetChild(i);
                if (!tag || !tag->IsTag("element")) {
                    continue;
                }
                boost::shared_ptr<ZElement> target;
                // Child tags are matched by name through the deep search, so a name repeated in
                // the tree restores the first element found.
                if (FindChildElement(tag->GetAttribute("name"), target)) {
                    target->Restore(tag);
                }
            }
        }
        break;
    case ZDISCRETE: {
        // Stored text is untrusted: an index lands on one of the choices (the nearest), and a
        // text that is not a number keeps the current one. Only an empty list keeps "no choice".
        const std::optional<double> stored = element->GetNumberAttribute("int32value");
        const int count = mDiscreteCount.load(std::memory_order_acquire);
        // Example with 4 choices: 7.9 becomes 7, which is clamped to 3, and -2 becomes 0. With no
        // choices the bounds are -1 and -1, so any number gives -1.
        if (stored && !std::isnan(*stored)) {
            const double last = count > 0 ? count - 1 : -1;
            const double index = std::clamp(std::trunc(*stored), std::min(0.0, last), last);
            mDiscreteValue.store(static_cast<int>(index), std::memory_order_release);
        }
        NotifyDiscreteListChanged(nullptr);
        break;
    }
    case ZFLOAT: {
        // Stored text is untrusted: a value outside the range is brought into it, so the host
        // and the processing never see it; a NaN, an infinity or a text that is not a number
        // keeps the current value.
        const std::optional<double> stored = element->GetNumberAttribute("floatvalue");
        if (stored && std::isfinite(*stored)) {
            double value = *stored;
            const float minimum = mMin.load(std::memory_order_acquire);
            const float maximum = mMax.load(std::memory_order_acquire);
            // Example: range 0 to 1 with stored 2.5 gives 1. With minimum above maximum no clamp
            // happens, and a value beyond float range is skipped so the current value stays.
            if (minimum <= maximum) {
                value = std::clamp(value, static_cast<double>(minimum), static_cast<double>(maximum));
            }
            if (std::abs(value) <= std::numeric_limits<float>::max()) {
                mFloatValue.store(static_cast<float>(value), std::memory_order_release);
            }
        }
        break;
    }
    case ZPOS:
        mPosition.store(element->GetInt64Attribute("int64value"), std::memory_order_release);
        break;
    case ZBUFFER: {
        auto buffer = element->FindFirstChild("buffer");
        if (!buffer) {
            ZTHROW(ZException::kFailed, "Buffer element without a buffer.");
        }
        // Restores into the existing buffer at its current length, then passes the result on to
        // any handover.
        mBuffer->Restore(buffer, false);
        NoteBufferWritten();
        break;
    }
    case ZRANGE:
        ReadRanges(element);
        break;
    default:
        break;
    }
    // Posted at once rather than deferred. Every listed handler other than this element hears of
    // the restore.
    NotifyChanged(this, false);
}

} // namespace osmy
