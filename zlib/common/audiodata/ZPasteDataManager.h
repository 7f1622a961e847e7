#pragma once

#include "ZHandler.h"
#include "ZLockedList.h"
#include "ZLockedVector.h"
#include "ZRange.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace osmy {

class ZAudioData;
class ZFileBase;
class ZXMLElement;

// The application's copied audio: a history of audio data objects. A copy
// stores the given audio itself, or renders the range (with a margin on each
// side) through the application's audio manager into a temporary raw file
// and stores an edit list over it. The manager owns the temporary files and
// deletes them when it goes.
class ZPasteDataManager : public ZHandler
{
public:
    static constexpr int64_t kRenderMargin = 8192;

    // "pasteattributes" "history": 1 without the child, -1 without the attribute. Not enforced.
    ZPasteDataManager(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZPasteDataManager() override;

    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;

    virtual int GetCount();
    // Temporary files stay until the manager goes.
    virtual void Clear();
    // 0 on success; -1 after a failure, which is shown as "Copy Failed".
    virtual int64_t Copy(const boost::shared_ptr<ZAudioData>& source, const boost::shared_ptr<ZRange>& range,
                         bool render);
    // The newest entry; null when there is none.
    virtual boost::shared_ptr<ZAudioData> GetLatest();
    // Not provided: ZException -2.
    virtual boost::shared_ptr<ZAudioData> GetDataById();

    int GetHistory() const { return mHistory; }
    std::size_t GetTempFileCount() const { return mTempFiles.Size(); }

    // Installs the manager's maker in the application class and registers the
    // model's framework class "ZAudioBlend". Once per process, before applications load.
    static void Install();

private:
    boost::shared_ptr<ZAudioData> Render(const boost::shared_ptr<ZAudioData>& source, const ZRange& range);

    int mHistory = 1;
    ZLockedList<boost::shared_ptr<ZAudioData>> mEntries{""};
    ZLockedVector<boost::shared_ptr<ZFileBase>> mTempFiles{""};
};

} // namespace osmy
