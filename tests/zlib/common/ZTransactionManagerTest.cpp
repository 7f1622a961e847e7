/*
 * Exercises ZTransactionManager's undo and redo lists through SwapMemo, whose Apply swaps a shared
 * int with a stored value. The fixture's Record changes mValue itself and then adds a memo holding
 * the old value, because adding a memo does not run it. Each Apply also logs its tag to mLog,
 * which shows the order the memos run in. The last test covers a lone ZTransaction's accessors.
 */
#include "ZTransactionManager.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

using namespace osmy;

namespace {

// A memo that swaps a stored value with a shared variable and logs each call.
class SwapMemo : public ZMemo {
public:
    SwapMemo(int& target, int other, std::vector<std::string>& log, std::string tag)
        : mTarget(target), mOther(other), mLog(log), mTag(std::move(tag))
    {
    }
    // A swap is its own inverse. After Record sets mValue from 0 to 1, the memo holds 0. The first
    // Apply makes mValue 0 and stores 1, and the second puts 1 back, so one memo serves both Undo
    // and Redo.
    void Apply() override
    {
        std::swap(mTarget, mOther);
        mLog.push_back(mTag);
    }

private:
    // This is a reference into the caller's int, so the memo must not outlive the int it was
    // given.
    int& mTarget;
    int mOther;
    std::vector<std::string>& mLog;
    std::string mTag;
};

boost::shared_ptr<ZString> Name(const char* text)
{
    return boost::make_shared<ZString>(text);
}

std::string Text(const boost::shared_ptr<ZString>& s)
{
    return s ? s->ToUTF8String() : std::string("<null>");
}

class ZTransactionManagerTest : public ::testing::Test {
protected:
    // One committed transaction named `name` that sets value to `to`.
    void Record(const char* name, int to)
    {
        // The old value is saved before the change so the memo can swap it back on Undo.
        mManager.BeginTransaction(Name(name));
        int old = mValue;
        mValue = to;
        mManager.AddMemo(boost::make_shared<SwapMemo>(mValue, old, mLog, name));
        mManager.EndTransaction();
    }

    ZTransactionManager mManager;
    int mValue = 0;
    std::vector<std::string> mLog;
};

} // namespace

TEST_F(ZTransactionManagerTest, NestedTransactionsMakeOneEntry)
{
    mManager.BeginTransaction(Name("outer"));
    mManager.BeginTransaction(Name("inner"));
    mManager.AddMemo(boost::make_shared<SwapMemo>(mValue, 1, mLog, "a"));
    mManager.EndTransaction();
    // Ending the inner transaction only lowers the depth. Its memo stays in the still-open outer
    // transaction, which becomes the single undo entry.
    EXPECT_EQ(mManager.GetDepth(), 1);
    mManager.AddMemo(boost::make_shared<SwapMemo>(mValue, 2, mLog, "b"));
    mManager.EndTransaction();

    ASSERT_EQ(mManager.CountUndo(), 1);
    EXPECT_EQ(mManager.GetLastTransaction()->CountMemos(), 2);
    EXPECT_EQ(Text(mManager.GetUndoText()), "Undo outer");
    EXPECT_TRUE(mManager.IsUndoNext());
}

TEST_F(ZTransactionManagerTest, EmptyTransactionLeavesTheListAsItWas)
{
    Record("one", 1);
    mManager.BeginTransaction(Name("empty"));
    mManager.EndTransaction();
    EXPECT_EQ(mManager.CountUndo(), 1);
    EXPECT_EQ(Text(mManager.GetUndoText()), "Undo one");
}

