#pragma once

// What a WAV file's chunks say, read here rather than through the audio library: so the library
// never walks them (its walk spins on some sizes), to say in the host's words why a file cannot be
// read (the library's own texts describe its internals), and to notice a file that holds less
// audio than its header announces.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace osmy
{

class ZWavInput;

// What a WAV file holds beside its samples that a render keeps: its Broadcast WAV description, its
// INFO strings, and of a WAVE_FORMAT_EXTENSIBLE header the speaker positions and the bits of each
// sample that carry the signal. Outputs write its chunks themselves (Chunks), the same bytes into a
// file and a pipe, so nothing of it depends on what the audio library's header can hold.
struct ZWavMetadata
{
    std::string bext;              // the 'bext' chunk's body, as it was (at least its 602 bytes of fields)
    std::string info;              // the fields of its LIST chunks of type INFO, whole, each padded to even
    bool extensible = false;       // its format chunk is WAVE_FORMAT_EXTENSIBLE
    std::uint32_t channelMask = 0; // of an extensible format: its speaker positions
    int validBits = 0;             // of an extensible format: bits of each sample that count
    bool infoFull = false;         // INFO fields came past the kMaxChunk kept of them all: no more are
    // What of it could not be kept (cut, or malformed), and why: for the output's note.
    std::vector<std::pair<std::string, std::string>> lost;

    bool Empty() const { return bext.empty() && info.empty() && !extensible; }
    // Keeps a chunk of id (a 'bext', or a LIST of type INFO: its fields join those of any before
    // it) whose header gave it size bytes, of which body holds the first (all of them, or as many as
    // kMaxChunk or the input allowed) and the input held held (the input ends inside it where that
    // is less than size); false for any other chunk. bigEndian: of a RIFX file.
    bool Take(const std::string& id, const std::string& body, std::uint64_t size, bool bigEndian = false,
              std::uint64_t held = UINT64_MAX);
    // Names what could not be kept, and why (a bounded list: past its length, "other metadata").
    void Lose(const std::pair<std::string, std::string>& what);
    // Reads the extensible part of a format chunk of length bytes at f (at least 24 of them there).
    void TakeFormat(const unsigned char* f, std::uint64_t length, bool bigEndian);
    // Its 'bext' and LIST/INFO chunks as an output holds them (either may be absent).
    std::string Chunks() const;

    // Bytes of a metadata chunk kept: a 'bext' is 602 bytes and its coding history, which is cut
    // (and said to be) only beyond this.
    static constexpr std::uint64_t kMaxChunk = 16u << 20;
};

struct ZWavHeader
{
    // WAV format tags.
    static constexpr int kFormatPcm = 0x0001;
    static constexpr int kFormatFloat = 0x0003;
    static constexpr int kFormatAlaw = 0x0006;
    static constexpr int kFormatMulaw = 0x0007;
    static constexpr int kFormatExtensible = 0xFFFE;

    bool isWav = false;     // a RIFF, RIFX or RF64 container of type WAVE
    bool bigEndian = false; // RIFX
    bool wide = false;      // RF64
    bool hasFormat = false; // its 'fmt ' chunk came before the audio
    std::string format;     // that chunk's body (its first kMaxFormat bytes)
    int encoding = 0;       // WAV format tag (of the sub-format, for WAVE_FORMAT_EXTENSIBLE)
    int channels = 0;
    std::int64_t sampleRate = 0;
    int bits = 0;
    std::uint64_t riffEnd = 0; // offset of the end its RIFF (or RF64) size gives; 0 when it leaves it open
    bool hasData = false;
    bool dataSizeKnown = false;      // not an UnknownLength of a file written as a stream
    std::uint64_t dataAnnounced = 0; // bytes, as the header says
    std::uint64_t dataStart = 0;     // offset of the audio's first byte
    std::uint64_t dataHeld = 0;      // bytes a regular file holds from there on
    ZWavMetadata metadata;           // before the audio, and after it once walked there
    int blockAlign = 0;              // of block-coded audio: bytes of a block
    int samplesPerBlock = 0;         // of block-coded audio: frames a block decodes to

    static constexpr int kFormatMsAdpcm = 0x0002;
    static constexpr int kFormatImaAdpcm = 0x0011;
    static constexpr int kFormatGsm = 0x0031;

    // Takes the block size and frames per block from a format chunk of length bytes at f (at
    // least 16 of them there, 20 for the frames per block).
    void TakeBlockSize(const unsigned char* f, std::uint64_t length, bool bigEndian);
    // Bytes of a format chunk kept (block-coded audio is handed to the audio library under it).
    static constexpr std::uint64_t kMaxFormat = 1024;
    // Bytes of a stream after its audio passed over (neither metadata kept nor audio) past which it
    // is read no further than the chunk they end in: what may follow is named as lost.
    static constexpr std::uint64_t kMaxPassedAfterAudio = 64u << 20;

    // The one walk of a WAV file's chunks, for a file and a stream alike: from in's start to its
    // audio (in is then at the audio's first byte, when there is one). A chunk's size is believed
    // only as far as the input goes; however many chunks there are, the walk reads on to the
    // audio. isWav false: not a RIFF, RIFX or RF64 file of type WAVE (its first 12 bytes read).
    // An audio chunk of size 0 right after whose header a chunk begins that the RIFF size covers
    // is empty; else a size of 0 leaves the length open (UnknownLength).
    static ZWavHeader Walk(ZWavInput& in);
    // On from the end of the audio (in at the byte after its announced size): the metadata of the
    // chunks there join that before it. After a chunk of an odd size (the audio's too) the next
    // begins at its pad byte's place or, where its writer left that out, right after it: of the
    // two, the one where a chunk begins that fits the input (ChunkAhead), the pad byte's place
    // first. A second audio chunk is passed over (never read as audio). What is passed over is
    // named as lost unless it is all zeros: bytes where no chunk begins, a pad byte that is not 0,
    // a chunk or a chunk's header in which the input ends. A stream is read no further than the
    // chunk in which kMaxPassedAfterAudio bytes of others end; what may follow is named as lost.
    void WalkAfterAudio(ZWavInput& in);
    // How well a chunk whose header would begin at ahead[at] (held bytes of the input there, which
    // ends with them where ended) fits: 0, none begins (no whole header, no chunk's id); 1, one
    // begins; 2, and it ends within limit bytes of ahead (what is left of the input or its RIFF
    // size); 3, and what follows it, as far as ahead shows, is a chunk, the end of the input or
    // of limit, or zeros to the input's end.
    static int ChunkAhead(const unsigned char* ahead, std::size_t held, bool ended, std::size_t at,
                          std::uint64_t limit, bool bigEndian);
    // Four bytes at id that may be a chunk's id (printable characters).
    static bool IsChunkId(const unsigned char* id);
    // Reads the header of path, and of a regular file the chunks after its audio too; a file
    // that is no WAV file, or no regular file, gives isWav false.
    static ZWavHeader Read(const std::string& path);

    // Why a WAV file cannot be read, in the host's words; empty when the header shows nothing
    // wrong (or the file is no WAV file). Without ofEncoding, an encoding not known here is no
    // problem yet (the audio library may decode it).
    std::string Problem(const std::string& path, bool ofEncoding = true) const;
    // Of IMA and MS ADPCM, why the format chunk's block size and samples per block cannot be
    // decoded (the field that is wrong); else empty.
    std::string BlockProblem() const;
    // Of the encodings read here as raw samples, and the block-coded ones the library decodes.
    bool KnownEncoding() const;
    // Frames the header announces for its audio data (0 when unknown or block-coded).
    std::int64_t FramesAnnounced() const;
    std::uint64_t FrameBytes() const;
    // Of block-coded audio, the frames the audio library decodes from bytes bytes of it (a block
    // begun counts whole for IMA ADPCM and GSM, not for MS ADPCM, as the library reads them);
    // with whole, only the frames of the blocks complete in them. 0 without a block size.
    std::int64_t BlockFrames(std::uint64_t bytes, bool whole) const;
    // Block-coded encodings the audio library decodes (IMA and MS ADPCM, GSM 6.10): read through
    // it whole, a pipe's too.
    static bool IsBlockCoded(int encoding);
    // A data size that a writer which did not know it puts in a header (a WAV file written into a
    // pipe): 0, or about the most its field holds (0xFFFFFFFF, 0x7FFFFFFF and the like); wide for
    // RF64's 64-bit field.
    static bool UnknownLength(std::uint64_t bytes, bool wide);
    // A field of bytes bytes at p, little-endian (big-endian in a RIFX file).
    static std::uint64_t Field(const unsigned char* p, int bytes, bool bigEndian);
};

} // namespace osmy
