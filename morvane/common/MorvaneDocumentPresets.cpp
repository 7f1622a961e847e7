// Presets of the product document: files with module masks, and memories A to D.
#include "MorvaneDocument.h"
#include "MorvaneWindowsGetFileDialog.h"

#include "ZAlert.h"
#include "ZApp.h"
#include "ZBay.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZFile.h"
#include "ZFileType.h"
#include "ZLooper.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZSignalLooper.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"
#include "ZXMLProlog.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace osmy {

namespace {

// Each module's table lists the bay names of its preset sections and ends with nullptr, so callers
// can walk it without a count. GetModuleBayNames picks one table by mask bit.
const char* const kHumBays[] = {"HumReducerBay", "HumFrequencyBay", "HumQBay", "HumDepthBay", "RumbleFrequencyBay",
                                nullptr};
const char* const kClickCrackleBays[] = {"ClickAndCrackleBay", "ClickThresholdBay", "CrackleThresholdBay", nullptr};
const char* const kBroadBandBays[] = {"BroadBandReducerBay", "BroadBandThresholdsBay0", "BroadBandThresholdsBay1",
                                      "BroadBandReductionsBay", nullptr};
const char* const kNoiseGateBays[] = {"NoiseGateBay", "NoiseGateThresholdBay", "NoiseGateReductionBay", nullptr};
// Returned for any value that is not exactly one module bit, such as 0 or kModuleAll, so a walk
// over it ends at once and matches nothing.
const char* const kNoBays[] = {nullptr};

// The four single-module bits, in the order that sections are collected and applied. Both
// LoadModulePresets and CollectSections walk this list.
const uint16_t kModuleBits[] = {MorvaneDocument::kModuleHum, MorvaneDocument::kModuleClickCrackle,
                                MorvaneDocument::kModuleBroadBand, MorvaneDocument::kModuleNoiseGate};

// Builds the file type that both dialogs offer: the ".xml" extension, the text/xml MIME type and
// the given description.
boost::shared_ptr<ZFileType> MakeFileType(const char* description)
{
    boost::shared_ptr<ZFileType> type(new ZFileType());
    type->SetWinExt("xml");
    type->SetDescription(description);
    type->SetMimeType("text/xml");
    return type;
}

// Why a file could not be written, from the system's error, as a user reads it.
std::string WhyNotWritten(int error)
{
    // Maps the common errno values to a reason a user can read. The 0 case serves callers that
    // have no system error to report.
    switch (error) {
    case ENOENT: return "its folder does not exist";
    case EACCES:
    case EPERM: return "you have no permission to write in its folder";
    case EISDIR: return "a folder has that name";
    case ENAMETOOLONG: return "the name is too long";
    case ENOSPC:
    case EDQUOT: return "the disk is full";
    case EROFS: return "the disk is read-only";
    case ELOOP: return "its symbolic links lead round in a loop, never to a file";
    default: return error != 0 ? std::strerror(error) : "it could not be written";
    }
}

void AlertCouldNotSave(const std::string& path, int error)
{
    // A file with no path, meaning it is not a disk file, gives a message with neither name nor
    // reason. For example, "/x/p.xml" with ENOSPC gives "Could not save the preset file /x/p.xml:
    // the disk is full."
    const std::string text =
        path.empty() ? std::string("Could not save the preset file.")
                     : "Could not save the preset file " + path + ": " + WhyNotWritten(error) + ".";
    ZAlert(kAlertInformation, false, ZString("Could not save preset"), ZString(text.c_str(), kCodePageUTF8));
}

std::string PathOf(ZFileBase& file)
{
    // Only disk files have a path. Any other kind of ZFileBase yields an empty string, which
    // AlertCouldNotSave treats as having no path.
    auto* disk = dynamic_cast<ZFile*>(&file);
    return disk ? disk->GetPathUtf8() : std::string();
}

// The first "bay" of the preset's document, or the output network's bay under
// networks > network when the document has none of its own.
boost::shared_ptr<ZXMLElement> FindNetworkBay(const boost::shared_ptr<ZXMLElement>& document)
{
    // Two layouts are accepted: a bay directly under the document, or networks > network > bay. A
    // network whose type is not "output" gives null, and the caller then reports a corrupted file.
    if (boost::shared_ptr<ZXMLElement> bay = document->FindFirstChild("bay"))
        return bay;
    boost::shared_ptr<ZXMLElement> networks = document->FindFirstChild("networks");
    boost::shared_ptr<ZXMLElement> network = networks ? networks->FindFirstChild("network") : nullptr;
    if (!network || !network->AttributeEquals("type", "output"))
        return nullptr;
    return network->FindFirstChild("bay");
}

bool IsNameChar(char c)
{
    // A tag name ends at whitespace, '/', '>' or NUL. So "<a/>" gives "a", and "</b>" gives "b"
    // once the caller has stepped past the '/'.
    return c != '\0' && !std::isspace(static_cast<unsigned char>(c)) && c != '/' && c != '>';
}

// True when the text is one or more complete elements: every start tag
// closed by its own end tag, nothing cut off inside a tag or comment. The
// framework's reader is lenient, so a truncated file would otherwise be
// applied in part.
bool IsCompleteXMLText(const char* text, std::size_t length)
{
    // A stack of start-tag names still waiting for their end tags; it must be empty when the text
    // ends.
    std::vector<std::string> open;
    bool sawElement = false;
    std::size_t i = 0;
    while (i < length) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        // Moves i just past the next occurrence of end. It returns false when the text ends first,
        // which makes the whole text incomplete.
        auto skipPast = [&](const char* end) {
            const std::string_view rest(text + i, length - i);
            const std::size_t at = rest.find(end);
            if (at == std::string_view::npos)
                return false;
            i += at + std::strlen(end);
            return true;
        };
        // Comments and processing instructions are skipped whole, so a '<' or '>' inside them is
        // never read as a tag.
        if (length - i >= 4 && std::strncmp(text + i, "<!--", 4) == 0) {
            if (!skipPast("-->"))
                return false;
            continue;
        }
        if (length - i >= 2 && text[i + 1] == '?') {
            if (!skipPast("?>"))
                return false;
            continue;
        }
        const std::size_t start = i;
        // A '<' with no '>' after it means the text was cut off inside a tag.
        const void* close = std::memchr(text + i, '>', length - i);
        if (!close)
            return false;
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(close) - text);
        std::size_t p = start + 1;
        const bool closing = p < end && text[p] == '/';
        if (closing)
            ++p;
        const std::size_t nameStart = p;
        while (p < end && IsNameChar(text[p]))
            ++p;
        const std::string name(text + nameStart, p - nameStart);
        // Tags such as "<>" or "< a>" have no name and are refused.
        if (name.empty())
            return false;
        if (closing) {
            // For example, "<a><b></a>" fails here, because "b" is on top of the stack when "</a>"
            // arrives.
            if (open.empty() || open.back() != name)
                return false;
            open.pop_back();
        } else if (text[end - 1] != '/') {
            open.push_back(name);
        }
        sawElement = true;
        i = end + 1;
    }
    // A text with no element at all, only comments, a declaration or whitespace, counts as
    // incomplete.
    return sawElement && open.empty();
}

} // namespace

