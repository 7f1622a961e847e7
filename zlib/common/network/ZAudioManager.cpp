/*
 * Connects audio documents to a signal looper and its driver, and writes audio data out in a
 * bounce. The constructor reads driver model names and followed document types from its XML
 * element. After that, messages drive the work: a preference change rebuilds the driver model, a
 * new or changed document of a followed type has its networks routed through the looper, and the
 * done-bouncing message ends a render. A bounce either copies a range block by block behind a
 * progress dialog, or, without a source, swaps in a write driver that plays the document into the
 * destination until FinishBounce restores the saved looper and play state. The plugin variant
 * builds its looper only once and falls back to a silent driver only when that is enabled.
 */
#include "ZAudioManager.h"

#include "ZAlert.h"
#include "ZApp.h"
#include "ZAudioData.h"
#include "ZAudioDocument.h"
#include "ZAudioFormatElement.h"
#include "ZBay.h"
#include "ZBuffer.h"
#include "ZDictionary.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZInputBay.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZOutputBay.h"
#include "ZPreferenceManager.h"
#include "ZSignalDriver.h"
#include "ZSignalLooper.h"
#include "ZTrace.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace osmy {

namespace {

// Guards gProgressMaker, which SetProgressMaker may replace while MakeProgress reads it.
std::mutex gProgressMutex;
ZAudioManager::ProgressMaker gProgressMaker;

// Process-wide settings for ZPluginAudioManager: whether a failed driver falls back to silence,
// and a factory that, when set, replaces the plain ZSignalDriver.
std::atomic<bool> gSilentFallback{false};
std::atomic<ZPluginAudioManager::DriverMaker> gDriverMaker{nullptr};

// Without an editor: shows nothing and never cancels.
class ZSilentProgress : public ZBounceProgress
{
public:
    void Show() override {}
    void Hide() override {}
    void SetProgress(float) override {}
    bool IsCancelled() override { return false; }
};

// Copies the maker under the lock and calls it after the lock is released. When no maker is set,
// or the maker returns null, a silent progress is used, so callers never get null.
std::unique_ptr<ZBounceProgress> MakeProgress(const ZString& text, ZApp* app)
{
    ZAudioManager::ProgressMaker maker;
    {
        std::lock_guard<std::mutex> lock(gProgressMutex);
        maker = gProgressMaker;
    }
    std::unique_ptr<ZBounceProgress> progress;
    if (maker)
        progress = maker(ZString("QTProgress"), text, app);
    if (!progress)
        progress = std::make_unique<ZSilentProgress>();
    return progress;
}

// Accepts 8 kHz to 192 kHz inclusive. For example, a document framerate of 4000 leaves the
// looper's rate unchanged.
bool ValidRate(float rate)
{
    return rate >= 8000.0f && rate <= 192000.0f;
}

boost::shared_ptr<ZElement> FindElement(ZElement& root, const char* name)
{
    boost::shared_ptr<ZElement> found;
    // Resets found on failure, so a failed lookup always yields null.
    if (!root.FindChildElement(name, found))
        found.reset();
    return found;
}

// Prefers a stored string pointer; a missing or null pointer falls through to a plain string
// value, which is copied into a new ZString.
bool FindText(const ZMessage& message, const char* key, boost::shared_ptr<ZString>& out)
{
    if (message.FindStringPtr(key, &out) && out)
        return true;
    ZString text;
    if (!message.FindString(key, &text))
        return false;
    out.reset(new ZString(text));
    return true;
}

} // namespace

ZBounceProgress::~ZBounceProgress() = default;

void ZAudioManager::SetProgressMaker(ProgressMaker maker)
{
    std::lock_guard<std::mutex> lock(gProgressMutex);
    gProgressMaker = std::move(maker);
}

// ---------------------------------------------------------------------------
// Construction

