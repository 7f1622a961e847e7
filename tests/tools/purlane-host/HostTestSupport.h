#pragma once

// What the purlane-host suites share: the command run in process, test audio, the executable run
// through the shell, and a folder's listing.

#include "ZPurlaneHostCommand.h"
#include "ZWavFile.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace osmy::hosttest
{

struct Result
{
    int code;
    std::string out;
    std::string err;
};

inline Result Host(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = ZPurlaneHostCommand::Run(args, out, err);
    return {code, out.str(), err.str()};
}

// Deterministic noise, a different stream per channel, within ±0.5.
inline ZAudioClip Noise(int rate, double seconds, int channels, int format, unsigned seed = 7)
{
    ZAudioClip clip;
    clip.sampleRate = rate;
    clip.format = format;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    const auto frames = static_cast<std::size_t>(std::lround(seconds * rate));
    clip.channels.assign(channels, std::vector<float>(frames));
    for (auto& channel : clip.channels)
        for (float& v : channel)
            v = uniform(random);
    return clip;
}

inline std::string Bytes(const std::string& path)
{
    // In one read, not a character at a time: the metadata tests read outputs of many megabytes.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Runs a command line through the shell (for limits set with ulimit, and redirections), with its
// standard error in output; returns its exit status, or 128 + the signal that ended it.
inline int Shell(const std::string& command, std::string& output)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace osmy::hosttest
