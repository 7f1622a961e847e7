#pragma once

#include "ZHandler.h"
#include "ZLockedList.h"
#include "ZRange.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace osmy {

class ZBuffer;
class ZBufferHandover;
class ZMessage;
class ZXMLElement;

// Value types of an element; the XML names are the enumerator names.
enum ZElementType : int {
    ZGROUP = 0,
    ZMESSAGE = 1,
    ZDISCRETE = 2,
    ZFLOAT = 3,
    ZPOS = 4,
    ZBUFFER = 5,
    ZRANGE = 6,
};

enum ZLabelType : int {
    kLabelFull = 0,
    kLabelMedium = 1,
    kLabelShort = 2,
};

// Units codes; the XML names are the names after "kUnits".
enum ZUnits : int {
    kUnitsGeneric = 0,
    kUnitsPercent = 1,
    kUnitsSeconds = 2,
    kUnitsSampleFrames = 3,
    kUnitsPhase = 4,
    kUnitsRate = 5,
    kUnitsHertz = 6,
    kUnitsCents = 7,
    kUnitsDecibels = 8,
    kUnitsLinearGain = 9,
    kUnitsMilliseconds = 10,
};

// One choice of a discrete element.
class DiscreteItem {
public:
    virtual ~DiscreteItem();

    ZString mName;
    // The "discrete" tag the choice was read from; empty for choices added by name.
    boost::shared_ptr<ZXMLElement> mElement;
};