ZAudioManager::ZAudioManager(const boost::shared_ptr<ZXMLElement>& element, ZApp* app)
    : ZHandler(element, app), mApp(app), mDriversByName(new ZDictionary)
{
    if (element) {
        // Each drivermodel child adds its name attribute, or an empty name when the attribute is
        // absent; other children are skipped.
        for (int i = 0, n = element->CountChildren(); i < n; ++i) {
            boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
            if (!child || !child->IsTag("drivermodel"))
                continue;
            const char* name = child->GetAttribute("name");
            mDriverModels.PushBack(boost::shared_ptr<ZString>(new ZString(name ? name : "")));
        }
        // Documents are followed only when mode is exactly "change". Every child of docchange
        // counts as a document type, whatever its tag.
        if (boost::shared_ptr<ZXMLElement> change = element->FindFirstChild("docchange")) {
            const char* mode = change->GetAttribute("mode");
            mFollowsDocuments = mode && std::string(mode) == "change";
            for (int i = 0, n = change->CountChildren(); i < n; ++i) {
                boost::shared_ptr<ZXMLElement> type = change->GetChild(i);
                if (!type)
                    continue;
                const char* name = type->GetAttribute("name");
                mDocTypes.PushBack(boost::shared_ptr<ZString>(new ZString(name ? name : "")));
            }
        }
    }
    // With no drivermodel children the list holds "Silent", so front() below always has an item.
    if (mDriverModels.IsEmpty())
        mDriverModels.PushBack(boost::shared_ptr<ZString>(new ZString("Silent")));
    mDriverModelName = mDriverModels.GetItems().front();
}

ZAudioManager::~ZAudioManager()
{
    // The write driver's thread uses this manager and the looper: it ends first.
    if (mBounceDriver)
        mBounceDriver->Stop();
    if (mLooper)
        mLooper->Stop();
    mBounceDriver.reset();
}

boost::shared_ptr<ZXMLElement> ZAudioManager::ExtractHeader()
{
    ZTHROW(ZException::kNotImplemented, "Implement ExtractHeader in ZAudioManager\n");
}

void ZAudioManager::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(ZException::kNotImplemented, "Implement ExtractBody in ZAudioManager\n");
}

// ---------------------------------------------------------------------------
// Messages

void ZAudioManager::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    switch (message->mCode) {
    case ZPREFSCHANGED:
        RebuildFromPreferences();
        break;
    case ZDOCUMENTCHANGED:
    case ZDOCUMENTNEW: {
        const bool created = message->mCode == ZDOCUMENTNEW;
        boost::shared_ptr<ZDocument> document;
        // A new document is looked up under "Document" and a changed one under "NewDocument". A
        // missing document throws even when documents are not followed.
        if (!message->FindDocument(created ? "Document" : "NewDocument", &document))
            ZTHROW(ZException::kFailed, "Couldn't find NewDocument in message");
        if (mFollowsDocuments)
            FollowDocument(document, created);
        break;
    }
    case ZDONEBOUNCING:
        FinishBounce();
        break;
    default:
        break;
    }
}

void ZAudioManager::FollowDocument(const boost::shared_ptr<ZDocument>& document, bool created)
{
    // Documents that are not audio documents are ignored.
    auto audio = boost::dynamic_pointer_cast<ZAudioDocument>(document);
    if (!audio)
        return;
    std::vector<boost::shared_ptr<ZString>> types;
    {
        ZSemaphoreLocker lock(mDocTypes.GetLock());
        types.assign(mDocTypes.GetItems().begin(), mDocTypes.GetItems().end());
    }
    // A type name listed twice attaches the same document twice.
    for (const auto& type : types) {
        if (!type || !type->EqualsNarrow(audio->GetDocTypeName()))
            continue;
        if (created)
            AttachNewDocument(audio);
        else
            AttachChangedDocument(audio);
    }
}

void ZAudioManager::RebuildFromPreferences()
{
    if (!mApp)
        return;
    boost::shared_ptr<ZMessage> preferences;
    try {
        boost::shared_ptr<ZDocument> document = mApp->GetPreferenceManager()->GetPreferencesDocument();
        if (auto prefs = boost::dynamic_pointer_cast<ZPrefsDocument>(document))
            preferences = prefs->GetPreferences();
    } catch (const ZException&) {
        return; // no preference manager: nothing to rebuild from
    }
    if (!preferences)
        return;
    boost::shared_ptr<ZString> model, input, output;
    float inputRate = 0, outputRate = 0;
    int32_t inputChannels = 0, inputBits = 0, outputChannels = 0, outputBits = 0;
    const ZMessage& p = *preferences;
    // All nine values must be present; if any one is missing, BuildDriverModel is not called and
    // the current driver stays.
    if (FindText(p, "AudioDriverModel", model) && FindText(p, "AudioInputDevice", input) &&
        FindText(p, "AudioOutputDevice", output) && p.FindFloat("AudioInputSampleRate", &inputRate) &&
        p.FindInt32("AudioInputChannelCount", &inputChannels) && p.FindInt32("AudioInputBitDepth", &inputBits) &&
        p.FindFloat("AudioOutputSampleRate", &outputRate) && p.FindInt32("AudioOutputChannelCount", &outputChannels) &&
        p.FindInt32("AudioOutputBitDepth", &outputBits))
        BuildDriverModel(model, input, output, inputRate, inputChannels, inputBits, outputRate, outputChannels,
                         outputBits);
}

