/*
 * Tracks which of the 128 MIDI notes are sounding and keeps a locked list of keyboard views. The
 * manager holds the list by shared pointer, and each KeysViewRegistration returned by AddKeysView
 * holds it by weak pointer. A registration released after the manager is gone finds the list
 * expired and only clears its own fields. The controller, program and pitch-bend hooks do nothing
 * at this level.
 */
#include "ZMidiManager.h"

#include <cstring>
#include <utility>

namespace osmy {

ZMidiManager::KeysViewRegistration::KeysViewRegistration(KeysViewRegistration&& other) noexcept
    : mList(std::move(other.mList)), mView(std::exchange(other.mView, nullptr))
{
    other.mList.reset();
}

ZMidiManager::KeysViewRegistration&
ZMidiManager::KeysViewRegistration::operator=(KeysViewRegistration&& other) noexcept
{
    if (this != &other) {
        // The target's current registration is released first, so its view leaves the list before
        // the target takes over the other registration.
        Release();
        mList = std::move(other.mList);
        other.mList.reset();
        mView = std::exchange(other.mView, nullptr);
    }
    return *this;
}

void ZMidiManager::KeysViewRegistration::Release()
{
    // lock() yields null once the list has been destroyed along with its manager, so only the
    // fields are cleared.
    if (boost::shared_ptr<List> list = mList.lock()) {
        ZSemaphoreLocker lock(list->GetLock());
        // One entry: the view may have registered more than once.
        auto& items = list->GetItems();
        // Only the first matching entry is erased, so a view added twice stays listed once until
        // its second registration is released.
        for (auto it = items.begin(); it != items.end(); ++it)
            if (*it == mView) {
                items.erase(it);
                break;
            }
    }
    mList.reset();
    mView = nullptr;
}

ZMidiManager::ZMidiManager(const char* name, ZLooper* looper)
    : ZHandler(name, looper), mKeysViews(new KeysViewRegistration::List("keys views"))
{
}

ZMidiManager::~ZMidiManager() = default;

bool ZMidiManager::IsKindOf(const char* className) const
{
    return (className && std::strcmp(className, "ZMidiManagerClass") == 0) || ZHandler::IsKindOf(className);
}

ZMidiManager::KeysViewRegistration ZMidiManager::AddKeysView(ZView* view)
{
    // The view is already in the list when the registration is created, so its later Release finds
    // an entry to remove.
    mKeysViews->PushBack(view);
    return KeysViewRegistration(mKeysViews, view);
}

void ZMidiManager::OnNote(bool on, uint8_t note, uint8_t /*channel*/, uint8_t /*velocity*/)
{
    // note is unsigned, so only values 128 to 255 are dropped.
    if (note < kNoteCount)
        mNotesOn[note] = on;
}

void ZMidiManager::OnControlChange(uint8_t, uint8_t, uint8_t) {}

void ZMidiManager::OnProgramChange(uint8_t, uint8_t, uint8_t) {}

void ZMidiManager::OnPitchBend(uint8_t, uint8_t, uint16_t) {}

std::vector<ZView*> ZMidiManager::GetKeysViews()
{
    ZSemaphoreLocker lock(mKeysViews->GetLock());
    // A copy is returned so callers can walk the views without holding the list's lock.
    return std::vector<ZView*>(mKeysViews->GetItems().begin(), mKeysViews->GetItems().end());
}

bool ZMidiManager::IsNoteOn(int note) const
{
    // Negative or too-large notes answer false instead of indexing outside the array.
    return note >= 0 && note < kNoteCount && mNotesOn[static_cast<std::size_t>(note)];
}

} // namespace osmy
