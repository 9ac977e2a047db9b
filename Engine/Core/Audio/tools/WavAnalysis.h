// Measures the demonstration programs take of the sound they mix: the level of one channel of an
// interleaved stereo mix, and the figures sox reports of a written WAV file.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace wav_analysis {

// The RMS level of one channel (0 left, 1 right) of an interleaved stereo mix; 0 for an empty one.
inline double rms(const std::vector<float>& mixed, int channel) {
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = static_cast<size_t>(channel); i < mixed.size(); i += 2, ++n) sum += double(mixed[i]) * mixed[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// What sox prints for the arguments (its report goes to standard error), or nothing when it cannot run.
// The arguments are the program's own: file names it made, quoted.
inline std::string runSox(const std::string& args) {
    std::string out;
    if (FILE* pipe = popen(("sox " + args + " 2>&1").c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe)) out += line;
        pclose(pipe);
    }
    return out;
}

// The number after the key's colon in a sox report; -1 when the key is missing.
inline double soxValue(const std::string& report, const std::string& key) {
    const size_t at = report.find(key);
    if (at == std::string::npos) return -1.0;
    return std::strtod(report.c_str() + report.find(':', at) + 1, nullptr);
}

}  // namespace wav_analysis
