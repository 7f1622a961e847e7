// Prints the FFTW wisdom for the real plans of the product's transforms (1024 points, both
// directions, in the shared plans' layout), timed exhaustively on this machine, as the text for
// kTimedWisdom in zdsp/common/ZFourierPlans.cpp. Run it on an idle core:
//   taskset -c 2 build/release/bench/fourier_wisdom > wisdom.txt
// Timing takes seconds; the modules only ever read the result.

#include "ZFourierPlans.h"

#include <fftw3.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

int main()
{
    constexpr int kSize = 1024;
    // Start from no wisdom, then let the inverse plan keep what the forward one learnt.
    const char* wisdom = "";
    for (int direction : {0, 1}) {
        auto plan = static_cast<fftwf_plan>(
            osmy::fourier::PlanRealWithWisdom(kSize, direction, wisdom, FFTW_EXHAUSTIVE, nullptr));
        if (!plan) {
            std::fprintf(stderr, "FFTW could not plan %d points, direction %d\n", kSize, direction);
            return 1;
        }
        fftwf_destroy_plan(plan);
        wisdom = nullptr;
    }
    char* text = fftwf_export_wisdom_to_string();
    if (!text)
        return 1;
    std::fputs(text, stdout);
    std::free(text);
    return 0;
}
