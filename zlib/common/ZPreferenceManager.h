#pragma once

#include "ZDocument.h"
#include "ZHandler.h"
#include "ZMessage.h"

#include <boost/shared_ptr.hpp>

#include <memory>

namespace osmy {

class ZDocumentType;
class ZFileDocumentManager;

// The preferences document: the application's preferences as one message of
// named, typed items. It starts empty.
class ZPrefsDocument : public ZDocument {
public:
    ZPrefsDocument(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZPrefsDocument() override;

    bool IsKindOf(const char* className) const override;
    // A new preferences document opens with no file (and starts empty); files are not read.
    bool OpenFile(boost::shared_ptr<ZFile> file) override;

    // The preferences; never null.
    boost::shared_ptr<ZMessage> GetPreferences() const { return mPreferences; }

private:
    boost::shared_ptr<ZMessage> mPreferences;
};

// Keeps the preferences as a document of their own, made through a
// file-document manager built from the "preferencemanager" element, and passes
// new-document, preferences-changed and reset commands to that manager.
class ZPreferenceManager : public ZHandler {
public:
    // Throws ZException (-1) "Couldn't find preferences document manager XML"
    // without a "documentmanager" child.
    ZPreferenceManager(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZPreferenceManager() override;

    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // The manager's current document; empty when it holds none.
    virtual boost::shared_ptr<ZDocument> GetPreferencesDocument();

    ZFileDocumentManager* GetManager() const { return mManager.get(); }
    // The last "doctype" of the element's "documenttypes"; null when none.
    ZDocumentType* GetDocumentType() const { return mDocumentType.get(); }

private:
    boost::shared_ptr<ZFileDocumentManager> mManager;
    std::unique_ptr<ZDocumentType> mDocumentType;
};

} // namespace osmy
