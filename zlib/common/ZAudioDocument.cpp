/*
 * An audio document built from an XML description. It makes an input and an output network (bays
 * created through the class registry), adds their element trees and a non-archivable audio format
 * element as children, and writes the networks and archivable elements back out. Presets are
 * written to and read from XML files chosen through the application's file dialogs. Loading a
 * preset broadcasts begin and end notices and restores elements by name, while the networks'
 * signal loopers are held out of audio calls. Undo, redo, preset, reset and defaults messages are
 * handled here; every other message goes to ZDocument.
 */
#include "ZAudioDocument.h"

#include "ZAlert.h"
#include "ZApp.h"
#include "ZAudioFormatElement.h"
#include "ZBay.h"
#include "ZClassRegistry.h"
#include "ZException.h"
#include "ZFileBase.h"
#include "ZFileType.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZSignalBay.h"
#include "ZSignalLooper.h"
#include "ZTrace.h"
#include "ZTransactionManager.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <cstring>
#include <optional>
#include <vector>

namespace osmy {

namespace {

// Source name given to the exceptions this file throws.
const char* kAudioDocumentSource = "common/ZAudioDocument";

// Null-tolerant tag test, so empty children are skipped like foreign tags.
bool IsTag(const boost::shared_ptr<ZXMLElement>& element, const char* tag)
{
    return element && element->IsTag(tag);
}

} // namespace

// Takes the registry from the application. A missing registry matters only if a buildable network
// turns up, and then BuildNetworks throws.
ZAudioDocument::ZAudioDocument(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZDocument(element, looper)
{
    BuildNetworks(element, ZClassRegistry::ForApp(GetApp()));
}

ZAudioDocument::ZAudioDocument(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper,
                               ZClassRegistry* registry)
    : ZDocument(element, looper)
{
    BuildNetworks(element, registry);
}

ZAudioDocument::~ZAudioDocument()
{
    mAudioFormat.reset();
    // The bays may outlive the document (the audio manager holds them too).
    for (auto* network : {&mInputNetwork, &mOutputNetwork}) {
        if (*network)
            (*network)->SetDocument(nullptr);
        network->reset();
    }
}

// Only "network" children typed "input" or "output" that have a "bay" child are built. Anything
// else, or a registry object that is not a ZBay, is skipped without error. A later network of the
// same type replaces the earlier one in its member. The audio format element is added in every
// case, even when the element is null.
void ZAudioDocument::BuildNetworks(const boost::shared_ptr<ZXMLElement>& element, ZClassRegistry* registry)
{
    if (boost::shared_ptr<ZXMLElement> networks = element ? element->FindFirstChild("networks") : nullptr) {
        for (int i = 0, n = networks->CountChildren(); i < n; ++i) {
            boost::shared_ptr<ZXMLElement> network = networks->GetChild(i);
            if (!IsTag(network, "network"))
                continue;
            const bool input = network->AttributeEquals("type", "input");
            const bool output = !input && network->AttributeEquals("type", "output");
            boost::shared_ptr<ZXMLElement> description = network->FindFirstChild("bay");
            if ((!input && !output) || !description)
                continue;
            // The registry is checked this late so that a description without networks builds with
            // no registry at all.
            if (!registry)
                throw ZException(ZException::kFailed, ZString("No class registry to build the networks"),
                                 ZString(kAudioDocumentSource), __LINE__);
            // A missing class attribute is passed to the registry as an empty name.
            const char* className = description->GetAttribute("class");
            boost::shared_ptr<ZBay> bay =
                boost::dynamic_pointer_cast<ZBay>(registry->CreateObject(className ? className : "", description));
            if (!bay)
                continue;
            (input ? mInputNetwork : mOutputNetwork) = bay;
            // A signal bay is prepared before its tree joins the document and before it learns its
            // document.
            if (auto* signal = dynamic_cast<ZSignalBay*>(bay.get()))
                signal->Prepare();
            if (boost::shared_ptr<ZElement> tree = bay->GetElement())
                AddChildElement(tree);
            bay->SetDocument(this);
        }
    }
    // Marked non-archivable, so ExtractBody leaves it out; it remains a child that a preset can
    // still find by name.
    mAudioFormat.reset(new ZAudioFormatElement("audioformat", GetLooper()));
    mAudioFormat->SetArchivable(false);
    AddChildElement(mAudioFormat);
}

// Answers for its own class name and defers every other name to ZDocument.
bool ZAudioDocument::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZAudioDocumentClass") == 0)
        return true;
    return ZDocument::IsKindOf(className);
}

const char* ZAudioDocument::GetClassName() const
{
    return "ZAudioDocumentClass";
}

// Always refuses to close.
bool ZAudioDocument::CanClose()
{
    return false;
}

boost::shared_ptr<ZBay> ZAudioDocument::GetInputNetwork()
{
    return mInputNetwork;
}

boost::shared_ptr<ZBay> ZAudioDocument::GetOutputNetwork()
{
    return mOutputNetwork;
}

boost::shared_ptr<ZObject> ZAudioDocument::GetSharedMember()
{
    return boost::shared_ptr<ZObject>();
}

// Latency comes only from the output network and only when it is a signal bay; otherwise 0. The
// input network is never consulted.
int ZAudioDocument::GetNetworkLatency()
{
    auto* signal = dynamic_cast<ZSignalBay*>(mOutputNetwork.get());
    return signal ? signal->GetLatency() : 0;
}

// With both bounds at 1.0, only a preset marked exactly 1.0, or unmarked, is in range. For
// example, "1.1" is above the current version and "0.9" below the minimum.
ZVersion ZAudioDocument::GetMinPresetVersion()
{
    return ZVersion(1, 0);
}

ZVersion ZAudioDocument::GetPresetVersion()
{
    return ZVersion(1, 0);
}

// 0 means the element is applied as it stands. ApplyPresetNodes skips the element on any other
// result and also shows an alert when the result is 2.
int ZAudioDocument::ConvertLegacyElement(boost::shared_ptr<ZXMLElement>, const ZVersion&)
{
    return 0;
}

boost::shared_ptr<ZXMLElement> ZAudioDocument::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("document"));
    element->SetAttribute("name", GetName());
    element->SetAttribute("class", "ZAudioDocumentClass");
    return element;
}

