/*
 * Turns document types and file types from a description into documents, and keeps the list of
 * open documents together with a current index. ZDocumentType creates a document of its class
 * through the class registry. ZDocumentManager names and adds documents, moves the current index,
 * closes and selects documents, and announces each change to the window and audio managers. It
 * either hands the notice over at once or posts it. Messages it does not own go to the current
 * document and to that document's own managers. ZFileDocumentManager adds file types, opens files
 * through the dialog or through a message, and picks the document type whose class matches the
 * file's type. The type attribute decides whether an added document joins the list (mdi) or
 * replaces the current one (sdi).
 */
#include "ZDocumentManager.h"

#include "ZAlert.h"
#include "ZApp.h"
#include "ZClassRegistry.h"
#include "ZCommandList.h"
#include "ZDocument.h"
#include "ZException.h"
#include "ZFile.h"
#include "ZFileType.h"
#include "ZMessageRegistry.h"
#include "ZTrace.h"
#include "ZXMLElement.h"

#include <string>

namespace osmy {

namespace {

// Every failure in this file throws the application's exception, with one of the two source names
// below.
[[noreturn]] void Fail(const char* text, const char* source)
{
    throw ZException(ZException::kFailed, ZString(text), ZString(source), 0);
}

const char* const kManagerSource = "common/ZDocumentMgr";
const char* const kFileManagerSource = "common/ZFileDocumentMgr";

// A missing attribute reads as empty text, so names and classes are never null.
std::string AttributeText(const boost::shared_ptr<ZXMLElement>& element, const char* name)
{
    const char* text = element->GetAttribute(name);
    return text ? text : "";
}

} // namespace

// --- ZDocumentType -----------------------------------------------------------

ZDocumentType::ZDocumentType(const boost::shared_ptr<ZXMLElement>& element) : mElement(element)
{
    // Unlike the document's manager builder, this constructor throws on a wrong tag.
    if (!element || !element->IsTag("doctype"))
        Fail("ZDocumentType::ZDocumentType,  XML tag is not a <doctype>.", kManagerSource);
    mName = AttributeText(element, "name");
    mClass = AttributeText(element, "class");
    ZTRACE("Creating ZDocumentType class='%s' name='%s'\n", mClass.c_str(), mName.c_str());
}

boost::shared_ptr<ZDocument> ZDocumentType::CreateDocument(ZApp* app)
{
    // Without an application or a registry, no document is made, and the empty pointer tells the
    // caller so.
    ZClassRegistry* registry = app ? app->GetClassRegistry() : nullptr;
    if (!registry)
        return {};
    // The registry builds from the doctype element itself. An object that is not a document also
    // gives null.
    return boost::dynamic_pointer_cast<ZDocument>(registry->CreateObject(mClass.c_str(), mElement));
}

// --- ZDocumentManager --------------------------------------------------------

ZDocumentManager::ZDocumentManager(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZHandler(element, looper)
{
    // The handler base is built first and the tag is checked afterwards; a wrong tag throws.
    if (!element || !element->IsTag("documentmanager"))
        Fail("ZDocumentManager::ZDocumentManager,  XML tag is not a <documentmanager>.", kManagerSource);
    ReadType(element);
    if (boost::shared_ptr<ZXMLElement> types = element->FindFirstChild("documenttypes"))
        AddDocumentTypes(types);
}

ZDocumentManager::~ZDocumentManager()
{
    // The types are raw pointers owned by this manager and are deleted under the list's lock.
    mTypes.GetLock().Acquire();
    for (ZDocumentType* type : mTypes.GetItems())
        delete type;
    mTypes.ClearNodes();
    mTypes.GetLock().Release();
    // Documents are held by shared pointers; clearing the list drops only the manager's references
    // to them.
    mDocuments.Clear();
}

void ZDocumentManager::ReadType(const boost::shared_ptr<ZXMLElement>& element)
{
    // Only mdi and sdi change the mode; any other value, or none, keeps mMDI as it was.
    if (element->AttributeEquals("type", "mdi"))
        mMDI = true;
    else if (element->AttributeEquals("type", "sdi"))
        mMDI = false;
}

void ZDocumentManager::AddDocumentTypes(const boost::shared_ptr<ZXMLElement>& element)
{
    if (!element || !element->IsTag("documenttypes"))
        Fail("ZDocumentManager::AddDocumentTypes,  XML tag is not a <documenttypes>.", kManagerSource);
    int count = element->CountChildren();
    for (int i = 0; i < count; ++i) {
        boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
        if (!child || !child->IsTag("doctype"))
            continue;
        // The type is built first, so a throwing doctype constructor adds nothing; once built,
        // ownership passes to the list, which the destructor deletes from.
        auto type = std::make_unique<ZDocumentType>(child);
        mTypes.PushBack(type.release());
    }
}

ZDocumentType* ZDocumentManager::GetDocumentType(int index) const
{
    // A negative index gives null; the upper bound is left to the list's At.
    return index < 0 ? nullptr : mTypes.At(static_cast<std::size_t>(index));
}

ZDocumentType* ZDocumentManager::FindDocumentType(const ZString& name) const
{
    // Returns the first type whose name equals the given name, converting each type's std::string
    // name to a ZString for the comparison.
    for (ZDocumentType* type : mTypes.GetItems())
        if (type && ZString(type->GetName().c_str()).Equals(name))
            return type;
    return nullptr;
}

boost::shared_ptr<ZMessage> ZDocumentManager::MakeDocumentMessage(int code, const char* key,
                                                                  const boost::shared_ptr<ZDocument>& document)
{
    auto message = boost::shared_ptr<ZMessage>(new ZMessage(code));
    message->AddDocument(key, document);
    return message;
}

// Delivers the message synchronously, first to the window manager and then to the audio manager.
// Closing uses this path, so both managers see the document before it leaves the list.
void ZDocumentManager::HandToManagers(const boost::shared_ptr<ZMessage>& message)
{
    ZApp* app = GetApp();
    if (!app)
        return;
    if (ZHandler* windows = app->GetWindowManager())
        windows->HandleZMessage(message);
    if (ZHandler* audio = app->GetAudioManager())
        audio->HandleZMessage(message);
}

// Posts the message to the same two managers instead, so it is handled when their queues reach it.
void ZDocumentManager::PostToManagers(const boost::shared_ptr<ZMessage>& message)
{
    ZApp* app = GetApp();
    if (!app)
        return;
    if (ZHandler* windows = app->GetWindowManager())
        windows->PostMessage(message);
    if (ZHandler* audio = app->GetAudioManager())
        audio->PostMessage(message);
}

// Example: the third new document of a manager named Song is called Untitled Song 3. The counter
// only grows, so closing documents never reuses a number.
void ZDocumentManager::NewDocument(ZDocumentType* type)
{
    if (!type)
        return;
    boost::shared_ptr<ZDocument> document = type->CreateDocument(GetApp());
    if (!document)
        return;
    ++mUntitled;
    std::string name = "Untitled " + std::string(GetName()) + " " + std::to_string(mUntitled);
    document->SetDocumentName(ZString(name.c_str()));
    document->SetDocTypeName(GetName());
    document->DocumentCreated();
    // The new document is appended without becoming current; only the posted notice tells the
    // managers about it.
    mDocuments.PushBack(document);
    PostToManagers(MakeDocumentMessage(ZDOCUMENTNEW, "Document", document));
}

void ZDocumentManager::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    switch (message->mCode) {
    // A name matching one of this manager's types creates the document here. Any other name goes
    // to the current document, whose own managers may know the type. A missing filename item
    // throws, but a null name is simply passed on.
    case ZDOCUMENTNEW:
    case ZFILENEW: {
        boost::shared_ptr<ZString> name;
        if (!message->FindStringPtr("filename", &name))
            Fail("Couldn't find NewFileName in message", kManagerSource);
        if (ZDocumentType* type = name ? FindDocumentType(*name) : nullptr)
            NewDocument(type);
        else
            SendToCurrentDocument(message);
        break;
    }
    case ZDOCNEXT:
    case ZDOCPREV: {
        bool next = message->mCode == ZDOCNEXT;
        std::string name;
        // The name item chooses which manager steps; only the manager whose name matches moves its
        // index, and the others forward the message.
        if (!message->FindItem(next ? "DocNextName" : "DocPrevName", &name))
            Fail(next ? "Couldn't find DocNextName in message" : "Couldn't find DocPrevName in message",
                 kManagerSource);
        if (name == GetName()) {
            // Stepping only moves the index and sends no change notice.
            if (next)
                NextDocument();
            else
                PreviousDocument();
        } else {
            SendToCurrentDocument(message);
        }
        break;
    }
    case ZDOCCLOSE:
        CloseDocument(message);
        break;
    case ZDOCSELECT:
        SelectDocument(message);
        break;
    default:
        SendToCurrentDocument(message);
        break;
    }
}

void ZDocumentManager::CloseDocument(const boost::shared_ptr<ZMessage>& message)
{
    boost::shared_ptr<ZDocument> document;
    if (!message->FindDocument("Document", &document))
        Fail("Couldn't find Document in message", kManagerSource);
    int index = IndexOf(document);
    // A document that is not in this list may belong to a manager of the current document, so the
    // message is passed down.
    if (index < 0) {
        SendToCurrentDocument(message);
        return;
    }
    // A document that refuses to close stays, and nothing is announced.
    if (!document->CanClose())
        return;
    // The close is announced synchronously while the document is still in the list.
    HandToManagers(MakeDocumentMessage(ZDOCUMENTCLOSED, "CloseDocument", document));
    mDocuments.GetLock().Acquire();
    mDocuments.Remove(document);
    mDocuments.GetLock().Release();
    // Closing the current document follows RemoveCurrentDocument; closing an
    // earlier one keeps the same document current.
    if (index < mCurrent || (index == mCurrent && mCurrent > 0))
        --mCurrent;
    // Example with documents A, B and C and current 2 (C): closing A gives index 0 < 2, so current
    // becomes 1, which is still C. Closing C itself gives current 1, which is now B. Closing the
    // only document leaves current at 0, and no change notice follows.
    ClampCurrent();
    if (GetDocumentCount() > 0)
        PostToManagers(MakeDocumentMessage(ZDOCUMENTCHANGED, "NewDocument", GetCurrentDocument()));
}

void ZDocumentManager::SelectDocument(const boost::shared_ptr<ZMessage>& message)
{
    boost::shared_ptr<ZDocument> document;
    if (!message->FindDocument("Document", &document))
        Fail("Couldn't find Document in message", kManagerSource);
    int index = IndexOf(document);
    // A document not in this list, or the one that is already current, leaves the index unchanged
    // and sends no change notice. The message reaches the current document in every case.
    if (index >= 0 && index != mCurrent) {
        mCurrent = index;
        PostToManagers(MakeDocumentMessage(ZDOCUMENTCHANGED, "NewDocument", document));
    }
    SendToCurrentDocument(message);
}

int ZDocumentManager::IndexOf(const boost::shared_ptr<ZDocument>& document) const
{
    if (!document)
        return -1;
    int index = 0;
    // Documents are matched by pointer identity, not by name.
    for (const auto& entry : mDocuments.GetItems()) {
        if (entry == document)
            return index;
        ++index;
    }
    return -1;
}

void ZDocumentManager::SendToCurrentDocument(const boost::shared_ptr<ZMessage>& message)
{
    boost::shared_ptr<ZDocument> document = GetCurrentDocument();
    if (!document)
        return;
    // The document handles the message at once, while its own managers receive it only by posting.
    document->HandleZMessage(message);
    int count = document->GetDocumentManagerCount();
    for (int i = 0; i < count; ++i)
        if (ZDocumentManager* manager = document->GetDocumentManager(i))
            manager->PostMessage(message);
}

// Wraps instead of clamping: an index past the end becomes 0, and a negative index becomes the
// last one, or 0 in an empty list. Example with three documents: 3 becomes 0 and -1 becomes 2.
void ZDocumentManager::ClampCurrent()
{
    int count = GetDocumentCount();
    if (mCurrent >= count)
        mCurrent = 0;
    else if (mCurrent < 0)
        mCurrent = count > 0 ? count - 1 : 0;
}

void ZDocumentManager::SetCurrentIndex(int index)
{
    mCurrent = index;
    ClampCurrent();
}

void ZDocumentManager::NextDocument()
{
    int count = GetDocumentCount();
    // Wraps to 0 after the last document; with three documents, 2 becomes 0. An empty list gives
    // 0.
    mCurrent = count > 0 && mCurrent + 1 < count ? mCurrent + 1 : 0;
}

void ZDocumentManager::PreviousDocument()
{
    int count = GetDocumentCount();
    // Wraps the other way; with three documents, 0 becomes 2. An empty list gives 0.
    mCurrent = count == 0 ? 0 : (mCurrent - 1 < 0 ? count - 1 : mCurrent - 1);
}

boost::shared_ptr<ZDocument> ZDocumentManager::GetDocument(int index)
{
    return index < 0 ? nullptr : mDocuments.At(static_cast<std::size_t>(index));
}

boost::shared_ptr<ZDocument> ZDocumentManager::GetCurrentDocument()
{
    return GetDocument(mCurrent);
}

void ZDocumentManager::RemoveCurrentDocument()
{
    // Something is removed only when the current index lies inside the list. The previous document
    // then becomes current, unless the index was already 0.
    if (mCurrent < GetDocumentCount()) {
        boost::shared_ptr<ZDocument> document = GetCurrentDocument();
        mDocuments.GetLock().Acquire();
        mDocuments.Remove(document);
        mDocuments.GetLock().Release();
        if (mCurrent > 0)
            --mCurrent;
    }
    ClampCurrent();
}

bool ZDocumentManager::TryCloseCurrentDocument()
{
    boost::shared_ptr<ZDocument> document = GetCurrentDocument();
    // Returns false when there is no current document or when it refuses to close.
    if (!document || !document->CanClose())
        return false;
    // The close is announced before the removal, so the managers still find the document in the
    // list.
    HandToManagers(MakeDocumentMessage(ZDOCUMENTCLOSED, "CloseDocument", document));
    RemoveCurrentDocument();
    if (GetDocumentCount() > 0)
        PostToManagers(MakeDocumentMessage(ZDOCUMENTCHANGED, "NewDocument", GetCurrentDocument()));
    ZTRACE("__ZDOCCLOSE__\n");
    return true;
}

void ZDocumentManager::AddDocument(const boost::shared_ptr<ZDocument>& document)
{
    if (mMDI)
        AddDocumentMDI(document);
    else
        AddDocumentSDI(document);
}

void ZDocumentManager::AddDocumentMDI(const boost::shared_ptr<ZDocument>& document)
{
    // The document is appended and made current before any notice goes out, so handlers that ask
    // for the current document see it.
    mDocuments.PushBack(document);
    mCurrent = GetDocumentCount() - 1;
    ZApp* app = GetApp();
    // The window manager is required here; if this throws, the document stays in the list and
    // stays current.
    if (!app || !app->GetWindowManager())
        Fail("Unable to open document because there is no WindowManager.", kManagerSource);
    ZCommandList* commands = app->GetCommandManager();

    // The new-document notice is handed at once to both managers and to the command list. The
    // change notice below is posted to the managers but handed at once to the commands, so they
    // bind to the new document without waiting.
    auto created = MakeDocumentMessage(ZDOCUMENTNEW, "Document", document);
    HandToManagers(created);
    commands->HandleZMessage(created);

    auto changed = MakeDocumentMessage(ZDOCUMENTCHANGED, "NewDocument", document);
    PostToManagers(changed);
    commands->HandleZMessage(changed);

    if (ZWindowManagerLink* link = app->GetWindowManagerLink())
        link->InvalidateAllWindows();
    // The loaded notice goes to the application last, after all other receivers have been told.
    app->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZDOCUMENTLOADED)));
}

