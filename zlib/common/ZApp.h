#pragma once

#include "ZException.h"
#include "ZLooper.h"
#include "ZMessage.h"
#include "ZSemaphore.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace osmy {

class ZClassRegistry;
class ZCommandList;
class ZDocument;
class ZDocumentManager;
class ZMidiManager;
class ZFileBase;
class ZFileType;
class ZPreferenceManager;
class ZPrivateFontCollection;
class ZThread;
class ZToolbar;
class ZWindow;
class ZXMLElement;

// What the core asks of a window manager. The window library's manager
// implements it; the application reaches it through its window manager.
class ZWindowManagerLink {
public:
    virtual ~ZWindowManagerLink() = default;
    virtual void InvalidateAllWindows() = 0;
    // The main window's native handle, or 0 when it has none.
    virtual ZWindowHandle GetMainWindowHandle() = 0;
    virtual boost::shared_ptr<ZWindow> GetCurrentWindow() = 0;
};

// The application object: its own looper, owner of the class registry and of
// the managers its signed description names. Abstract: the plug-in
// application supplies the audio manager.
//
// Start-up (ZLOOPERSTART -> Init -> LoadAppDescription) never ends the
// process: a description that fails to load is reported once through the
// alert sink and the start fails (HasStartFailed), so the host adapter can
// refuse the instance. With SetQuitOnLastWindow(false) the ZException goes on
// to the caller instead.
class ZApp : public ZLooper {
public:
    // Makes a manager that lives in another library (window manager, paste
    // data manager) from its element; installed by that library.
    using ManagerMaker = boost::shared_ptr<ZHandler> (*)(const boost::shared_ptr<ZXMLElement>& element,
                                                          ZApp* app);
    static void SetWindowManagerMaker(ManagerMaker maker);
    static void SetPasteDataManagerMaker(ManagerMaker maker);
    // A menu bar maker replaces the core's ZMenu.
    using ObjectMaker = boost::shared_ptr<ZObject> (*)(const boost::shared_ptr<ZXMLElement>& element, ZApp* app);
    static void SetMenuBarMaker(ObjectMaker maker);

    // The current application: on a thread inside a CurrentScope, that scope's
    // application (each plug-in instance's host calls run in their own);
    // elsewhere the most recently constructed application still alive.
    // Destroying one application never changes another's answer.
    static ZApp* GetCurrentApp();
    class CurrentScope
    {
    public:
        explicit CurrentScope(ZApp* app);
        ~CurrentScope();
        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;

    private:
        ZApp* mPrevious;
    };
    // The process-wide application identifier (settings key).
    static void SetAppIdentifier(const ZString& identifier);
    static ZString GetAppIdentifier();

    ZApp();
    ~ZApp() override = 0;

    // ZLooper
    ZApp* GetApp() override { return this; }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // Re-attaches to itself, runs the pre-load hook and the loader, then releases "built".
    void Init() override;

    virtual ZString GetTitle();
    virtual ZString GetVersionText();
    virtual void AddAudioManager(const boost::shared_ptr<ZXMLElement>& element) = 0;
    virtual void AddWindowManager(const boost::shared_ptr<ZXMLElement>& element);
    virtual void AddDocumentManager(const boost::shared_ptr<ZXMLElement>& element);
    virtual void AddCommandList(const boost::shared_ptr<ZXMLElement>& element);
    virtual void AddPasteDataManager(const boost::shared_ptr<ZXMLElement>& element);
    virtual void AddPreferenceManager(const boost::shared_ptr<ZXMLElement>& element);
    virtual void AddQAPPReceiver(const boost::shared_ptr<ZXMLElement>& element);
    // Told of new and changed documents by SDI managers; empty here.
    virtual boost::shared_ptr<ZObject> GetNullObject();
    virtual void ShowAbout();
    // Throws without a window manager; 0 when it has no main window.
    virtual ZWindowHandle GetMainWindow();
    // Open dialog over the file types; the chosen file is opened for reading.
    virtual bool RunOpenFileDialog(boost::shared_ptr<ZFileBase>& file, const ZString& title,
                                   const ZString& description,
                                   const std::vector<boost::shared_ptr<ZFileType>>& types, ZWindowHandle owner);
    // Save dialog; the chosen file gets the chosen type.
    virtual bool RunSaveFileDialog(boost::shared_ptr<ZFileBase>& file, const ZString& title,
                                   const ZString& description,
                                   const std::vector<boost::shared_ptr<ZFileType>>& types,
                                   const boost::shared_ptr<ZFileType>& current, ZWindowHandle owner);
    // Loads, checks and builds from the description resource (see the class comment).
    virtual void LoadAppDescription();
    // Waits until Init has finished; true when the application was built.
    virtual bool WaitUntilBuilt();
    // Called by Init before the loader; empty here.
    virtual void BeforeLoad();
    virtual bool PrepareToQuit();
    virtual void SetQuitOnLastWindow(bool quit);
    // Adds the font file to the module's private fonts under its own family, or
    // under `family` when one is given (a stand-in face answering for another
    // typeface). A missing file is only the collection's status. Returns 0.
    virtual int AddPrivateFont(const std::string& path, const std::string& family = std::string());
    virtual bool LoadResourceString(int id, ZString& text);
    virtual void SetRegistryInt(const char* name, int value);
    virtual bool GetRegistryInt(const char* name, int& value);
    // Always throws: there is no MIDI manager.
    virtual ZMidiManager* GetMidiManager();

