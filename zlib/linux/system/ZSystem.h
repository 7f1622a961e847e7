#pragma once

namespace osmy {

// The framework asks which Windows generation it runs on to pick code paths.
// Linux answers as an emulated NT major version 6, so the "Vista" paths are
// taken; tests can pretend to be another version through one hook.
class ZSystem
{
public:
    static bool IsWinXP();    // major version 5
    static bool IsWinVista(); // major version 6
    static int GetMajorVersion();

    // Test hook: makes the emulated system answer `major`; 0 restores the default.
    static void SetMajorVersionForTest(int major);

    static constexpr int kEmulatedMajorVersion = 6;
};

} // namespace osmy
