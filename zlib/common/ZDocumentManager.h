#pragma once

#include "ZHandler.h"
#include "ZLockedList.h"
#include "ZMessage.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace osmy {

class ZApp;
class ZDocument;
class ZFile;
class ZFileType;
class ZXMLElement;

// A declared document type: a name, the class the registry makes, and the
// "doctype" element handed to the new document.
class ZDocumentType {
public:
    // Throws ZException (-1) when the tag is not "doctype".
    explicit ZDocumentType(const boost::shared_ptr<ZXMLElement>& element);

    // Asks the application's class registry for a document of the type's
    // class; empty when the object made is not a document.
    boost::shared_ptr<ZDocument> CreateDocument(ZApp* app);

    const std::string& GetName() const { return mName; }
    const std::string& GetClass() const { return mClass; }
    const boost::shared_ptr<ZXMLElement>& GetElement() const { return mElement; }

private:
    std::string mName;
    std::string mClass;
    boost::shared_ptr<ZXMLElement> mElement;
};

// Holds an application's (or a document's) document types and documents:
// creates documents on new-document commands, keeps one current, switches and
// closes them, passes other messages to the current document, and tells the
// window and audio managers. "Document", "NewDocument" and "CloseDocument"
// items are shared ZDocument pointers.
class ZDocumentManager : public ZHandler {
public:
    // Throws ZException (-1) when the tag is not "documentmanager".
    ZDocumentManager(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZDocumentManager() override;

    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    virtual void NewDocument(ZDocumentType* type);

    void AddDocumentTypes(const boost::shared_ptr<ZXMLElement>& element);
    void SendToCurrentDocument(const boost::shared_ptr<ZMessage>& message);
    void SetCurrentIndex(int index);
    void NextDocument();
    void PreviousDocument();
    // Empty when the index is not below the count.
    boost::shared_ptr<ZDocument> GetDocument(int index);
    boost::shared_ptr<ZDocument> GetCurrentDocument();
    int GetDocumentCount() const { return static_cast<int>(mDocuments.Size()); }
    int GetCurrentIndex() const { return mCurrent; }
    void RemoveCurrentDocument();
    bool TryCloseCurrentDocument();
    void AddDocument(const boost::shared_ptr<ZDocument>& document);
    using ZHandler::Dump;
    void Dump(int depth);

    bool IsMDI() const { return mMDI; }
    int GetDocumentTypeCount() const { return static_cast<int>(mTypes.Size()); }
    ZDocumentType* GetDocumentType(int index) const;
    ZDocumentType* FindDocumentType(const ZString& name) const;

protected:
    // Reads "type" ("sdi" clears MDI, "mdi" sets it).
    void ReadType(const boost::shared_ptr<ZXMLElement>& element);
    // Hands the message at once to the window manager and the audio manager, each when present.
    void HandToManagers(const boost::shared_ptr<ZMessage>& message);
    void PostToManagers(const boost::shared_ptr<ZMessage>& message);
    boost::shared_ptr<ZMessage> MakeDocumentMessage(int code, const char* key,
                                                    const boost::shared_ptr<ZDocument>& document);
    int IndexOf(const boost::shared_ptr<ZDocument>& document) const;

private:
    void AddDocumentMDI(const boost::shared_ptr<ZDocument>& document);
    void AddDocumentSDI(const boost::shared_ptr<ZDocument>& document);
    void CloseDocument(const boost::shared_ptr<ZMessage>& message);
    void SelectDocument(const boost::shared_ptr<ZMessage>& message);
    void ClampCurrent();

    ZLockedList<ZDocumentType*> mTypes{"document types"};
    ZLockedList<boost::shared_ptr<ZDocument>> mDocuments{"document instances"};
    int mCurrent = 0;
    bool mMDI = true;
    int mUntitled = 0;
};

// A document manager that also knows file types and opens documents from files.
class ZFileDocumentManager : public ZDocumentManager {
public:
    ZFileDocumentManager(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZFileDocumentManager() override;

    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void NewDocument(ZDocumentType* type) override;
    // Posts ZFILEOPEN with "doctype" "Media File" and the file to this manager.
    virtual void NewMediaDocument(boost::shared_ptr<ZFile> file);
    // Throws "Document type failed to instanciate." when no document results.
    virtual void CreateDocument(boost::shared_ptr<ZFile> file, ZDocumentType* type);
    virtual bool OpenFile(ZWindowHandle parent);

    void AddFileTypes(const boost::shared_ptr<ZXMLElement>& element);
    bool CanOpenFile(const boost::shared_ptr<ZFile>& file) const;
    std::vector<boost::shared_ptr<ZFileType>> GetFileTypes() const;

private:
    ZLockedList<boost::shared_ptr<ZFileType>> mFileTypes{"file types"};
};

} // namespace osmy
