#pragma once

// A standard vector guarded by its own named lock (a ZSemaphore of count 1). Clear takes the
// lock; appending, walking and erasing are made by the owner while it holds GetLock().

#include "ZSemaphore.h"

#include <cstddef>
#include <vector>

namespace osmy
{

template <class T> class ZLockedVector
{
public:
    explicit ZLockedVector(const char* name = "") : mLock(name, 1) {}
    // Destroys the entries (the vector's own destructor); nobody else may use it by now.
    ~ZLockedVector() = default;

    ZLockedVector(const ZLockedVector&) = delete;
    ZLockedVector& operator=(const ZLockedVector&) = delete;

    void Clear()
    {
        mLock.Acquire();
        mItems.clear();
        mLock.Release();
    }

    // Appends a copy of the entry under the lock; returns the result of the lock's Release.
    int PushBack(const T& entry)
    {
        mLock.Acquire();
        mItems.push_back(entry);
        return mLock.Release();
    }

    std::size_t Size() const { return mItems.size(); }
    bool IsEmpty() const { return mItems.empty(); }

    ZSemaphore& GetLock() { return mLock; }
    std::vector<T>& GetItems() { return mItems; }
    const std::vector<T>& GetItems() const { return mItems; }

private:
    ZSemaphore mLock;
    std::vector<T> mItems;
};

} // namespace osmy