void ZDocumentManager::AddDocumentSDI(const boost::shared_ptr<ZDocument>& document)
{
    ZApp* app = GetApp();
    if (!app)
        return;
    // When the application's null object is a handler, it also hears the SDI notices.
    boost::shared_ptr<ZObject> null = app->GetNullObject();
    auto tell = [&](const boost::shared_ptr<ZMessage>& message) {
        HandToManagers(message);
        app->GetCommandManager()->HandleZMessage(message);
        if (auto handler = boost::dynamic_pointer_cast<ZHandler>(null))
            handler->HandleZMessage(message);
    };
    // Only the first document is announced as new; later loads replace the current document and
    // announce only a change.
    if (GetDocumentCount() == 0)
        tell(MakeDocumentMessage(ZDOCUMENTNEW, "Document", document));
    // Without a window manager, the change notice and the redraw are skipped, but the replacement
    // below still happens.
    if (app->GetWindowManager()) {
        tell(MakeDocumentMessage(ZDOCUMENTCHANGED, "NewDocument", document));
        if (ZWindowManagerLink* link = app->GetWindowManagerLink())
            link->InvalidateAllWindows();
    }
    // The notices above go out while the old document is still in the list. If the list held at
    // most one document before, afterwards it holds just the new one, at index 0.
    RemoveCurrentDocument();
    mDocuments.PushBack(document);
    mCurrent = 0;
    app->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZDOCUMENTLOADED)));
}

