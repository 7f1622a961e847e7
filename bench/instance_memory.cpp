// Memory per product instance: N instances (everything on, stereo at 48 kHz,
// host blocks of 512) in one process, each having processed 2 s of audio.
// Reports the heap each instance holds (malloc's own accounting, so shared
// libraries and code do not count) and the growth of the process's peak
// resident set, both divided by N.
//
//   instance_memory [N]     (default 1)

#include "support/BenchMaterial.h"
#include "support/BenchProduct.h"

#include "ZDenormalGuard.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace osmy;
using namespace osmy::bench;

namespace {

double HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Peak resident set (VmHWM), bytes.
double PeakResident()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) * 1024.0;
    return 0.0;
}

void Exercise(ProductInstance& product, const std::vector<Signal>& in)
{
    product.Run(in);
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 1;
    if (count < 1 || count > 64) {
        std::fprintf(stderr, "usage: instance_memory [N]   (1..64 instances)\n");
        return 2;
    }
    try {
        ZDenormalGuard guard;
        constexpr float kRate = 48000.0f;
        const std::vector<Signal> in = BenchStereo(kRate, 2.0f);
        // One instance made and dropped first: what the process keeps for good
        // (registries, FFT plans' shared tables) is not an instance's cost.
        {
            ProductInstance warm(kRate, 512);
            warm.EverythingOn();
            Exercise(warm, in);
        }
        const double heapBefore = HeapBytes();
        const double peakBefore = PeakResident();
        std::vector<std::unique_ptr<ProductInstance>> instances;
        for (int i = 0; i < count; ++i) {
            instances.push_back(std::make_unique<ProductInstance>(kRate, 512));
            instances.back()->EverythingOn();
            Exercise(*instances.back(), in);
        }
        const double heap = (HeapBytes() - heapBefore) / count;
        const double peak = (PeakResident() - peakBefore) / count;
        std::printf("instances %d: heap per instance %.2f MB, peak resident growth per instance %.2f MB\n", count,
                    heap / 1048576.0, peak / 1048576.0);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "instance_memory: %s\n", e.what());
        return 1;
    }
}
