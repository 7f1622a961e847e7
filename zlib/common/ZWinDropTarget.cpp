/*
 * Accepts files dragged onto a window and opens the first one that the document manager can open.
 * DragEnter decides once per drag, through CollectFiles, whether any offered path names an
 * openable file, and stores that in mAcceptable. DragOver and Drop then pick a drop effect from
 * the keys held and the effects the source allows. Drop collects the files again and hands the
 * first to NewMediaDocument. PathsFromUriList turns URI list text into local file paths.
 */
#include "ZWinDropTarget.h"

#include "ZDocumentManager.h"
#include "ZFile.h"

namespace osmy {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" is decoded only when two hex digits follow it and is otherwise kept: "a%20b" gives
        // "a b", and "100%" stays "100%".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // Decoding can produce a NUL byte, which callers check for.
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only the text is lowered, so the prefix must be given in lower case.
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

ZWinDropTarget::ZWinDropTarget(ZWindowHandle window, ZFileDocumentManager* documentManager)
    : mWindow(window), mDocumentManager(documentManager)
{
}

ZWinDropTarget::~ZWinDropTarget() = default;

boost::shared_ptr<ZFile> ZWinDropTarget::MakeFile(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // Example: "/music/take.1.wav" gives the name "take.1.wav" and the extension "wav"; a name
    // without a dot has an empty extension.
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the name's dot counts: a dot in a folder name is no extension.
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    return boost::shared_ptr<ZFile>(new ZFile(ZString(name.c_str(), kCodePageUTF8), ZString(path.c_str(), kCodePageUTF8),
                                              ZString(extension.c_str(), kCodePageUTF8)));
}

std::vector<boost::shared_ptr<ZFile>> ZWinDropTarget::CollectFiles(const ZDropData& data) const
{
    std::vector<boost::shared_ptr<ZFile>> files;
    std::vector<std::string> paths;
    if (!data.GetFilePaths(paths))
        return files;
    for (const std::string& path : paths) {
        // A NUL would cut the name short; such a path names no file.
        if (path.empty() || path.find('\0') != std::string::npos)
            continue;
        boost::shared_ptr<ZFile> file = MakeFile(path);
        // Without a document manager no file is accepted.
        if (mDocumentManager && mDocumentManager->CanOpenFile(file))
            files.push_back(file);
    }
    return files;
}

bool ZWinDropTarget::ChooseEffect(uint32_t keyState, uint32_t& effect) const
{
    if (!mAcceptable) {
        effect = kDropEffectNone;
        return false;
    }
    const bool control = (keyState & kDropKeyControl) != 0;
    const bool shift = (keyState & kDropKeyShift) != 0;
    // On entry, effect holds the effects the source allows; on return, it holds the single effect
    // chosen.
    const uint32_t allowed = effect;
    // With no modifier keys, copy is preferred, then move, then link; for example, a source
    // allowing move and link gives move.
    if (!control && !shift) {
        if (allowed & kDropEffectCopy)
            effect = kDropEffectCopy;
        else if (allowed & kDropEffectMove)
            effect = kDropEffectMove;
        else if (allowed & kDropEffectLink)
            effect = kDropEffectLink;
        else
            effect = kDropEffectNone;
    } else {
        // Control and Shift together ask for a link, which is never granted on request.
        const uint32_t requested = control && shift ? kDropEffectLink : control ? kDropEffectCopy : kDropEffectMove;
        // Control alone asks for copy and Shift alone for move; if the source does not allow the
        // requested effect, the result is none and no other effect is chosen.
        effect = requested != kDropEffectLink && (allowed & requested) ? requested : kDropEffectNone;
    }
    return effect != kDropEffectNone;
}

int32_t ZWinDropTarget::DragEnter(const ZDropData& data, uint32_t keyState, ZPoint /*point*/, uint32_t& effect)
{
    // Both the offer and at least one openable file are needed; the result holds until DragLeave
    // or the next DragEnter.
    mAcceptable = data.OffersFiles() && !CollectFiles(data).empty();
    ChooseEffect(keyState, effect);
    return kOK;
}

int32_t ZWinDropTarget::DragOver(uint32_t keyState, ZPoint /*point*/, uint32_t& effect)
{
    ChooseEffect(keyState, effect);
    return kOK;
}

int32_t ZWinDropTarget::DragLeave()
{
    mAcceptable = false;
    return kOK;
}

int32_t ZWinDropTarget::Drop(const ZDropData& data, uint32_t keyState, ZPoint /*point*/, uint32_t& effect)
{
    // Relies on mAcceptable from DragEnter; a drop that is not acceptable, or whose keys pick no
    // allowed effect, fails.
    if (!ChooseEffect(keyState, effect)) {
        effect = kDropEffectNone;
        return kFailed;
    }
    std::vector<std::string> paths;
    const bool got = data.GetFilePaths(paths);
    if (got) {
        // Only the first acceptable file of a multiple drop is opened.
        std::vector<boost::shared_ptr<ZFile>> files = CollectFiles(data);
        if (!files.empty() && mDocumentManager)
            mDocumentManager->NewMediaDocument(files.front());
    }
    effect = kDropEffectNone;
    // Succeeds whenever the paths could be read, even if no file was opened.
    return got ? kOK : kFailed;
}

std::vector<std::string> ZWinDropTarget::PathsFromUriList(std::string_view list)
{
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        if (end == std::string_view::npos)
            end = list.size();
        std::string_view line = list.substr(start, end - start);
        // The last line needs no trailing newline; a CRLF ending is trimmed below.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Blank lines, "#" comment lines and other schemes are skipped; the scheme is matched
        // without regard to case.
        if (line.empty() || line.front() == '#' || !StartsWithNoCase(line, "file:"))
            continue;
        std::string_view rest = line.substr(5);
        if (rest.substr(0, 2) == "//") {
            // file://host/path: only this machine's files.
            rest.remove_prefix(2);
            const std::size_t slash = rest.find('/');
            if (slash == std::string_view::npos)
                continue;
            const std::string_view host = rest.substr(0, slash);
            if (!host.empty() && host != "localhost")
                continue;
            rest.remove_prefix(slash);
        }
        // What is left must be an absolute path; "file:tmp" is skipped.
        if (rest.empty() || rest.front() != '/')
            continue;
        std::string path = PercentDecode(rest);
        // A path that decodes to contain a NUL is dropped.
        if (path.find('\0') == std::string::npos)
            paths.push_back(std::move(path));
    }
    return paths;
}

} // namespace osmy