void ZDocumentManager::Dump(int depth)
{
    // Indents the trace line by two spaces per depth level.
    ZTRACE("%*sZDocumentManager '%s': %d types, %d documents, current %d, %s\n", depth * 2, "", GetName(),
           GetDocumentTypeCount(), GetDocumentCount(), mCurrent, mMDI ? "MDI" : "SDI");
}

// --- ZFileDocumentManager ----------------------------------------------------

ZFileDocumentManager::ZFileDocumentManager(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZDocumentManager(element, looper)
{
    // The base constructor has already checked the tag, read the type and added the document
    // types; this repeats the tag check and the type reading before adding the file types.
    if (!element->IsTag("documentmanager"))
        Fail("ZFileDocumentManager :: ZFileDocumentManager,  XML tag is not a <documentmanager>.",
             kFileManagerSource);
    ReadType(element);
    if (boost::shared_ptr<ZXMLElement> types = element->FindFirstChild("filetypes"))
        AddFileTypes(types);
}

ZFileDocumentManager::~ZFileDocumentManager()
{
    mFileTypes.Clear();
}

void ZFileDocumentManager::AddFileTypes(const boost::shared_ptr<ZXMLElement>& element)
{
    if (!element || !element->IsTag("filetypes"))
        Fail("ZFileDocumentManager :: AddFileTypes,  XML tag is not a <filetypes>.", kFileManagerSource);
    int count = element->CountChildren();
    for (int i = 0; i < count; ++i) {
        boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
        if (!child || !child->IsTag("filetype"))
            continue;
        auto type = boost::shared_ptr<ZFileType>(new ZFileType(child));
        // Types whose GetWinExt is None are left out, so they appear neither in the open dialog
        // nor in file matching.
        if (type->GetWinExt() != "None")
            mFileTypes.PushBack(type);
    }
}

std::vector<boost::shared_ptr<ZFileType>> ZFileDocumentManager::GetFileTypes() const
{
    // Returns a copy, so callers can keep it after the list changes.
    return {mFileTypes.GetItems().begin(), mFileTypes.GetItems().end()};
}

bool ZFileDocumentManager::CanOpenFile(const boost::shared_ptr<ZFile>& file) const
{
    if (!file)
        return false;
    // True as soon as any file type matches, in list order.
    for (const auto& type : mFileTypes.GetItems())
        if (file->MatchesFileType(type))
            return true;
    return false;
}

void ZFileDocumentManager::NewDocument(ZDocumentType* type)
{
    if (!type)
        return;
    // The change begun on the current document here is ended in CreateDocument: by the current
    // document when the open fails, or by the new document when it succeeds.
    if (boost::shared_ptr<ZDocument> current = GetCurrentDocument())
        current->BeginChange();
    // Without a file, CreateDocument uses the given type and then calls the new document's
    // OpenFile with a null file.
    CreateDocument(nullptr, type);
}

void ZFileDocumentManager::NewMediaDocument(boost::shared_ptr<ZFile> file)
{
    auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZFILEOPEN));
    // Posted to this manager itself. Its ZFILEOPEN case compares the doctype with the manager's
    // name, so only a manager named Media File opens the file directly; any other passes it down
    // to the current document.
    message->AddStringPtr("doctype", boost::shared_ptr<ZString>(new ZString("Media File")));
    message->AddItem("file", file);
    PostMessage(message);
}

