/*
 * Connects one plug-in instance's application object to its host. CollectExposedElements lists the
 * parameter elements in mExposed and makes this object their handler. The idle hook posts the
 * current document's marked changes, and HandleZMessage reports each resulting ZELEMENTCHANGED
 * notice for a listed element through the installed callback, using its list position as the
 * index. Host writes come in through SetParameterValue, and Begin/EndParameterEdit bracket user
 * edits. StopAudio and RestartAudio pair up so that audio resumes only if it had been running.
 * Private fonts load once the looper window exists.
 */
#include "ZPlugin.h"

#include "ZAudioDocument.h"
#include "ZAudioManager.h"
#include "ZDocument.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZModule.h"
#include "ZSignalDriver.h"
#include "ZSignalLooper.h"
#include "ZTrace.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace osmy {

ZSetParameterFn::~ZSetParameterFn() = default;

// The base versions do nothing and return 0; a derived adapter may override them.
int ZSetParameterFn::SetParameterValue(boost::shared_ptr<ZElement>, int, float)
{
    return 0;
}

int ZSetParameterFn::GetParameterValue(boost::shared_ptr<ZElement>, int, float*)
{
    return 0;
}

const char* const ZPlugin::kUserInterfaceFontFile = "Vosk 5pt.ttf";
const char* const ZPlugin::kUserInterfaceTypeface = "Vosk 5pt";

ZPlugin::ZPlugin()
{
    SetName("ZPlugin");
    // The idle tick is where host-set and editor-set values become notices.
    ZLooper::SetIdleHook(&ZPlugin::PostCurrentDocumentChanges);
}

ZPlugin::~ZPlugin()
{
    GetAliveSemaphore().Release();
    mCallback.reset();
    // Elements may outlive this application (documents are shared): none keeps a dangling handler.
    for (const auto& element : mExposed)
        element->RemoveHandler(this);
    mExposed.clear();
}

void ZPlugin::PostCurrentDocumentChanges(ZApp* app)
{
    if (!app)
        return;
    boost::shared_ptr<ZDocument> document = app->GetCurrentDocument();
    // An audio document posts through its own overload, which takes the shared pointer. Any other
    // document posts through ZElement::PostMarkedChanges, and without a document nothing is
    // posted.
    if (auto audio = boost::dynamic_pointer_cast<ZAudioDocument>(document))
        audio->PostMarkedChanges(audio);
    else if (document)
        ZElement::PostMarkedChanges(*document);
}

// ---------------------------------------------------------------------------
// Application

void ZPlugin::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    if (message->mCode != ZELEMENTCHANGED) {
        ZApp::HandleZMessage(message);
        return;
    }
    int32_t id = 0;
    // Without a callback, or without an element id in the message, the notice is dropped.
    if (!mCallback || !message->FindInt32("elementid", &id))
        return;
    // The local copy keeps the callback alive for the whole loop, even if mCallback is replaced
    // meanwhile.
    boost::shared_ptr<ZSetParameterFn> callback = mCallback;
    // The id is compared as unsigned. An element listed twice is reported once for each of its
    // positions.
    for (std::size_t i = 0; i < mExposed.size(); ++i)
        if (mExposed[i]->GetElementId() == static_cast<uint32_t>(id))
            callback->SetParameter(mExposed[i], static_cast<int>(i));
}

void ZPlugin::CreateLooperWindow()
{
    ZApp::CreateLooperWindow();
    AddPrivateFonts();
}

std::string ZPlugin::GetPrivateFontFolder()
{
    // An empty module folder yields an empty path, and then no fonts are added.
    const std::string folder = ZModule::GetFolder();
    return folder.empty() ? std::string() : folder + "/fonts";
}

