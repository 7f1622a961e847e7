#pragma once

#include "ZApp.h"
#include "ZHandler.h"
#include "ZLockedList.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace osmy {

class ZDocument;
class ZWindow;
class ZXMLElement;

// Which window type shows which documents: a "documenttype" record.
class ZDocumentMap
{
public:
    explicit ZDocumentMap(const boost::shared_ptr<ZXMLElement>& element);
    // No docname or the same type name, and no docclass or a document of that kind.
    bool Matches(ZDocument* document) const;

    std::string mDocName;
    std::string mDocClass;
    std::string mWinName;
    bool mHasDocName = false;
    bool mHasDocClass = false;
    bool mShow = false;
};

// A "windowtype" record: a window that can be built by name.
class ZWindowType
{
public:
    explicit ZWindowType(const boost::shared_ptr<ZXMLElement>& element);
    // The window the class registry makes from the kept element; empty when
    // the object is not a window. An unknown class throws the registry's error.
    boost::shared_ptr<ZWindow> CreateWindow(ZApp* app) const;

    std::string mName;
    std::string mClass;
    boost::shared_ptr<ZXMLElement> mElement;
};

// Creates the windows of documents from the layout description's window
// types and document maps, keeps them, and routes document, window and modal
// messages to them. One is the application's; windows may hold their own.
class ZWindowManager : public ZHandler, public ZWindowManagerLink
{
public:
    ZWindowManager(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZWindowManager() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // Opens a window described in an "XML" resource of the module; true when one opened.
    virtual bool LoadViewResource(const ZString& windowName, const ZString& resourceName, ZWindowHandle commandWindow);
    virtual void GetWindowList(ZLockedList<boost::shared_ptr<ZWindow>>& out, bool includeFrames);

    void AddDocumentMapTypes(const boost::shared_ptr<ZXMLElement>& element);
    void AddWindowTypes(const boost::shared_ptr<ZXMLElement>& element);
    void AddWindow(const boost::shared_ptr<ZWindow>& window);
    boost::shared_ptr<ZWindow> GetWindow(size_t index) const;
    size_t GetWindowCount() const { return mWindows.Size(); }
    int NextWindow();
    int PreviousWindow();
    int GetCurrentIndex() const { return mCurrent; }
    boost::shared_ptr<ZWindow> GetMainWindow();
    void ForwardToCurrentWindow(const boost::shared_ptr<ZMessage>& message);
    void BroadcastToManagers(const boost::shared_ptr<ZMessage>& message);
    void BroadcastToWindows(const boost::shared_ptr<ZMessage>& message);
    void DumpWindows(int depth);
    void SetOwnerWindow(ZWindow* window) { mOwner = window; }
    ZWindow* GetOwnerWindow() const { return mOwner; }
    const ZLockedList<ZWindowType*>& GetWindowTypes() const { return mWindowTypes; }
    const ZLockedList<ZDocumentMap*>& GetDocumentMaps() const { return mDocumentMaps; }
    // The window a LoadViewResource call opened last (the manager keeps it alive).
    boost::shared_ptr<ZWindow> GetResourceWindow() const { return mResourceWindow; }

    // ZWindowManagerLink
    void InvalidateAllWindows() override;
    ZWindowHandle GetMainWindowHandle() override;
    boost::shared_ptr<ZWindow> GetCurrentWindow() override;

    // Installs the maker the application uses for its "windowmanager" element.
    static void InstallMaker();

private:
    void NewDocument(ZDocument* document);
    void OpenByName(ZDocument* document, const std::string& name, const ZMessage& message);
    std::vector<boost::shared_ptr<ZWindow>> Windows() const;

    int mCurrent = 0;
    ZWindow* mOwner = nullptr;
    ZLockedList<ZDocumentMap*> mDocumentMaps{"document maps"};
    ZLockedList<ZWindowType*> mWindowTypes{"window types"};
    ZLockedList<boost::shared_ptr<ZWindow>> mWindows{"window instances"};
    boost::shared_ptr<ZWindow> mResourceWindow;
};

} // namespace osmy