void ZFileDocumentManager::CreateDocument(boost::shared_ptr<ZFile> file, ZDocumentType* type)
{
    boost::shared_ptr<ZFileType> fileType;
    boost::shared_ptr<ZDocument> document;
    if (file) {
        // The file decides the type; a type passed along with a file is not used.
        type = nullptr;
        for (const auto& candidate : mFileTypes.GetItems())
            if (file->MatchesFileType(candidate)) {
                fileType = candidate;
                break;
            }
        if (fileType)
            for (int i = 0; i < GetDocumentTypeCount() && !type; ++i) {
                ZDocumentType* candidate = GetDocumentType(i);
                if (candidate && candidate->GetClass() == fileType->GetDocClass())
                    type = candidate;
            }
    }
    if (type)
        document = type->CreateDocument(GetApp());
    // A file of no known type, or a registry that builds nothing, ends here with an exception.
    if (!document)
        Fail("Document type failed to instanciate.", kFileManagerSource);

    // DocumentCreated runs before OpenFile, so the document is fully set up before it reads.
    document->DocumentCreated();
    // A failed open drops the new document before it joins the list; the current document then
    // ends any change that NewDocument began.
    if (!document->OpenFile(file)) {
        if (boost::shared_ptr<ZDocument> current = GetCurrentDocument())
            current->EndChange();
        return;
    }
    document->EndChange();
    // The type name recorded is this manager's name, not the doctype's name.
    document->SetDocTypeName(GetName());
    if (fileType)
        document->SetFileType(fileType);
    // Whether the document is appended or replaces the current one follows the manager's MDI mode.
    AddDocument(document);
}

