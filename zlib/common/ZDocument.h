#pragma once

#include "ZElement.h"
#include "ZLockedList.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace osmy {

class ZDocumentManager;
class ZFile;
class ZFileType;
class ZMessage;
class ZTransactionManager;
class ZXMLElement;

// The root of one element tree, built from a description element: its child
// elements ("elements"), its own document managers ("documentmanagers") and an
// undo and redo manager. Element-changed notices naming an element of its own
// tree become a call of OnElementChanged.
class ZDocument : public ZElement {
public:
    // Builds the element part and the document part from the same element; the
    // class registry's and the managers' exceptions leave the constructor.
    ZDocument(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZDocument() override;

    // "ZDocumentClass", "ZHandlerClass" and "ZObject" only.
    bool IsKindOf(const char* className) const override;
    // ZELEMENTCHANGED with an "elementid" of this tree: OnElementChanged. Nothing else.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;

    // The changed element, always one of this document's own tree.
    virtual void OnElementChanged(ZElement* element);
    virtual bool OpenFile(boost::shared_ptr<ZFile> file);
    virtual bool CanClose();
    virtual void TakeObject(boost::shared_ptr<ZObject> object);
    virtual bool AcceptObject(boost::shared_ptr<ZObject> object);
    virtual ZString GetDocumentName();
    virtual void SetModified(bool modified);
    virtual bool IsModified();
    // Hooks of the document managers and the audio document; empty here.
    virtual void DocumentCreated();
    virtual void EndChange();
    virtual void BeginChange();
    virtual void ContentChanged();
    virtual boost::shared_ptr<ZTransactionManager> GetTransactionManager();
    // A window's views attached to this document (an editor opened): what the
    // document's rules set in the views is set now. Empty here.
    virtual void ViewsAttached() {}

    // Builds the managers listed under a "documentmanagers" element; another
    // tag is traced and adds nothing.
    void AddDocumentManagers(const boost::shared_ptr<ZXMLElement>& element);

    // The display name; set by the document manager that names a new document.
    void SetDocumentName(const ZString& name);
    // Null stores an empty name.
    void SetDocTypeName(const char* name);
    const char* GetDocTypeName() const { return mDocTypeName.c_str(); }
    int GetDocumentManagerCount() const { return static_cast<int>(mManagers.Size()); }
    // Index must lie below GetDocumentManagerCount (null otherwise). Owned by the document.
    ZDocumentManager* GetDocumentManager(int index);
    void SetFileType(boost::shared_ptr<ZFileType> fileType);
    boost::shared_ptr<ZFileType> GetFileType() const { return mFileType; }

    // The element of this tree (the document included) whose identity is id; null when none.
    ZElement* FindElementById(uint32_t id);
    // The element a view bound to name gets: here the first of that name in the tree; a
    // document that stands in for another may answer with elements from elsewhere.
    virtual bool FindElement(const char* name, boost::shared_ptr<ZElement>& found);

private:
    ZString mDisplayName;
    std::string mDocTypeName;
    ZLockedList<ZDocumentManager*> mManagers{"document managers"};
    boost::shared_ptr<ZFileType> mFileType;
    bool mModified = false;
    boost::shared_ptr<ZTransactionManager> mTransactions;
};

} // namespace osmy