// Networks are written input first, each wrapped in a "network" element whose "type" matches what
// BuildNetworks reads. They are followed by an "elements" list of the archivable children.
void ZAudioDocument::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    if (!element)
        return;
    boost::shared_ptr<ZXMLElement> networks(new ZXMLElement("networks"));
    const std::pair<const char*, boost::shared_ptr<ZBay>*> kinds[] = {{"input", &mInputNetwork},
                                                                      {"output", &mOutputNetwork}};
    for (const auto& [type, bay] : kinds) {
        if (!*bay)
            continue;
        boost::shared_ptr<ZXMLElement> network(new ZXMLElement("network"));
        network->SetAttribute("type", type);
        network->WriteChild((*bay)->Extract(), 0);
        networks->WriteChild(network, 0);
    }
    element->WriteChild(networks, 0);

    boost::shared_ptr<ZXMLElement> elements(new ZXMLElement("elements"));
    for (int i = 0, n = CountChildElements(); i < n; ++i) {
        boost::shared_ptr<ZElement> child;
        // A child that cannot be fetched, or comes back null, is skipped.
        if (GetChildElement(child, i) && child && child->IsArchivable())
            elements->WriteChild(child->Extract(), 0);
    }
    element->WriteChild(elements, 0);
}

// Wraps the whole extracted document in a "preset" element carrying the version that
// AcceptsPresetVersion and LoadPreset read back.
void ZAudioDocument::WritePreset(boost::shared_ptr<ZXMLElement> parent)
{
    if (!parent)
        return;
    boost::shared_ptr<ZXMLElement> preset(new ZXMLElement("preset"));
    preset->SetAttribute("name", GetName());
    preset->SetAttribute("class", "ZAudioDocumentClass");
    preset->SetAttribute("version", GetPresetVersion().ToString().c_str());
    preset->WriteChild(Extract(), 0);
    parent->WriteChild(preset, 0);
}