void ZPlugin::AddPrivateFonts()
{
    const std::string folder = GetPrivateFontFolder();
    if (folder.empty())
        return;
    std::error_code error;
    std::vector<std::string> files;
    // Any error, including a missing folder, ends the scan quietly and keeps whatever was found so
    // far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        std::string extension = path.extension().string();
        // The extension is lowercased first, so ".TTF" and ".Otf" files match too.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if ((extension == ".ttf" || extension == ".otf") && it->is_regular_file(error))
            files.push_back(path.string());
    }
    // Without the folder (or the user-interface file in it) the application starts all the same,
    // but text in the user-interface typeface is not drawn at all and measures 0: that face is
    // never taken from the system's fonts, and nothing stands in for it.
    std::sort(files.begin(), files.end());
    // Files are added in sorted path order, the same on every start. Only a file name equal to
    // kUserInterfaceFontFile, case included, gets the user-interface typeface; the others get an
    // empty one.
    for (const std::string& file : files) {
        const bool userInterface = std::filesystem::path(file).filename() == kUserInterfaceFontFile;
        AddPrivateFont(file, userInterface ? kUserInterfaceTypeface : std::string());
    }
}

void ZPlugin::AddAudioManager(const boost::shared_ptr<ZXMLElement>& element)
{
    // Throws for a null element as well as for another tag.
    if (!element || !element->IsTag("audiomanager"))
        ZTHROW(ZException::kFailed, "ZApp::AddAudioManager, XML tag is not a <audiomanager>.");
    // An existing manager is only traced here; SetAudioManager below then replaces it.
    if (GetAudioManager())
        ZTRACE("ZPlugin: replacing the audio manager\n");
    boost::shared_ptr<ZPluginAudioManager> manager(new ZPluginAudioManager(element, this));
    manager->BuildDriverModel(boost::shared_ptr<ZString>(), boost::shared_ptr<ZString>(), boost::shared_ptr<ZString>(),
                              44100.0f, 2, 16, 44100.0f, 2, 16);
    SetAudioManager(manager);
}

ZPluginAudioManager* ZPlugin::GetPluginAudioManager() const
{
    // Null when there is no audio manager or when it is of another class.
    return dynamic_cast<ZPluginAudioManager*>(GetAudioManager());
}

boost::shared_ptr<ZSignalLooper> ZPlugin::GetSignalLooper() const
{
    ZPluginAudioManager* manager = GetPluginAudioManager();
    return manager ? manager->GetSignalLooper() : boost::shared_ptr<ZSignalLooper>();
}

void ZPlugin::StopAudio()
{
    boost::shared_ptr<ZSignalLooper> looper = GetSignalLooper();
    // Remembers whether audio was running, so that RestartAudio starts it again only in that case.
    mAudioWasRunning = looper && looper->GetDriver() && !looper->GetDriver()->IsStopped();
    if (mAudioWasRunning)
        looper->Stop();
}

void ZPlugin::RestartAudio()
{
    boost::shared_ptr<ZSignalLooper> looper = GetSignalLooper();
    if (mAudioWasRunning && looper)
        looper->Start();
    // Cleared either way, so a second RestartAudio with no StopAudio in between does nothing.
    mAudioWasRunning = false;
}

// ---------------------------------------------------------------------------
// Exposed parameters

void ZPlugin::SetParameterCallback(boost::shared_ptr<ZSetParameterFn> callback)
{
    mCallback = std::move(callback);
}

void ZPlugin::CollectExposedElements(const boost::shared_ptr<ZElement>& root)
{
    if (!root)
        return;
    // n is read once. Children are walked in index order and recursed into at once, which gives
    // the depth-first listing.
    for (int i = 0, n = root->CountChildElements(); i < n; ++i) {
        boost::shared_ptr<ZElement> child;
        // A child that cannot be fetched is skipped.
        if (!root->GetChildElement(child, i) || !child)
            continue;
        // An element with children is never a parameter, exposed or not.
        if (child->CountChildElements() == 0)
            AddExposedElement(child);
        else
            CollectExposedElements(child);
    }
}

