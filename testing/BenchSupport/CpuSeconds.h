// Processor time in seconds, for benchmarks that weigh a frame by the work it takes rather than by the wall
// clock, which a loaded machine stretches.
#pragma once

#include <time.h>

namespace bench_support {

inline double secondsOf(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
// Every thread of the process (the software rasteriser's among them).
inline double processSeconds() { return secondsOf(CLOCK_PROCESS_CPUTIME_ID); }
// The calling thread alone.
inline double threadSeconds() { return secondsOf(CLOCK_THREAD_CPUTIME_ID); }

}  // namespace bench_support