// ---------------------------------------------------------------------------
// Documents

void ZAudioManager::AttachNewDocument(const boost::shared_ptr<ZAudioDocument>& document)
{
    // New and changed documents are attached the same way.
    AttachDocument(document);
}

void ZAudioManager::AttachChangedDocument(const boost::shared_ptr<ZAudioDocument>& document)
{
    AttachDocument(document);
}

void ZAudioManager::AttachDocument(const boost::shared_ptr<ZAudioDocument>& document)
{
    // Without a looper, for example before a driver model is built, no document is attached.
    if (!document || !mLooper)
        return;
    ZSignalLooper& looper = *mLooper;
    // Routes change while a host may be calling: audio calls output silence until done.
    ZSignalLooper::Reconfiguration reconfiguring(looper);

    boost::shared_ptr<ZAudioFormatElement> format = document->GetAudioFormat();
    // A document without its own format falls back to a child element named audioformat. A child
    // that is not a format element casts to null, and the rate stays as it was.
    if (!format)
        format = boost::dynamic_pointer_cast<ZAudioFormatElement>(FindElement(*document, "audioformat"));
    if (format) {
        int32_t rate = 0;
        boost::shared_ptr<ZMessage> value = format->GetValue();
        // For example, a Framerate of 48000 passes the check and becomes the looper's rate before
        // Configure below.
        if (value && value->FindInt32("Framerate", &rate) && ValidRate(static_cast<float>(rate)))
            looper.SetSampleRate(static_cast<float>(rate));
    }

    // The networks' bays take their notices from the engine's queue and are
    // sized by it, so they join the engine before it is configured.
    boost::shared_ptr<ZBay> input = document->GetInputNetwork();
    boost::shared_ptr<ZBay> output = document->GetOutputNetwork();
    if (input)
        input->SetLooper(&looper);
    if (output)
        output->SetLooper(&looper);
    looper.Configure();

    // Drops the routes of an earlier document, so its output network stops receiving the looper's
    // output.
    looper.GetOutputBay()->DisconnectAll();

    // Each of these is null when the document lacks the element; RenderRange later refuses to
    // render without a play state or position.
    mPlayState = FindElement(*document, "PlayInfoState");
    mPlayPosition = FindElement(*document, "PlayInfoPosition");
    mPlayEndPosition = FindElement(*document, "PlayInfoEndPosition");
    mLoopState = FindElement(*document, "LoopState");

    // A mono network is fed the first input channel and feeds both outputs.
    if (input) {
        // Input channel i is routed only when the network has an import i. A network with three
        // imports still feeds just the first two, and one with none feeds nothing.
        if (input->CountImports() > 0)
            input->AddRoute(0, looper.GetInputBay(), 0);
        if (input->CountImports() > 1)
            input->AddRoute(1, looper.GetInputBay(), 1);
    }
    if (output && output->CountExports() > 0) {
        looper.GetOutputBay()->AddRoute(0, output.get(), 0);
        // The looper's second channel goes to export 1 when it exists and to export 0 otherwise,
        // so a one-export network gets both channels on export 0.
        looper.GetOutputBay()->AddRoute(1, output.get(), output->CountExports() > 1 ? 1 : 0);
    }
}

bool ZAudioManager::FollowsDocuments()
{
    return mFollowsDocuments;
}

int ZAudioManager::GetDocTypeCount()
{
    return static_cast<int>(mDocTypes.Size());
}

boost::shared_ptr<ZString> ZAudioManager::GetDocTypeAt(int index)
{
    // Walks the list under its lock; an index out of range, including a negative one, returns
    // null.
    ZSemaphoreLocker lock(mDocTypes.GetLock());
    int i = 0;
    for (const auto& type : mDocTypes.GetItems())
        if (i++ == index)
            return type;
    return boost::shared_ptr<ZString>();
}

void ZAudioManager::StartLooper()
{
    if (mLooper)
        mLooper->Start();
}

void ZAudioManager::StopLooper()
{
    if (mLooper)
        mLooper->Stop();
}