bool ZFileDocumentManager::OpenFile(ZWindowHandle parent)
{
    ZApp* app = GetApp();
    if (!app)
        return false;
    // Application exceptions from the dialog or from CreateDocument become a notice alert and a
    // false result; other exception types pass through.
    try {
        boost::shared_ptr<ZFileBase> chosen;
        if (!app->RunOpenFileDialog(chosen, ZString("Open File"), ZString(GetName()), GetFileTypes(), parent))
            return false;
        auto file = boost::dynamic_pointer_cast<ZFile>(chosen);
        // A chosen file that is not a ZFile opens nothing.
        if (!file)
            return false;
        CreateDocument(file, nullptr);
        return true;
    } catch (const ZException& error) {
        ZAlert(kAlertNotice, false, ZString("Error Opening Document"), error.GetMessage());
        return false;
    }
}

void ZFileDocumentManager::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    switch (message->mCode) {
    case ZFILENEW: {
        boost::shared_ptr<ZString> name;
        if (!message->FindStringPtr("filename", &name))
            Fail("Couldn't find NewFileName in message", kFileManagerSource);
        if (ZDocumentType* type = name ? FindDocumentType(*name) : nullptr) {
            ZTRACE("__ZFILENEW/ZDOCUMENTNEW__\n");
            NewDocument(type);
        } else {
            SendToCurrentDocument(message);
        }
        break;
    }
    case ZFILEOPEN: {
        ZApp* app = GetApp();
        // Tool deactivation is handed to the window manager first, even when the message is later
        // forwarded.
        if (ZHandler* windows = app ? app->GetWindowManager() : nullptr)
            windows->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZWINTOOLDEACTIVATE)));
        // A current document that refuses to close stops the open for any doctype, and the message
        // is not forwarded.
        if (boost::shared_ptr<ZDocument> current = GetCurrentDocument())
            if (!current->CanClose())
                return;
        boost::shared_ptr<ZString> doctype;
        if (!message->FindStringPtr("doctype", &doctype))
            Fail("Couldn't find FileOpenName in message", kFileManagerSource);
        if (doctype && doctype->EqualsNarrow(GetName())) {
            boost::shared_ptr<ZFile> file;
            // With a file item, that file is opened directly. Without one, the open dialog runs,
            // parented to the issuing window when the message names it.
            if (message->FindItem("file", &file)) {
                CreateDocument(file, nullptr);
            } else {
                ZWindowHandle window{};
                message->FindHWND("CmdWindow", &window);
                OpenFile(window);
            }
        } else {
            SendToCurrentDocument(message);
        }
        break;
    }
    default:
        // Every other code, ZDOCUMENTNEW included, takes the base manager's path.
        ZDocumentManager::HandleZMessage(message);
        break;
    }
}

} // namespace osmy
