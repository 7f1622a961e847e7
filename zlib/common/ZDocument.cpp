/*
 * Builds a document from its description and answers element-changed notices for its own tree.
 * Each entry under elements is created through the application's class registry, or without a
 * registry only as a plain element, and is added as a child. Document managers come next, from
 * documentmanagers, and the undo and redo manager is made last. The document owns its managers as
 * raw pointers and deletes them when it is destroyed. Most of the other virtual methods are
 * default hooks for subclasses.
 */
#include "ZDocument.h"

#include "ZApp.h"
#include "ZClassRegistry.h"
#include "ZDocumentManager.h"
#include "ZException.h"
#include "ZFileType.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZTrace.h"
#include "ZTransactionManager.h"
#include "ZXMLElement.h"

#include <cstring>

namespace osmy {

namespace {

// Depth-first in pre-order: the root is tested before its children, and the first hit in that
// order wins if ids repeat.
ZElement* FindById(ZElement& root, uint32_t id)
{
    if (root.GetElementId() == id)
        return &root;
    int count = root.CountChildElements();
    for (int i = 0; i < count; ++i) {
        boost::shared_ptr<ZElement> child;
        // A child that cannot be fetched, or that is null, is skipped without ending the search.
        if (root.GetChildElement(child, i) && child)
            if (ZElement* found = FindById(*child, id))
                return found;
    }
    return nullptr;
}

} // namespace

ZDocument::ZDocument(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZElement(element, looper)
{
    if (element) {
        if (boost::shared_ptr<ZXMLElement> elements = element->FindFirstChild("elements")) {
            ZClassRegistry* registry = ZClassRegistry::ForApp(GetApp());
            int count = elements->CountChildren();
            for (int i = 0; i < count; ++i) {
                boost::shared_ptr<ZXMLElement> child = elements->GetChild(i);
                if (!child || !child->IsTag("element"))
                    continue;
                const char* className = child->GetAttribute("class");
                boost::shared_ptr<ZObject> object;
                // With a registry, the registry alone decides what to build, even when the class
                // attribute is missing.
                if (registry) {
                    object = registry->CreateObject(className, child);
                } else if (className && std::strcmp(className, "ZElementClass") == 0) {
                    object.reset(new ZElement(child, looper));
                } else {
                    std::string text = "Unregistered Class " + std::string(className ? className : "") +
                                       " found in xml\n";
                    ZTHROW(ZException::kFailed, text.c_str());
                }
                // An entry from which no element results is skipped.
                if (auto made = boost::dynamic_pointer_cast<ZElement>(object))
                    AddChildElement(made);
            }
        }
        // Managers are read from their own child element; when it is absent, the document has no
        // managers.
        if (boost::shared_ptr<ZXMLElement> managers = element->FindFirstChild("documentmanagers"))
            AddDocumentManagers(managers);
    }
    // This runs for every document, so even one built from a null element has a transaction
    // manager.
    mTransactions.reset(new ZTransactionManager());
}

ZDocument::~ZDocument()
{
    // The list holds raw pointers that the document owns. Each manager is deleted under the list's
    // lock, and then the nodes are cleared.
    mManagers.GetLock().Acquire();
    for (ZDocumentManager* manager : mManagers.GetItems())
        delete manager;
    mManagers.ClearNodes();
    mManagers.GetLock().Release();
    mTransactions.reset();
    mFileType.reset();
}

bool ZDocument::IsKindOf(const char* className) const
{
    if (className == nullptr)
        return false;
    // A fixed answer that does not defer to the element class, so asking whether a document is a
    // ZElementClass answers false.
    return std::strcmp(className, "ZDocumentClass") == 0 || std::strcmp(className, "ZHandlerClass") == 0 ||
           std::strcmp(className, "ZObject") == 0;
}

void ZDocument::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // Only element-changed notices are handled; every other code is ignored and is not passed to
    // the element base.
    if (!message || message->mCode != ZELEMENTCHANGED)
        return;
    int32_t id = 0;
    // The id arrives as a signed 32-bit item and is reinterpreted as unsigned, so -1 looks up
    // 4294967295.
    if (!message->FindInt32("elementid", &id))
        return;
    // The id is resolved against this document's own tree; an id of another
    // tree, or of an element gone since, names nothing here.
    if (ZElement* element = FindElementById(static_cast<uint32_t>(id)))
        OnElementChanged(element);
}

// The default does nothing; subclasses override it to react to changes of their own elements.
void ZDocument::OnElementChanged(ZElement*) {}

bool ZDocument::FindElement(const char* name, boost::shared_ptr<ZElement>& found)
{
    // Goes through the element's lookup of children by name.
    return FindChildElement(name, found);
}

bool ZDocument::OpenFile(boost::shared_ptr<ZFile>)
{
    // The base document reads no file. A file document manager discards a new document whose
    // OpenFile returns false.
    return false;
}

bool ZDocument::CanClose()
{
    // The base document never refuses, so closes and replacements always go ahead unless a
    // subclass objects.
    return true;
}

void ZDocument::TakeObject(boost::shared_ptr<ZObject>) {}

bool ZDocument::AcceptObject(boost::shared_ptr<ZObject>)
{
    return true;
}

ZString ZDocument::GetDocumentName()
{
    return mDisplayName;
}

void ZDocument::SetModified(bool modified)
{
    mModified = modified;
}

bool ZDocument::IsModified()
{
    return mModified;
}

void ZDocument::DocumentCreated() {}
void ZDocument::EndChange() {}
void ZDocument::BeginChange() {}
void ZDocument::ContentChanged() {}

boost::shared_ptr<ZTransactionManager> ZDocument::GetTransactionManager()
{
    return mTransactions;
}

void ZDocument::AddDocumentManagers(const boost::shared_ptr<ZXMLElement>& element)
{
    // A wrong tag is traced and ignored here, whereas the managers' own constructors throw.
    if (!element || !element->IsTag("documentmanagers")) {
        ZTRACE("\nError: ZDocument::AddDocumentManagers,  XML tag is not a <documentmanagers>.\n");
        return;
    }
    int count = element->CountChildren();
    for (int i = 0; i < count; ++i) {
        boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
        if (!child || !child->IsTag("documentmanager"))
            continue;
        // Each manager gets the application as its looper, not the looper this document was built
        // with.
        ZLooper* looper = GetApp();
        // Only the exact class name ZFileDocumentManager selects the file manager; any other or
        // missing class gives the plain manager. An exception from either constructor leaves this
        // loop, with the earlier managers already added.
        ZDocumentManager* manager = child->AttributeEquals("class", "ZFileDocumentManager")
                                        ? new ZFileDocumentManager(child, looper)
                                        : new ZDocumentManager(child, looper);
        mManagers.PushBack(manager);
    }
}

void ZDocument::SetDocumentName(const ZString& name)
{
    mDisplayName = name;
}

void ZDocument::SetDocTypeName(const char* name)
{
    mDocTypeName = name ? name : "";
}

ZDocumentManager* ZDocument::GetDocumentManager(int index)
{
    if (index < 0)
        return nullptr;
    // A negative index gives null; the upper bound is left to the list's At.
    return mManagers.At(static_cast<std::size_t>(index));
}

void ZDocument::SetFileType(boost::shared_ptr<ZFileType> fileType)
{
    mFileType = fileType;
}

ZElement* ZDocument::FindElementById(uint32_t id)
{
    // Zero stands for no element and is never searched, even if some element of the tree reports
    // it as its id.
    if (id == 0)
        return nullptr;
    return FindById(*this, id);
}

} // namespace osmy