// ---------------------------------------------------------------------------
// Drivers

boost::shared_ptr<ZString> ZAudioManager::GetDriverModelName()
{
    return mDriverModelName;
}

boost::shared_ptr<ZString> ZAudioManager::GetDriverModelNameAt(int index)
{
    // A fresh string is returned whether or not FindAt finds the index.
    boost::shared_ptr<ZString> name(new ZString);
    boost::shared_ptr<ZObject> driver;
    mDriversByName->FindAt(index, driver, *name);
    return name;
}

boost::shared_ptr<ZSignalDriver> ZAudioManager::FindDriver(const boost::shared_ptr<ZString>& modelName)
{
    // A null or empty model name means the current driver.
    if (!modelName || modelName->IsEmpty())
        return mDriver;
    boost::shared_ptr<ZSignalDriver> driver;
    // An unknown name gives null, so ListDevices and SelectDeviceFormats add nothing.
    mDriversByName->FindAs(modelName->ToUTF8String(), driver);
    return driver;
}

void ZAudioManager::ListDevices(bool input, const boost::shared_ptr<ZString>& modelName,
                                ZLockedVector<boost::shared_ptr<ZString>>& devices)
{
    boost::shared_ptr<ZSignalDriver> driver = FindDriver(modelName);
    if (!driver)
        return;
    for (int i = 0, n = driver->GetDeviceCount(input); i < n; ++i)
        devices.PushBack(driver->GetDeviceName(input, i));
}

