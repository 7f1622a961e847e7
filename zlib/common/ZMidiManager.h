#pragma once

// The application's MIDI manager: keyboard views register with it, and it
// hears every key change (from the mouse or from MIDI) and the controller,
// program-change and pitch-bend messages those views receive. The framework
// keeps which notes sound; what else to do with the calls is a subclass's.
//
// A keyboard view holds the registration that AddKeysView returns; dropping
// it (the view's destruction) takes the view out of the list, whichever of
// the manager and the view goes first.

#include "ZHandler.h"
#include "ZLockedList.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace osmy {

class ZView;

class ZMidiManager : public ZHandler {
public:
    static constexpr int kNoteCount = 128;

    // Leaves the manager's list when destroyed (or when Release is called).
    class KeysViewRegistration {
    public:
        KeysViewRegistration() = default;
        ~KeysViewRegistration() { Release(); }
        KeysViewRegistration(KeysViewRegistration&& other) noexcept;
        KeysViewRegistration& operator=(KeysViewRegistration&& other) noexcept;
        KeysViewRegistration(const KeysViewRegistration&) = delete;
        KeysViewRegistration& operator=(const KeysViewRegistration&) = delete;
        void Release();

    private:
        friend class ZMidiManager;
        using List = ZLockedList<ZView*>;
        KeysViewRegistration(const boost::shared_ptr<List>& list, ZView* view) : mList(list), mView(view) {}
        boost::weak_ptr<List> mList;
        ZView* mView = nullptr;
    };

    ZMidiManager(const char* name, ZLooper* looper);
    ~ZMidiManager() override;

    const char* GetClassName() const override { return "ZMidiManagerClass"; }
    bool IsKindOf(const char* className) const override;

    // Appends the view under the list's lock; keep the result as long as the view lives.
    [[nodiscard]] virtual KeysViewRegistration AddKeysView(ZView* view);
    // A note changed; notes above 127 are ignored.
    virtual void OnNote(bool on, uint8_t note, uint8_t channel, uint8_t velocity);
    virtual void OnControlChange(uint8_t controller, uint8_t channel, uint8_t value);
    virtual void OnProgramChange(uint8_t program, uint8_t channel, uint8_t value);
    virtual void OnPitchBend(uint8_t which, uint8_t channel, uint16_t value);

    // The registered views, in the order they came, copied under the lock.
    std::vector<ZView*> GetKeysViews();
    bool IsNoteOn(int note) const;

private:
    boost::shared_ptr<KeysViewRegistration::List> mKeysViews;
    std::array<bool, kNoteCount> mNotesOn{};
};

} // namespace osmy
