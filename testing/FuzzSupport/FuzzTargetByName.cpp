// libFuzzer's entry points for an executable holding several targets: the
// set-up picks the target by the name the program was started under and every
// input goes to that target alone.
#include "FuzzSupport/FuzzTargetByName.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz_support {

const FuzzTarget* fuzzTargetNamed(const char* program) {
    if (!program) return nullptr;
    const char* slash = std::strrchr(program, '/');
    const char* name = slash ? slash + 1 : program;
    for (size_t i = 0; i < kFuzzTargetCount; ++i) {
        if (std::strcmp(kFuzzTargets[i].name, name) == 0) return &kFuzzTargets[i];
    }
    return nullptr;
}

}  // namespace fuzz_support

namespace {

const fuzz_support::FuzzTarget* chosen = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const char* program = (argc && *argc > 0 && argv && *argv) ? (*argv)[0] : nullptr;
    chosen = fuzz_support::fuzzTargetNamed(program);
    if (!chosen) {
        // Run by the executable's own name (or a link named wrongly): nothing
        // to fuzz, so say which names it answers to and stop.
        std::fprintf(stderr, "fuzz: '%s' names none of this program's targets; start it through one of these links:\n",
                     program ? program : "");
        for (size_t i = 0; i < fuzz_support::kFuzzTargetCount; ++i) {
            std::fprintf(stderr, "  %s\n", fuzz_support::kFuzzTargets[i].name);
        }
        std::exit(2);
    }
    std::fprintf(stderr, "fuzz target %s\n", chosen->name);
    return chosen->initialize ? chosen->initialize(argc, argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return chosen->testOneInput(data, size); }