void ZPlugin::AddExposedElement(const boost::shared_ptr<ZElement>& element)
{
    // There is no duplicate check: adding an element twice lists it twice and calls AddHandler
    // again.
    if (!element || !element->IsExposed())
        return;
    if (element->GetType() != ZFLOAT && element->GetType() != ZDISCRETE)
        return;
    // The position in mExposed is the parameter index passed to the host.
    mExposed.push_back(element);
    element->AddHandler(this);
}

int ZPlugin::GetParameterCount()
{
    return static_cast<int>(mExposed.size());
}

ZString& ZPlugin::GetParameterLabel(ZString& destination, int index)
{
    if (index < 0 || index >= GetParameterCount())
        destination = ZString();
    else
        destination = mExposed[static_cast<std::size_t>(index)]->GetLabel(kLabelFull);
    return destination;
}

boost::shared_ptr<ZElement> ZPlugin::GetParameter(int index)
{
    if (index < 0 || index >= GetParameterCount())
        return boost::shared_ptr<ZElement>();
    return mExposed[static_cast<std::size_t>(index)];
}

void ZPlugin::BeginParameterEdit(const boost::shared_ptr<ZElement>& element)
{
    if (!mCallback || !element)
        return;
    // BeginEdit goes out once per listed position; an unlisted element sends nothing.
    for (std::size_t i = 0; i < mExposed.size(); ++i)
        if (mExposed[i] == element)
            mCallback->BeginEdit(static_cast<int>(i));
}

void ZPlugin::EndParameterEdit(const boost::shared_ptr<ZElement>& element)
{
    if (!mCallback || !element)
        return;
    boost::shared_ptr<ZSetParameterFn> callback = mCallback;
    const bool listed = std::find(mExposed.begin(), mExposed.end(), element) != mExposed.end();
    // A change still waiting for the tick (a click shorter than a tick) reaches
    // the host now, inside the edit. The mark is taken with this application
    // as its writer, so every other handler is told as usual and the tick does
    // not report it a second time. A host's own change stays unreported.
    if (listed && element->IsChanged() && element->GetHostWriter() != this) {
        element->MarkHostChanged(this);
        element->PostMarkedChange();
        for (std::size_t i = 0; i < mExposed.size(); ++i)
            if (mExposed[i] == element)
                callback->SetParameter(element, static_cast<int>(i));
    }
    // Like BeginEdit, EndEdit goes out once per listed position, after any pending value.
    for (std::size_t i = 0; i < mExposed.size(); ++i)
        if (mExposed[i] == element)
            callback->EndEdit(static_cast<int>(i));
}

float ZPlugin::GetParameterValue(const boost::shared_ptr<ZElement>& element)
{
    // A plain scan of the list with no allocation. An unlisted element, or one of another type,
    // gives 0.
    for (std::size_t i = mExposed.size(); i-- > 0;) {
        if (mExposed[i] != element)
            continue;
        if (element->GetType() == ZDISCRETE)
            return static_cast<float>(element->GetDiscrete());
        if (element->GetType() == ZFLOAT)
            return element->GetZFloat();
        return 0.0f;
    }
    return 0.0f;
}

void ZPlugin::SetParameterValue(const boost::shared_ptr<ZElement>& element, float value)
{
    // NaN would pass through std::clamp unchanged and then break the int conversion, so it is
    // dropped here.
    if (!element || std::isnan(value))
        return;
    for (const auto& entry : mExposed) {
        if (entry != element)
            continue;
        if (element->GetType() == ZDISCRETE) {
            const int count = element->CountDiscreteValues();
            // A discrete element with no values is skipped rather than clamped to -1.
            if (count <= 0)
                continue;
            // Clamped as a float first: a huge or infinite value never overflows the conversion.
            const float clamped = std::clamp(value, 0.0f, static_cast<float>(count - 1));
            // With 4 values, 2.7 sets index 2, 9 sets 3 and -5 sets 0; the conversion truncates.
            element->HostSetDiscrete(static_cast<int>(clamped), this);
        } else if (element->GetType() == ZFLOAT) {
            // A float value is passed on unclamped.
            element->HostSetZFloat(value, this);
        }
    }
}

} // namespace osmy
