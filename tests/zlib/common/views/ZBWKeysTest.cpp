/*
 * Tests for the ZBWKeys keyboard view and its MIDI-bound form ZMidiBWKeysView, run in the
 * ControlTest fixture's window. Skin gives each key type plain images in distinct colours for the
 * normal, lit and held states, so a single canvas pixel shows a key's state. ZBWKeysTest checks
 * key geometry, hit-testing, press, drag and release, and notes outside the MIDI range.
 * ZMidiBWKeysViewTest uses an application whose ZRecordingMidiManager turns each call it gets into
 * a line of text. It checks what MIDI messages and clicks make the view tell the manager, and
 * which messages are refused.
 */
#include "ControlTestSupport.h"

#include "ZBWKeys.h"
#include "ZException.h"
#include "ZFrameworkClasses.h"
#include "ZMessageRegistry.h"
#include "ZMidiManager.h"

#include <gtest/gtest.h>

#include <sstream>

#include <string>
#include <vector>

namespace osmy {
namespace {

using namespace test;

// Every state has its own colour, normal, lit (note on) and held (under the mouse), for white and
// for black keys. One pixel therefore tells all six apart.
const ZColor kWhite(250, 250, 250, 255), kBlack(10, 10, 10, 255);
const ZColor kLitWhite(255, 0, 0, 255), kLitBlack(0, 0, 255, 255);
const ZColor kHeldWhite(0, 255, 0, 255), kHeldBlack(255, 255, 0, 255);

// Hears what the keys view tells the manager.
class ZRecordingMidiManager : public ZMidiManager
{
public:
    explicit ZRecordingMidiManager(ZLooper* looper) : ZMidiManager("midi", looper) {}
    void OnNote(bool on, uint8_t note, uint8_t channel, uint8_t velocity) override
    {
        // The base still handles the note before it is recorded, so the manager keeps its own note
        // tracking while the test sees the call.
        ZMidiManager::OnNote(on, note, channel, velocity);
        Record("note", on, note, channel, velocity);
    }
    // The other hooks only record. Passing -1 as d drops the fourth field, so OnControlChange(7,
    // 1, 90) gives "cc 7 1 90".
    void OnControlChange(uint8_t a, uint8_t b, uint8_t c) override { Record("cc", a, b, c, -1); }
    void OnProgramChange(uint8_t a, uint8_t b, uint8_t c) override { Record("program", a, b, c, -1); }
    void OnPitchBend(uint8_t a, uint8_t b, uint16_t c) override { Record("bend", a, b, c, -1); }

    std::vector<std::string> calls;

private:
    // The bool of OnNote arrives as an int, so OnNote(true, 60, 2, 100) records "note 1 60 2 100".
    void Record(const char* what, int a, int b, int c, int d)
    {
        std::ostringstream text;
        text << what << ' ' << a << ' ' << b << ' ' << c;
        if (d >= 0)
            text << ' ' << d;
        calls.push_back(text.str());
    }
};

class ZMidiTestApp : public ZControlTestApp
{
public:
    ZMidiManager* GetMidiManager() override
    {
        // With midi unset, the fixture application's own answer is used.
        return midi ? midi.get() : ZControlTestApp::GetMidiManager();
    }
    boost::shared_ptr<ZRecordingMidiManager> midi;
};

// A 200x60 keys view named by its registered class. It is used both for creation through the MIDI
// application's registry and for the failing case without a manager.
const char* const kKeysXML = "<view name=\"keys\" class=\"ZMidiBWKeysView\">"
                             "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"200\" height=\"60\"/></view>";

boost::shared_ptr<ZBitmap> Fill(int w, int h, const ZColor& colour)
{
    auto image = boost::shared_ptr<ZBitmap>(new ZBitmap(w, h, static_cast<ZDrawingContext*>(nullptr), 0, false));
    // The pixels are locked only around the fill; each image is a single flat colour.
    image->LockPixels(false);
    image->FillPixels(colour);
    image->UnlockPixels();
    return image;
}

// A keyboard of "w1" 12x40 white keys and "w4" 8x24 black keys, each state in its own colour.
template <class Keys>
void Skin(Keys& keys)
{
    for (const char* type : {"w1", "w2", "w3"}) {
        keys.SetKeyImage(type, Fill(12, 40, kWhite));
        // type + 1 skips the leading 'w', so "w2" also gets "l2" (lit) and "d2" (held). Key types
        // 1 to 3 use 12x40 white images; type 4 uses 8x24 black ones.
        keys.SetKeyImage((std::string("l") + (type + 1)).c_str(), Fill(12, 40, kLitWhite));
        keys.SetKeyImage((std::string("d") + (type + 1)).c_str(), Fill(12, 40, kHeldWhite));
    }
    keys.SetKeyImage("w4", Fill(8, 24, kBlack));
    keys.SetKeyImage("l4", Fill(8, 24, kLitBlack));
    keys.SetKeyImage("d4", Fill(8, 24, kHeldBlack));
}

class ZBWKeysTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        auto made = boost::shared_ptr<ZBWKeys>(new ZBWKeys(
            ParseWindowElement("<view name=\"keys\" class=\"ZBWKeysClass\"><rect name=\"bounds\" left=\"0\" "
                               "top=\"0\" width=\"200\" height=\"60\"/></view>"),
            &app));
        // Skinned before Add, so the images exist when the view is placed. view keeps shared
        // ownership, and keys is the raw pointer the tests use.
        Skin(*made);
        keys = Add(made);
        view = made;
    }
    boost::shared_ptr<ZBWKeys> view;
    ZBWKeys* keys = nullptr;
};

