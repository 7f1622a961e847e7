// The full chain over 10 s of stereo at 48 kHz, host blocks of 512, for an
// instruction count under callgrind (bench/callgrind.sh). Only the audio
// callbacks count: callgrind collects inside PurlaneBenchAudio alone.
//
//   chain_instructions [defaults|everything_on [BLOCK]]   (BLOCK: host block, default 512)

#include "support/BenchMaterial.h"
#include "support/BenchProduct.h"

#include "ZDenormalGuard.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <algorithm>
#include <exception>
#include <vector>

using namespace osmy;
using namespace osmy::bench;

namespace {
constexpr float kRate = 48000.0f;
int kBlock = 512;
constexpr float kSeconds = 10.0f;
} // namespace

// The audio side of the whole run; its name is what callgrind toggles on.
extern "C" __attribute__((noinline, visibility("default"))) void
PurlaneBenchAudio(ProductInstance& product, const std::vector<Signal>& in, std::vector<Signal>& out)
{
    const std::size_t blocks = in[0].size() / kBlock;
    for (std::size_t b = 0; b < blocks; ++b) {
        const float* ins[2] = {in[0].data() + b * kBlock, in[1].data() + b * kBlock};
        float* outs[2] = {out[0].data() + b * kBlock, out[1].data() + b * kBlock};
        product.ProcessBlock(ins, outs, kBlock);
    }
}

int main(int argc, char** argv)
{
    const bool everything = argc > 1 && std::strcmp(argv[1], "everything_on") == 0;
    if (argc > 1 && !everything && std::strcmp(argv[1], "defaults") != 0) {
        std::fprintf(stderr, "usage: chain_instructions [defaults|everything_on]\n");
        return 2;
    }
    if (argc > 2)
        kBlock = std::max(16, std::atoi(argv[2]));
    try {
        ZDenormalGuard guard;
        ProductInstance product(kRate, kBlock);
        product.Apply(everything ? ChainSettings::EverythingOn : ChainSettings::Defaults);
        const std::vector<Signal> in = BenchStereo(kRate, kSeconds);
        std::vector<Signal> out(2, Signal(in[0].size()));
        // The idle tick runs between the 10 s of audio as it would beside it:
        // 41 ms of audio per slice, the tick outside the counted function.
        const std::size_t slice = static_cast<std::size_t>(kBlock) * 4;
        std::vector<Signal> sliceIn(2, Signal(slice)), sliceOut(2, Signal(slice));
        for (std::size_t at = 0; at + slice <= in[0].size(); at += slice) {
            for (int c = 0; c < 2; ++c)
                std::copy(in[c].begin() + static_cast<std::ptrdiff_t>(at),
                          in[c].begin() + static_cast<std::ptrdiff_t>(at + slice), sliceIn[c].begin());
            PurlaneBenchAudio(product, sliceIn, sliceOut);
            for (int c = 0; c < 2; ++c)
                std::copy(sliceOut[c].begin(), sliceOut[c].end(), out[c].begin() + static_cast<std::ptrdiff_t>(at));
            product.Tick();
        }
        double sum = 0.0;
        for (float x : out[0])
            sum += static_cast<double>(x) * x;
        std::printf("chain_instructions: %s, %.0f s stereo at %.0f Hz, output energy %.6g\n",
                    everything ? "everything_on" : "defaults", static_cast<double>(kSeconds),
                    static_cast<double>(kRate), sum);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chain_instructions: %s\n", e.what());
        return 1;
    }
}
