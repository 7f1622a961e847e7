#pragma once

#include "ZHandler.h"
#include "ZLockedList.h"
#include "ZLockedVector.h"
#include "ZRange.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <memory>

namespace osmy {

class ZApp;
class ZAudioData;
class ZAudioDocument;
class ZDictionary;
class ZDocument;
class ZElement;
class ZMessage;
class ZSignalDriver;
class ZSignalLooper;
class ZXMLElement;

// What a bounce asks of its progress dialog (the editor's dialog implements it).
class ZBounceProgress
{
public:
    virtual ~ZBounceProgress();
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Fraction done, 0 .. 1.
    virtual void SetProgress(float fraction) = 0;
    virtual bool IsCancelled() = 0;
};

// Ties an application to its audio engine: owns the signal looper and its
// driver, connects each new audio document's networks to the looper's input
// and output bays, rebuilds the driver model when the audio preferences
// change, and renders a range of a document into audio data ("bounce").
// Runs on the application's thread; only the write driver's thread posts
// ZDONEBOUNCING into its queue.
class ZAudioManager : public ZHandler
{
public:
    // Makes the progress dialog of a bounce from its template name and text.
    using ProgressMaker =
        std::function<std::unique_ptr<ZBounceProgress>(const ZString& templateName, const ZString& text, ZApp* app)>;
    // Process-wide; an empty maker gives a silent progress that never cancels.
    static void SetProgressMaker(ProgressMaker maker);

    static constexpr int kBounceBlockFrames = 512;
    static constexpr int kBounceCancelledCode = 7;

    // From the "audiomanager" element: "drivermodel" names and the first "docchange".
    ZAudioManager(const boost::shared_ptr<ZXMLElement>& element, ZApp* app);
    // Stops the looper.
    ~ZAudioManager() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;

    virtual void AttachNewDocument(const boost::shared_ptr<ZAudioDocument>& document);
    virtual void AttachChangedDocument(const boost::shared_ptr<ZAudioDocument>& document);
    virtual void AttachDocument(const boost::shared_ptr<ZAudioDocument>& document);
    virtual bool FollowsDocuments();
    virtual int GetDocTypeCount();
    virtual boost::shared_ptr<ZString> GetDocTypeAt(int index);
    virtual void StartLooper();
    virtual void StopLooper();
    // With a source: copies the range block by block on this thread (throws
    // code 7 when the user cancels). Without: renders the range through the
    // network on a write driver and posts the done message when it ends.
    virtual void Bounce(const boost::shared_ptr<ZAudioData>& source, const boost::shared_ptr<ZAudioData>& destination,
                        const boost::shared_ptr<ZMessage>& doneMessage, const boost::shared_ptr<ZRange>& range,
                        ZHandler* doneHandler, bool temporary);
    virtual void CancelBounce();
    virtual void FinishBounce();
    virtual boost::shared_ptr<ZString> GetDriverModelName();
    virtual boost::shared_ptr<ZString> GetDriverModelNameAt(int index);
    virtual void BuildDriverModel(const boost::shared_ptr<ZString>& modelName,
                                  const boost::shared_ptr<ZString>& inputDevice,
                                  const boost::shared_ptr<ZString>& outputDevice, float inputRate, int inputChannels,
                                  int inputBits, float outputRate, int outputChannels, int outputBits) = 0;
    virtual void ListDevices(bool input, const boost::shared_ptr<ZString>& modelName,
                             ZLockedVector<boost::shared_ptr<ZString>>& devices);
    virtual void SelectDeviceFormats(bool input, const boost::shared_ptr<ZString>& modelName,
                                     const boost::shared_ptr<ZString>& deviceName, ZLockedVector<float>& rates,
                                     ZLockedVector<int>& channelCounts, ZLockedVector<int>& bitDepths);

    boost::shared_ptr<ZSignalLooper> GetSignalLooper() const { return mLooper; }
    boost::shared_ptr<ZSignalDriver> GetDriver() const { return mDriver; }
    boost::shared_ptr<ZSignalDriver> GetBounceDriver() const { return mBounceDriver; }
    bool IsBouncing() const { return mBouncing; }
    ZDictionary& GetDriversByName() { return *mDriversByName; }

protected:
    ZApp* GetManagerApp() const { return mApp; }
    boost::shared_ptr<ZSignalDriver> FindDriver(const boost::shared_ptr<ZString>& modelName);

    boost::shared_ptr<ZSignalLooper> mLooper;
    boost::shared_ptr<ZSignalDriver> mDriver;

private:
    void FollowDocument(const boost::shared_ptr<ZDocument>& document, bool created);
    void RebuildFromPreferences();
    void CopyRange(const boost::shared_ptr<ZAudioData>& source, const boost::shared_ptr<ZAudioData>& destination,
                   int64_t start, int64_t length, ZBounceProgress& progress);
    void RenderRange(const boost::shared_ptr<ZAudioData>& destination, int64_t start, int64_t length);

    ZApp* mApp;
    boost::shared_ptr<ZString> mDriverModelName;
    ZLockedVector<boost::shared_ptr<ZString>> mDriverModels{"driver model list"};
    boost::shared_ptr<ZDictionary> mDriversByName;
    boost::shared_ptr<ZElement> mPlayState;
    boost::shared_ptr<ZElement> mPlayPosition;
    boost::shared_ptr<ZElement> mPlayEndPosition;
    boost::shared_ptr<ZElement> mLoopState;
    boost::shared_ptr<ZSignalDriver> mBounceDriver;
    bool mFollowsDocuments = false;
    ZLockedList<boost::shared_ptr<ZString>> mDocTypes{"doctype list"};
    int64_t mSavedPlayPosition = 0;
    int64_t mSavedEndPosition = 0;
    int mSavedLoopState = 0;
    // The host's block size, given back after a bounce.
    uint32_t mSavedBlockSize = kBounceBlockFrames;
    boost::shared_ptr<ZMessage> mDoneMessage;
    ZHandler* mDoneHandler = nullptr;
    bool mBouncing = false;
};

// The plug-in's audio manager: its driver model is a signal looper with a
// plain driver that the host's calls drive. Inside a plug-in a model that
// cannot be built fails the instance (the silent driver's thread must never
// run alongside a host's audio thread); standalone use and tests may enable
// the silent fallback instead.
class ZPluginAudioManager : public ZAudioManager
{
public:
    ZPluginAudioManager(const boost::shared_ptr<ZXMLElement>& element, ZApp* app);
    ~ZPluginAudioManager() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // Arguments are ignored. Builds the engine once; a later call keeps the
    // engine the host is driving and the networks attached to it.
    void BuildDriverModel(const boost::shared_ptr<ZString>& modelName, const boost::shared_ptr<ZString>& inputDevice,
                          const boost::shared_ptr<ZString>& outputDevice, float inputRate, int inputChannels,
                          int inputBits, float outputRate, int outputChannels, int outputBits) override;

    // Process-wide: whether a failed model falls back to the silent driver
    // (standalone use, tests). Off by default.
    static void SetSilentFallback(bool enabled);
    static bool GetSilentFallback();
    // Test seam: makes the host-driven driver; a null result is a model that cannot be built.
    using DriverMaker = boost::shared_ptr<ZSignalDriver> (*)();
    static void SetDriverMakerForTest(DriverMaker maker);
};

} // namespace osmy
