// A smoke run (scripts/bench.sh --smoke sets TARVISK_BENCH_SMOKE=1) only shows that every benchmark runs whole:
// a benchmark that plays a race measures one block of frames of each kind instead of all of them, so each path
// still runs while the figures mean nothing.
#pragma once

#include <cstdlib>
#include <string>

namespace bench_support {

inline bool isSmokeRun() {
    static const bool smoke = [] {
        const char* value = std::getenv("TARVISK_BENCH_SMOKE");
        return value != nullptr && *value != '\0' && std::string(value) != "0";
    }();
    return smoke;
}

// The blocks a benchmark measures: all of them, or one in a smoke run.
inline int measuredBlocks(int blocks) { return isSmokeRun() && blocks > 1 ? 1 : blocks; }

}  // namespace bench_support
