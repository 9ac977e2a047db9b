// What the fuzz targets share: a property check that stops the run on the
// input that breaks it, and a silent log.
#pragma once

#include <cstdlib>

#include "Kernel/Log.h"

namespace fuzz_support {

// A property the target promises; the abort makes the fuzzer keep and report
// the input.
inline void check(bool ok) {
    if (!ok) std::abort();
}

// The log's file and console writes would drown the fuzzer's own report and
// slow every input. Called at the top of each input; silences once.
inline void silenceLog() {
    static const bool silenced = [] {
        Log::getInstance().setOutputTargets(0);
        return true;
    }();
    (void)silenced;
}

}  // namespace fuzz_support
