/*
 * Connects a named object to at most one looper. Each constructor attaches when given a looper,
 * the destructor detaches, and SetLooper moves the handler by removing it from the old looper
 * before adding it to the new one. PostMessage and PostCode hand messages to that looper with this
 * handler as target, and do nothing without one.
 */
#include "ZHandler.h"

#include "ZException.h"
#include "ZMessage.h"

#include <cstring>

#include "ZLooper.h"

namespace osmy {

ZHandler::ZHandler(ZLooper* looper) : ZObject("ZHandler")
{
    Attach(looper);
}

ZHandler::ZHandler(const char* name, ZLooper* looper) : ZObject(name)
{
    Attach(looper);
}

ZHandler::ZHandler(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZObject(element)
{
    Attach(looper);
}

ZHandler::~ZHandler()
{
    // Detaching here stops the looper from listing this handler once it is destroyed.
    SetLooper(nullptr);
}

void ZHandler::Attach(ZLooper* looper)
{
    if (looper != nullptr) {
        SetLooper(looper);
    }
}

bool ZHandler::IsKindOf(const char* className) const
{
    if (className != nullptr && std::strcmp(className, "ZHandlerClass") == 0) {
        return true;
    }
    return ZObject::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZHandler::ExtractHeader()
{
    // Throws kNotImplemented (-2) on every call.
    ZTHROW(ZException::kNotImplemented, "Implement ExtractHeader\n");
}

void ZHandler::ExtractBody(boost::shared_ptr<ZXMLElement>) {}

void ZHandler::Restore(boost::shared_ptr<ZXMLElement>) {}

void ZHandler::Dump() {}

ZApp* ZHandler::GetApp()
{
    return mLooper != nullptr ? mLooper->GetApp() : nullptr;
}

void ZHandler::SetLooper(ZLooper* looper)
{
    if (mLooper != nullptr) {
        // The old looper is held in a local for RemoveHandler, and mLooper is cleared afterwards
        // whatever the looper did to it.
        ZLooper* old = mLooper;
        old->RemoveHandler(this);
        mLooper = nullptr;
    }
    if (looper != nullptr) {
        looper->AddHandler(this);
        mLooper = looper;
    }
}

void ZHandler::HandleZMessage(boost::shared_ptr<ZMessage>) {}

int ZHandler::PostMessage(boost::shared_ptr<ZMessage> message)
{
    if (mLooper != nullptr) {
        return mLooper->PostMessage(message, this);
    }
    return 0;
}

int ZHandler::PostCode(int code)
{
    // The check comes first so no message is allocated when it could not be queued.
    if (mLooper == nullptr) {
        return 0;
    }
    return PostMessage(boost::shared_ptr<ZMessage>(new ZMessage(code)));
}

} // namespace osmy
