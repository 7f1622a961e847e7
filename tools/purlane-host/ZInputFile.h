#pragma once

// Whole small input files for both command-line hosts (plug-in states, presets, chunks). Only a
// regular file is read, and never more than a stated number of bytes: a device, a pipe or a
// folder given by mistake gives a clear error instead of an endless or failing read.

#include <cstdint>
#include <string>

namespace osmy
{

class ZInputFile
{
public:
    // The most a state, preset or chunk file may hold; both hosts take the same.
    static constexpr std::uintmax_t kMaxStateBytes = 64u << 20;
    static constexpr const char* kMaxStateText = "64 MiB";

    // The whole file. Throws ZHostError for a missing file, anything but a regular file, a file
    // over maxBytes (what names the contents in that message) or a read error.
    static std::string ReadWhole(const std::string& path, std::uintmax_t maxBytes = kMaxStateBytes,
                                 const std::string& what = "a plug-in state");

    // Throws ZHostError for '-', which is never taken for standard input: it has a name of its own.
    static void RefuseDash(const std::string& path);
    // Why path cannot be reached, from stat's error: "no such file: PATH" only when it does not
    // exist; otherwise the system's reason ("Permission denied", "File name too long").
    static std::string Unreachable(const std::string& path, int error);
};

} // namespace osmy
