#pragma once

// A standard list guarded by its own named lock (a ZSemaphore of count 1). PushBack and Clear
// take the lock; walks, At and Remove are made by the owner while it holds GetLock().

#include "ZSemaphore.h"

#include <cstddef>
#include <list>

namespace osmy
{

template <class T> class ZLockedList
{
public:
    explicit ZLockedList(const char* name = "") : mLock(name, 1) {}
    // Empties the list without the lock: nobody else may use a list that is being destroyed.
    ~ZLockedList() { ClearNodes(); }

    ZLockedList(const ZLockedList&) = delete;
    ZLockedList& operator=(const ZLockedList&) = delete;

    // Appends a copy of the entry under the lock; returns the result of the lock's Release.
    int PushBack(const T& entry)
    {
        mLock.Acquire();
        mItems.push_back(entry);
        return mLock.Release();
    }

    void Clear()
    {
        mLock.Acquire();
        mItems.clear();
        mLock.Release();
    }

    // Erases all entries without taking the lock (the caller holds it or is alone).
    void ClearNodes() { mItems.clear(); }

    // The n-th entry counted from 0, or a default entry when there are not that many. The
    // caller holds the lock or is alone.
    T At(std::size_t n) const
    {
        if (n >= mItems.size())
            return T();
        auto it = mItems.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(n));
        return *it;
    }

    // Erases every entry equal to the given one. The caller holds the lock or is alone.
    void Remove(const T& entry) { mItems.remove(entry); }

    std::size_t Size() const { return mItems.size(); }
    bool IsEmpty() const { return mItems.empty(); }

    ZSemaphore& GetLock() { return mLock; }
    std::list<T>& GetItems() { return mItems; }
    const std::list<T>& GetItems() const { return mItems; }

private:
    ZSemaphore mLock;
    std::list<T> mItems;
};

} // namespace osmy
