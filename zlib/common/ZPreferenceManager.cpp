/*
 * Holds the preferences document and the manager that makes it. ZPrefsDocument keeps its
 * preferences as one ZPREFSCHANGED message created with the document. ZPreferenceManager builds a
 * file-document manager from the element's "documentmanager" child and records a document type
 * from "documenttypes". It forwards new-document, new-file, preferences-changed and reset messages
 * to that manager and drops every other message.
 */
#include "ZPreferenceManager.h"

#include "ZDocumentManager.h"
#include "ZException.h"
#include "ZMessageRegistry.h"
#include "ZXMLElement.h"

#include <cstring>

namespace osmy {

namespace {

// Every preference failure throws ZException::kFailed tagged with this file's source name and
// zero.
[[noreturn]] void FailPreference(const char* text)
{
    throw ZException(ZException::kFailed, ZString(text), ZString("common/ZPreferenceManager"), 0);
}

} // namespace

ZPrefsDocument::ZPrefsDocument(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZDocument(element, looper), mPreferences(new ZMessage(ZPREFSCHANGED))
{
}

ZPrefsDocument::~ZPrefsDocument() = default;

bool ZPrefsDocument::IsKindOf(const char* className) const
{
    return (className != nullptr && std::strcmp(className, "ZPrefsDocumentClass") == 0) ||
           ZDocument::IsKindOf(className);
}

bool ZPrefsDocument::OpenFile(boost::shared_ptr<ZFile> file)
{
    // Returns true only when no file is given, so the document can start empty but is never read
    // from a file.
    return !file;
}

ZPreferenceManager::ZPreferenceManager(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZHandler(element, looper)
{
    // A null element also reaches the throw below, which is why element is dereferenced without a
    // check afterwards.
    boost::shared_ptr<ZXMLElement> managerElement = element ? element->FindFirstChild("documentmanager") : nullptr;
    if (!managerElement)
        FailPreference("Couldn't find preferences document manager XML");
    mManager.reset(new ZFileDocumentManager(managerElement, looper));
    if (boost::shared_ptr<ZXMLElement> types = element->FindFirstChild("documenttypes")) {
        int count = types->CountChildren();
        for (int i = 0; i < count; ++i) {
            boost::shared_ptr<ZXMLElement> child = types->GetChild(i);
            // Each "doctype" replaces the previous one, so the last wins; children with other tags
            // are skipped.
            if (child && child->IsTag("doctype"))
                mDocumentType = std::make_unique<ZDocumentType>(child);
        }
    }
}

ZPreferenceManager::~ZPreferenceManager() = default;

void ZPreferenceManager::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    switch (message->mCode) {
    case ZDOCUMENTNEW:
    case ZFILENEW:
        // New-document requests must carry a "filename" item; without it this throws before the
        // manager sees the message.
        if (!message->FindStringPtr("filename", nullptr))
            FailPreference("Couldn't find NewFileName in message");
        mManager->HandleZMessage(message);
        break;
    case ZPREFSCHANGED:
    case ZRESET:
        mManager->HandleZMessage(message);
        break;
    // Other codes are dropped here and not passed on to the base handler.
    default:
        break;
    }
}

boost::shared_ptr<ZDocument> ZPreferenceManager::GetPreferencesDocument()
{
    return mManager->GetCurrentDocument();
}

} // namespace osmy
