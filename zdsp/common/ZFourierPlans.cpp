#include "ZFourierPlans.h"

#include "ZAlignedFloats.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <tuple>

namespace osmy::fourier {

namespace {

std::mutex& PlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Real 1024-point plans (both directions, the layout above) chosen by exhaustive timing on the
// x86-64 build machine with FFTW 3.3.10: FFTW's estimate picks a slower order of codelets for this
// size, and timing at start-up costs far too long. FFTW refuses wisdom from another FFTW build and
// drops it when a codelet does not suit the CPU; the plans are then made by estimate.
constexpr const char* kTimedWisdom = R"((fftw-3.3.10 fftwf_wisdom #x9e7d4dee #xdb14fed1 #x34bf76a4 #xeb6e8fdf
  (fftwf_codelet_r2cf_8 2 #x1040 #x1040 #x0 #xffbbd2d6 #x1e2662c0 #x80466bbc #x2e3a8851)
  (fftwf_codelet_r2cbIII_2 2 #x40 #x40 #x0 #x01a5171a #xacba19d0 #xc2d82daa #x54b1dcc3)
  (fftwf_codelet_n2fv_32_avx 0 #x1040 #x1040 #x0 #x3bd95895 #x03d8e6a7 #x3814b4a9 #x79dda258)
  (fftwf_codelet_hc2cfdftv_8_sse2 0 #x1040 #x1040 #x0 #x3f67885c #x1d118905 #x1b4c027b #x7ecffc87)
  (fftwf_codelet_n2bv_8_avx 0 #x40 #x40 #x0 #x3c3f5102 #xa27b92c3 #x235c75ee #x2fe6d6a2)
  (fftwf_codelet_hc2cbdft_2 0 #x40 #x40 #x0 #x33b55dab #xe700b258 #x1523ad42 #x1ea71b18)
  (fftwf_codelet_t1fv_4_avx 0 #x1040 #x1040 #x0 #x17fbf099 #xff0d04f9 #x27f8a3ed #x01c0ab6a)
  (fftwf_dft_vrank_geq1_register 0 #x1040 #x1040 #x0 #xfb238183 #x0d9cb107 #x97d478a7 #xb17e66a0)
  (fftwf_codelet_r2cfII_8 2 #x1040 #x1040 #x0 #xb6399110 #x4c96f9f0 #xaab72706 #x16fd8170)
  (fftwf_codelet_r2cb_2 2 #x40 #x40 #x0 #x6ca4f32d #x29172dca #x83ff648b #xa2fc9877)
  (fftwf_codelet_t2bv_64_avx 0 #x40 #x40 #x0 #x71b35416 #x033191ee #x08427f48 #x060813e0)
))";

// Plans by (size, direction, real). Made and read under the planner lock; destroyed with the
// module's (or the process's) static objects, after every transform is gone.
class PlanCache {
public:
    // The lock is made first, so it outlives the cache.
    PlanCache() { PlannerMutex(); }

    // The FFTW state is the module's own: give back all of it, so a module unloaded and loaded
    // again leaves nothing behind.
    ~PlanCache()
    {
        std::lock_guard<std::mutex> lock(PlannerMutex());
        for (auto& entry : mPlans)
            fftwf_destroy_plan(entry.second);
        fftwf_cleanup();
    }

    // Under the planner lock.
    void* Get(int n, int direction, bool real)
    {
        const auto key = std::make_tuple(n, direction, real);
        if (auto found = mPlans.find(key); found != mPlans.end())
            return found->second;
        if (real && !mEmbedded)
            TakeWisdom(kTimedWisdom);
        fftwf_plan plan = real ? MakeReal(n, direction, FFTW_ESTIMATE, nullptr) : MakeSplit(n, direction);
        if (plan)
            mPlans.emplace(key, plan);
        return plan;
    }

    // Under the planner lock. FFTW forgets its wisdom and takes `wisdom` (none when null or empty).
    void TakeWisdom(const char* wisdom)
    {
        fftwf_forget_wisdom();
        mWise = wisdom && *wisdom && fftwf_import_wisdom_from_string(wisdom);
        mEmbedded = wisdom == kTimedWisdom;
    }

    // Tests and tools, under the planner lock: whatever FFTW holds now counts as wisdom.
    void KeepWisdom()
    {
        mWise = true;
        mEmbedded = false;
    }

    // Under the planner lock: from the wisdom alone when it applies, else planned with `flags`.
    fftwf_plan MakeReal(int n, int direction, unsigned flags, bool* fromWisdom)
    {
        // Only FFTW_MEASURE and above write to the arrays while planning; they show the layout.
        ZAlignedFloats time(static_cast<std::size_t>(n));
        ZAlignedFloats packed(static_cast<std::size_t>(n) + 2);
        auto* spectrum = reinterpret_cast<fftwf_complex*>(packed.Data());
        const auto plan = [&](unsigned with) {
            return direction == 0 ? fftwf_plan_dft_r2c_1d(n, time.Data(), spectrum, with)
                                  : fftwf_plan_dft_c2r_1d(n, spectrum, time.Data(), with);
        };
        // Wisdom made by timing serves any less patient request.
        fftwf_plan made = mWise ? plan(FFTW_PATIENT | FFTW_WISDOM_ONLY) : nullptr;
        if (fromWisdom)
            *fromWisdom = made != nullptr;
        return made ? made : plan(flags);
    }

private:
    static fftwf_plan MakeSplit(int n, int direction)
    {
        ZAlignedFloats parts(2 * static_cast<std::size_t>(n));
        float* a = parts.Data();
        float* b = a + n;
        fftwf_iodim dim;
        dim.n = n;
        dim.is = 1;
        dim.os = 1;
        return direction == 0 ? fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, a, b, a, b, FFTW_ESTIMATE)
                              : fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, b, a, b, a, FFTW_ESTIMATE);
    }

    std::map<std::tuple<int, int, bool>, fftwf_plan> mPlans;
    bool mEmbedded = false; // FFTW holds the embedded wisdom (taken once, before the first real plan)
    bool mWise = false;     // FFTW holds wisdom worth asking
};

PlanCache& Cache()
{
    static PlanCache cache;
    return cache;
}

} // namespace

void* SharedRealPlan(int n, int direction)
{
    PlanCache& cache = Cache();
    std::lock_guard<std::mutex> lock(PlannerMutex());
    return cache.Get(n, direction, true);
}

void* SharedSplitPlan(int n, int direction)
{
    PlanCache& cache = Cache();
    std::lock_guard<std::mutex> lock(PlannerMutex());
    return cache.Get(n, direction, false);
}

const char* EmbeddedPlanWisdom()
{
    return kTimedWisdom;
}

void* PlanRealWithWisdom(int n, int direction, const char* wisdom, unsigned flags, bool* fromWisdom)
{
    PlanCache& cache = Cache();
    std::lock_guard<std::mutex> lock(PlannerMutex());
    if (wisdom)
        cache.TakeWisdom(wisdom);
    else
        cache.KeepWisdom();
    return cache.MakeReal(n, direction, flags, fromWisdom);
}

} // namespace osmy::fourier
