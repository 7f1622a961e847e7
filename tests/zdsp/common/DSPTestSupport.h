#pragma once

#include "ZBuffer.h"
#include "ZException.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace osmy::test {

using BufferPtr = std::unique_ptr<ZBuffer>;

inline BufferPtr MakeBuffer(unsigned n, float value = 0.0f)
{
    BufferPtr b(new ZBuffer(n, "test"));
    b->Fill(value);
    return b;
}

inline BufferPtr MakeBuffer(const std::vector<float>& values)
{
    BufferPtr b(new ZBuffer(static_cast<uint32_t>(values.size()), "test"));
    for (size_t i = 0; i < values.size(); ++i)
        b->GetData()[i] = values[i];
    return b;
}

// Uniform noise in [-1, 1) from a fixed seed.
inline void FillNoise(ZBuffer* b, std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (uint32_t i = 0; i < b->GetLength(); ++i)
        b->GetData()[i] = dist(rng);
}

// Runs f and checks that it throws a ZException with this code and text.
inline void ExpectZException(const std::function<void()>& f, int code, const std::string& text)
{
    try {
        f();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const ZException& e) {
        EXPECT_EQ(e.GetCode(), code);
        EXPECT_EQ(e.GetMessage().ToStdString(), text);
    }
}

} // namespace osmy::test