// A node without a preset, or a preset without a version, is accepted. With the base versions,
// "0.9" returns false because it is below the 1.0 minimum.
bool ZAudioDocument::AcceptsPresetVersion(const boost::shared_ptr<ZXMLElement>& node)
{
    boost::shared_ptr<ZXMLElement> preset = node ? node->FindFirstChild("preset") : boost::shared_ptr<ZXMLElement>();
    if (!preset || !preset->HasAttribute("version"))
        return true;
    const ZVersion version = ZVersion::Parse(preset->GetAttribute("version"));
    return !(version < GetMinPresetVersion() || version > GetPresetVersion());
}

namespace {

// Holds the networks' signal loopers out of the audio calls while it lasts: calls
// in flight finish first, new ones give silence at once and never wait.
class NetworksQuiet
{
public:
    // Only bays whose looper is a ZSignalLooper are held. Members are destroyed in reverse order,
    // so the output looper is released before the input one.
    NetworksQuiet(const boost::shared_ptr<ZBay>& input, const boost::shared_ptr<ZBay>& output)
    {
        if (auto* looper = input ? dynamic_cast<ZSignalLooper*>(input->GetLooper()) : nullptr)
            mInput.emplace(*looper);
        if (auto* looper = output ? dynamic_cast<ZSignalLooper*>(output->GetLooper()) : nullptr)
            mOutput.emplace(*looper);
    }

private:
    std::optional<ZSignalLooper::Reconfiguration> mInput;
    std::optional<ZSignalLooper::Reconfiguration> mOutput;
};

} // namespace

// Takes no bytes and always reports failure.
bool ZAudioDocument::LoadPresetFileText(const char* /*bytes*/, std::size_t /*length*/)
{
    return false;
}

// The version defaults to 1.0. An out-of-range version only raises an alert, and the preset is
// then applied anyway. The begin notice goes out before the networks are held. The end notice and
// the queue drain happen inside the held scope, so anything the end notice sets off finishes
// before audio calls resume.
void ZAudioDocument::LoadPreset(boost::shared_ptr<ZXMLDocument> node)
{
    if (!node)
        throw ZException(ZException::kFailed, ZString("NULL preset file"), ZString(kAudioDocumentSource), __LINE__);
    const ZVersion minimum = GetMinPresetVersion();
    const ZVersion current = GetPresetVersion();
    ZVersion version(1, 0);
    if (boost::shared_ptr<ZXMLElement> preset = node->FindFirstChild("preset")) {
        // A preset without a version is taken as 1.0.
        if (preset->HasAttribute("version"))
            version = ZVersion::Parse(preset->GetAttribute("version"));
        if (version < minimum || version > current)
            ZAlert(kAlertInformation, false, ZString("Could not load preset"), ZString("Incorrect Preset version."));
    }
    ZLooper* looper = GetLooper();
    if (looper)
        looper->Broadcast(boost::shared_ptr<ZMessage>(new ZMessage(ZPRESETLOADBEGIN)));
    {
        // The audio thread reads and writes spectra (thresholds, reductions) in
        // place: a state restored from another thread is applied whole while no
        // audio call runs, never under one and never half-heard.
        NetworksQuiet quiet(mInputNetwork, mOutputNetwork);
        ApplyPreset(node, version);
        // What the preset's notices set off here belongs to it too: the band values it
        // holds move the curves they edit before the audio thread reads them again.
        if (looper) {
            looper->Broadcast(boost::shared_ptr<ZMessage>(new ZMessage(ZPRESETLOADEND)));
            looper->DrainQueue();
        }
    }
}

void ZAudioDocument::ApplyPreset(const boost::shared_ptr<ZXMLDocument>& node, const ZVersion& version)
{
    // Nests in LoadPreset's own; a module preset (MorvaneDocument) comes here directly.
    NetworksQuiet quiet(mInputNetwork, mOutputNetwork);
    ApplyPresetNodes(node, version);
}