void ZAudioManager::SelectDeviceFormats(bool input, const boost::shared_ptr<ZString>& modelName,
                                        const boost::shared_ptr<ZString>& deviceName, ZLockedVector<float>& rates,
                                        ZLockedVector<int>& channelCounts, ZLockedVector<int>& bitDepths)
{
    boost::shared_ptr<ZSignalDriver> driver = FindDriver(modelName);
    if (!driver || !deviceName)
        return;
    for (int i = 0, n = driver->GetDeviceCount(input); i < n; ++i) {
        boost::shared_ptr<ZString> name = driver->GetDeviceName(input, i);
        // Only the first device whose name matches supplies the formats.
        if (name && name->Equals(*deviceName)) {
            driver->GetDeviceFormats(input, i, rates, channelCounts, bitDepths);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Bounce

void ZAudioManager::Bounce(const boost::shared_ptr<ZAudioData>& source, const boost::shared_ptr<ZAudioData>& destination,
                           const boost::shared_ptr<ZMessage>& doneMessage, const boost::shared_ptr<ZRange>& range,
                           ZHandler* doneHandler, bool temporary)
{
    // The state FinishBounce relies on is set before anything can throw; the catch below undoes it
    // unless a render has already installed its driver.
    mDoneMessage = doneMessage;
    mDoneHandler = doneHandler;
    mBouncing = true;
    // Negative range fields are clamped to 0. With no range the length is 0, so a copy writes
    // nothing but still flushes and closes the destination.
    const int64_t start = range ? std::max<int64_t>(range->GetStart(), 0) : 0;
    const int64_t length = range ? std::max<int64_t>(range->GetLength(), 0) : 0;
    try {
        if (!destination)
            ZTHROW(ZException::kFailed, "Bounce without a destination");
        std::unique_ptr<ZBounceProgress> progress =
            MakeProgress(ZString(temporary ? "Saving Temp File" : "Saving Data"), mApp);
        // With a source, the data is copied before Bounce returns. Without one, the document is
        // played into the destination, and the bounce ends later in FinishBounce.
        if (source)
            CopyRange(source, destination, start, length, *progress);
        else
            RenderRange(destination, start, length);
    } catch (...) {
        // A bounce that did not start (or was cancelled) leaves nothing behind.
        if (!mBounceDriver) {
            mBouncing = false;
            mDoneMessage.reset();
            mDoneHandler = nullptr;
        }
        throw;
    }
}

void ZAudioManager::CopyRange(const boost::shared_ptr<ZAudioData>& source,
                              const boost::shared_ptr<ZAudioData>& destination, int64_t start, int64_t length,
                              ZBounceProgress& progress)
{
    // Whatever ends the copy (done, cancelled, failed) flushes the destination,
    // hides the dialog and frees the buffers.
    struct Finish
    {
        ZAudioData& destination;
        ZBounceProgress& progress;
        ~Finish()
        {
            // The bounce is over: the destination's file is written out and closed.
            try {
                // Errors are swallowed because this destructor may run while an exception unwinds,
                // and a second throw would end the program.
                destination.Flush();
                destination.CloseFile();
            } catch (...) {
            }
            progress.Hide();
        }
    };
    const int channels = source->GetChannels();
    std::vector<std::unique_ptr<ZBuffer>> buffers;
    std::vector<ZBuffer*> channelBuffers;
    for (int c = 0; c < channels; ++c) {
        // One buffer of kBounceBlockFrames frames per channel; channelBuffers is the pointer array
        // that Read and Write take.
        buffers.push_back(std::make_unique<ZBuffer>(kBounceBlockFrames, "ZBuffer"));
        channelBuffers.push_back(buffers.back().get());
    }
    progress.Show();
    // Built after Show, so every exit from here on, whether normal, cancelled or failed, hides the
    // dialog and closes the destination.
    Finish finish{*destination, progress};
    const int64_t end = start + length;
    // A source with no channels copies nothing.
    for (int64_t position = start; position < end && channels > 0; position += kBounceBlockFrames) {
        const int64_t count = std::min<int64_t>(kBounceBlockFrames, end - position);
        int64_t read = source->Read(channelBuffers.data(), channels, count, position);
        // A source that reports more frames than asked is capped at count, so Write never takes
        // more than the buffers hold.
        read = std::min(read, count);
        if (read <= 0)
            break; // the source ends before the range does
        destination->Write(channelBuffers.data(), channels, read);
        // Progress counts the whole current block. With a length of 1.5 blocks, the first block
        // reports 2/3 and the second would report 4/3, which min caps at 1. A zero length never
        // gets here, so there is no division by zero.
        const double done = static_cast<double>(position + kBounceBlockFrames - start) / static_cast<double>(length);
        progress.SetProgress(static_cast<float>(std::min(done, 1.0)));
        if (progress.IsCancelled())
            ZTHROW(kBounceCancelledCode, "User canceled bounce of data");
    }
    // Reached only when the copy ends without an exception.
    mBouncing = false;
}

void ZAudioManager::RenderRange(const boost::shared_ptr<ZAudioData>& destination, int64_t start, int64_t length)
{
    // Checked before anything is saved, so a refusal leaves the looper running as it was.
    if (!mLooper || !mPlayState || !mPlayPosition)
        ZTHROW(ZException::kFailed, "Bounce needs a document with a play state and position");
    const int64_t end = start + length;
    mLooper->Stop();
    // Each saved value is restored by FinishBounce. Looping is turned off and the end position set
    // to start + length, so the render covers just the range.
    mSavedBlockSize = mLooper->GetBlockSize();
    mSavedPlayPosition = mPlayPosition->GetZPos();
    mPlayPosition->SetZPos(start);
    if (mLoopState) {
        mSavedLoopState = mLoopState->GetDiscrete();
        mLoopState->SetDiscrete(0, false);
    }
    if (mPlayEndPosition) {
        mSavedEndPosition = mPlayEndPosition->GetZPos();
        mPlayEndPosition->SetZPos(end);
    }
    // The write driver replaces the device driver. Setting mBounceDriver also tells Bounce's catch
    // that the render has begun, so its state is kept for FinishBounce.
    boost::shared_ptr<ZWriteDriver> writer(new ZWriteDriver(destination, this));
    mBounceDriver = writer;
    mLooper->SetDriver(writer);
    // While rendering, both block sizes match the copy's block size.
    mLooper->SetBlockSizes(kBounceBlockFrames, kBounceBlockFrames);
    mLooper->Configure();
    // Rendering continues after this returns and ends in FinishBounce, on ZDONEBOUNCING or through
    // CancelBounce.
    mPlayState->SetDiscrete(1, false);
    writer->Start();
}

void ZAudioManager::CancelBounce()
{
    // Clearing the handler first makes FinishBounce restore everything but post no done message.
    // For a copy there is no bounce driver, so FinishBounce returns at once and only the fields
    // below are cleared.
    if (!mBouncing)
        return;
    mDoneHandler = nullptr;
    FinishBounce();
    mBouncing = false;
    mDoneMessage.reset();
}

void ZAudioManager::FinishBounce()
{
    // Returns at once for a copy, and for any call after the first, because the swap below clears
    // mBounceDriver.
    if (!mBouncing || !mBounceDriver)
        return;
    // Held until the end: the write driver and its destination are released here.
    boost::shared_ptr<ZSignalDriver> bounce;
    bounce.swap(mBounceDriver);
    bounce->Stop();
    if (auto writer = boost::dynamic_pointer_cast<ZWriteDriver>(bounce))
        if (boost::shared_ptr<ZAudioData> destination = writer->GetDestination()) {
            destination->Flush();
            destination->CloseFile();
        }
    if (mLooper) {
        mLooper->SetDriver(mDriver);
        // The block size the host configured, not the bounce's.
        mLooper->SetBlockSizes(mSavedBlockSize, mSavedBlockSize);
        mLooper->Configure();
        mLooper->SetOutputFifoBlocks(16);
    }
    if (mPlayState)
        mPlayState->SetDiscrete(0, false);
    if (mLoopState)
        mLoopState->SetDiscrete(mSavedLoopState, false);
    if (mPlayEndPosition)
        mPlayEndPosition->SetZPos(mSavedEndPosition);
    if (mPlayPosition)
        mPlayPosition->SetZPos(mSavedPlayPosition);
    // The done message is posted only after the driver, play state and positions are back.
    if (mDoneHandler && mDoneMessage)
        mDoneHandler->PostMessage(mDoneMessage);
    if (mLooper)
        mLooper->DrainQueue();
    bounce.reset();
    mDoneMessage.reset();
    mDoneHandler = nullptr;
    mBouncing = false;
}

// ---------------------------------------------------------------------------
// ZPluginAudioManager

void ZPluginAudioManager::SetSilentFallback(bool enabled)
{
    gSilentFallback.store(enabled);
}

bool ZPluginAudioManager::GetSilentFallback()
{
    return gSilentFallback.load();
}

void ZPluginAudioManager::SetDriverMakerForTest(DriverMaker maker)
{
    gDriverMaker.store(maker);
}

ZPluginAudioManager::ZPluginAudioManager(const boost::shared_ptr<ZXMLElement>& element, ZApp* app)
    : ZAudioManager(element, app)
{
}

ZPluginAudioManager::~ZPluginAudioManager() = default;

boost::shared_ptr<ZXMLElement> ZPluginAudioManager::ExtractHeader()
{
    ZTHROW(ZException::kNotImplemented, "Implement ExtractHeader in ZPluginAudioManager\n");
}

void ZPluginAudioManager::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(ZException::kNotImplemented, "Implement ExtractBody in ZPluginAudioManager\n");
}

void ZPluginAudioManager::BuildDriverModel(const boost::shared_ptr<ZString>&, const boost::shared_ptr<ZString>&,
                                           const boost::shared_ptr<ZString>&, float, int, int, float, int, int)
{
    if (mLooper)
        return; // the host drives this engine; replacing it would drop the attached networks
    // The looper is made first and used by both paths. mDriver and mLooper are set only once a
    // driver exists, so a throw leaves no looper and a later call tries again.
    boost::shared_ptr<ZSignalLooper> looper(new ZSignalLooper(GetManagerApp()));
    try {
        // A factory that returns null counts as a failure, as does one that throws ZException.
        DriverMaker maker = gDriverMaker.load();
        boost::shared_ptr<ZSignalDriver> driver = maker ? maker() : boost::shared_ptr<ZSignalDriver>(new ZSignalDriver);
        if (!driver)
            ZTHROW(ZException::kFailed, "Unable to construct Driver Model");
        looper->SetDriver(driver);
        mDriver = driver;
        mLooper = looper;
        // Stopped and unconfigured: the host adapter sets block size and rate and configures.
        return;
    } catch (const ZException& error) {
        if (!GetSilentFallback())
            throw; // inside a host: the instance fails instead of running a second audio thread
        ZTRACE("ZPluginAudioManager: %s; silent driver\n", error.GetMessage().ToUTF8String().c_str());
    }
    // Reached only with silent fallback on. The user is told, and a silent driver runs the looper
    // at 44100 Hz with 512-frame blocks, configured and started here, unlike the normal path,
    // which leaves that to the host.
    ZAlert(kAlertInformation, false, ZString("Error"), ZString("Cannot Find Sound Device."));
    boost::shared_ptr<ZSignalDriver> silent(new ZSilentDriver);
    mDriver = silent;
    mLooper = looper;
    looper->SetDriver(silent);
    looper->SetSampleRate(44100.0f);
    looper->SetBlockSizes(512, 512);
    looper->Configure();
    looper->Start();
}

} // namespace osmy
