/*
 * Adds preset files to the plug-in audio document. ZPRESETSAVE and ZPRESETLOAD open the
 * application's save or open dialog with the XML preset type, and every other message goes to the
 * audio document. Saving writes the text of an element filled by WritePreset. Loading reads at
 * most kMaxPresetFileBytes, parses them and passes the parsed document to LoadPreset. A ZException
 * or standard exception while loading ends in an "Invalid Preset File" alert, while a short write
 * on save throws to the caller.
 */
#include "ZPluginAudioDocument.h"

#include "ZAlert.h"
#include "ZApp.h"
#include "ZException.h"
#include "ZFile.h"
#include "ZFileType.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <cstring>

namespace osmy {

ZPluginAudioDocument::ZPluginAudioDocument(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZAudioDocument(element, looper)
{
}

ZPluginAudioDocument::ZPluginAudioDocument(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper,
                                           ZClassRegistry* registry)
    : ZAudioDocument(element, looper, registry)
{
}

ZPluginAudioDocument::~ZPluginAudioDocument() = default;

bool ZPluginAudioDocument::IsKindOf(const char* className) const
{
    // Answers to its own class name and to the audio document's name before falling back to the
    // document test.
    if (className && (std::strcmp(className, "ZPluginAudioDocumentClass") == 0 ||
                      std::strcmp(className, "ZAudioDocumentClass") == 0))
        return true;
    return ZDocument::IsKindOf(className);
}

bool ZPluginAudioDocument::OpenFile(boost::shared_ptr<ZFile>)
{
    return true;
}

bool ZPluginAudioDocument::CanClose()
{
    return true;
}

boost::shared_ptr<ZFileType> ZPluginAudioDocument::MakePresetFileType()
{
    boost::shared_ptr<ZFileType> type(new ZFileType());
    type->SetWinExt("xml");
    type->SetDescription("Osmy Plug-In Preset");
    type->SetMimeType("text/xml");
    return type;
}

void ZPluginAudioDocument::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    switch (message->mCode) {
    case ZPRESETSAVE:
        SavePresetAsFile(*message);
        break;
    case ZPRESETLOAD:
        LoadPresetFromFile(*message);
        break;
    default:
        ZAudioDocument::HandleZMessage(message);
        break;
    }
}

void ZPluginAudioDocument::SavePresetAsFile(const ZMessage& message)
{
    boost::shared_ptr<ZFileType> type = MakePresetFileType();
    std::vector<boost::shared_ptr<ZFileType>> types{type};
    ZWindowHandle owner{};
    // owner is zero-initialised first, so it holds a defined value whatever the message carries
    // under "CmdWindow".
    message.FindHWND("CmdWindow", &owner);
    ZApp* app = GetApp();
    boost::shared_ptr<ZFileBase> file;
    // A missing app, a cancelled dialog or an empty file pointer ends the command without an
    // error.
    if (!app || !app->RunSaveFileDialog(file, ZString("Save Preset"), ZString("Save your preset"), types, type, owner) ||
        !file)
        return;
    // The element's own text is its children: the file holds the preset element itself.
    boost::shared_ptr<ZXMLElement> holder(new ZXMLElement());
    WritePreset(holder);
    // The dialog's file is this command's alone: opened here, closed here.
    if (!file->IsOpen())
        file->Open(kFileModeWrite, true);
    // If the open fails, nothing is written and no error is raised.
    if (!file->IsOpen())
        return;
    const auto length = static_cast<std::size_t>(holder->GetTextLength());
    const std::size_t written = file->Write(holder->GetText(), length);
    file->Close();
    // Only a full write counts as success. For example, 2,000 bytes of text with 1,500 written
    // throws, after the file has already been closed.
    if (written != length)
        ZTHROW(ZException::kFailed, "Preset file could not be written");
}

void ZPluginAudioDocument::LoadPresetFromFile(const ZMessage& message)
{
    try {
        std::vector<boost::shared_ptr<ZFileType>> types{MakePresetFileType()};
        ZWindowHandle owner{};
        message.FindHWND("CmdWindow", &owner);
        ZApp* app = GetApp();
        boost::shared_ptr<ZFileBase> file;
        if (!app ||
            !app->RunOpenFileDialog(file, ZString("Load Preset"), ZString("Osmy Plug-In Preset"), types, owner) ||
            !file)
            return;
        // As on save, an already-open file is used as it is. A file that still won't open throws
        // into the catch below.
        if (!file->IsOpen())
            file->Open(kFileModeRead, false);
        if (!file->IsOpen())
            ZTHROW(ZException::kFailed, "Preset file cannot be opened");
        std::vector<char> bytes;
        {
            const int64_t size = file->GetSize();
            // The limit is 16 << 20 = 16,777,216 bytes, and a negative size is also refused. The
            // file is closed before the throw because the handlers below do not close it.
            if (size < 0 || size > kMaxPresetFileBytes) {
                file->Close();
                ZTHROW(ZException::kFailed, "Preset file size out of range");
            }
            bytes.resize(static_cast<std::size_t>(size));
            file->Seek(0);
            // A zero-byte file skips Read. A short read shrinks the buffer to the bytes actually
            // obtained, so the parser sees only real data.
            const std::size_t read = bytes.empty() ? 0 : file->Read(bytes.data(), bytes.size());
            bytes.resize(read);
            file->Close();
        }
        boost::shared_ptr<ZXMLDocument> document(
            new ZXMLDocument(bytes.data(), static_cast<int>(bytes.size()), ZXMLDocument::Source::File));
        // A file with no "preset" element is rejected before LoadPreset sees it.
        if (!document->FindFirstChild("preset"))
            ZTHROW(ZException::kFailed, "NULL preset file");
        // The parsed file itself, so the preset's version is read and checked.
        LoadPreset(document);
    } catch (const ZException&) {
        // ZException and standard exceptions end in the same alert instead of propagating out of
        // the command.
        ZAlert(kAlertInformation, false, ZString("Invalid File"), ZString("Invalid Preset File."));
    } catch (const std::exception&) {
        ZAlert(kAlertInformation, false, ZString("Invalid File"), ZString("Invalid Preset File."));
    }
}

} // namespace osmy
