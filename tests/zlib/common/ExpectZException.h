#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ZException.h"

// Runs f and expects a ZException with the given code and message.
template <typename F>
void ExpectZException(F f, int code, const std::string& message)
{
    try {
        f();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const osmy::ZException& e) {
        EXPECT_EQ(e.GetCode(), code);
        EXPECT_EQ(e.GetMessage().ToStdString(), message);
    }
}
