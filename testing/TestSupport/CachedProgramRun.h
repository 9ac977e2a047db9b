// For tests that read what a slow program of the project writes: the program
// runs once for a set of inputs, and every later test process (in parallel or
// not) reads the files of that run from a cache folder in the build tree.
// The key is made of the inputs' paths, sizes and modification times (a
// folder's files all count) and the PLATFORM_... settings, so a rebuilt
// program or an edited media file draws anew.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct CachedProgramRun {
    // The run's exit status (-1: it could not start) and what it printed.
    int status = -1;
    std::string output;
    // The folder holding the files the run wrote; empty when it failed.
    std::filesystem::path folder;
    // True when the files came from an earlier run.
    bool reused = false;
};

// Fills `folder` (fresh and empty), answering the exit status and putting the program's output in `output`.
using ProgramRunner = std::function<int(const std::filesystem::path& folder, std::string& output)>;

// The key of the inputs: a hexadecimal digest.
std::string cacheKeyOf(const std::vector<std::filesystem::path>& inputs);

// Answers the cached run of the key when there is one; otherwise runs `run` and keeps its files when it exits
// with 0 (a failed run is never kept, so every process that asks sees the failure itself). One process at a time
// runs for a cache folder; the others wait for it and then read its files. Runs of other keys are removed once they
// are an hour old, so a process beside this one with other inputs keeps the run it reads.
CachedProgramRun runCached(const std::filesystem::path& cacheFolder, const std::vector<std::filesystem::path>& inputs,
                           const ProgramRunner& run);
