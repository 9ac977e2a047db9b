// What the asset definition fuzzers share: a quiet log, and a check that
// aborts so the fuzzer reports the input.
#pragma once

#include <cstdlib>

#include "Kernel/Log.h"

namespace asset_definition_fuzzing {
inline void check(bool ok) {
    if (!ok) std::abort();
}

inline int initialise() {
    // Refused inputs log an error each; the fuzzer needs none of them.
    Log::getInstance().setOutputTargets(0);
    return 0;
}
}  // namespace asset_definition_fuzzing