// Depth-first over every node. Children are visited even when their parent was skipped or failed
// to restore. When the preset is older than the current version, each node goes through
// ConvertLegacyElement. For example, a "0.9" preset against 1.0 converts every node, and a result
// of 1 skips that node silently.
void ZAudioDocument::ApplyPresetNodes(const boost::shared_ptr<ZXMLDocument>& node, const ZVersion& version)
{
    if (!node)
        return;
    const ZVersion current = GetPresetVersion();
    for (int i = 0, n = node->CountChildren(); i < n; ++i) {
        boost::shared_ptr<ZXMLElement> child = node->GetChild(i);
        if (!child)
            continue;
        bool apply = true;
        if (version < current) {
            const int converted = ConvertLegacyElement(child, version);
            if (converted == 2)
                ZAlert(kAlertInformation, false, ZString("Could not convert legacy preset"),
                       ZString("You must use a compatible preset."));
            apply = converted == 0;
        }
        if (apply && child->IsTag("element")) {
            boost::shared_ptr<ZElement> target;
            // Every element the text names is applied, archivable or not: what this
            // document writes holds only archivable ones, and the rest (meters, spectra,
            // the audio format's notice) are written again by their owners or carry no value.
            if (FindChildElement(child->GetAttribute("name"), target) && target) {
                try {
                    // A buffer element keeps its length (Restore never resizes it), so a
                    // buffer the audio thread reads is never reallocated under it.
                    target->Restore(child);
                } catch (const ZException& e) {
                    // One unreadable entry does not lose the rest of the preset.
                    ZTRACE("preset entry '%s' not applied: %s\n", target->GetName(),
                           e.GetMessage().ToStdString().c_str());
                }
            }
        }
        ApplyPresetNodes(child, version);
    }
}

// Depth-first. Every child posts its marked enable notice. A group then recurses and never posts
// its own change, while a leaf posts its marked change.
void ZAudioDocument::PostMarkedChanges(boost::shared_ptr<ZElement> root)
{
    if (!root)
        return;
    for (int i = 0, n = root->CountChildElements(); i < n; ++i) {
        boost::shared_ptr<ZElement> child;
        if (!root->GetChildElement(child, i) || !child)
            continue;
        // Enable and disable notices marked on the audio thread wait here too,
        // on groups as well as leaves.
        child->PostMarkedEnable();
        if (child->CountChildElements() > 0)
            PostMarkedChanges(child);
        else
            child->PostMarkedChange();
    }
}

// The input network gets the message before the output network.
void ZAudioDocument::PassToNetworks(const boost::shared_ptr<ZMessage>& message)
{
    // Reset and defaults reach the bays on this thread: a network a signal
    // looper runs is held out of the audio calls meanwhile (they give silence),
    // so a bay is never reset halfway through a block.
    NetworksQuiet quiet(mInputNetwork, mOutputNetwork);
    if (mInputNetwork)
        mInputNetwork->HandleZMessage(message);
    if (mOutputNetwork)
        mOutputNetwork->HandleZMessage(message);
}

// Undo and redo call ContentChanged even when there is no transaction manager. A preset load reads
// the file and then passes the message on to the networks. A document-changed message must name a
// NewDocument or this throws, and it reacts only when that document is this one.
void ZAudioDocument::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    switch (message->mCode) {
    case ZREDO:
        if (auto transactions = GetTransactionManager())
            transactions->Redo();
        ContentChanged();
        break;
    case ZUNDO:
        if (auto transactions = GetTransactionManager())
            transactions->Undo();
        ContentChanged();
        break;
    case ZPRESETSAVE:
        SavePresetFile(message);
        break;
    case ZPRESETLOAD:
        LoadPresetFile(message);
        PassToNetworks(message);
        break;
    case ZSETDEFAULTS:
    case ZRESET:
        PassToNetworks(message);
        break;
    case ZDOCUMENTCHANGED: {
        boost::shared_ptr<ZDocument> document;
        if (!message->FindDocument("NewDocument", &document))
            throw ZException(ZException::kFailed, ZString("Couldn't find NewDocument in msg"), ZString(kAudioDocumentSource),
                             __LINE__);
        if (document.get() == this)
            ContentChanged();
        break;
    }
    default:
        ZDocument::HandleZMessage(message);
        break;
    }
}

