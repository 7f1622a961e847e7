#pragma once

// The build folder the running test binary belongs to (binaries live in <build>/tests/). Found at
// run time rather than compiled in, so test objects do not depend on where the tree was cloned.

#include <filesystem>
#include <string>

namespace osmy::test
{

inline std::string TestBuildDir()
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : exe.parent_path().parent_path().string();
}

} // namespace osmy::test