const char* const* MorvaneDocument::GetModuleBayNames(uint16_t moduleBit)
{
    // Takes exactly one bit; anything else falls to kNoBays.
    switch (moduleBit) {
    case kModuleHum:
        return kHumBays;
    case kModuleClickCrackle:
        return kClickCrackleBays;
    case kModuleBroadBand:
        return kBroadBandBays;
    case kModuleNoiseGate:
        return kNoiseGateBays;
    default:
        return kNoBays;
    }
}

// ---------------------------------------------------------------------------
// Files

void MorvaneDocument::SavePresetFile(const ZMessage& message)
{
    boost::shared_ptr<ZFileType> type = MakeFileType("Purlane Pro preset");
    std::vector<boost::shared_ptr<ZFileType>> types{type};
    ZWindowHandle owner{};
    // When the message names a "CmdWindow", that window becomes the owner of the save dialog.
    message.FindHWND("CmdWindow", &owner);
    ZApp* app = GetApp();
    boost::shared_ptr<ZFileBase> file;
    // With no app, a cancelled dialog or no file chosen, the method returns quietly and shows no
    // alert.
    if (!app || !app->RunSaveFileDialog(file, ZString("Save Preset"), ZString("Save your preset"), types, type, owner) ||
        !file)
        return;
    try {
        SavePresetText(*file);
    } catch (const ZException&) {
        // Whatever stopped the write, the user learns the file is not saved.
        if (file->IsOpen())
            file->Close();
        // The error passed is 0, so the alert gives the generic reason, or no reason when the file
        // has no path.
        AlertCouldNotSave(PathOf(*file), 0);
    } catch (const std::exception&) {
        if (file->IsOpen())
            file->Close();
        AlertCouldNotSave(PathOf(*file), 0);
    }
}