    void SetAppResourceName(const ZString& name) { mResourceName = name; }
    const ZString& GetAppResourceName() const { return mResourceName; }

    ZClassRegistry* GetClassRegistry() const { return mRegistry.get(); }
    // Null when none.
    ZHandler* GetWindowManager() const { return mWindowManager.get(); }
    ZWindowManagerLink* GetWindowManagerLink() const;
    // The audio manager made by the subclass, as its handler face; null when none.
    ZHandler* GetAudioManager() const { return mAudioManager.get(); }
    template <class T>
    T* GetAudioManagerAs() const
    {
        return static_cast<T*>(mAudioManager.get());
    }
    // These three throw ZException (-1) when the description made none.
    ZDocumentManager* GetDocumentManager() const;
    ZCommandList* GetCommandManager() const;
    ZPreferenceManager* GetPreferenceManager() const;
    ZHandler* GetPasteDataManager() const { return mPasteDataManager.get(); }
    boost::shared_ptr<ZDocument> GetCurrentDocument() const;
    boost::shared_ptr<ZWindow> GetCurrentWindow() const;
    boost::shared_ptr<ZObject>& GetMenuBar() { return mMenuBar; }
    // The model built from the description's first "toolbarmanager"; empty when none.
    boost::shared_ptr<ZToolbar> GetToolBar() const { return mToolBar; }
    void CreateMenuBar(const boost::shared_ptr<ZXMLElement>& element);
    bool GetQuitOnLastWindow() const { return mQuitOnLastWindow; }
    // Set while a dialog window is up: other windows then drop their input.
    void SetModal(bool modal) { mModal = modal; }
    bool IsModal() const { return mModal; }

    // Start state: built, failed (with the error reported), or neither yet.
    bool IsBuilt() const { return mBuilt; }
    bool HasStartFailed() const { return mStartError.has_value(); }
    // The error that failed the start (codes 4 and 5 for the declaration and signature).
    const std::optional<ZException>& GetStartError() const { return mStartError; }
    // The exit code of the last quit request, when one was made.
    std::optional<int> GetQuitCode() const { return mQuitCode; }
    std::thread::id GetStartupThread() const { return mStartupThread; }
    boost::shared_ptr<ZThread> GetBrowserThread() const { return mBrowserThread; }

    // The text every failed start shows.
    static const char* const kResourceFailureText;

protected:
    // Installs the subclass's audio manager (from AddAudioManager).
    template <class T>
    void SetAudioManager(const boost::shared_ptr<T>& manager)
    {
        mAudioManager = manager;
    }
    // The description's bytes; false when the resource is missing. The
    // default reads the module's "XML" resource of that name.
    virtual bool ReadDescription(const ZString& name, std::string& bytes);
    // Stop and restart the audio engine around closing documents; the audio
    // layer overrides them.
    virtual void StopAudio() {}
    virtual void RestartAudio() {}
    // Posts the quit request (the stand-in for the system's quit message).
    virtual void PostQuit(int code);

private:
    void BuildFromDescription(const boost::shared_ptr<ZXMLElement>& app);
    void RunStartup(const boost::shared_ptr<ZXMLElement>& startup);
    void GoToUrl(const ZMessage& message);
    void FailStart(const ZException& error);

    std::thread::id mStartupThread;
    uint16_t mLanguage = 0;
    ZString mTitle;
    ZString mResourceName;
    std::unique_ptr<ZClassRegistry> mRegistry;
    boost::shared_ptr<ZHandler> mAudioManager;
    boost::shared_ptr<ZHandler> mWindowManager;
    boost::shared_ptr<ZDocumentManager> mDocumentManager;
    boost::shared_ptr<ZCommandList> mCommandList;
    boost::shared_ptr<ZHandler> mPasteDataManager;
    boost::shared_ptr<ZPreferenceManager> mPreferenceManager;
    boost::shared_ptr<ZObject> mMenuBar;
    boost::shared_ptr<ZToolbar> mToolBar;
    boost::shared_ptr<ZPrivateFontCollection> mFonts;
    bool mQuitOnLastWindow = true;
    bool mModal = false;
    boost::shared_ptr<ZThread> mBrowserThread;
    ZSemaphore mBuiltSemaphore{"built", 0};
    bool mBuilt = false;
    std::optional<ZException> mStartError;
    std::optional<int> mQuitCode;
};

} // namespace osmy
