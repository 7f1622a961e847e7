#include "ZAudioFormatElement.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZXMLElement.h"

#include <gtest/gtest.h>

#include <string>

namespace osmy {
namespace {

using MessagePtr = boost::shared_ptr<ZMessage>;

struct Format {
    int32_t rate;
    int32_t channels;
    int32_t bits;
    int64_t frames;
};

Format Read(ZAudioFormatElement& e)
{
    Format f{};
    MessagePtr m = e.GetValue();
    EXPECT_EQ(m->GetCode(), 0);
    EXPECT_TRUE(m->FindInt32("Framerate", &f.rate));
    EXPECT_TRUE(m->FindInt32("Numchannels", &f.channels));
    EXPECT_TRUE(m->FindInt32("Bitspersample", &f.bits));
    EXPECT_TRUE(m->FindInt64("Framecount", &f.frames));
    return f;
}

TEST(ZAudioFormatElementTest, NewElementAndFullMessage)
{
    ZAudioFormatElement e("audioformat", nullptr);
    Format f = Read(e);
    EXPECT_EQ(f.rate, 44100);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.bits, 16);
    EXPECT_EQ(f.frames, 0);
    EXPECT_EQ(e.GetType(), ZMESSAGE);

    MessagePtr m(new ZMessage(0));
    m->AddInt32("Framerate", 48000);
    m->AddInt32("Numchannels", 1);
    m->AddInt64("Framecount", int64_t(1) << 36);
    m->AddInt32("Bitspersample", 24);
    e.SetValue(m, true);
    f = Read(e);
    EXPECT_EQ(f.rate, 48000);
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(f.bits, 16); // not read
    EXPECT_EQ(f.frames, int64_t(1) << 36);
    EXPECT_FALSE(e.IsChanged());
    e.SetValue(m, false);
    EXPECT_TRUE(e.IsChanged()); // deferred notice
}

TEST(ZAudioFormatElementTest, IncompleteMessageChangesNothing)
{
    struct Case {
        bool rate, channels, frames;
        const char* text;
    };
    const Case cases[] = {
        {false, true, true, "Couldn't find frame rate in Message"},
        {true, false, true, "Couldn't find snumber of channels in Message"},
        {true, true, false, "Couldn't find bits per channel in Message"},
    };
    for (const Case& c : cases) {
        ZAudioFormatElement e("audioformat", nullptr);
        MessagePtr m(new ZMessage(0));
        if (c.rate) m->AddInt32("Framerate", 96000);
        if (c.channels) m->AddInt32("Numchannels", 6);
        if (c.frames) m->AddInt64("Framecount", 5);
        try {
            e.SetValue(m, false);
            ADD_FAILURE() << "no exception: " << c.text;
        } catch (const ZException& ex) {
            EXPECT_EQ(ex.GetCode(), -1);
            EXPECT_EQ(ex.GetMessage().ToStdString(), c.text);
        }
        // All items are read before any is stored: no half-updated format.
        Format f = Read(e);
        EXPECT_EQ(f.rate, 44100) << c.text;
        EXPECT_EQ(f.channels, 2) << c.text;
        EXPECT_EQ(f.frames, 0) << c.text;
        EXPECT_FALSE(e.IsChanged());
    }
    ZAudioFormatElement e("audioformat", nullptr);
    EXPECT_THROW(e.SetValue(MessagePtr(), false), ZException);
    // An item of another type is missing, not misread.
    MessagePtr wrongType(new ZMessage(0));
    wrongType->AddFloat("Framerate", 48000.0f);
    EXPECT_THROW(e.SetValue(wrongType, false), ZException);
}

TEST(ZAudioFormatElementTest, XmlIsTypeOnly)
{
    ZAudioFormatElement e("audioformat", nullptr);
    boost::shared_ptr<ZXMLElement> holder(new ZXMLElement("holder"));
    holder->WriteChild(e.Extract(), 0);
    EXPECT_EQ(std::string(holder->GetText()),
              "<element name=\"audioformat\" class=\"ZElementClass\" type=\"ZMESSAGE\">\n</element>\n");
    e.Restore(e.Extract()); // only its change notice
    EXPECT_EQ(Read(e).rate, 44100);
}

} // namespace
} // namespace osmy
