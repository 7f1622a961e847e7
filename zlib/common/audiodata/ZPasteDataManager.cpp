/*
 * Keeps the application's history of copied audio, optionally rendering a copied range into a
 * temporary raw file wrapped in an edit list. Install registers MakeManager so the application can
 * build the manager. The constructor reads the history setting, Copy either stores the source or
 * calls Render, and the destructor closes and deletes every temporary file Render created. Entries
 * and temporary files are held separately, so Clear drops entries while their files stay until
 * destruction.
 */
#include "ZPasteDataManager.h"

#include "ZAlert.h"
#include "ZApp.h"
#include "ZAudioBlend.h"
#include "ZAudioEDL.h"
#include "ZAudioManager.h"
#include "ZClassRegistry.h"
#include "ZException.h"
#include "ZFile.h"
#include "ZRawData.h"
#include "ZRedux.h"
#include "ZXMLElement.h"

#include <algorithm>

namespace osmy {

namespace {

boost::shared_ptr<ZHandler> MakeManager(const boost::shared_ptr<ZXMLElement>& element, ZApp* app)
{
    return boost::shared_ptr<ZHandler>(new ZPasteDataManager(element, app));
}

} // namespace

void ZPasteDataManager::Install()
{
    ZApp::SetPasteDataManagerMaker(&MakeManager);
    AddFrameworkClass("ZAudioBlend", &MakeStandardCreator<ZAudioBlend>);
}

ZPasteDataManager::ZPasteDataManager(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZHandler(element, looper)
{
    // Without an element or without the child, mHistory keeps its default of 1; with the child but
    // no "history" attribute it becomes -1.
    if (boost::shared_ptr<ZXMLElement> attributes = element ? element->FindFirstChild("pasteattributes") : nullptr)
        mHistory = attributes->HasAttribute("history") ? attributes->GetIntAttribute("history") : -1;
}

ZPasteDataManager::~ZPasteDataManager()
{
    // Entries can hold edit lists whose readers sit on the temporary files, so they are released
    // before those files are closed and deleted.
    mEntries.Clear();
    for (const boost::shared_ptr<ZFileBase>& file : mTempFiles.GetItems()) {
        // A failure on one file is swallowed so every other file still gets closed and deleted and
        // the destructor never throws.
        try {
            file->Close();
            file->Delete();
        } catch (...) {
        }
    }
    mTempFiles.Clear();
}

void ZPasteDataManager::HandleZMessage(boost::shared_ptr<ZMessage>) {}

int ZPasteDataManager::GetCount()
{
    return static_cast<int>(mEntries.Size());
}

void ZPasteDataManager::Clear()
{
    mEntries.Clear();
}

boost::shared_ptr<ZAudioData> ZPasteDataManager::GetLatest()
{
    // PushBack appends, so the back item is the newest copy.
    return mEntries.IsEmpty() ? nullptr : mEntries.GetItems().back();
}

boost::shared_ptr<ZAudioData> ZPasteDataManager::GetDataById()
{
    throw ZException(-2, ZString("Implement ZPasteDataManager::GetDataById()\n"), ZString("ZPasteDataManager"), 0);
}

int64_t ZPasteDataManager::Copy(const boost::shared_ptr<ZAudioData>& source, const boost::shared_ptr<ZRange>& range,
                                bool render)
{
    // Without rendering, the source object itself is stored and the range is ignored; a null
    // source is stored as it is.
    boost::shared_ptr<ZAudioData> entry = source;
    if (render) {
        // Every exception, including the null source or range check, becomes the alert and -1, and
        // nothing is added to the history.
        try {
            if (!source || !range)
                ZTHROW(-1, "ZPasteDataManager: nothing to copy");
            entry = Render(source, *range);
        } catch (...) {
            ZAlert(2, false, ZString("Copy Failed"), ZString("Copy failed due to file system error."));
            return -1;
        }
    }
    mEntries.PushBack(entry);
    return 0;
}

boost::shared_ptr<ZAudioData> ZPasteDataManager::Render(const boost::shared_ptr<ZAudioData>& source,
                                                        const ZRange& range)
{
    const int64_t length = std::max<int64_t>(range.GetLength(), 0);
    // The margin is what the source has before the range: a range at frame 0
    // renders from 0, and the list still starts on the range's first frame.
    const int64_t renderStart = std::max<int64_t>(range.GetStart() - kRenderMargin, 0);
    const int64_t margin = range.GetStart() - renderStart;
    // Example: start 100, length 1000 gives renderStart 0, margin 100 and a render range of 0 ..
    // 9292, so the margin after the range is always the full kRenderMargin.
    const ZRange renderRange(renderStart, range.GetStart() + length + kRenderMargin);

    ZFilePtr temp = ZFile::CreateTempFile(boost::shared_ptr<ZString>(new ZString("raw")));
    if (!temp)
        ZTHROW(-1, "ZPasteDataManager: no temporary file");
    // Recorded before anything else can throw, so the destructor deletes the file even when this
    // render fails.
    mTempFiles.PushBack(temp);

    const float rate = source->GetSampleRate();
    const int channels = source->GetChannels();
    int width = source->GetBytesPerSample();
    if (width < 1 || width > 4)
        width = 4; // data of no stored width keeps full precision
    boost::shared_ptr<ZRawData> writer(new ZRawData(temp, rate, channels, width, kFileModeWrite));
    boost::shared_ptr<ZRange> copied(new ZRange(range));
    writer->CopyListsFrom(source, copied);
    writer->PrepareForWrite();

    ZApp* app = GetApp();
    ZAudioManager* manager = app ? dynamic_cast<ZAudioManager*>(app->GetAudioManager()) : nullptr;
    if (!manager)
        ZTHROW(-1, "ZPasteDataManager: the application has no audio manager");
    manager->Bounce(source, writer, nullptr, boost::shared_ptr<ZRange>(new ZRange(renderRange)), this, false);
    // The writer is closed before the reader is made because the reader takes its length from the
    // file size, which must include everything written.
    writer->CloseFile();

    boost::shared_ptr<ZRawData> reader(new ZRawData(temp, rate, channels, width, kFileModeRead));
    boost::shared_ptr<ZAudioEDL> list(
        new ZAudioEDL(reader, ZRange(0, length), ZRange(margin, margin + length), app));
    ZAudioEditPtr first, second;
    list->InsertAudio(1, first, second);
    // Starts the first edit's reduction so its overview is computed in the background.
    if (first)
        first->GetRedux()->Start();
    return list;
}

} // namespace osmy
