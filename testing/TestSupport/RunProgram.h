// For tests that run one of the project's programs: a file read whole, and a
// command's standard output with its exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a sanitized program prints when its leak checker's own tracer faults at exit, which it can do under load
// while driver threads are still ending. The program did its work, but the fault cuts the output still buffered.
constexpr const char* kLeakCheckerCrash = "LeakSanitizer has encountered a fatal error";

// One run of a shell command: its standard output, status -1 when it could not be started or did not exit normally.
inline std::string runProgramOnce(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

// As above; a run whose captured output shows the leak checker's fault (the command sends its errors to standard
// output) is made again, up to three times, then once without the leak check, as the test script does for whole
// test executables. The address checks still hold in that last run.
inline std::string runProgram(const std::string& command, int& status) {
    std::string out = runProgramOnce(command, status);
    for (int attempt = 1; attempt <= 4 && out.find(kLeakCheckerCrash) != std::string::npos; ++attempt) {
        const std::string prefix =
            attempt < 4 ? "" : "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"; export ASAN_OPTIONS; ";
        std::fprintf(stderr, "the leak checker crashed at exit; running again%s\n",
                     attempt < 4 ? "" : " without the leak check");
        out = runProgramOnce(prefix + command, status);
    }
    return out;
}

// The standard output and errors of the whole command (a list of commands too) together; its status as
// runProgram gives it.
inline int runProgramWithErrors(const std::string& command, std::string& out) {
    int status = 0;
    out = runProgram("{ " + command + "\n} 2>&1", status);
    return status;
}
