/*
 * Draws a piano keyboard over a note range from bitmaps chosen by key shape and state, and turns
 * clicks into note toggles. The constructor collects the bitmaps from "bitmap" children,
 * LayoutKeys (on attaching to a window) computes each key's position and hit areas from the normal
 * white and black images, and Draw and the mouse methods read those tables. Two per-note states
 * are kept: the note state set through SetKeyState, and the mouse state of the key being pressed.
 * The MIDI subclass also reports notes to the app's MIDI manager and routes incoming MIDI messages
 * to it.
 */
#include "ZBWKeys.h"

#include "ZApp.h"
#include "ZBitmap.h"
#include "ZException.h"
#include "ZLooper.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZViewXML.h"
#include "ZXMLElement.h"

#include <boost/make_shared.hpp>

#include <cstring>

namespace osmy {

namespace {

// Indexed by pitch class, 0 for C up to 11 for B.
const char* const kNoteNames[12] = {"C", "C# Db", "D", "D# Eb", "E", "F", "F# Gb", "G", "G# Ab", "A", "A# Bb", "B"};
// Image types by state (normal, note on, held), then shape 1..4.
const char* const kImageTypes[3][4] = {{"w1", "w2", "w3", "w4"}, {"l1", "l2", "l3", "l4"}, {"d1", "d2", "d3", "d4"}};

// A zero rectangle (the lower area of a black key) holds no point, not even (0, 0).
bool Holds(const ZRect& r, const ZPoint& p)
{
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0)
        return false;
    return r.Contains(p);
}

ZRect MovedDown(const ZRect& r, int dy)
{
    return ZRect(r.left, r.top + dy, r.right, r.bottom + dy);
}

} // namespace

// ---------------------------------------------------------------------------
// ZBWKeys

