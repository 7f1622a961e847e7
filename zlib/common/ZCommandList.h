#pragma once

#include "ZDocument.h"
#include "ZLockedList.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZCommand;

// The application's commands, in description order. Filled once by the
// constructor and unchanged until destruction, so lookups walk it unlocked.
// Turns hot keys, menu selections, document changes and enable or label
// requests into calls on its commands.
class ZCommandList : public ZDocument {
public:
    static constexpr int kFirstAutomaticMenuId = 50000;

    ZCommandList(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZCommandList() override;

    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;

    // Lookups: the first match in list order; the out pointer is left as it
    // was when nothing matches.
    virtual bool FindCommandByNamePtr(boost::shared_ptr<ZString> name, boost::shared_ptr<ZCommand>& command);
    virtual bool FindCommand(const ZString& name, boost::shared_ptr<ZCommand>& command);
    // Whether an enabled command has this key without modifiers.
    virtual bool CheckHotKey(int key);
    // Ids only: disabled commands are found too.
    virtual bool FindCommandByMenuID(int id, boost::shared_ptr<ZCommand>& command);
    // Equal key, equal modifier code, enabled command.
    virtual bool FindCommandByHotKey(int key, int modifiers, boost::shared_ptr<ZCommand>& command);

    int GetCommandCount() const { return static_cast<int>(mCommands.Size()); }
    boost::shared_ptr<ZCommand> GetCommand(int index) const;

private:
    ZLockedList<boost::shared_ptr<ZCommand>> mCommands{"command list"};
};

} // namespace osmy