TEST_F(ZTransactionManagerTest, UndoRunsLastToFirstAndRedoFirstToLast)
{
    mManager.BeginTransaction(Name("t"));
    mManager.AddMemo(boost::make_shared<SwapMemo>(mValue, 0, mLog, "1"));
    mManager.AddMemo(boost::make_shared<SwapMemo>(mValue, 0, mLog, "2"));
    mManager.AddMemo(boost::make_shared<SwapMemo>(mValue, 0, mLog, "3"));
    mManager.EndTransaction();

    mManager.Undo();
    EXPECT_EQ(mLog, (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_FALSE(mManager.CanUndo());
    EXPECT_TRUE(mManager.CanRedo());
    EXPECT_FALSE(mManager.IsUndoNext());
    EXPECT_EQ(Text(mManager.GetRedoText()), "Redo t");

    mLog.clear();
    mManager.Redo();
    EXPECT_EQ(mLog, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(mManager.CountUndo(), 1);
    EXPECT_TRUE(mManager.IsUndoNext());
}

TEST_F(ZTransactionManagerTest, UndoAndRedoRestoreValues)
{
    Record("to 1", 1);
    Record("to 2", 2);
    mManager.Undo();
    EXPECT_EQ(mValue, 1);
    mManager.Undo();
    EXPECT_EQ(mValue, 0);
    mManager.Redo();
    EXPECT_EQ(mValue, 1);
    EXPECT_EQ(Text(mManager.GetUndoText()), "Undo to 1");
    EXPECT_EQ(Text(mManager.GetRedoText()), "Redo to 2");
}

// A new change after an undo drops what was undone, not the older history.
TEST_F(ZTransactionManagerTest, BeginAfterUndoClearsOnlyTheRedoList)
{
    Record("first", 1);
    Record("second", 2);
    mManager.Undo();
    ASSERT_TRUE(mManager.CanRedo());

    Record("third", 3);
    EXPECT_FALSE(mManager.CanRedo());
    ASSERT_EQ(mManager.CountUndo(), 2);
    EXPECT_EQ(Text(mManager.GetUndoText()), "Undo third");
    mManager.Undo();
    mManager.Undo();
    EXPECT_EQ(mValue, 0);
}

TEST_F(ZTransactionManagerTest, UndoLimit)
{
    // With a limit of 2, recording "c" drops the oldest entry. Undoing both remaining entries
    // therefore stops at the 1 that "a" set.
    EXPECT_EQ(mManager.GetUndoLimit(), 4096);
    mManager.SetUndoLimit(2);
    Record("a", 1);
    Record("b", 2);
    Record("c", 3);
    ASSERT_EQ(mManager.CountUndo(), 2);
    mManager.Undo();
    mManager.Undo();
    EXPECT_FALSE(mManager.CanUndo());
    EXPECT_EQ(mValue, 1); // "a" fell off the end

    // With the limit at -1, all five new entries are kept. The two undone entries were in the redo
    // list, which the first Record clears, so the count is exactly 5. Setting the limit to 0 then
    // empties the undo list.
    mManager.SetUndoLimit(-1);
    for (int i = 0; i < 5; ++i)
        Record("n", i);
    EXPECT_EQ(mManager.CountUndo(), 5);
    mManager.SetUndoLimit(0);
    EXPECT_EQ(mManager.CountUndo(), 0);
}

TEST_F(ZTransactionManagerTest, TextsAndToggle)
{
    EXPECT_EQ(Text(mManager.GetUndoText()), "Undo ");
    EXPECT_EQ(Text(mManager.GetRedoText()), "Redo ");
    mManager.BeginTransaction(nullptr);
    mManager.AddMemo(boost::make_shared<SwapMemo>(mValue, 5, mLog, "x"));
    mManager.EndTransaction();
    EXPECT_EQ(Text(mManager.GetUndoText()), "Undo ");

    EXPECT_TRUE(mManager.CanUndoOrRedo());
    // The memo holds 5, so undoing swaps mValue from 0 to 5, and the following redo swaps it back.
    mManager.UndoOrRedo(); // undoes
    EXPECT_EQ(mValue, 5);
    EXPECT_TRUE(mManager.CanUndoOrRedo());
    mManager.UndoOrRedo(); // redoes
    EXPECT_EQ(mValue, 0);
}

TEST_F(ZTransactionManagerTest, AbortDropsTheOutermostTransaction)
{
    Record("kept", 1);
    mManager.BeginTransaction(Name("outer"));
    mManager.BeginTransaction(Name("inner"));
    mManager.AddMemo(boost::make_shared<SwapMemo>(mValue, 9, mLog, "m"));
    // Aborting at depth 2 closes both levels and discards the outer transaction without running
    // its memo, so mValue stays 1. GetLastTransaction still returns the discarded transaction.
    mManager.AbortTransaction();
    EXPECT_EQ(mManager.GetDepth(), 0);
    EXPECT_EQ(mManager.CountUndo(), 1);
    EXPECT_EQ(Text(mManager.GetUndoText()), "Undo kept");
    EXPECT_TRUE(mLog.empty()); // nothing reverted
    EXPECT_EQ(Text(mManager.GetLastTransaction()->GetName()), "outer");
}

TEST_F(ZTransactionManagerTest, DropRevertAndClear)
{
    Record("a", 1);
    Record("b", 2);
    // DropNewestUndo removes "b" without running it, so mValue stays 2. RevertNewestUndo then runs
    // "a" and discards it instead of moving it to the redo list.
    mManager.DropNewestUndo();
    EXPECT_EQ(mValue, 2);
    EXPECT_EQ(mManager.CountUndo(), 1);
    mManager.RevertNewestUndo();
    EXPECT_EQ(mValue, 0);
    EXPECT_FALSE(mManager.CanUndo());
    EXPECT_FALSE(mManager.CanRedo());

    Record("c", 3);
    mManager.Undo();
    Record("d", 4);
    // Recording "d" already emptied the redo list, so Clear is what empties the undo list holding
    // "d".
    mManager.Clear();
    EXPECT_FALSE(mManager.CanUndo());
    EXPECT_FALSE(mManager.CanRedo());
}

TEST(ZTransactionTest, MemoAccessAndNames)
{
    ZTransaction transaction;
    EXPECT_FALSE(transaction.GetMemo(0));
    EXPECT_FALSE(transaction.GetName());
    int v = 0;
    std::vector<std::string> log;
    transaction.AddMemo(boost::make_shared<SwapMemo>(v, 1, log, "m"));
    EXPECT_TRUE(transaction.GetMemo(0));
    EXPECT_FALSE(transaction.GetMemo(1));
    EXPECT_FALSE(transaction.GetMemo(-1));
    transaction.SetName(ZString("Name"));
    auto name = transaction.GetName();
    name->Append(ZString("changed"));
    EXPECT_EQ(Text(transaction.GetName()), "Name"); // a copy
    transaction.ClearMemos();
    EXPECT_EQ(transaction.CountMemos(), 0);
}
