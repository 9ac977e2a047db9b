// The fuzz targets of one library share one executable: each target is a
// link to it named after the target, and the name it is started under picks
// which target's functions libFuzzer calls. One link per library instead of
// one per target keeps the fuzz build's links and disk small.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz_support {

using FuzzInitialize = int (*)(int*, char***);
using FuzzTestOneInput = int (*)(const uint8_t*, size_t);

struct FuzzTarget {
    const char* name;           // the target's link name, "<name>_fuzzer"
    FuzzInitialize initialize;  // null where the target needs no set-up
    FuzzTestOneInput testOneInput;
};

// The executable's targets, written by the build beside it.
extern const FuzzTarget kFuzzTargets[];
extern const size_t kFuzzTargetCount;

// The target whose name is the last component of `program` (a path as in
// argv[0]), or null when none is.
const FuzzTarget* fuzzTargetNamed(const char* program);

}  // namespace fuzz_support
