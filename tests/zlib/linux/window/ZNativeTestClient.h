/*
 * Test helpers for native windows. ZRecordingClient acts as the window procedure a native window
 * calls: it keeps every message in arrival order and can reply through a callback.
 * ZScopedTestClass registers a window class for its own lifetime and builds create parameters
 * naming that class and instance, so a backend can make a visible window that reports to a
 * recording client.
 */
#pragma once

#include "ZNativeWindow.h"
#include "ZWindowBackend.h"
#include "ZWindowClassTable.h"

#include <functional>
#include <vector>

namespace osmy::test {

// Records what a native window sends to its window procedure.
struct ZRecordingClient : ZNativeWindowClient
{
    struct Call
    {
        unsigned message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Call> calls;
    // When empty, every message gets 0; tests set it to change one reply, such as refusing
    // activation.
    std::function<long(unsigned, uintptr_t, intptr_t)> answer;

    long WindowProc(ZWindowHandle, unsigned message, uintptr_t wParam, intptr_t lParam) override
    {
        calls.push_back({message, wParam, lParam});
        return answer ? answer(message, wParam, lParam) : 0;
    }
    // Keeps only messages in the closed range [from, to], in the order they came; the defaults
    // keep them all.
    std::vector<unsigned> Messages(unsigned from = 0, unsigned to = ~0u) const
    {
        std::vector<unsigned> out;
        for (const Call& c : calls)
            if (c.message >= from && c.message <= to)
                out.push_back(c.message);
        return out;
    }
};

// Registers a class of its own for the length of a test.
struct ZScopedTestClass
{
    static constexpr uintptr_t kInstance = 0x7e57;
    explicit ZScopedTestClass(const char* name = "ZTestWindowClass") : name(name)
    {
        ZWindowClassRecord record;
        record.className = name;
        record.instance = kInstance;
        ZWindowClassTable::Register(record);
    }
    // Unregisters by name and instance, the same pair the constructor registered.
    ~ZScopedTestClass() { ZWindowClassTable::Unregister(name, kInstance); }
    ZNativeCreateParams Params(ZNativeWindowClient* client, ZRect rect = ZRect(0, 0, 100, 80)) const
    {
        ZNativeCreateParams params;
        params.className = name;
        params.instance = kInstance;
        params.rect = rect;
        params.visible = true;
        params.client = client;
        return params;
    }
    std::string name;
};

} // namespace osmy::test
