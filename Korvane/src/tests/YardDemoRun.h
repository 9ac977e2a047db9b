// The yard's picture programs run for their tests: once per build of the
// program and the media it reads, a repeated run reading the same files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/CachedProgramRun.h"
#include "TestSupport/RunProgram.h"

namespace yard_demo {

// Runs "<program> <folder>/work<arguments>" with the committed media of Korvane and the game (and the further
// inputs, such as a golden file the program reads) as what the cached run depends on. The pictures are left in
// the run's folder "work"; what the program prints is the run's output, its errors dropped.
inline CachedProgramRun run(const std::filesystem::path& cache, const std::string& program,
                            const std::string& arguments, const std::vector<std::filesystem::path>& inputs = {}) {
    const std::filesystem::path source = std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / "../..";
    std::vector<std::filesystem::path> all{program};
    all.insert(all.end(), inputs.begin(), inputs.end());
    all.push_back(source / "Korvane/media");
    all.push_back(source / "Tarvisk/media");
    return runCached(cache, all, [&](const std::filesystem::path& folder, std::string& out) {
        int status = 0;
        out = runProgram("\"" + program + "\" \"" + (folder / "work").string() + "\"" + arguments + " 2>/dev/null",
                         status);
        return status;
    });
}

}  // namespace yard_demo
