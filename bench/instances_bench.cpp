// Several product instances processing at once, one per thread, as a host
// with parallel tracks runs them: everything on, 44.1 kHz, host blocks of 512.
// One iteration is 1 s of stereo per thread; items/s is the frames all
// threads together pass per second. Nothing on the audio path is shared
// between instances, so this should scale with the cores (printed in the
// context as "cores"; runs go up to the cores this process may use, "usable
// cores", so `taskset -c 2-7` gives 1, 2, 4 and 6 threads).

#include "support/BenchMaterial.h"
#include "support/BenchProduct.h"

#include "ZDenormalGuard.h"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace osmy;
using namespace osmy::bench;

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;
constexpr int kMaxThreads = 8;

struct Instances
{
    std::vector<std::unique_ptr<ProductInstance>> products;
    std::vector<Signal> in;
};

// Made once on one thread: instances are started by the host's UI thread, not by audio threads.
// Ended in main, before the process's static objects the product relies on.
std::unique_ptr<Instances> gInstances;
std::once_flag gOnce;

Instances& Shared()
{
    std::call_once(gOnce, [] {
        gInstances = std::make_unique<Instances>();
        gInstances->in = BenchStereo(kRate, 1.0f);
        for (int i = 0; i < kMaxThreads; ++i) {
            gInstances->products.push_back(std::make_unique<ProductInstance>(kRate, kBlock));
            gInstances->products.back()->Apply(ChainSettings::EverythingOn);
        }
    });
    return *gInstances;
}

void BM_InstancesInParallel(benchmark::State& state)
{
    Instances& shared = Shared();
    ProductInstance& product = *shared.products[static_cast<std::size_t>(state.thread_index())];
    ZDenormalGuard guard;
    const std::size_t blocks = shared.in[0].size() / kBlock;
    std::vector<Signal> out(2, Signal(kBlock));
    float* outs[2] = {out[0].data(), out[1].data()};
    auto pass = [&] {
        for (std::size_t b = 0; b < blocks; ++b) {
            const float* ins[2] = {shared.in[0].data() + b * kBlock, shared.in[1].data() + b * kBlock};
            product.ProcessBlock(ins, outs, kBlock);
        }
    };
    pass();
    for (auto _ : state) {
        pass();
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(blocks) * kBlock);
}
// The cores this process may run on (taskset narrows them), not all the machine has.
int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return static_cast<int>(std::thread::hardware_concurrency());
    return CPU_COUNT(&set);
}

} // namespace

int main(int argc, char** argv)
{
    // 1, 2, 4, ... and the usable core count itself, up to the instances made.
    const int cores = std::max(1, UsableCores());
    auto* bench = benchmark::RegisterBenchmark("BM_InstancesInParallel", BM_InstancesInParallel)->UseRealTime();
    for (int n = 1; n < std::min(cores, kMaxThreads); n *= 2)
        bench->Threads(n);
    bench->Threads(std::min(cores, kMaxThreads));
    benchmark::AddCustomContext("cores", std::to_string(std::thread::hardware_concurrency()));
    benchmark::AddCustomContext("usable cores", std::to_string(cores));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gInstances.reset();
    return 0;
}
