#include "NetworkTestSupport.h"

#include "ExpectZException.h"
#include "support/ZAlertCapture.h"

#include "ZAudioDocument.h"
#include "ZAudioFormatElement.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZSignalLooper.h"
#include "ZVersion.h"

#include <functional>
#include <string>
#include <thread>

using namespace osmy;
using namespace osmy::test;

namespace {

const char* kAudioDescription = R"(<document name="Product" class="ZAudioDocumentClass">
<elements>
<element name="Gain" class="ZElementClass" type="ZFLOAT" floatvalue="0.5" min="0" max="1" archivable="true"></element>
<element name="Meter" class="ZElementClass" type="ZFLOAT" floatvalue="0.1" min="0" max="1"></element>
</elements>
<networks>
<network type="input"><bay name="in" class="ZSignalBayClass"><bays>
<bay name="pre" class="ZTestBayClass" imports="1" exports="1"></bay></bays></bay></network>
<network type="output"><bay name="out" class="ZSignalBayClass"><bays>
<bay name="proc" class="ZTestBayClass" imports="2" exports="2" latency="512"></bay>
<bay name="thresh" class="ZElementBayClass"><element name="Threshold" type="ZFLOAT" floatvalue="0.25" min="0" max="1" archivable="true"></element></bay>
</bays></bay></network>
<network type="sideways"><bay name="ignored" class="ZSignalBayClass"></bay></network>
</networks>
</document>)";

// A document whose preset version and legacy conversion tests can choose.
class VersionedDocument : public ZAudioDocument
{
public:
    using ZAudioDocument::ZAudioDocument;
    ZVersion GetPresetVersion() override { return current; }
    int ConvertLegacyElement(boost::shared_ptr<ZXMLElement> child, const ZVersion& version) override
    {
        ++conversions;
        seen = version;
        if (onConvert)
            onConvert();
        return child && child->IsTag("element") && refuse ? 2 : 0;
    }
    ZVersion current{1, 0};
    ZVersion seen;
    int conversions = 0;
    bool refuse = false;
    std::function<void()> onConvert; // runs while the preset is being applied
};

class ZAudioDocumentTest : public RegistryFixture
{
protected:
    boost::shared_ptr<VersionedDocument> Make(const char* text = kAudioDescription)
    {
        return boost::shared_ptr<VersionedDocument>(new VersionedDocument(Parse(text), nullptr, &mRegistry));
    }

    static boost::shared_ptr<ZElement> Find(ZElement& root, const char* name)
    {
        boost::shared_ptr<ZElement> found;
        root.FindChildElement(name, found);
        return found;
    }

    static std::string Text(const boost::shared_ptr<ZXMLElement>& element)
    {
        return std::string(element->GetText(), static_cast<std::size_t>(element->GetTextLength()));
    }
};

} // namespace

TEST(ZVersionTest, ParsesWritesAndOrders)
{
    EXPECT_EQ(ZVersion::Parse("2.1"), ZVersion(2, 1));
    EXPECT_EQ(ZVersion::Parse("2"), ZVersion(-1, -1));
    EXPECT_EQ(ZVersion::Parse(nullptr), ZVersion(-1, -1));
    EXPECT_EQ(ZVersion::Parse("x.7b"), ZVersion(0, 7));
    EXPECT_EQ(ZVersion(2, 0).ToString(), "2.0");
    EXPECT_LT(ZVersion(1, 9), ZVersion(2, 0));
    EXPECT_LT(ZVersion(2, 0), ZVersion(2, 1));
}

TEST_F(ZAudioDocumentTest, BuildsNetworksAndReportsLatency)
{
    auto document = Make();
    ASSERT_TRUE(document->GetInputNetwork());
    ASSERT_TRUE(document->GetOutputNetwork());
    EXPECT_STREQ(document->GetOutputNetwork()->GetName(), "out");
    EXPECT_EQ(document->GetNetworkLatency(), 512);
    EXPECT_EQ(document->GetOutputNetwork()->GetDocument(), document.get());
    EXPECT_EQ(document->GetOutputNetwork()->FindBay("proc")->GetDocument(), document.get());
    EXPECT_TRUE(Find(*document, "Threshold")); // the network's elements joined the document's tree
    ASSERT_TRUE(document->GetAudioFormat());
    EXPECT_FALSE(document->GetAudioFormat()->IsArchivable());
    EXPECT_TRUE(document->IsKindOf("ZAudioDocumentClass"));
    EXPECT_FALSE(document->CanClose());
}

TEST_F(ZAudioDocumentTest, OutputOnlyDocumentWritesOneNetwork)
{
    auto document = Make(R"(<document name="D" class="ZAudioDocumentClass"><networks>
<network type="output"><bay name="out" class="ZSignalBayClass"></bay></network></networks></document>)");
    EXPECT_FALSE(document->GetInputNetwork());
    boost::shared_ptr<ZXMLElement> holder(new ZXMLElement("holder"));
    document->WritePreset(holder);
    auto preset = holder->FindFirstChild("preset");
    ASSERT_TRUE(preset);
    EXPECT_STREQ(preset->GetAttribute("version"), "1.0");
    EXPECT_STREQ(preset->GetAttribute("class"), "ZAudioDocumentClass");
    auto body = preset->FindFirstChild("document");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->FindFirstChild("networks")->CountChildrenWithTag("network"), 1);
    // Only non-archivable elements (the audio format, the network's group): an empty list.
    auto elements = body->FindFirstChild("elements");
    ASSERT_TRUE(elements);
    EXPECT_EQ(elements->CountChildrenWithTag("element"), 0);
}

