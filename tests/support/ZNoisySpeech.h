#pragma once

// Test helper: pink noise alone, then a speech-like voice (a gliding harmonic tone in syllables)
// over it at a given signal-to-noise ratio: what an adaptive noise floor learns from and then
// works on. The same samples on every channel.

#include "ZWavFile.h"

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace osmy
{

inline ZAudioClip NoiseThenSpeech(int channels, int rate, double noiseSeconds, double speechSeconds, double snrDb)
{
    const auto noiseFrames = static_cast<std::size_t>(noiseSeconds * rate);
    const auto frames = noiseFrames + static_cast<std::size_t>(speechSeconds * rate);
    std::mt19937 random(11);
    std::normal_distribution<double> white(0.0, 1.0);
    std::vector<double> noise(frames), voice(frames, 0.0);
    double b0 = 0, b1 = 0, b2 = 0, noisePower = 0, voicePower = 0;
    for (std::size_t k = 0; k < frames; ++k) // a three-pole approximation of a 1/f slope
    {
        const double w = white(random);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        noise[k] = b0 + b1 + b2 + w * 0.1848;
        noisePower += noise[k] * noise[k];
    }
    double phase = 0.0;
    for (std::size_t k = noiseFrames; k < frames; ++k)
    {
        const double t = static_cast<double>(k - noiseFrames) / rate;
        const double syllable = std::pow(std::max(0.0, std::sin(2.0 * M_PI * 3.0 * t)), 2.0);
        phase += 2.0 * M_PI * (120.0 + 20.0 * std::sin(2.0 * M_PI * 0.7 * t)) / rate;
        double sum = 0.0;
        for (int h = 1; h < 12; ++h)
            sum += std::sin(h * phase) / h;
        voice[k] = syllable * sum;
        voicePower += voice[k] * voice[k];
    }
    const double noiseRms = 0.02;
    const double noiseScale = noiseRms / std::sqrt(noisePower / static_cast<double>(frames));
    const double voiceRms = voicePower > 0.0 ? std::sqrt(voicePower / static_cast<double>(frames - noiseFrames)) : 1.0;
    const double voiceScale = noiseRms * std::pow(10.0, snrDb / 20.0) / voiceRms;
    ZAudioClip clip;
    clip.sampleRate = rate;
    clip.format = ZWavFile::WavFormat(-32);
    clip.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(frames));
    for (auto& channel : clip.channels)
        for (std::size_t k = 0; k < frames; ++k)
            channel[k] = static_cast<float>(noiseScale * noise[k] + voiceScale * voice[k]);
    return clip;
}

} // namespace osmy
