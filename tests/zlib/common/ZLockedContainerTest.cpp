/*
 * Exercises ZLockedList and ZLockedVector, containers whose operations go through a named lock
 * that GetLock exposes. The tests cover push, indexing, removing equal entries, Clear, releasing
 * shared entries on destruction, and concurrent PushBack. After Clear, the tests read the lock
 * count back to 1. The Tracked entries count their destructions.
 */
#include "ZLockedList.h"
#include "ZLockedVector.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace osmy;

namespace
{
// Counts destructions, so a test sees each entry released exactly once.
struct Tracked
{
    explicit Tracked(int* d) : destroyed(d) {}
    ~Tracked() { ++*destroyed; }
    int* destroyed;
};
using Ptr = boost::shared_ptr<Tracked>;
} // namespace

TEST(ZLockedListTest, PushAtRemoveAndClear)
{
    ZLockedList<int> list("discretelist");
    EXPECT_EQ(list.GetLock().GetName(), "discretelist");
    for (int v : {1, 2, 1, 3})
        EXPECT_EQ(list.PushBack(v), 0);
    EXPECT_EQ(list.At(0), 1);
    EXPECT_EQ(list.At(3), 3);
    EXPECT_EQ(list.At(4), 0); // past the end: a default entry, never a walk off the list

    // The test holds the lock itself around Remove and releases it before reading the items.
    list.GetLock().Acquire();
    list.Remove(1); // every equal entry
    list.GetLock().Release();
    EXPECT_EQ(list.GetItems(), (std::list<int>{2, 3}));

    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetLock().GetCount(), 1); // the lock is free again
}

// One shared entry pushed twice and one distinct entry: two objects, so exactly two destructions
// when the list goes.
TEST(ZLockedListTest, DestroyingReleasesEachEntryOnce)
{
    int destroyed = 0;
    boost::weak_ptr<Tracked> watch;
    {
        ZLockedList<Ptr> list("");
        auto entry = boost::make_shared<Tracked>(&destroyed);
        watch = entry;
        list.PushBack(entry);
        list.PushBack(entry);
        list.PushBack(boost::make_shared<Tracked>(&destroyed));
        // Drops the local reference so only the list keeps the entry alive until the scope ends.
        entry.reset();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(destroyed, 2);
}

TEST(ZLockedListTest, ConcurrentPushBackKeepsEveryEntry)
{
    ZLockedList<int> list("shared");
    std::vector<std::thread> threads;
    // Four threads push 500 values each. Any update lost to a race would leave fewer than 2000
    // entries.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&list, t] {
            for (int i = 0; i < 500; ++i)
                list.PushBack(t * 1000 + i);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(list.Size(), 2000u);
}

TEST(ZLockedVectorTest, DestroyingReleasesEntriesWithoutClear)
{
    int destroyed = 0;
    {
        ZLockedVector<Ptr> vector("");
        vector.PushBack(boost::make_shared<Tracked>(&destroyed));
        // Changes the raw items directly under the lock. The destructor must still release both
        // entries without any call to Clear.
        vector.GetLock().Acquire();
        vector.GetItems().push_back(boost::make_shared<Tracked>(&destroyed));
        vector.GetLock().Release();
        EXPECT_EQ(vector.Size(), 2u);
    }
    EXPECT_EQ(destroyed, 2);
}

TEST(ZLockedVectorTest, ClearReleasesEntriesAndTheLock)
{
    int destroyed = 0;
    ZLockedVector<Ptr> vector("bays");
    vector.PushBack(boost::make_shared<Tracked>(&destroyed));
    vector.Clear();
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(vector.IsEmpty());
    EXPECT_EQ(vector.GetLock().GetCount(), 1);
}