TEST_F(ZAudioDocumentTest, PresetRoundTripWritesArchivableElementsAndAppliesEveryNamedOne)
{
    auto document = Make();
    auto gain = Find(*document, "Gain");
    auto meter = Find(*document, "Meter");
    auto threshold = Find(*document, "Threshold");
    boost::shared_ptr<ZXMLElement> holder(new ZXMLElement("holder"));
    document->WritePreset(holder);

    gain->SetZFloat(0.9f, true);
    threshold->SetZFloat(0.8f, true);
    meter->SetZFloat(0.7f, true);
    ZAlertCapture alerts;
    document->LoadPreset(holder);
    EXPECT_EQ(alerts.Count(), 0u);
    EXPECT_FLOAT_EQ(gain->GetZFloat(), 0.5f);
    EXPECT_FLOAT_EQ(threshold->GetZFloat(), 0.25f); // inside a bay's group, applied by name
    EXPECT_FLOAT_EQ(meter->GetZFloat(), 0.7f);      // not archivable: not written, so untouched

    // A hand-written preset that names a non-archivable element applies it by name, at any depth.
    auto forged = Parse(R"(<preset version="1.0"><document><elements>)"
                        R"(<element name="Meter" type="ZFLOAT" floatvalue="0.3"></element>)"
                        R"(</elements></document></preset>)");
    boost::shared_ptr<ZXMLElement> node(new ZXMLElement("root"));
    node->WriteChild(forged, 0);
    document->LoadPreset(node);
    EXPECT_FLOAT_EQ(meter->GetZFloat(), 0.3f);
    EXPECT_FLOAT_EQ(gain->GetZFloat(), 0.5f); // not named: kept
}

TEST_F(ZAudioDocumentTest, VersionRules)
{
    auto document = Make();
    auto gain = Find(*document, "Gain");
    const char* preset = R"(<element name="Gain" type="ZFLOAT" floatvalue="0.125"></element>)";
    auto wrap = [&](const std::string& version) {
        boost::shared_ptr<ZXMLElement> node(new ZXMLElement("root"));
        auto element = Parse(std::string("<preset") + (version.empty() ? "" : " version=\"" + version + "\"") + ">" +
                             preset + "</preset>");
        node->WriteChild(element, 0);
        return node;
    };

    {   // No preset child: version 1.0, no box, applied.
        ZAlertCapture alerts;
        boost::shared_ptr<ZXMLElement> bare(new ZXMLElement("root"));
        bare->WriteChild(Parse(preset), 0);
        document->LoadPreset(bare);
        EXPECT_EQ(alerts.Count(), 0u);
        EXPECT_FLOAT_EQ(gain->GetZFloat(), 0.125f);
    }
    {   // 2.1 against 2.0: the box, then applied.
        document->current = ZVersion(2, 0);
        gain->SetZFloat(0.0f, true);
        ZAlertCapture alerts;
        document->LoadPreset(wrap("2.1"));
        ASSERT_EQ(alerts.Count(), 1u);
        EXPECT_EQ(alerts.At(0).caption, "Could not load preset");
        EXPECT_EQ(alerts.At(0).text, "Incorrect Preset version.");
        EXPECT_FLOAT_EQ(gain->GetZFloat(), 0.125f);
        EXPECT_EQ(document->conversions, 0);
    }
    {   // "2" reads as (-1, -1): the box, and the legacy conversion is asked for each child.
        gain->SetZFloat(0.0f, true);
        ZAlertCapture alerts;
        document->LoadPreset(wrap("2"));
        EXPECT_EQ(alerts.Count(), 1u);
        EXPECT_GT(document->conversions, 0);
        EXPECT_EQ(document->seen, ZVersion(-1, -1));
        EXPECT_FLOAT_EQ(gain->GetZFloat(), 0.125f);
    }
    {   // A refused legacy child is skipped after its box.
        gain->SetZFloat(0.0f, true);
        document->refuse = true;
        ZAlertCapture alerts;
        document->LoadPreset(wrap("1.5"));
        ASSERT_EQ(alerts.Count(), 1u);
        EXPECT_EQ(alerts.At(0).caption, "Could not convert legacy preset");
        EXPECT_EQ(alerts.At(0).text, "You must use a compatible preset.");
        EXPECT_FLOAT_EQ(gain->GetZFloat(), 0.0f);
    }
    ExpectZException([&] { document->LoadPreset(nullptr); }, -1, "NULL preset file");
}