// Trace from the images: white keys are 12 wide and black keys 8, overlapping by half a black key,
// 4. C# therefore starts at 12 - 4 = 8 and D at 12, but D's upper part runs only 16..20, between
// C# and D#. Lower rects are the full white width from y 24 to 40, and black keys have none. From
// 48 to 108 there are 35 white keys, so note 108 starts at 35 * 12 = 420. The range end 109 is one
// past that note.
TEST_F(ZBWKeysTest, KeysSitWhereTheirImagesMeet)
{
    struct Case {
        int note;
        int x;
        ZRect upper;
        ZRect lower;
    };
    // e = 4: white uppers leave out half a black key on each side that has one.
    const Case cases[] = {
        {48, 0, ZRect(0, 0, 8, 24), ZRect(0, 24, 12, 40)},    // C
        {49, 8, ZRect(8, 0, 16, 24), ZRect()},                // C#
        {50, 12, ZRect(16, 0, 20, 24), ZRect(12, 24, 24, 40)}, // D
        {51, 20, ZRect(20, 0, 28, 24), ZRect()},              // D#
        {52, 24, ZRect(28, 0, 36, 24), ZRect(24, 24, 36, 40)}, // E
        {53, 36, ZRect(36, 0, 44, 24), ZRect(36, 24, 48, 40)}, // F
        {54, 44, ZRect(44, 0, 52, 24), ZRect()},              // F#
        {108, 420, ZRect(420, 0, 428, 24), ZRect(420, 24, 432, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(keys->GetKeyPosition(c.note).x, c.x);
        EXPECT_EQ(keys->GetKeyPosition(c.note).y, 0);
        EXPECT_EQ(keys->GetUpperRect(c.note), c.upper);
        EXPECT_EQ(keys->GetLowerRect(c.note), c.lower);
    }
    EXPECT_EQ(keys->GetRangeStart(), 48);
    EXPECT_EQ(keys->GetRangeEnd(), 109);
    EXPECT_STREQ(ZBWKeys::NoteName(61), "C# Db");
    EXPECT_STREQ(ZBWKeys::NoteName(71), "B");
}

TEST_F(ZBWKeysTest, APressHoldsTheKeyUnderItAndTogglesItsNote)
{
    struct Case {
        int x, y;
        int held;
    };
    // Black keys win in the upper band: (10,10) lies on C's image but holds C#. y 55 lies below
    // the 40-high images, so nothing is held.
    const Case cases[] = {
        {18, 10, 50}, // D between C# and D#
        {10, 10, 49}, // C# over the C and D images
        {14, 10, 49},
        {2, 30, 48},  // C's lower part
        {30, 35, 52}, // E's lower part
        {100, 55, -1}, // below the keys
        {0, 0, 48},    // a black key's zero lower area takes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Press(c.x, c.y);
        EXPECT_EQ(keys->GetHeldKey(), c.held);
        if (c.held >= 0) {
            EXPECT_TRUE(keys->IsMouseDown(c.held));
            EXPECT_TRUE(keys->IsNoteOn(c.held));
        }
        // After release the note stays on; the extra click toggles it off, so each case starts
        // with every note off.
        Release(c.x, c.y);
        EXPECT_EQ(keys->GetHeldKey(), -1);
        EXPECT_EQ(window->GetTrackingView(), nullptr);
        if (c.held >= 0) {
            EXPECT_FALSE(keys->IsMouseDown(c.held));
            Click(c.x, c.y); // a second press turns the note off
            EXPECT_FALSE(keys->IsNoteOn(c.held));
        }
    }
    // A press between keys changes nothing while it moves.
    Press(100, 55);
    // A press that hit no key does not pick one up when dragged onto D, so note 50 is neither held
    // nor on.
    Move(18, 10);
    Release(18, 10);
    EXPECT_FALSE(keys->IsNoteOn(50));
    EXPECT_FALSE(keys->IsMouseDown(50));
}

TEST_F(ZBWKeysTest, DraggingOffTheHeldKeyShowsItReleased)
{
    // (13,38) lies only in D's lower rect (12..24 by 24..40), so this pixel shows D's state.
    EXPECT_EQ(Pixel(13, 38), Word(kWhite));
    Press(18, 30); // D's lower part
    EXPECT_EQ(Pixel(13, 38), Word(kHeldWhite));
    // Dragging off D drops the held look but keeps the note on, so the key shows lit.
    Move(60, 30);
    EXPECT_FALSE(keys->IsMouseDown(50));
    EXPECT_EQ(Pixel(13, 38), Word(kLitWhite));
    Move(18, 30);
    EXPECT_TRUE(keys->IsMouseDown(50));
    EXPECT_EQ(Pixel(13, 38), Word(kHeldWhite));
    // Released elsewhere without a move first: still nothing stays held.
    Release(150, 30);
    EXPECT_FALSE(keys->IsMouseDown(50));
    EXPECT_EQ(keys->GetHeldKey(), -1);
    EXPECT_EQ(Pixel(13, 38), Word(kLitWhite));
    EXPECT_TRUE(keys->IsNoteOn(50));

    // (10,2) lies in C#'s upper rect 8..16, so this pixel shows C#'s state.
    Press(10, 5); // C# held, then lit
    EXPECT_EQ(Pixel(10, 2), Word(kHeldBlack));
    Release(10, 5);
    EXPECT_EQ(Pixel(10, 2), Word(kLitBlack));
}

TEST_F(ZBWKeysTest, NotesOutsideTheMidiRangeAreIgnored)
{
    for (int note : {-1, -128, 128, 255, 100000}) {
        // Notes outside 0..127, including negatives and large values, are not switched on.
        keys->SetKeyState(true, note, 0, 64);
        EXPECT_FALSE(keys->IsNoteOn(note)) << note;
    }
    // Inside 0..127 but off the keyboard: kept, not drawn.
    keys->SetKeyState(true, 20, 0, 64);
    // Note 20 is a valid MIDI note below the range start 48. It is stored as on, but it gets an
    // empty rect.
    EXPECT_TRUE(keys->IsNoteOn(20));
    EXPECT_EQ(keys->GetUpperRect(20), ZRect());
}

// ---------------------------------------------------------------------------

class ZMidiBWKeysViewTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // The fixture's application has no manager; this one does.
        midiApp.midi = boost::make_shared<ZRecordingMidiManager>(&midiApp);
        // The class is registered on the MIDI application's registry so that it can be created by
        // the name "ZMidiBWKeysView". The view is then skinned and added to the fixture's window.
        RegisterFrameworkClasses(*midiApp.GetClassRegistry());
        view = boost::dynamic_pointer_cast<ZMidiBWKeysView>(
            midiApp.GetClassRegistry()->CreateObject("ZMidiBWKeysView", ParseWindowElement(kKeysXML)));
        ASSERT_TRUE(view);
        Skin(*view);
        Add(view);
    }
    // A MIDI message with every item the view reads, less the one named in `without`.
    static boost::shared_ptr<ZMessage> Midi(int code, int which, int channel, int amount, int big,
                                            const std::string& without = "")
    {
        auto message = boost::shared_ptr<ZMessage>(new ZMessage(code));
        if (without != "Amount")
            message->AddUInt8("Amount", static_cast<uint8_t>(amount));
        if (without != "Channel")
            message->AddUInt8("Channel", static_cast<uint8_t>(channel));
        if (without != "Which")
            message->AddUInt8("Which", static_cast<uint8_t>(which));
        if (without != "BigAmount")
            message->AddUInt16("BigAmount", static_cast<uint16_t>(big));
        if (without != "Timestamp")
            message->AddInt64("Timestamp", 0);
        return message;
    }
    std::vector<std::string>& Calls() { return midiApp.midi->calls; }

    ZMidiTestApp midiApp;
    boost::shared_ptr<ZMidiBWKeysView> view;
};

