// Fuzz target for raw audio files and edit lists: the first bytes choose the
// format a raw file is opened with (channels, bytes per sample, mode), the
// rest is the file's content and a script of reads, writes and edits run over
// the file and an edit list made from it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ZAudioBlend.h"
#include "ZAudioEDL.h"
#include "ZAudioEdit.h"
#include "ZBuffer.h"
#include "ZException.h"
#include "ZFile.h"
#include "ZRawData.h"

namespace
{

using namespace osmy;

// Each run stores a result here through a volatile, so the reads and the value they produce are
// kept.
volatile float gSink;

// Hands out the input bytes in order; once they run out, every Byte() is 0, so a short input still
// gives a complete script.
struct Script
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    // The result always lies in -8..4087 (0..4080 plus 0..15, minus 8). An exhausted script gives
    // -8.
    int64_t Frames() { return static_cast<int64_t>(Byte()) * 16 + Byte() % 16 - 8; }
};

// Owns count buffers of length frames, with a matching vector of raw pointers for the calls that
// take ZBuffer**. A count of zero or less leaves both vectors empty.
struct Buffers
{
    Buffers(int count, uint32_t length)
    {
        for (int c = 0; c < count; ++c)
        {
            owned.emplace_back(new ZBuffer(length, "ZBuffer"));
            pointers.push_back(owned.back().get());
        }
    }
    std::vector<std::unique_ptr<ZBuffer>> owned;
    std::vector<ZBuffer*> pointers;
};

std::string TempPath()
{
    // The process id keeps fuzz processes that run at the same time from writing one shared file.
    return "/tmp/audiodata_fuzz_" + std::to_string(::getpid()) + ".raw";
}

void RunList(const boost::shared_ptr<ZAudioData>& source, Script& script)
{
    // The list spans at most the first 4096 frames of the source.
    const int64_t length = std::min<int64_t>(source->GetLength(), 4096);
    ZAudioEDL list(source, ZRange(0, length), ZRange(script.Frames(), script.Frames() + length));
    const int edits = script.Byte() % 6;
    for (int i = 0; i < edits; ++i)
    {
        std::vector<int> map;
        for (int c = 0; c < source->GetChannels(); ++c)
            map.push_back(static_cast<int8_t>(script.Byte()) % 5);
        const int64_t start = script.Frames();
        const int64_t editLength = script.Frames();
        ZAudioEditPtr edit(new ZAudioEdit(source, nullptr, ZRange::FromStartLength(start, editLength),
                                          ZRange::FromStartLength(script.Frames(), editLength), map, nullptr));
        edit->SetHeadBlendEnabled(script.Byte() & 1);
        edit->SetTailBlendEnabled(script.Byte() & 1);
        // The signed byte times 8 gives a tail blend length from -1024 to 1016 frames.
        edit->GetTailBlend().SetFrameCount(static_cast<int8_t>(script.Byte()) * 8);
        list.AddEdit(edit);
    }
    list.UpdateLength();
    ZAudioEditPtr first, second;
    list.InsertAudio(script.Frames(), first, second);
    boost::shared_ptr<ZRange> stretch;
    list.FindEditAt(script.Frames(), first, stretch);
    list.SetMixdownMode(script.Byte() % 3);
    // The clamp keeps the buffers non-empty, so index frames - 1 below is valid.
    const int64_t frames = std::clamp<int64_t>(script.Frames(), 1, 4096);
    Buffers out(source->GetChannels(), static_cast<uint32_t>(frames));
    list.Read(out.pointers.data(), source->GetChannels(), frames, script.Frames());
    gSink = out.owned[0]->GetData()[frames - 1];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // The signed remainder gives -5..5, so zero and negative channel counts and widths reach
    // ZRawData.
    const int channels = static_cast<int8_t>(data[0]) % 6;
    const int width = static_cast<int8_t>(data[1]) % 6;
    const int mode = data[2] % 4;
    // The file content is data[3] * 8 bytes, at most the bytes after the 4-byte header. For
    // example, size 20 with data[3] = 3 gives min(24, 16) = 16.
    size_t contentSize = size > 3 ? data[3] * 8 : 0;
    contentSize = std::min(contentSize, size - std::min<size_t>(size, 4));
    const std::string path = TempPath();
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data + std::min<size_t>(size, 4), 1, contentSize, f);
        std::fclose(f);
    }
    // The script begins after the file content, so no byte serves both purposes. With size 3 it
    // starts exhausted.
    Script script{data, size, std::min(size, 4 + contentSize)};
    try
    {
        ZFilePtr file(new ZFile(ZString("audiodata_fuzz.raw"), ZString(path.c_str()), ZString("raw")));
        boost::shared_ptr<ZRawData> raw(new ZRawData(file, 44100.0f, channels, width, mode));
        Buffers buffers(channels, 512);
        for (int step = script.Byte() % 8; step > 0; --step)
        {
            const int64_t frames = script.Frames();
            // A ZException from one read or write ends only that step, and the loop goes on.
            try
            {
                if (script.Byte() & 1)
                    raw->Write(buffers.pointers.data(), channels, frames);
                else
                    gSink = static_cast<float>(raw->Read(buffers.pointers.data(), channels, frames, script.Frames()));
            }
            catch (const ZException&)
            {
            }
        }
        raw->Flush();
        if (mode != 2 && raw->GetLength() > 0)
            RunList(raw->ReadOnlyCopy(), script);
    }
    catch (const ZException&)
    {
    }
    ::unlink(path.c_str());
    // The temporary file has already been removed, also after a caught ZException.
    return 0;
}
