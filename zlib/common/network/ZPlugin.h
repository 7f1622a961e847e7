#pragma once

#include "ZApp.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace osmy {

class ZElement;
class ZPluginAudioManager;
class ZSignalLooper;

// The host side of parameter changes, installed by a host adapter. Element
// values pass unconverted: a discrete element's index as a float, a float
// element's value.
class ZSetParameterFn
{
public:
    virtual ~ZSetParameterFn();
    // Report the element's current value to the host as parameter `index`.
    virtual void SetParameter(const boost::shared_ptr<ZElement>& element, int index) = 0;
    virtual void BeginEdit(int index) = 0;
    virtual void EndEdit(int index) = 0;
    virtual int SetParameterValue(boost::shared_ptr<ZElement> element, int index, float value);
    virtual int GetParameterValue(boost::shared_ptr<ZElement> element, int index, float* value);
};

// The application object of one plug-in instance: makes its audio manager
// from the description, loads the private pixel font with its looper window,
// and keeps the parameters the host sees: the exposed float and discrete
// leaves of the document, depth first. Changes of those elements reach the
// host through the installed ZSetParameterFn, except the host's own.
//
// Threads. The list is filled when the application starts and only read
// afterwards. GetParameterValue and SetParameterValue may be called from the
// host's audio thread: they allocate nothing, take no lock and only mark the
// element; the change is posted at the next idle tick. Everything else runs
// on the application's thread.
class ZPlugin : public ZApp
{
public:
    ZPlugin();
    ~ZPlugin() override;

    // ZELEMENTCHANGED of an exposed element goes to the host; other messages to ZApp.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // The looper's window, then the private fonts beside the module.
    void CreateLooperWindow() override;
    // Makes a ZPluginAudioManager and builds its driver model; throws for another tag.
    void AddAudioManager(const boost::shared_ptr<ZXMLElement>& element) override;

    virtual void SetParameterCallback(boost::shared_ptr<ZSetParameterFn> callback);
    // Appends the exposed leaves under root, depth first (the list is not cleared).
    virtual void CollectExposedElements(const boost::shared_ptr<ZElement>& root);
    virtual int GetParameterCount();
    // The entry's full label (its name without one); an index outside the list gives an empty text.
    virtual ZString& GetParameterLabel(ZString& destination, int index);
    // Null for an index outside the list.
    virtual boost::shared_ptr<ZElement> GetParameter(int index);
    virtual void BeginParameterEdit(const boost::shared_ptr<ZElement>& element);
    // Reports the element's pending change first, so the host sees begin, value, end.
    virtual void EndParameterEdit(const boost::shared_ptr<ZElement>& element);
    // Real-time safe. 0 when the element is not listed.
    virtual float GetParameterValue(const boost::shared_ptr<ZElement>& element);
    // Real-time safe; a host write, never reported back to the host. NaN is
    // ignored; a discrete value is truncated and kept within 0 .. count - 1.
    virtual void SetParameterValue(const boost::shared_ptr<ZElement>& element, float value);
    // Lists exposed "ZFLOAT" and "ZDISCRETE" elements and handles their notices.
    virtual void AddExposedElement(const boost::shared_ptr<ZElement>& element);

    ZPluginAudioManager* GetPluginAudioManager() const;
    // Null before the audio manager was made.
    boost::shared_ptr<ZSignalLooper> GetSignalLooper() const;
    bool HasParameterCallback() const { return mCallback != nullptr; }
    const boost::shared_ptr<ZSetParameterFn>& GetParameterCallback() const { return mCallback; }

    // At each idle tick: the current document posts its marked changes.
    static void PostCurrentDocumentChanges(ZApp* app);

    // The user-interface font file in the private font folder, and the typeface
    // the layouts name: the face in that file is found under that name, whatever
    // family it carries (the shipped face is a free stand-in).
    static const char* const kUserInterfaceFontFile; // "Vosk 5pt.ttf"
    static const char* const kUserInterfaceTypeface; // "Vosk 5pt"

protected:
    // "fonts" beside the module; every font file in it is added privately, the
    // user-interface font file under the user-interface typeface.
    virtual std::string GetPrivateFontFolder();
    void StopAudio() override;
    void RestartAudio() override;

private:
    void AddPrivateFonts();

    std::vector<boost::shared_ptr<ZElement>> mExposed;
    boost::shared_ptr<ZSetParameterFn> mCallback;
    bool mAudioWasRunning = false;
};

} // namespace osmy