TEST_F(ZAudioDocumentTest, MarkedLeavesArePostedOnceAndGroupsNever)
{
    auto document = Make();
    auto gain = Find(*document, "Gain");
    auto group = document->GetOutputNetwork()->GetElement();
    ASSERT_TRUE(group);
    group->Changed(); // a marked group with unmarked leaves
    gain->SetZFloat(0.3f, false);
    EXPECT_TRUE(gain->IsChanged());
    document->PostMarkedChanges(document);
    EXPECT_FALSE(gain->IsChanged());
    EXPECT_TRUE(group->IsChanged()); // a parent's own mark is not looked at
}

TEST_F(ZAudioDocumentTest, DeferredEnableNoticesArePostedOnGroupsAndLeaves)
{
    auto document = Make();
    auto leaf = Find(*document, "Threshold"); // a leaf of the output network's group
    ZElement* group = leaf->GetParent();
    ASSERT_TRUE(group && group != document.get());
    group->Disable(true, true);
    EXPECT_FALSE(leaf->IsEnabled());
    EXPECT_TRUE(group->IsEnableNoticePending());
    EXPECT_TRUE(leaf->IsEnableNoticePending());
    document->PostMarkedChanges(document);
    EXPECT_FALSE(group->IsEnableNoticePending());
    EXPECT_FALSE(leaf->IsEnableNoticePending());
    EXPECT_FALSE(leaf->IsEnabled());
}

TEST_F(ZAudioDocumentTest, ResetHoldsTheAudioCallsOfItsSignalLooperOff)
{
    auto document = Make();
    ZSignalLooper looper(nullptr);
    document->GetInputNetwork()->SetLooper(&looper);
    document->GetOutputNetwork()->SetLooper(&looper);
    auto proc = boost::dynamic_pointer_cast<TestBay>(document->GetOutputNetwork()->FindBay("proc"));
    int answered = 0;
    int admitted = 0;
    proc->onReset = [&] {
        // What the host's audio thread finds while the bay is being reset.
        std::thread audio([&] {
            ZSignalLooper::AudioScope block(looper);
            ++answered;
            admitted += block ? 1 : 0;
        });
        audio.join();
    };
    document->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZRESET)));
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(admitted, 0);
    proc->onReset = nullptr;
    {
        ZSignalLooper::AudioScope after(looper);
        EXPECT_TRUE(after);
    }
    document->GetInputNetwork()->SetLooper(nullptr);
    document->GetOutputNetwork()->SetLooper(nullptr);
}

TEST_F(ZAudioDocumentTest, StateLoadHoldsTheAudioCallsOfItsSignalLooperOff)
{
    // A state loaded on a host thread restores elements (spectra among them) that the
    // audio thread reads and writes in place: no audio call runs while it is applied.
    auto document = Make();
    document->current = ZVersion(2, 0); // a 1.0 preset passes the legacy hook
    ZSignalLooper looper(nullptr);
    document->GetInputNetwork()->SetLooper(&looper);
    document->GetOutputNetwork()->SetLooper(&looper);
    int answered = 0;
    int admitted = 0;
    document->onConvert = [&] {
        std::thread audio([&] {
            ZSignalLooper::AudioScope block(looper);
            ++answered;
            admitted += block ? 1 : 0;
        });
        audio.join();
    };
    boost::shared_ptr<ZXMLElement> node(new ZXMLElement("root"));
    node->WriteChild(Parse(R"(<preset version="1.0"><element name="Gain" type="ZFLOAT" floatvalue="0.125"></element></preset>)"), 0);
    ZAlertCapture alerts;
    document->LoadPreset(node);
    EXPECT_GT(answered, 0);
    EXPECT_EQ(admitted, 0);
    EXPECT_FLOAT_EQ(Find(*document, "Gain")->GetZFloat(), 0.125f);
    // Applied directly, as the product's module presets are: held off the same way.
    answered = 0;
    document->ApplyPreset(node, ZVersion(1, 0));
    EXPECT_GT(answered, 0);
    EXPECT_EQ(admitted, 0);
    document->onConvert = nullptr;
    {
        ZSignalLooper::AudioScope after(looper);
        EXPECT_TRUE(after);
    }
    document->GetInputNetwork()->SetLooper(nullptr);
    document->GetOutputNetwork()->SetLooper(nullptr);
}

TEST_F(ZAudioDocumentTest, ResetReachesInputBeforeOutputAndDefaultsPassOn)
{
    auto document = Make();
    auto pre = boost::dynamic_pointer_cast<TestBay>(document->GetInputNetwork()->FindBay("pre"));
    auto proc = boost::dynamic_pointer_cast<TestBay>(document->GetOutputNetwork()->FindBay("proc"));
    document->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZRESET)));
    ASSERT_GT(pre->resetOrder, 0);
    EXPECT_LT(pre->resetOrder, proc->resetOrder);

    auto threshold = Find(*document, "Threshold");
    threshold->SetZFloat(0.9f, true);
    document->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZSETDEFAULTS)));
    EXPECT_FLOAT_EQ(threshold->GetZFloat(), 0.0f); // its default

    ExpectZException([&] { document->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZDOCUMENTCHANGED))); },
                     -1, "Couldn't find NewDocument in msg");
}
