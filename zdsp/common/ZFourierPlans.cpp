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

// Plans by (size, direction, real). Made and read under the planner lock; destroyed with the
// process's (or the module's) static objects, after every transform is gone.
class PlanCache {
public:
    // The lock is made first, so it outlives the cache.
    PlanCache() { PlannerMutex(); }

    ~PlanCache()
    {
        std::lock_guard<std::mutex> lock(PlannerMutex());
        for (auto& entry : mPlans)
            fftwf_destroy_plan(entry.second);
    }

    void* Get(int n, int direction, bool real)
    {
        std::lock_guard<std::mutex> lock(PlannerMutex());
        const auto key = std::make_tuple(n, direction, real);
        if (auto found = mPlans.find(key); found != mPlans.end())
            return found->second;
        fftwf_plan plan = real ? MakeReal(n, direction) : MakeSplit(n, direction);
        if (plan)
            mPlans.emplace(key, plan);
        return plan;
    }

private:
    // FFTW_ESTIMATE leaves the arrays untouched while planning; they only show the layout.
    static fftwf_plan MakeReal(int n, int direction)
    {
        ZAlignedFloats time(static_cast<std::size_t>(n));
        ZAlignedFloats packed(static_cast<std::size_t>(n) + 2);
        auto* spectrum = reinterpret_cast<fftwf_complex*>(packed.Data());
        return direction == 0 ? fftwf_plan_dft_r2c_1d(n, time.Data(), spectrum, FFTW_ESTIMATE)
                              : fftwf_plan_dft_c2r_1d(n, spectrum, time.Data(), FFTW_ESTIMATE);
    }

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
};

PlanCache& Cache()
{
    static PlanCache cache;
    return cache;
}

} // namespace

void* SharedRealPlan(int n, int direction)
{
    return Cache().Get(n, direction, true);
}

void* SharedSplitPlan(int n, int direction)
{
    return Cache().Get(n, direction, false);
}

} // namespace osmy::fourier