TEST_F(ZMidiBWKeysViewTest, RegisteredUnderItsOwnNameAnsweringItsClassName)
{
    // The name it answers differs from the registry key used in SetUp. IsKindOf also accepts its
    // base class name.
    EXPECT_STREQ(view->GetClassName(), "ZMIDIBWKeysViewClass");
    EXPECT_TRUE(view->IsKindOf("ZMIDIBWKeysViewClass"));
    EXPECT_TRUE(view->IsKindOf("ZBWKeysClass"));
    EXPECT_EQ(midiApp.midi->GetKeysViews(), std::vector<ZView*>{view.get()});
    // Without a manager the layout fails with the application's exception.
    try {
        // FromXML builds with the fixture application, which has no manager, so creation has to
        // throw.
        FromXML<ZMidiBWKeysView>(kKeysXML);
        FAIL() << "made without a manager";
    } catch (const ZException& e) {
        EXPECT_EQ(e.GetMessage().ToStdString(), "Unable to return ZMidiManager because it doesn't exist.");
    }
}

TEST_F(ZMidiBWKeysViewTest, MidiMessagesLightKeysAndReachTheManager)
{
    struct Case {
        int code, which, channel, amount, big;
        const char* call; // what the manager hears, "" for nothing
        bool lit60;       // note 60 lit afterwards
    };
    // Only note on and off change note 60. Controller, program and pitch bend reach the manager
    // without lighting anything, and pitch bend reports BigAmount (8192), not Amount. Note 200 and
    // both pressure messages neither reach the manager nor light a key.
    const Case cases[] = {
        {ZMIDINOTEON, 60, 2, 100, 0, "note 1 60 2 100", true},
        {ZMIDINOTEOFF, 60, 2, 0, 0, "note 0 60 2 0", false},
        {ZMIDICONTROLLER, 7, 1, 90, 0, "cc 7 1 90", false},
        {ZMIDIPROGRAMCHANGE, 5, 3, 0, 0, "program 5 3 0", false},
        {ZMIDIPITCHBEND, 0, 0, 64, 8192, "bend 0 0 8192", false},
        {ZMIDINOTEON, 200, 0, 100, 0, "", false}, // above 127: ignored
        {ZMIDIPOLYPRESSURE, 60, 0, 50, 0, "", false},
        {ZMIDICHANNELPRESSURE, 0, 0, 50, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Calls().clear();
        view->HandleZMessage(Midi(c.code, c.which, c.channel, c.amount, c.big));
        EXPECT_EQ(Calls(), *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        EXPECT_EQ(view->IsNoteOn(60), c.lit60);
    }
    // A note off the drawn keyboard is kept and reported.
    Calls().clear();
    view->HandleZMessage(Midi(ZMIDINOTEON, 20, 0, 1, 0));
    EXPECT_TRUE(view->IsNoteOn(20));
    EXPECT_EQ(Calls(), std::vector<std::string>{"note 1 20 0 1"});
}

TEST_F(ZMidiBWKeysViewTest, AMissingItemIsReportedAndNothingHandled)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Amount", "Couldn't find amount in Message"},
        {"Channel", "Couldn't find channel in Message"},
        {"Which", "Couldn't find which in Message"},
        {"BigAmount", "Couldn't find bigamount in Message"},
        {"Timestamp", "Couldn't find timestamp in Message"},
    };
    for (const auto& [item, text] : cases) {
        // Each item is required even where the message kind does not use it, such as BigAmount on
        // a note-on or Which on a pitch bend. The error text names the missing item, and the code
        // is kFailed.
        for (int code : {ZMIDINOTEON, ZMIDIPITCHBEND}) {
            try {
                view->HandleZMessage(Midi(code, 60, 0, 100, 0, item));
                ADD_FAILURE() << item << " not required";
            } catch (const ZException& e) {
                EXPECT_EQ(e.GetMessage().ToStdString(), text);
                EXPECT_EQ(e.GetCode(), ZException::kFailed);
            }
        }
    }
    // No case got far enough to switch a note on or call the manager.
    EXPECT_FALSE(view->IsNoteOn(60));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ZMidiBWKeysViewTest, AMousePressReportsTheToggledNote)
{
    // (18,10) hits D, note 50. Each click toggles it and reports it on channel 0 with velocity 64,
    // first on and then off.
    Click(18, 10);
    Click(18, 10);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"note 1 50 0 64", "note 0 50 0 64"}));
    EXPECT_FALSE(view->IsNoteOn(50));
}

TEST_F(ZMidiBWKeysViewTest, ADestroyedViewLeavesItsManagersList)
{
    window->GetRootView()->RemoveSubview(view);
    // Once the view is out of the window and the test's reference is dropped, the manager's list
    // must no longer hold it.
    view.reset();
    EXPECT_TRUE(midiApp.midi->GetKeysViews().empty());
}

} // namespace
} // namespace osmy
