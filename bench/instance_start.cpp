// Time from creating an instance to its first processed block, as a host sees
// it: purlane_vst.so of this build loaded by path, the entry called, the effect
// opened, rate and block size set, resumed, one block through processReplacing.
// The first instance of the process includes loading the module (and its
// one-time set-up); the later ones show what each further track costs.
//
//   instance_start [INSTANCES]     (default 5; prints milliseconds per instance)

#include "ZHostedEffect.h"
#include "ZVstModule.h"

#include <boost/make_shared.hpp>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

using namespace osmy;

namespace {

double Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// CPU time of the whole process (every thread), ms: on a loaded machine the
// wall clock also counts the time others had the core.
double CpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 5;
    if (count < 1 || count > 64) {
        std::fprintf(stderr, "usage: instance_start [INSTANCES]   (1..64)\n");
        return 2;
    }
    try {
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        const std::filesystem::path module = self.parent_path().parent_path() / "purlane_vst.so";
        constexpr int kBlock = 512;
        std::vector<float> in(kBlock, 0.0f), out(kBlock, 0.0f);
        for (int i = 0; i < kBlock; ++i)
            in[static_cast<std::size_t>(i)] = 0.25f * static_cast<float>((i * 7919) % 200 - 100) / 100.0f;
        float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {out.data(), out.data() + 0};
        std::vector<float> out2(kBlock);
        outs[1] = out2.data();

        std::vector<std::unique_ptr<ZHostedEffect>> effects;
        boost::shared_ptr<ZVstModule> loaded;
        for (int n = 0; n < count; ++n) {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = CpuMilliseconds();
            if (!loaded)
                loaded = boost::make_shared<ZVstModule>(module.string());
            ZHostOptions options;
            options.sampleRate = 44100.0f;
            options.blockSize = kBlock;
            auto effect = std::make_unique<ZHostedEffect>(loaded, options);
            effect->SetSampleRate(44100.0f);
            effect->SetBlockSize(kBlock);
            effect->Resume();
            effect->Process(ins, outs, kBlock);
            const double ms = Milliseconds(start);
            const double cpu = CpuMilliseconds() - cpuStart;
            std::printf("instance %d: %.2f ms to the first processed block (cpu %.2f ms)%s\n", n + 1, ms, cpu,
                        n == 0 ? " (module load included)" : "");
            effects.push_back(std::move(effect));
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "instance_start: %s\n", e.what());
        return 1;
    }
}