ZBWKeys::ZBWKeys(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZView(element, looper)
{
    ZApp* app = looper != nullptr ? looper->GetApp() : nullptr;
    viewxml::ForEachChild(element, [&](const boost::shared_ptr<ZXMLElement>& child) {
        if (!child->IsTag("bitmap"))
            return;
        const char* type = child->GetAttribute("type");
        if (type == nullptr)
            return;
        // A bitmap whose type matches none of the twelve names is ignored; a later bitmap of the
        // same type replaces an earlier one.
        for (const auto& row : kImageTypes)
            for (const char* name : row)
                if (std::strcmp(type, name) == 0)
                    SetKeyImage(type, boost::make_shared<ZBitmap>(child->GetStringAttribute("id"), app));
    });
}

ZBWKeys::~ZBWKeys() = default;

bool ZBWKeys::IsKindOf(const char* className) const
{
    if (className != nullptr && std::strcmp(className, "ZBWKeysClass") == 0)
        return true;
    return ZView::IsKindOf(className);
}

int ZBWKeys::KeyShape(int note)
{
    // The double modulo maps negative notes to a pitch class too: -1 gives 11 (B), shape 3.
    switch (((note % 12) + 12) % 12) {
    case 0:
    // Shape 1 (C, F) has a black key only to its right, 2 (D, G, A) on both sides, 3 (E, B) only
    // to its left, and 4 is a black key; LayoutKeys cuts the upper areas to match.
    case 5:
        return 1;
    case 2:
    case 7:
    case 9:
        return 2;
    case 4:
    case 11:
        return 3;
    default:
        return 4;
    }
}

const char* ZBWKeys::NoteName(int note)
{
    return kNoteNames[((note % 12) + 12) % 12];
}

bool ZBWKeys::SetKeyImage(const char* type, const boost::shared_ptr<ZBitmap>& image)
{
    if (type == nullptr)
        return false;
    for (int state = 0; state < 3; ++state)
        for (int shape = 0; shape < 4; ++shape)
            if (std::strcmp(type, kImageTypes[state][shape]) == 0) {
                mImages[state][shape] = image;
                return true;
            }
    return false;
}

void ZBWKeys::SetKeyState(bool on, int note, std::uint8_t, std::uint8_t)
{
    // Notes outside the range are ignored; channel and velocity are not used here.
    if (!InRange(note))
        return;
    mNoteStates[note] = on ? 1 : 0;
    Invalidate();
}

void ZBWKeys::AttachedToWindow()
{
    LayoutKeys();
}

void ZBWKeys::LayoutKeys()
{
    const ZBitmap* white = mImages[0][0].get();
    const ZBitmap* black = mImages[0][3].get();
    const int a = white != nullptr ? white->GetWidth() : 0;
    const int b = white != nullptr ? white->GetHeight() : 0;
    const int d = black != nullptr ? black->GetWidth() : 0;
    const int c = black != nullptr ? black->GetHeight() : 0;
    // Half a black key's width: that much is cut from a white key's upper area on each side that
    // has a black neighbour.
    const int e = d / 2;
    const int first = mRangeStart;

    // Every entry is cleared first, so notes outside the range keep zero rectangles that Holds
    // never hits.
    mPositions.fill(ZPoint());
    mUpper.fill(ZRect());
    mLower.fill(ZRect());

    // A range starting on a black key shifts the white keys right by half a black key.
    int x = IsBlack(first) ? e : 0;
    for (int note = mRangeStart; note < mRangeEnd; ++note) {
        if (IsBlack(note))
            continue;
        mPositions[note] = ZPoint(x, 0);
        // The lower area spans the full white width below the black keys' height; black keys never
        // get one.
        mLower[note] = ZRect(x, c, x + a, b);
        switch (KeyShape(note)) {
        case 1:
            mUpper[note] = ZRect(x, 0, x + a - e, c);
            break;
        case 2:
            mUpper[note] = ZRect(x + e, 0, x + a - e, c);
            break;
        default:
            mUpper[note] = ZRect(x + e, 0, x + a, c);
            break;
        }
        x += a;
    }

    // With white width 20 and black width 12 from C: C# starts at 14 and D's upper area runs from
    // 26 to 34, leaving C#'s 14 to 26.
    int g = a - e;
    if (IsBlack(first))
        g = -1;
    else if (KeyShape(first) == 3)
        g = 2 * a - e;
    for (int note = mRangeStart; note < mRangeEnd; ++note) {
        if (!IsBlack(note))
            continue;
        mPositions[note] = ZPoint(g, 0);
        mUpper[note] = ZRect(g, 0, g + d, c);
        const int p = note % 12;
        // After D# and A# the next black key skips a white key, since there is none between E and
        // F or between B and C.
        g += (p == 3 || p == 10) ? 2 * a : a;
    }
}

ZBitmap* ZBWKeys::ImageFor(int note) const
{
    // A key held with the mouse shows the held image even when its note is off; otherwise a lit
    // note shows the note-on image.
    const int state = mMouseStates[note] != 0 ? kHeld : (mNoteStates[note] != 0 ? kLit : kNormal);
    return mImages[state][KeyShape(note) - 1].get();
}

void ZBWKeys::Draw(const ZRect&)
{
    SetPenColor(ZColor(0, 0, 0, 255));
    for (int note = mRangeStart; note < mRangeEnd; ++note) {
        if (IsBlack(note))
            continue;
        if (ZBitmap* image = ImageFor(note))
            DrawBitmap(image, mPositions[note]);
        DrawString(ZString(NoteName(note)), MovedDown(mUpper[note], 10), 0, 0, 0);
    }
    // Black keys are drawn after the white keys so they lie on top; their labels are white, except
    // black on a key held with the mouse.
    SetPenColor(ZColor(255, 255, 255, 255));
    for (int note = mRangeStart; note < mRangeEnd; ++note) {
        if (!IsBlack(note))
            continue;
        if (mMouseStates[note] != 0)
            SetPenColor(ZColor(0, 0, 0, 255));
        if (ZBitmap* image = ImageFor(note))
            DrawBitmap(image, mPositions[note]);
        DrawString(ZString(NoteName(note)), MovedDown(mUpper[note], 10), 0, 0, 0);
        SetPenColor(ZColor(255, 255, 255, 255));
    }
}

void ZBWKeys::MouseDown(const ZPoint& point, std::uint32_t)
{
    mHeldKey = -1;
    // Tracking starts even when the click misses every key; MouseUp ends it.
    SetTracking(true, true);
    for (int note = mRangeStart; note < mRangeEnd; ++note) {
        if (Holds(mUpper[note], point)) {
            mHeldKey = note;
            // The area that was hit is kept, so MouseMoved tests the pointer against that area
            // only.
            mHeldRect = mUpper[note];
        } else if (Holds(mLower[note], point)) {
            mHeldKey = note;
            mHeldRect = mLower[note];
        }
    }
    if (mHeldKey < 0)
        return;
    const int note = mHeldKey;
    mMouseStates[note] = 1;
    // A click toggles the note, on if it was off and off if it was on, with channel 0 and velocity
    // 64; being virtual, the MIDI subclass also reports it.
    SetKeyState(mNoteStates[note] == 0, note, 0, 64);
    Invalidate();
}

void ZBWKeys::MouseMoved(const ZPoint& point, std::uint32_t)
{
    if (mHeldKey < 0)
        return;
    // Moving off the pressed area only drops the held image; the note state stays as the click
    // left it.
    mMouseStates[mHeldKey] = Holds(mHeldRect, point) ? 1 : 0;
    Invalidate();
}

void ZBWKeys::MouseUp(const ZPoint&, std::uint32_t)
{
    SetTracking(false, true);
    // Wherever the release lands, the key is no longer held with the mouse.
    if (mHeldKey >= 0) {
        mMouseStates[mHeldKey] = 0;
        mHeldKey = -1;
        Invalidate();
    }
}

// ---------------------------------------------------------------------------
// ZMidiBWKeysView

ZMidiBWKeysView::ZMidiBWKeysView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZBWKeys(element, looper)
{
    if (ZMidiManager* manager = Manager())
        mRegistration = manager->AddKeysView(this);
}

ZMidiBWKeysView::~ZMidiBWKeysView() = default;

bool ZMidiBWKeysView::IsKindOf(const char* className) const
{
    if (className != nullptr && std::strcmp(className, "ZMIDIBWKeysViewClass") == 0)
        return true;
    return ZBWKeys::IsKindOf(className);
}

ZMidiManager* ZMidiBWKeysView::Manager()
{
    ZApp* app = GetApp();
    return app != nullptr ? app->GetMidiManager() : nullptr;
}

void ZMidiBWKeysView::SetKeyState(bool on, int note, std::uint8_t channel, std::uint8_t velocity)
{
    // Tested before the base call so that out-of-range notes reach neither the display nor the
    // manager.
    if (!InRange(note))
        return;
    ZBWKeys::SetKeyState(on, note, channel, velocity);
    if (ZMidiManager* manager = Manager())
        manager->OnNote(on, static_cast<std::uint8_t>(note), channel, velocity);
}

void ZMidiBWKeysView::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    ZMidiManager* manager = Manager();
    const int code = message ? message->GetCode() : 0;
    // Anything other than these five MIDI codes goes to the base handler.
    if (code != ZMIDINOTEON && code != ZMIDINOTEOFF && code != ZMIDICONTROLLER && code != ZMIDIPROGRAMCHANGE &&
        code != ZMIDIPITCHBEND) {
        ZBWKeys::HandleZMessage(message);
        return;
    }
    std::uint8_t amount = 0, channel = 0, which = 0;
    std::uint16_t bigAmount = 0;
    std::int64_t timestamp = 0;
    std::uint64_t unsignedStamp = 0;
    // All five fields are required for any of the five codes, even where the switch does not use
    // them; a missing one throws.
    if (!message->FindUInt8("Amount", &amount))
        ZTHROW(ZException::kFailed, "Couldn't find amount in Message");
    if (!message->FindUInt8("Channel", &channel))
        ZTHROW(ZException::kFailed, "Couldn't find channel in Message");
    if (!message->FindUInt8("Which", &which))
        ZTHROW(ZException::kFailed, "Couldn't find which in Message");
    if (!message->FindUInt16("BigAmount", &bigAmount))
        ZTHROW(ZException::kFailed, "Couldn't find bigamount in Message");
    // The timestamp may be stored signed or unsigned; its value is not used further.
    if (!message->FindInt64("Timestamp", &timestamp) && !message->FindUInt64("Timestamp", &unsignedStamp))
        ZTHROW(ZException::kFailed, "Couldn't find timestamp in Message");

    switch (code) {
    case ZMIDINOTEON:
        // "Which" carries the note number and "Amount" the velocity.
        SetKeyState(true, which, channel, amount);
        break;
    case ZMIDINOTEOFF:
        SetKeyState(false, which, channel, amount);
        break;
    case ZMIDICONTROLLER:
        if (manager != nullptr)
            manager->OnControlChange(which, channel, amount);
        break;
    case ZMIDIPITCHBEND:
        if (manager != nullptr)
            manager->OnPitchBend(which, channel, bigAmount);
        break;
    // Only program change remains here, since every other code returned early.
    default: // ZMIDIPROGRAMCHANGE
        if (manager != nullptr)
            manager->OnProgramChange(which, channel, amount);
        break;
    }
}

} // namespace osmy
