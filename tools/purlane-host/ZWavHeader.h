#pragma once

// What a WAV file's header says, read here rather than through the audio library: to say in the
// host's words why a file cannot be read (the library's own texts describe its internals), and to
// notice a file that holds less audio than its header announces.

#include <cstdint>
#include <string>

namespace osmy
{

struct ZWavHeader
{
    // WAV format tags.
    static constexpr int kFormatPcm = 0x0001;
    static constexpr int kFormatFloat = 0x0003;
    static constexpr int kFormatAlaw = 0x0006;
    static constexpr int kFormatMulaw = 0x0007;
    static constexpr int kFormatExtensible = 0xFFFE;

    bool isWav = false;     // a RIFF, RIFX or RF64 container of type WAVE
    bool hasFormat = false; // its 'fmt ' chunk came before the audio
    int encoding = 0;       // WAV format tag (of the sub-format, for WAVE_FORMAT_EXTENSIBLE)
    int channels = 0;
    std::int64_t sampleRate = 0;
    int bits = 0;
    bool hasData = false;
    bool dataSizeKnown = false;      // not an UnknownLength of a file written as a stream
    std::uint64_t dataAnnounced = 0; // bytes, as the header says
    std::uint64_t dataHeld = 0;      // bytes the file holds from the chunk's start

    // Reads the header of path; a file that is no WAV file, or no regular file, gives isWav false.
    static ZWavHeader Read(const std::string& path);

    // Why a WAV file the audio library refused cannot be read, in the host's words; empty when
    // the header shows nothing wrong (or the file is no WAV file).
    std::string Problem(const std::string& path) const;
    // Frames the header announces for its audio data (0 when unknown or block-coded).
    std::int64_t FramesAnnounced() const;
    std::uint64_t FrameBytes() const;
    // A data size that a writer which did not know it puts in a header (a WAV file written into a
    // pipe): 0, or about the most its field holds (0xFFFFFFFF, 0x7FFFFFFF and the like); wide for
    // RF64's 64-bit field.
    static bool UnknownLength(std::uint64_t bytes, bool wide);
    // A field of bytes bytes at p, little-endian (big-endian in a RIFX file).
    static std::uint64_t Field(const unsigned char* p, int bytes, bool bigEndian);
};

} // namespace osmy