namespace {

// Writes the whole text to a new file beside the target and renames it over the target, so
// that a save that fails (a full disk) never leaves a half-written or emptied preset behind.
// Through a symbolic link the file it leads to is replaced and the link stays. 0, or the
// system's error when anything failed; nothing is left over then.
int ReplaceWholeFile(const std::string& path, const char* text, std::size_t length)
{
    std::string target;
    // FollowLinks resolves symbolic links to the final target. A nonzero result, such as ELOOP, is
    // returned as the error before anything is created.
    if (const int loop = ZFile::FollowLinks(path, target))
        return loop;
    struct stat existing{};
    // Only a regular file at the target counts as one being replaced, and only then are its mode
    // bits copied later. A missing target is simply created by the rename.
    const bool replaces = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    // A short name of its own: the target's name with a suffix could be longer than names may be.
    const std::size_t slash = target.rfind('/');
    // The temporary file goes in the target's folder so the rename stays on one file system. With
    // no '/' in the path it goes in the current folder.
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string temp;
    int fd = -1;
    std::random_device seed;
    std::mt19937 random(seed());
    // O_EXCL makes open fail with EEXIST when the random name is already taken, so up to 100 fresh
    // names such as ".preset-" plus eight hex digits are tried. Any other error stops the attempt
    // at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, ".preset-%08x", static_cast<unsigned>(random()));
        temp = folder + name;
        // Made as any new file of the user's is (the umask, a folder's default ACL).
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    // All 100 names were taken, which is reported as EEXIST.
    if (fd < 0)
        return EEXIST;
    int error = 0;
    // Keeps only the first failure. An errno of 0 after a failed call is recorded as EIO, so a
    // failure never reads as success.
    auto check = [&](bool ok) {
        if (!ok && error == 0)
            error = errno != 0 ? errno : EIO;
        return ok;
    };
    // Repeats until every byte is written, since write may accept fewer bytes than asked. A call
    // cut short by a signal (EINTR) is retried; a write of 0 counts as a failure and ends the loop
    // instead of spinning.
    for (std::size_t done = 0; error == 0 && done < length;) {
        const ssize_t n = ::write(fd, text + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (check(n > 0))
            done += static_cast<std::size_t>(n);
    }
    // A replaced file keeps its permissions.
    if (error == 0 && replaces)
        check(::fchmod(fd, existing.st_mode & 07777) == 0);
    // The fsync comes before the rename, so the target name is only switched once the new data has
    // been flushed.
    if (error == 0)
        check(::fsync(fd) == 0);
    // The descriptor is closed on every path. A failed close counts as an error, because buffered
    // data may have been lost.
    check(::close(fd) == 0);
    if (error == 0)
        check(::rename(temp.c_str(), target.c_str()) == 0);
    // On any failure the temporary file is removed. The target stays untouched because the rename
    // was never reached.
    if (error != 0)
        ::unlink(temp.c_str());
    return error;
}

} // namespace

void MorvaneDocument::SavePresetText(ZFileBase& file)
{
    // WritePreset fills a fresh holder with the whole current preset, and its text is what gets
    // saved.
    boost::shared_ptr<ZXMLElement> holder(new ZXMLElement());
    WritePreset(holder);
    auto* disk = dynamic_cast<ZFile*>(&file);
    // A disk file that is closed and has a path takes the replace-by-rename route. A file that is
    // already open, or has no path, is written in place below.
    if (disk && !file.IsOpen() && !disk->GetPathUtf8().empty()) {
        if (const int error = ReplaceWholeFile(disk->GetPathUtf8(), holder->GetText(),
                                               static_cast<std::size_t>(holder->GetTextLength())))
            AlertCouldNotSave(disk->GetPathUtf8(), error);
        return;
    }
    // This fallback opens the file itself when it is not open yet. If the open fails, its errno
    // becomes the reason shown.
    if (!file.IsOpen())
        file.Open(kFileModeWrite, true);
    if (!file.IsOpen()) {
        AlertCouldNotSave(PathOf(file), errno);
        return;
    }
    const auto length = static_cast<std::size_t>(holder->GetTextLength());
    const std::size_t written = file.Write(holder->GetText(), length);
    file.Close();
    // A short write is reported with whatever errno the write left behind.
    if (written != length)
        AlertCouldNotSave(PathOf(file), errno);
}

void MorvaneDocument::LoadPresetFile()
{
    try {
        std::vector<boost::shared_ptr<ZFileType>> types{MakeFileType("Purlane Pro preset xml")};
        MorvaneWindowsGetFileDialog dialog(ZString("Load Preset"), ZString("Purlane Pro Preset"), types);
        boost::shared_ptr<ZFile> file;
        if (!dialog.Run(file) || !file)
            return;
        const uint16_t mask = dialog.GetModuleMask();
        // When no module is ticked, the chosen file is closed and nothing is read.
        if (mask == 0) {
            file->Close();
            return;
        }
        if (!file->IsOpen())
            file->Open(kFileModeRead, false);
        if (!file->IsOpen())
            ZTHROW(ZException::kFailed, "Preset file cannot be opened");
        const int64_t size = file->GetSize();
        // The size is checked before the buffer is allocated, so an unknown or oversized size
        // never leads to a huge allocation.
        if (size < 0 || size > kMaxPresetFileBytes) {
            file->Close();
            ZTHROW(ZException::kFailed, "Preset file size out of range");
        }
        std::vector<char> bytes(static_cast<std::size_t>(size));
        // Reads from the start, wherever the dialog left the position. An empty file reads nothing
        // and is later refused as incomplete XML.
        file->Seek(0);
        const std::size_t read = bytes.empty() ? 0 : file->Read(bytes.data(), bytes.size());
        file->Close();
        if (read != bytes.size())
            ZTHROW(ZException::kFailed, "Preset file could not be read");
        // A file recognised as host state, not a preset, gets its own message naming its path and
        // is never parsed.
        if (MorvaneWindowsGetFileDialog::IsHostState(bytes.data(), bytes.size())) {
            const std::string text = MorvaneWindowsGetFileDialog::HostStateText(file->GetPathUtf8());
            ZAlert(kAlertInformation, false, ZString("Could not load preset"), ZString(text.c_str(), kCodePageUTF8));
            return;
        }
        // The result is not used here, because LoadModulePresets already alerts the user when it
        // applies nothing.
        LoadModulePresetText(bytes.data(), bytes.size(), mask);
    } catch (const ZException&) {
        // An unreadable or malformed file.
        ZAlert(kAlertInformation, false, ZString("Invalid File"), ZString("Invalid Preset File."));
    } catch (const std::exception&) {
        ZAlert(kAlertInformation, false, ZString("Invalid File"), ZString("Invalid Preset File."));
    }
}

bool MorvaneDocument::LoadPresetFileText(const char* bytes, std::size_t length)
{
    // The editor's LOAD offers no choice of modules, so it runs the same checks with every module
    // bit set.
    return LoadModulePresetText(bytes, length, kModuleAll);
}

bool MorvaneDocument::LoadModulePresetText(const char* bytes, std::size_t length, uint16_t mask)
{
    // The size limit is checked here too, because this entry is reached through LoadPresetFileText
    // without LoadPresetFile's own check.
    if (bytes && length > static_cast<std::size_t>(kMaxPresetFileBytes))
        ZTHROW(ZException::kFailed, "Preset file is larger than 16 MiB");
    // Read from the first element on: a byte-order mark, the declaration and comments before it
    // are no part of the preset, and nothing in such a comment is taken for an element.
    const std::string_view text = bytes ? ZXMLProlog::Skip(std::string_view(bytes, length)) : std::string_view();
    // A null buffer and a truncated text are both refused before the framework's lenient parser
    // sees them.
    if (!bytes || !IsCompleteXMLText(text.data(), text.size()))
        ZTHROW(ZException::kFailed, "Preset file is not complete XML");
    boost::shared_ptr<ZXMLDocument> document(
        new ZXMLDocument(text.data(), static_cast<int>(text.size()), ZXMLDocument::Source::File));
    return LoadModulePresets(document, mask);
}

// ---------------------------------------------------------------------------
// Module sections

bool MorvaneDocument::LoadModulePresets(const boost::shared_ptr<ZXMLDocument>& root, uint16_t mask)
{
    // A mask of 0 returns false with no alert and no change.
    if (!root)
        ZTHROW(ZException::kFailed, "NULL Preset file");
    if (mask == 0)
        return false;
    ZVersion version(1, 0);
    boost::shared_ptr<ZXMLElement> document;
    // A root with a "preset" child, whether a file or a memory holder, takes its version from that
    // element. A root with "document" directly under it is read as 1.0.
    if (boost::shared_ptr<ZXMLElement> preset = root->FindFirstChild("preset")) {
        // A preset without a version is read as 1.0, as the audio document does.
        if (preset->HasAttribute("version"))
            version = ZVersion::Parse(preset->GetAttribute("version"));
        if (version < GetMinPresetVersion() || version > GetPresetVersion())
            ZAlert(kAlertInformation, false, ZString("Could not load preset"), ZString("Incorrect Preset version."));
        document = preset->FindFirstChild("document");
    } else {
        document = root->FindFirstChild("document");
    }
    if (!document) {
        ZAlert(kAlertInformation, false, ZString("Could not load preset"), ZString("Corrupted Preset file."));
        return false;
    }
    // A preset that holds none of this product's sections is not applied at all.
    boost::shared_ptr<ZXMLElement> network = FindNetworkBay(document);
    // Checking with kModuleAll means the preset needs at least one section this output network
    // has, whatever modules were chosen. A masked load can therefore pass this check and still
    // find none of its own modules.
    if (!network || CollectSections(network, kModuleAll).empty()) {
        ZAlert(kAlertInformation, false, ZString("Could not load preset"), ZString("Corrupted Preset file."));
        return false;
    }
    // Framed like a whole preset load, so every view refreshes after a masked one too.
    ZLooper* looper = GetLooper();
    if (looper)
        looper->Broadcast(boost::shared_ptr<ZMessage>(new ZMessage(ZPRESETLOADBEGIN)));
    {
        // The audio thread reads the bays' spectra (thresholds, reductions) in place: the
        // sections are applied while no audio call runs (new ones give silence meanwhile).
        std::optional<ZSignalLooper::Reconfiguration> quietInput, quietOutput;
        // Each Reconfiguration lasts until the end of this block. A network's looper is held only
        // when it is a signal looper.
        if (auto* signal = GetInputNetwork() ? dynamic_cast<ZSignalLooper*>(GetInputNetwork()->GetLooper()) : nullptr)
            quietInput.emplace(*signal);
        if (auto* signal = GetOutputNetwork() ? dynamic_cast<ZSignalLooper*>(GetOutputNetwork()->GetLooper()) : nullptr)
            quietOutput.emplace(*signal);
        // Only the modules in the mask are applied, in kModuleBits order.
        for (uint16_t bit : kModuleBits)
            if (mask & bit)
                ReadModulePreset(network, version, bit);
        // The end message is broadcast and the queue drained while audio is still held, so the
        // work queued by the load runs before audio calls resume.
        if (looper) {
            looper->Broadcast(boost::shared_ptr<ZMessage>(new ZMessage(ZPRESETLOADEND)));
            looper->DrainQueue();
        }
    }
    // Returns true once any known section was found, even when the chosen modules matched nothing.
    return true;
}

std::vector<boost::shared_ptr<ZXMLElement>> MorvaneDocument::CollectSections(
    const boost::shared_ptr<ZXMLElement>& network, uint16_t mask)
{
    // Holds one entry for each preset bay whose name is in a chosen module's list and which exists
    // in the output network. Bays without a name are skipped.
    std::vector<boost::shared_ptr<ZXMLElement>> sections;
    boost::shared_ptr<ZXMLElement> bays = network ? network->FindFirstChild("bays") : nullptr;
    boost::shared_ptr<ZBay> output = GetOutputNetwork();
    if (!bays || !output)
        return sections;
    for (int i = 0; i < bays->CountChildrenWithTag("bay"); ++i) {
        boost::shared_ptr<ZXMLElement> bay = bays->FindChild("bay", i);
        const char* name = bay ? bay->GetAttribute("name") : nullptr;
        if (!name)
            continue;
        for (uint16_t bit : kModuleBits) {
            if (!(mask & bit))
                continue;
            // Each name belongs to one module list only, so a bay is added at most once.
            for (const char* const* known = GetModuleBayNames(bit); *known; ++known)
                if (std::strcmp(name, *known) == 0 && output->FindBay(*known))
                    sections.push_back(bay);
        }
    }
    return sections;
}

void MorvaneDocument::ReadModulePreset(const boost::shared_ptr<ZXMLElement>& network, const ZVersion& version,
                                       uint16_t moduleBit)
{
    // Uses the same matching as CollectSections, but for a single module. The break stops at the
    // first matching name, and a bay the output network lacks is passed over.
    boost::shared_ptr<ZXMLElement> bays = network ? network->FindFirstChild("bays") : nullptr;
    boost::shared_ptr<ZBay> output = GetOutputNetwork();
    if (!bays || !output)
        return;
    for (int i = 0; i < bays->CountChildrenWithTag("bay"); ++i) {
        boost::shared_ptr<ZXMLElement> bay = bays->FindChild("bay", i);
        const char* name = bay ? bay->GetAttribute("name") : nullptr;
        if (!name)
            continue;
        for (const char* const* known = GetModuleBayNames(moduleBit); *known; ++known) {
            if (std::strcmp(name, *known) != 0)
                continue;
            // ApplyPreset receives the preset's bay element together with the preset's version.
            if (output->FindBay(*known))
                ApplyPreset(bay, version);
            break;
        }
    }
}

// Each of these wrappers fixes one module bit and goes through ReadModulePreset.
void MorvaneDocument::ReadHumPreset(const boost::shared_ptr<ZXMLElement>& network, const ZVersion& version)
{
    ReadModulePreset(network, version, kModuleHum);
}

void MorvaneDocument::ReadClickCracklePreset(const boost::shared_ptr<ZXMLElement>& network, const ZVersion& version)
{
    ReadModulePreset(network, version, kModuleClickCrackle);
}

void MorvaneDocument::ReadBroadBandPreset(const boost::shared_ptr<ZXMLElement>& network, const ZVersion& version)
{
    ReadModulePreset(network, version, kModuleBroadBand);
}

void MorvaneDocument::ReadNoiseGatePreset(const boost::shared_ptr<ZXMLElement>& network, const ZVersion& version)
{
    ReadModulePreset(network, version, kModuleNoiseGate);
}

// ---------------------------------------------------------------------------
// Memories

void MorvaneDocument::SaveToPresetSlot(std::size_t index)
{
    // An index outside 0 to 3 does nothing.
    if (index >= kPresetMemoryCount)
        return;
    boost::shared_ptr<ZXMLElement> holder(new ZXMLElement());
    // The memory stores a whole-preset holder, the same shape SavePresetText writes to a file. A
    // recall therefore loads it through LoadModulePresets, just like a file.
    WritePreset(holder);
    mPresetMemories[index] = holder;
}

void MorvaneDocument::RecallPreset(std::size_t index)
{
    if (index >= kPresetMemoryCount)
        return;
    // mPresetMemories must already hold four entries, since the index here can be up to 3.
    boost::shared_ptr<ZXMLElement> holder = mPresetMemories[index];
    // An empty memory, or one without a preset, is skipped: nothing is loaded and the active flags
    // stay as they were.
    if (!holder || !holder->FindFirstChild("preset"))
        return;
    LoadModulePresets(holder, kModuleAll);
    // After the load, only the recalled memory's flag is on. For example, index 2 sets
    // PresetCActive to 1 and the other three to 0; a flag element the document lacks is skipped.
    const char* const flags[] = {"PresetAActive", "PresetBActive", "PresetCActive", "PresetDActive"};
    for (std::size_t i = 0; i < kPresetMemoryCount; ++i)
        if (boost::shared_ptr<ZElement> flag = Find(flags[i]))
            flag->SetDiscrete(i == index ? 1 : 0, false);
}

boost::shared_ptr<ZXMLElement> MorvaneDocument::GetPresetMemory(std::size_t index) const
{
    // Returns an empty pointer both for an index out of range and for a memory that was never
    // saved.
    return index < kPresetMemoryCount ? mPresetMemories[index] : boost::shared_ptr<ZXMLElement>();
}

} // namespace osmy
