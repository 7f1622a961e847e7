#pragma once

// Synthetic test material with its ground truth: a clean signal (speech-like
// or music-like, with pauses), and the disturbances added to it, each kept
// apart so a measurement knows exactly what was added and where. Every
// generator takes a seed; the same seed gives the same samples.

#include <cstdint>
#include <vector>

namespace osmy::bench {

using Signal = std::vector<float>;

enum class Source { Speech, Music };
enum class NoiseColour { None, White, Pink };

struct MaterialSpec
{
    Source source = Source::Speech;
    float rate = 44100.0f;
    float seconds = 10.0f;
    // Noise-only lead-in (for learning a profile) and pauses come from the source.
    float leadIn = 1.5f;
    NoiseColour noise = NoiseColour::None;
    float snrDB = 10.0f; // clean power in active parts over noise power
    float humHz = 0.0f;  // 0: no hum
    int humHarmonics = 9;
    float humDB = -30.0f; // fundamental level, dBFS (harmonic h at 1/h of it)
    bool rumble = false;
    float clicksPerSecond = 0.0f;
    float cracklePerSecond = 0.0f;
    unsigned seed = 1;
};

struct Material
{
    float rate = 44100.0f;
    // Per channel (stereo): clean, each disturbance, and their sum.
    std::vector<Signal> clean, noise, hum, rumble, clicks, input;
    // Per sample: 1 where the source is active (not a pause or the lead-in).
    std::vector<uint8_t> active;
    // Onsets of clicks (frames; crackle not included).
    std::vector<std::size_t> clickAt;
    std::size_t leadInFrames = 0;
};

Material MakeMaterial(const MaterialSpec& shape);

// Stereo signal for the benchmarks: music-like with pink noise, hum and clicks.
std::vector<Signal> BenchStereo(float rate, float seconds, unsigned seed = 1);

} // namespace osmy::bench
