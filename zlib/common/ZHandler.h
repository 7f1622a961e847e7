#pragma once

#include "ZObject.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZApp;
class ZLooper;
class ZMessage;

// A ZObject that receives messages: attached to at most one looper, whose
// queue delivers posted messages to HandleZMessage on the draining thread.
class ZHandler : public ZObject {
public:
    explicit ZHandler(ZLooper* looper);
    ZHandler(const char* name, ZLooper* looper);
    ZHandler(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZHandler() override;

    ZHandler(const ZHandler&) = delete;
    ZHandler& operator=(const ZHandler&) = delete;

    bool IsKindOf(const char* className) const override;
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void Restore(boost::shared_ptr<ZXMLElement> element) override;
    void Dump() override;

    // The looper's application (an application answers itself); null without a looper.
    virtual ZApp* GetApp();
    // Detaches from the current looper, then attaches to the new one (when not null).
    virtual void SetLooper(ZLooper* looper);
    virtual ZLooper* GetLooper() const { return mLooper; }
    // Default: ignores the message.
    virtual void HandleZMessage(boost::shared_ptr<ZMessage> message);

    // Queues the message on the looper for this handler; 0 and nothing done without a looper.
    int PostMessage(boost::shared_ptr<ZMessage> message);
    // Posts a new item-less message with that code.
    int PostCode(int code);

private:
    friend class ZLooper;
    void Attach(ZLooper* looper);

    // Set by SetLooper and, on attach and detach, by the looper itself.
    ZLooper* mLooper = nullptr;
};

} // namespace osmy
