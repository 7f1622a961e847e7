// ZVSTPlugin: programs and the state chunk.
//
// A chunk is XML: "VST_Chunk" holding one "VST_Program" (a preset chunk) or
// one per program (a bank chunk); a program holds the document's "preset"
// element. A chunk is checked whole before anything is stored or applied, so
// one that is cut, empty, not XML, too large or without a program changes
// nothing and is refused, as is one whose preset version the document
// does not read. A preset chunk may also be a preset file as the editor's
// SAVE writes it (the "preset" element alone): the document applies it as
// its LOAD does.

#include "ZVSTPlugin.h"

#include "ZAlert.h"
#include "ZApp.h"
#include "ZAudioDocument.h"
#include "ZException.h"
#include "ZPlugin.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"
#include "ZXMLProlog.h"

#include <cstring>
#include <exception>
#include <string_view>

namespace osmy {

namespace {

constexpr const char* kChunkTag = "VST_Chunk";
constexpr const char* kProgramTag = "VST_Program";

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// True when the text's first element (after a byte-order mark, white space, an XML declaration
// and comments) opens with the given tag; the text is left at that element.
bool OpensWith(std::string_view& text, std::string_view tag)
{
    text = ZXMLProlog::Skip(text);
    if (text.size() <= tag.size() + 1 || text[0] != '<' || text.substr(1, tag.size()) != tag)
        return false;
    const char after = text[tag.size() + 1];
    return IsSpace(after) || after == '>';
}

// True when the text is one whole "VST_Chunk" element: it starts with the
// opening tag (after white space or an XML declaration) and ends with the
// closing one. The reader is lenient and would make elements of a cut text.
bool IsWholeChunk(std::string_view text)
{
    if (!OpensWith(text, kChunkTag))
        return false;
    // Trailing white space and terminating zeros (some hosts count one) are allowed.
    while (!text.empty() && (text.back() == '\0' || IsSpace(text.back())))
        text.remove_suffix(1);
    const std::string_view close = "</VST_Chunk>";
    return text.size() >= close.size() && text.substr(text.size() - close.size()) == close;
}

// True when the text is a preset file as the editor's SAVE writes it: a "preset" element alone
// (after white space or an XML declaration), not wrapped in a chunk.
bool IsPresetFile(std::string_view text)
{
    return OpensWith(text, "preset");
}

} // namespace

boost::shared_ptr<ZXMLElement> ZVSTPlugin::NewProgramElement(unsigned index,
                                                             const boost::shared_ptr<ZXMLElement>& content)
{
    boost::shared_ptr<ZXMLElement> program(new ZXMLElement(kProgramTag));
    program->SetIntAttribute("Number", static_cast<int32_t>(index));
    if (content)
        program->WriteChild(content, 0);
    return program;
}

void ZVSTPlugin::SaveCurrentProgram()
{
    if (mCurrentProgram >= mPrograms.size())
        return;
    boost::shared_ptr<ZXMLElement> program = NewProgramElement(mCurrentProgram, boost::shared_ptr<ZXMLElement>());
    mDocument->WritePreset(program);
    mPrograms[mCurrentProgram] = program;
}

void ZVSTPlugin::ApplyProgram(unsigned index)
{
    if (index >= mPrograms.size())
        return;
    mCurrentProgram = index;
    if (mPrograms[index])
        mDocument->LoadPreset(mPrograms[index]);
}

void ZVSTPlugin::setProgram(VstInt32 program)
{
    if (program < 0 || static_cast<std::size_t>(program) >= mPrograms.size())
        return;
    AudioEffectX::setProgram(program);
    SaveCurrentProgram();
    ApplyProgram(static_cast<unsigned>(program));
}

void ZVSTPlugin::setProgramName(char* name)
{
    mProgramName = ZString(name ? name : "", kCodePageUTF8);
}

void ZVSTPlugin::getProgramName(char* name)
{
    VstCopyString(name, mProgramName.ToUTF8String().c_str(), kTextScratchSize);
}

bool ZVSTPlugin::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* /*text*/)
{
    return false;
}