// BeginChange and EndChange stay paired on both the normal and the throwing path, and errors
// propagate to the caller. A cancelled dialog writes nothing. The file is opened for writing when
// the dialog left it closed; if it still is not open, nothing is written and no error is raised.
void ZAudioDocument::SavePresetFile(const boost::shared_ptr<ZMessage>& message)
{
    BeginChange();
    try {
        boost::shared_ptr<ZFileType> type(new ZFileType());
        type->SetWinExt("xml");
        type->SetDescription("Preset");
        type->SetMimeType("text/xml");
        std::vector<boost::shared_ptr<ZFileType>> types{type};
        ZWindowHandle owner{};
        // Without a "CmdWindow" entry, the owner stays value-initialized.
        message->FindHWND("CmdWindow", &owner);
        boost::shared_ptr<ZFileBase> file;
        ZApp* app = GetApp();
        if (app && app->RunSaveFileDialog(file, ZString("Save Preset"), ZString("Save your preset"), types, type,
                                          owner) &&
            file) {
            boost::shared_ptr<ZXMLElement> holder(new ZXMLElement("presetfile"));
            WritePreset(holder);
            if (!file->IsOpen())
                file->Open(kFileModeWrite, true);
            if (file->IsOpen()) {
                file->Write(holder->GetText(), static_cast<std::size_t>(holder->GetTextLength()));
                file->Close();
            }
        }
    } catch (...) {
        EndChange();
        throw;
    }
    EndChange();
}

// A ZException or std::exception raised anywhere in the load becomes one "Invalid File" alert and
// is not rethrown. EndChange then runs as on success.
void ZAudioDocument::LoadPresetFile(const boost::shared_ptr<ZMessage>& message)
{
    BeginChange();
    try {
        boost::shared_ptr<ZFileType> type(new ZFileType());
        type->SetWinExt("xml");
        type->SetDescription("Quib preset xml");
        type->SetMimeType("text/xml");
        std::vector<boost::shared_ptr<ZFileType>> types{type};
        ZWindowHandle owner{};
        message->FindHWND("CmdWindow", &owner);
        boost::shared_ptr<ZFileBase> file;
        ZApp* app = GetApp();
        if (app && app->RunOpenFileDialog(file, ZString("Load Preset"), ZString("Select Preset"), types, owner) &&
            file) {
            if (!file->IsOpen())
                file->Open(kFileModeRead, false);
            if (!file->IsOpen())
                ZTHROW(ZException::kFailed, "Preset file cannot be opened");
            const int64_t size = file->GetSize();
            // The cap is 64 << 20 = 67,108,864 bytes, and a negative size is refused too. For
            // example, a 70,000,000-byte file throws and ends up in the alert.
            if (size < 0 || size > (64 << 20))
                ZTHROW(ZException::kFailed, "Preset file size out of range");
            std::vector<char> bytes(static_cast<std::size_t>(size));
            file->Seek(0);
            // An empty file reads nothing. Only the bytes actually read are parsed, which the size
            // cap keeps within int range.
            const std::size_t read = bytes.empty() ? 0 : file->Read(bytes.data(), bytes.size());
            file->Close();
            boost::shared_ptr<ZXMLDocument> document(
                new ZXMLDocument(bytes.data(), static_cast<int>(read), ZXMLDocument::Source::File));
            LoadPreset(document);
        }
    } catch (const ZException&) {
        ZAlert(kAlertInformation, false, ZString("Invalid File"), ZString("Invalid Preset File."));
    } catch (const std::exception&) {
        ZAlert(kAlertInformation, false, ZString("Invalid File"), ZString("Invalid Preset File."));
    }
    EndChange();
}

// Registers the creator under the same class name that GetClassName and ExtractHeader report.
void ZAudioDocument::AddFrameworkClasses()
{
    AddFrameworkClass("ZAudioDocumentClass", &MakeStandardCreator<ZAudioDocument>);
}

} // namespace osmy
