#pragma once

#include "ZLockedList.h"
#include "ZObject.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

// One recorded change. Undo and redo call the same Apply (undo in reverse
// memo order, redo in forward order), so Apply exchanges the state it holds
// with the current state.
class ZMemo {
public:
    virtual ~ZMemo() = default;
    virtual void Apply() = 0;
};

// A named group of memos, undone and redone as one.
class ZTransaction {
public:
    ZTransaction();
    virtual ~ZTransaction();

    ZTransaction(const ZTransaction&) = delete;
    ZTransaction& operator=(const ZTransaction&) = delete;

    // Apply on each memo from the last to the first.
    virtual void Undo();
    // Apply on each memo from the first to the last.
    virtual void Redo();
    // The memo at index, or empty when there is none there.
    virtual boost::shared_ptr<ZMemo> GetMemo(int index);
    virtual void ClearMemos();
    virtual void AddMemo(boost::shared_ptr<ZMemo> memo);
    virtual void SetName(const ZString& name);
    // A new copy of the name, or empty when none was set.
    virtual boost::shared_ptr<ZString> GetName();

    int CountMemos() const { return static_cast<int>(mMemos.Size()); }

private:
    ZLockedList<boost::shared_ptr<ZMemo>> mMemos{"MemoList"};
    boost::shared_ptr<ZString> mName;
};

// A document's undo and redo lists (newest first). Transactions nest: only the
// outermost begin makes a transaction. Used on the thread that serves the
// document's looper.
class ZTransactionManager : public ZObject {
public:
    static constexpr int kDefaultUndoLimit = 4096;

    ZTransactionManager();
    ~ZTransactionManager() override;

    ZTransactionManager(const ZTransactionManager&) = delete;
    ZTransactionManager& operator=(const ZTransactionManager&) = delete;

    // At depth 0 a new transaction goes to the front of the undo list; a
    // pending redo list is dropped (the undo history stays).
    virtual void BeginTransaction(boost::shared_ptr<ZString> name);
    // Appends to the last transaction begun (also after it ended); nothing without one.
    virtual void AddMemo(boost::shared_ptr<ZMemo> memo);
    // Closes one level; at the outermost, drops an empty transaction and applies the limit.
    virtual void EndTransaction();
    // Drops the open transaction and resets the depth; applied memos stay applied.
    virtual void AbortTransaction();
    virtual bool CanUndo();
    virtual bool CanRedo();
    virtual bool CanUndoOrRedo();
    // "Undo " / "Redo " followed by the newest transaction's name when it has one.
    virtual boost::shared_ptr<ZString> GetUndoText();
    virtual boost::shared_ptr<ZString> GetRedoText();
    virtual void Undo();
    virtual void Redo();
    virtual void UndoOrRedo();
    virtual bool IsUndoNext();
    // Removes the newest undo entry without undoing it.
    virtual void DropNewestUndo();
    // Removes the newest undo entry and undoes it; it goes to no list.
    virtual void RevertNewestUndo();
    virtual int GetUndoLimit();
    // Negative: no limit. Otherwise the oldest entries beyond n are dropped now.
    virtual void SetUndoLimit(int limit);
    // Aborts, then empties both lists.
    virtual void Clear();
    virtual boost::shared_ptr<ZTransaction> GetLastTransaction();

    int CountUndo() const { return static_cast<int>(mUndo.Size()); }
    int CountRedo() const { return static_cast<int>(mRedo.Size()); }
    int GetDepth() const { return mDepth; }

private:
    using List = ZLockedList<boost::shared_ptr<ZTransaction>>;
    static void PushFront(List& list, const boost::shared_ptr<ZTransaction>& entry);
    static boost::shared_ptr<ZTransaction> PopFront(List& list);
    static void RemoveAll(List& list, const boost::shared_ptr<ZTransaction>& entry);
    static boost::shared_ptr<ZString> TextOf(const char* prefix, List& list);

    List mUndo{"TransactionList"};
    List mRedo{"TransactionList"};
    int mDepth = 0;
    int mUndoLimit = kDefaultUndoLimit;
    boost::shared_ptr<ZTransaction> mLast;
    bool mUndoNext = false;
};

} // namespace osmy
