#pragma once

// A piano keyboard drawn from skin images (notes 48..108), with the note name
// on each key; a press toggles the key's note. ZMidiBWKeysView connects the
// keyboard to the application's MIDI manager.

#include "ZMidiManager.h"
#include "ZRect.h"
#include "ZView.h"

#include <array>
#include <cstdint>

namespace osmy {

class ZBitmap;

class ZBWKeys : public ZView {
public:
    static constexpr int kNoteCount = 128;
    enum KeyState { kNormal = 0, kLit = 1, kHeld = 2 };

    ZBWKeys(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZBWKeys() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZBWKeysClass"; }
    ZString GetClassNameString() override { return ZString("ZBWKeysClass"); }

    // The note's state becomes on; notes outside 0..127 are ignored.
    virtual void SetKeyState(bool on, int note, std::uint8_t channel, std::uint8_t velocity);
    virtual void LayoutKeys();

    void AttachedToWindow() override;
    void Draw(const ZRect& update) override;
    void MouseDown(const ZPoint& point, std::uint32_t mods) override;
    void MouseUp(const ZPoint& point, std::uint32_t mods) override;
    void MouseMoved(const ZPoint& point, std::uint32_t mods) override;

    // One of "w1".."w4", "l1".."l4", "d1".."d4"; false for any other type.
    bool SetKeyImage(const char* type, const boost::shared_ptr<ZBitmap>& image);

    int GetRangeStart() const { return mRangeStart; }
    int GetRangeEnd() const { return mRangeEnd; }
    bool IsNoteOn(int note) const { return InRange(note) && mNoteStates[note] != 0; }
    bool IsMouseDown(int note) const { return InRange(note) && mMouseStates[note] != 0; }
    int GetHeldKey() const { return mHeldKey; }
    ZPoint GetKeyPosition(int note) const { return InRange(note) ? mPositions[note] : ZPoint(); }
    ZRect GetUpperRect(int note) const { return InRange(note) ? mUpper[note] : ZRect(); }
    ZRect GetLowerRect(int note) const { return InRange(note) ? mLower[note] : ZRect(); }

    // 1 (C, F), 2 (D, G, A), 3 (E, B) for white keys, 4 for black keys.
    static int KeyShape(int note);
    static bool IsBlack(int note) { return KeyShape(note) == 4; }
    static const char* NoteName(int note);

protected:
    static bool InRange(int note) { return note >= 0 && note < kNoteCount; }

private:
    ZBitmap* ImageFor(int note) const;

    std::array<std::uint8_t, kNoteCount> mNoteStates{};
    std::array<std::uint8_t, kNoteCount> mMouseStates{};
    std::int16_t mRangeEnd = 109;
    std::int16_t mRangeStart = 48;
    // [state][shape - 1]: normal, note on, held.
    boost::shared_ptr<ZBitmap> mImages[3][4];
    std::array<ZPoint, kNoteCount> mPositions{};
    std::array<ZRect, kNoteCount> mUpper{};
    std::array<ZRect, kNoteCount> mLower{};
    ZRect mHeldRect;
    int mHeldKey = -1;
};

// The keyboard connected to the application's MIDI manager: note messages light
// keys, every key change reaches the manager, controller, program and bend
// messages pass on to it. Registered as "ZMidiBWKeysView".
class ZMidiBWKeysView : public ZBWKeys {
public:
    // Throws the application's exception when there is no MIDI manager.
    ZMidiBWKeysView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZMidiBWKeysView() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZMIDIBWKeysViewClass"; }
    ZString GetClassNameString() override { return ZString("ZMIDIBWKeysViewClass"); }

    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void SetKeyState(bool on, int note, std::uint8_t channel, std::uint8_t velocity) override;

private:
    ZMidiManager* Manager();

    // Leaves the manager's list when the view goes.
    ZMidiManager::KeysViewRegistration mRegistration;
};

} // namespace osmy