VstInt32 ZVSTPlugin::getChunk(void** data, bool isPreset)
{
    if (!data)
        return 0;
    *data = nullptr;
    std::string().swap(mChunkBuffer);
    SaveCurrentProgram();
    boost::shared_ptr<ZXMLElement> root(new ZXMLElement(kChunkTag));
    if (isPreset) {
        if (mPrograms[mCurrentProgram])
            root->WriteChild(mPrograms[mCurrentProgram], 0);
    } else {
        for (const auto& program : mPrograms)
            if (program)
                root->WriteChild(program, 0);
    }
    // The whole element, tags included: the holder's text is its child written out.
    boost::shared_ptr<ZXMLElement> holder(new ZXMLElement("holder"));
    holder->WriteChild(root, 0);
    // Measured before the copy: a state too large for a chunk is never copied.
    const std::string_view text = holder->GetTextView();
    if (text.size() > static_cast<std::size_t>(kMaxChunkBytes)) {
        std::string().swap(mChunkBuffer);
        ZTHROW(ZException::kFailed, "The state is too large for a chunk.");
    }
    mChunkBuffer.assign(text);
    *data = mChunkBuffer.data();
    return static_cast<VstInt32>(mChunkBuffer.size());
}

VstInt32 ZVSTPlugin::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    if (!data || byteSize <= 0 || byteSize > kMaxChunkBytes)
        return 0;
    try {
        const char* bytes = static_cast<const char*>(data);
        const std::string_view text(bytes, static_cast<std::size_t>(byteSize));
        if (isPreset && IsPresetFile(text)) {
            // A preset file the editor saved, given as a preset chunk: applied as the editor's
            // LOAD applies it (every module), so a host can load what its user saved.
            if (!mDocument->LoadPresetFileText(bytes, text.size()))
                return 0;
            mApp->DrainQueue();
            return 1;
        }
        if (!IsWholeChunk(text))
            return 0;
        // Read from the chunk's element on: nothing of a comment before it is taken for elements.
        const std::string_view element = ZXMLProlog::Skip(text);
        ZXMLDocument document(element.data(), static_cast<int>(element.size()));
        boost::shared_ptr<ZXMLElement> root = document.FindFirstChild(kChunkTag);
        if (!root)
            return 0;
        // Every program that will be kept must hold a preset; extras beyond the effect's programs are ignored.
        const int found = root->CountChildrenWithTag(kProgramTag);
        const std::size_t take = isPreset ? (found > 0 ? 1u : 0u)
                                          : std::min(static_cast<std::size_t>(found > 0 ? found : 0), mPrograms.size());
        if (take == 0)
            return 0;
        std::vector<boost::shared_ptr<ZXMLElement>> programs;
        for (std::size_t i = 0; i < take; ++i) {
            boost::shared_ptr<ZXMLElement> program = root->FindChild(kProgramTag, static_cast<int>(i));
            if (!program || !program->FindFirstChild("preset"))
                return 0;
            // A version the document cannot read is refused whole, before anything is stored:
            // the host must not be told it was loaded.
            if (!mDocument->AcceptsPresetVersion(program)) {
                ZAlert(kAlertInformation, false, ZString("Could not load preset"), ZString("Incorrect Preset version."));
                return 0;
            }
            programs.push_back(program);
        }
        if (isPreset) {
            mPrograms[mCurrentProgram] = programs[0];
            ApplyProgram(mCurrentProgram);
            // The changes are handled now, not at the next tick.
            mApp->DrainQueue();
        } else {
            for (std::size_t i = 0; i < programs.size(); ++i)
                mPrograms[i] = programs[i];
            ApplyProgram(mCurrentProgram);
        }
        return 1;
    } catch (const ZException& error) {
        error.Report();
    } catch (const std::exception&) {
        // A chunk that cannot be read is refused like any other bad chunk.
    }
    return 0;
}

} // namespace osmy