// A typed value node of a parameter tree. Handlers attached to an element are
// told of its changes by messages carrying the int item "elementid", the
// element's serial id (GetElementId), posted through each handler's looper.
//
// Threads. Handlers, children, labels, choices and ranges belong to the thread
// that serves the application. Scalar values are atomics, and setting one and
// marking the element changed takes no lock and allocates nothing, so hosts may
// set parameters from the audio thread; the changes are posted later, by the
// tick's walk (PostMarkedChanges) on the application's thread.
//
// This departs from the framework's original design, where values and the
// changed flag were plain fields and only the choice list had a lock: plain
// fields race with the audio thread, and the choice-list lock could block it.
// Setters that clamp an index read an atomic mirror of the choice count instead
// of taking the lock; the lock only guards adding, clearing and naming choices.
// The marks are found by walking the tree at each tick rather than through a
// list of marked elements: marking stays one atomic store, and an element that
// is destroyed can never be left behind in such a list.
class ZElement : public ZHandler {
public:
    ZElement(const char* name, int type, ZLooper* looper, uint32_t bufferLength = 0);
    // Builds the element and its subtree from an "element" tag; throws ZException
    // (-1) for an unknown type or units name.
    ZElement(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZElement() override;

    const char* GetClassName() const override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void Restore(boost::shared_ptr<ZXMLElement> element) override;

    // Labels and units.
    virtual ZString GetFittingLabel(int maxLength);
    virtual ZString GetLabel(int labelType);
    virtual void SetLabel(const ZString& text, int labelType);
    virtual void ClearLabels();
    virtual int GetUnits();

    virtual bool IsChanged();
    virtual void ClearChanged();

    // Elements of the message type override these; here they throw.
    virtual boost::shared_ptr<ZMessage> GetValue();
    virtual void SetValue(boost::shared_ptr<ZMessage> message, bool silent);

    // Discrete values. Indexes are kept within -1 .. count - 1.
    virtual int CountDiscreteValues();
    // A copy of the choice's name; an empty string for an index outside the list.
    virtual boost::shared_ptr<ZString> GetDiscreteString(int index);
    virtual void RemoveDiscreteValues(bool silent);
    virtual void SetDiscrete(int index, bool silent);
    virtual int GetDiscrete();
    virtual void SetDiscreteDefault(int index);
    virtual int GetDiscreteDefault();

    // Float values.
    virtual void SetZFloat(float value, bool silent);
    virtual void SetZFloatClamped(float value, bool silent);
    virtual float GetZFloat();
    virtual void SetZFloatDefault(float value);
    virtual float GetZFloatDefault();
    virtual void SetRange(float minimum, float maximum, bool silent);
    virtual float Range();
    virtual float Min();
    virtual float Max();
    // 0 when minimum equals maximum.
    virtual float GetNormalizedValue();

    // Ranges; the getters give new copies, empty before a range was set.
    virtual void SetZRange(boost::shared_ptr<ZRange> range);
    virtual boost::shared_ptr<ZRange> GetZRange();
    virtual void SetZRangeLimit(boost::shared_ptr<ZRange> range);
    virtual boost::shared_ptr<ZRange> GetZRangeLimit();

    // Children.
    virtual int CountChildElements();
    virtual bool GetChildElement(boost::shared_ptr<ZElement>& child, int index);
    // Depth first through the whole subtree; the first hit wins.
    virtual bool FindChildElement(const ZString& name, boost::shared_ptr<ZElement>& found);

    // Notices. A deferred change notice only marks the element; PostMarkedChanges
    // posts it later to every handler.
    virtual void NotifyChanged(ZHandler* sender, bool deferred);
    virtual void NotifyUpdated(ZHandler* sender);
    virtual void NotifyDiscreteListChanged(ZHandler* sender);

    bool FindChildElement(const char* name, boost::shared_ptr<ZElement>& found);

    // Tree. A child that already has a parent, the element itself or one of its
    // ancestors is not added.
    void AddChildElement(boost::shared_ptr<ZElement> child);
    // Creates the "element" children of a "subelements" tag through the
    // application's class registry; without an application only elements of the
    // class "ZElementClass" can be made.
    void AddChildElements(const boost::shared_ptr<ZXMLElement>& subelements);
    ZElement* GetParent() const { return mParent; }

    // Handlers. A handler may be added more than once; RemoveHandler removes
    // every entry of it.
    void AddHandler(ZHandler* handler);
    void RemoveHandler(ZHandler* handler);
    void NotifyHandlers(const boost::shared_ptr<ZMessage>& message, ZHandler* sender);

    // Processing handlers: handlers (bays) that work on the processing thread.
    // What the audio computes must not depend on when the tick runs, so they
    // hear of host writes and of the processing's own writes in the order the
    // writes were made, at a block the audio determines: a host write is
    // queued on the handler's looper at once (PostNoticeInOrder) and taken
    // before the next block; a processing write (ProcessingSet...) is handed
    // to them at once, on the processing thread. The tick then tells only the
    // other handlers (views, the application). Every other change reaches them
    // as before. Added before audio runs, on the application's thread; at most
    // kMaxProcessingHandlers (further ones are plain handlers).
    static constexpr int kMaxProcessingHandlers = 4;
    void AddProcessingHandler(ZHandler* handler);
    bool IsProcessingHandler(const ZHandler* handler) const;
    // Writes the processing makes to itself, on the processing thread: the value
    // is set, the processing handlers handle the change before this returns, and
    // the tick tells the others. Real-time safe as far as the handlers are. A
    // change that waits for the processing handlers (a host's later write) is
    // newer than the state this write comes from: the write is dropped, false.
    bool ProcessingSetDiscrete(int index);
    bool ProcessingSetZFloat(float value);
    void Changed();
    // Set or clear the enabled flag (first on every child, recursively, when
    // recursive) and tell the handlers with ZENABLE or ZDISABLE. Deferred, only
    // the flag is set and a notice marked: no lock, no allocation, safe on the
    // audio thread; the tick's walk posts it (PostMarkedEnable).
    void Enable(bool recursive, bool deferred = false);
    void Disable(bool recursive, bool deferred = false);
    bool IsEnabled() const { return mEnabled.load(std::memory_order_acquire); }
    bool IsEnableNoticePending() const { return mEnableNoticePending.load(std::memory_order_acquire); }

    // Host writes. The value is set and the element marked with the writer, so the
    // tick's notice for this change skips the writer (a host is not told its own
    // change); the processing handlers have it queued in order already, and every
    // other handler is told. Any other setter clears the writer. Real-time safe.
    void HostSetZFloat(float value, ZHandler* writer);
    void HostSetDiscrete(int index, ZHandler* writer);
    void MarkHostChanged(ZHandler* writer);
    // The writer of a pending host change, or null.
    ZHandler* GetHostWriter() const;

    // Tick: when the element is marked, takes the mark and sends the immediate
    // change notice (skipping a host writer). True when it posted.
    bool PostMarkedChange();
    // Tick: when a deferred enable or disable is pending, posts ZENABLE or
    // ZDISABLE for the flag as it is now (the last of several toggles between
    // two ticks wins). True when it posted.
    bool PostMarkedEnable();
    // Walks the children of root depth first: posts every pending enable or
    // disable notice, groups included, and the change marks of the leaves (a
    // parent's own change mark is not looked at).
    static void PostMarkedChanges(ZElement& root);

    // Typed values without virtual slots.
    void SetZPos(int64_t value);
    int64_t GetZPos();
    void SetZBuffer(const ZBuffer& buffer, bool silent);
    // With a handover attached, first folds in what the processing side wrote.
    ZBuffer* GetZBuffer();
    // Counts whole-buffer writes made off the processing side (SetZBuffer with a
    // notice, a restore, or a writer that says so after writing in place), so a
    // reader of a buffer the processing side also writes in place can tell a
    // notice with new content from a repeated notice of processing it has seen.
    // With a handover attached, the buffer is handed to the processing side whole.
    void NoteBufferWritten();
    uint64_t GetBufferWrites() const { return mBufferWrites.load(std::memory_order_acquire); }
    // A buffer element that a processing thread works on: the processing side
    // keeps its own copy, which the handover keeps in step with this buffer (the
    // application side's copy, the one saved). Attached by the processing owner,
    // before audio runs; from then on, every write of the buffer off the processing
    // side ends with NoteBufferWritten (or SetZBuffer) and never happens on the
    // processing thread, which never calls GetZBuffer of the element either.
    void SetBufferHandover(const boost::shared_ptr<ZBufferHandover>& handover);
    bool HasBufferHandover() const { return static_cast<bool>(mHandover); }
    void SetZBufferRange(float minimum, float maximum);
    float ZBufferMin();
    float ZBufferMax();
    int AddDiscreteValue(const ZString& name);
    int AddDiscreteValue(const boost::shared_ptr<ZString>& name);
    int AddDiscreteValue(const boost::shared_ptr<ZXMLElement>& discrete);

    // Identity: a process-unique serial, never reused, carried as "elementid".
    uint32_t GetElementId() const { return mId; }
    // True when the message carries "elementid" naming this element.
    bool IsNamedBy(const ZMessage& message) const;

    int GetType() const { return mType; }
    void SetUnits(int units) { mUnits = units; }
    bool IsArchivable() const { return mArchivable; }
    void SetArchivable(bool archivable) { mArchivable = archivable; }
    bool IsExposed() const { return mExposed; }
    void SetExposed(bool exposed) { mExposed = exposed; }
    int CountHandlers() const { return static_cast<int>(mHandlers.size()); }
    // Whether any handler is attached; safe on any thread (the audio thread asks
    // it to skip work whose result nobody would read).
    bool HasHandlers() const { return mHandlerCount.load(std::memory_order_acquire) > 0; }

    // XML names of the type codes (null outside 0 .. 6) and units codes.
    static const char* TypeName(int type);
    static const char* UnitsName(int units);

    // Adds "ZElementClass" to the framework class set (once per process).
    static void AddFrameworkClasses();

private:
    void InitDefaults();
    void CheckType(int type, const char* text) const;
    void Mark(uintptr_t writer);
    int ClampIndex(int index) const;
    int AppendChoice(const boost::shared_ptr<DiscreteItem>& item);
    void ReadLabels(const boost::shared_ptr<ZXMLElement>& element);
    void ReadValues(const boost::shared_ptr<ZXMLElement>& element);
    void ReadRanges(const boost::shared_ptr<ZXMLElement>& element);
    void PostToAll(int code);
    void NotifyHandlers(const boost::shared_ptr<ZMessage>& message, ZHandler* sender, bool skipProcessing);
    // True when every processing handler has the change queued (or waiting already).
    bool QueueForProcessing();
    void TellProcessing();
    bool IsProcessingNoticePending() const;
    void SetEnabled(bool enabled, bool recursive, bool deferred);

    const uint32_t mId;
    int mType = ZGROUP;
    ZElement* mParent = nullptr;
    std::vector<boost::shared_ptr<ZElement>> mChildren;
    bool mArchivable = true;
    std::atomic<bool> mEnabled{true};
    bool mExposed = false;
    std::vector<ZHandler*> mHandlers;
    std::atomic<int32_t> mHandlerCount{0};
    std::atomic<ZHandler*> mProcessingHandlers[kMaxProcessingHandlers]{};
    // The change notice handed to processing handlers, made once beforehand so
    // that neither a host's audio thread nor the processing allocates one.
    boost::shared_ptr<ZMessage> mProcessingNotice;

    ZLockedList<boost::shared_ptr<DiscreteItem>> mDiscreteList{"discretelist"};
    // Mirror of the list's size for lock-free clamping on the audio thread; the
    // list itself is only changed under its lock.
    std::atomic<int32_t> mDiscreteCount{0};
    std::atomic<int32_t> mDiscreteValue{0};
    std::atomic<int32_t> mDiscreteDefault{0};

    std::atomic<float> mFloatValue{0.0f};
    std::atomic<float> mFloatDefault{0.0f};
    std::atomic<float> mMin{-1.0f};
    std::atomic<float> mMax{1.0f};
    std::atomic<int64_t> mPosition{0};

    std::unique_ptr<ZBuffer> mBuffer;
    std::atomic<float> mBufferMin{-1.0f};
    std::atomic<float> mBufferMax{1.0f};
    std::atomic<uint64_t> mBufferWrites{0};
    boost::shared_ptr<ZBufferHandover> mHandover;

    boost::shared_ptr<ZRange> mRange;
    boost::shared_ptr<ZRange> mRangeLimit;

    std::map<int, ZString> mLabels;
    int mUnits = kUnitsGeneric;

    // The changed mark: bit 0 is the changed flag, bit 1 says the processing
    // handlers were told already, the other bits are the address of the handler
    // that wrote the value for a host (0 for any other setter). One word, so the
    // flag and its writer are set and taken together.
    std::atomic<uintptr_t> mMark{0};
    // A deferred enable or disable waits for the tick.
    std::atomic<bool> mEnableNoticePending{false};
};

// (value - minimum) / (maximum - minimum) in extended precision; no clamping.
float NormalizeValue(float value, float minimum, float maximum);
// minimum + (maximum - minimum) * normalised.
float DenormalizeValue(float normalised, float minimum, float maximum);

} // namespace osmy
