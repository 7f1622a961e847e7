/*
 * Records changes as transactions of memos and moves them between an undo list and a redo list,
 * both kept newest first. BeginTransaction and EndTransaction nest through mDepth, and only the
 * outermost pair creates a transaction and then trims the list. mLast keeps the newest transaction
 * begun so that AddMemo can reach it. Undo pops the newest undo entry, applies its memos backward
 * and pushes it onto redo; Redo does the reverse. mUndoNext records which of the two UndoOrRedo
 * will do next and is set by the last undo, redo, end or abort.
 */
#include "ZTransactionManager.h"

#include <vector>

namespace osmy {

ZTransaction::ZTransaction() = default;

ZTransaction::~ZTransaction()
{
    ClearMemos();
}

void ZTransaction::Undo()
{
    // A copy, so a memo that records into this transaction does not disturb the walk.
    mMemos.GetLock().Acquire();
    std::vector<boost::shared_ptr<ZMemo>> memos(mMemos.GetItems().begin(), mMemos.GetItems().end());
    mMemos.GetLock().Release();
    // Newest memo first, so a change recorded after another is reverted before it.
    for (auto it = memos.rbegin(); it != memos.rend(); ++it)
        if (*it)
            (*it)->Apply();
}

void ZTransaction::Redo()
{
    mMemos.GetLock().Acquire();
    std::vector<boost::shared_ptr<ZMemo>> memos(mMemos.GetItems().begin(), mMemos.GetItems().end());
    mMemos.GetLock().Release();
    for (auto& memo : memos)
        if (memo)
            memo->Apply();
}

boost::shared_ptr<ZMemo> ZTransaction::GetMemo(int index)
{
    if (index < 0)
        return {};
    // A negative index gives empty without touching the list; index 0 is how EndTransaction tests
    // for an empty transaction.
    return mMemos.At(static_cast<std::size_t>(index));
}

void ZTransaction::ClearMemos()
{
    mMemos.Clear();
}

void ZTransaction::AddMemo(boost::shared_ptr<ZMemo> memo)
{
    mMemos.PushBack(memo);
}

void ZTransaction::SetName(const ZString& name)
{
    mName.reset(new ZString(name));
}

boost::shared_ptr<ZString> ZTransaction::GetName()
{
    if (!mName)
        return {};
    // The caller gets its own copy, so changing it leaves the transaction's name alone.
    return boost::shared_ptr<ZString>(new ZString(*mName));
}

ZTransactionManager::ZTransactionManager() : ZObject("ZTransactionManager") {}

ZTransactionManager::~ZTransactionManager()
{
    mRedo.Clear();
    mUndo.Clear();
    mLast.reset();
}

void ZTransactionManager::PushFront(List& list, const boost::shared_ptr<ZTransaction>& entry)
{
    list.GetLock().Acquire();
    // The front is newest: both lists grow at the front, and SetUndoLimit trims from the back.
    list.GetItems().push_front(entry);
    list.GetLock().Release();
}

boost::shared_ptr<ZTransaction> ZTransactionManager::PopFront(List& list)
{
    boost::shared_ptr<ZTransaction> entry;
    list.GetLock().Acquire();
    // An empty list yields null, which Undo, Redo and RevertNewestUndo treat as nothing to do.
    if (!list.IsEmpty()) {
        entry = list.GetItems().front();
        list.GetItems().pop_front();
    }
    list.GetLock().Release();
    return entry;
}

void ZTransactionManager::RemoveAll(List& list, const boost::shared_ptr<ZTransaction>& entry)
{
    list.GetLock().Acquire();
    list.Remove(entry);
    list.GetLock().Release();
}

void ZTransactionManager::BeginTransaction(boost::shared_ptr<ZString> name)
{
    // Example: Begin, Begin, End, End makes one transaction; the inner Begin only raises the depth
    // to 2.
    if (mDepth == 0) {
        // A new change makes the undone ones unreachable; the undo history stays.
        if (!mRedo.IsEmpty())
            mRedo.Clear();
        auto transaction = boost::shared_ptr<ZTransaction>(new ZTransaction());
        if (name)
            transaction->SetName(*name);
        mLast = transaction;
        PushFront(mUndo, transaction);
    }
    ++mDepth;
}

void ZTransactionManager::AddMemo(boost::shared_ptr<ZMemo> memo)
{
    if (mLast)
        mLast->AddMemo(memo);
}

void ZTransactionManager::EndTransaction()
{
    // An End without a matching Begin leaves the depth at 0 and still runs the outermost cleanup
    // below.
    if (mDepth > 0) {
        --mDepth;
        if (mDepth > 0)
            return;
    }
    // A transaction that got no memos is taken off the undo list so it cannot be undone as a
    // no-op; mLast still points at it.
    if (mLast && !mLast->GetMemo(0))
        RemoveAll(mUndo, mLast);
    mUndoNext = true;
    // Reapplying the current limit trims the list after each finished transaction.
    SetUndoLimit(mUndoLimit);
}

void ZTransactionManager::AbortTransaction()
{
    if (mDepth <= 0)
        return;
    mDepth = 0;
    // The aborted transaction leaves the undo list, but its memos are not applied backward.
    RemoveAll(mUndo, mLast);
    mUndoNext = true;
}

bool ZTransactionManager::CanUndo()
{
    return !mUndo.IsEmpty();
}

bool ZTransactionManager::CanRedo()
{
    return !mRedo.IsEmpty();
}

bool ZTransactionManager::CanUndoOrRedo()
{
    // Reports on the side that UndoOrRedo would act on.
    return mUndoNext ? CanUndo() : CanRedo();
}

boost::shared_ptr<ZString> ZTransactionManager::TextOf(const char* prefix, List& list)
{
    auto text = boost::shared_ptr<ZString>(new ZString(prefix));
    // Only the newest entry's name is used; an empty list or a nameless transaction gives just the
    // prefix, such as "Undo ".
    boost::shared_ptr<ZTransaction> newest = list.IsEmpty() ? nullptr : list.GetItems().front();
    if (newest)
        if (boost::shared_ptr<ZString> name = newest->GetName())
            text->Append(*name);
    return text;
}

boost::shared_ptr<ZString> ZTransactionManager::GetUndoText()
{
    return TextOf("Undo ", mUndo);
}

boost::shared_ptr<ZString> ZTransactionManager::GetRedoText()
{
    return TextOf("Redo ", mRedo);
}

void ZTransactionManager::Undo()
{
    boost::shared_ptr<ZTransaction> transaction = PopFront(mUndo);
    if (!transaction)
        return;
    transaction->Undo();
    PushFront(mRedo, transaction);
    mUndoNext = false;
}

void ZTransactionManager::Redo()
{
    boost::shared_ptr<ZTransaction> transaction = PopFront(mRedo);
    if (!transaction)
        return;
    transaction->Redo();
    PushFront(mUndo, transaction);
    mUndoNext = true;
}

void ZTransactionManager::UndoOrRedo()
{
    if (mUndoNext)
        Undo();
    else
        Redo();
}

bool ZTransactionManager::IsUndoNext()
{
    return mUndoNext;
}

void ZTransactionManager::DropNewestUndo()
{
    PopFront(mUndo);
}

void ZTransactionManager::RevertNewestUndo()
{
    if (boost::shared_ptr<ZTransaction> transaction = PopFront(mUndo))
        transaction->Undo();
}

int ZTransactionManager::GetUndoLimit()
{
    return mUndoLimit;
}

void ZTransactionManager::SetUndoLimit(int limit)
{
    mUndoLimit = limit;
    if (limit < 0)
        return;
    mUndo.GetLock().Acquire();
    // The back holds the oldest entries: with a limit of 2 and 3 entries, the oldest one is
    // dropped; a limit of 0 empties the list.
    while (mUndo.Size() > static_cast<std::size_t>(limit))
        mUndo.GetItems().pop_back();
    mUndo.GetLock().Release();
}

void ZTransactionManager::Clear()
{
    AbortTransaction();
    mRedo.Clear();
    mUndo.Clear();
}

boost::shared_ptr<ZTransaction> ZTransactionManager::GetLastTransaction()
{
    return mLast;
}

} // namespace osmy
