// Measures the demonstration programs take of the sound they mix: the level of one channel of an
// interleaved stereo mix, the figures sox reports of a written WAV file, and the pitch of a tone in it.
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

// The frequency of the tone near `nearHz` in one channel (1 left, 2 right) of a WAV file over `count`
// frames from `start` at `rate`: sox isolates the band from 0.85 to 1.18 times `nearHz` with a steep
// filter (run over a quarter second either side, so its edges settle outside the stretch), and the
// upward zero crossings of what passes are timed to a fraction of a sample. A tone whose pitch lies
// outside the band gives no steady crossings, hence a figure far from it. -1 without two crossings.
inline double soxToneHz(const std::string& wav, int channel, size_t start, size_t count, int rate, double nearHz) {
    const size_t pad = static_cast<size_t>(rate / 4);
    const size_t from = start > pad ? start - pad : 0;
    char args[512];
    std::snprintf(args, sizeof args, "\"%s\" -t dat - trim %zus %zus remix %d sinc -t 5 %.0f-%.0f", wav.c_str(), from,
                  count + (start - from) + pad, channel, 0.85 * nearHz, 1.18 * nearHz);
    const std::string text = runSox(args);
    // sox's text output: one "time value" line per frame after its header lines.
    double first = -1.0, last = -1.0, previous = 0.0;
    long crossings = 0;
    size_t frame = from;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const char* line = text.c_str() + at;
        at = end + 1;
        char* next = nullptr;
        std::strtod(line, &next);
        if (next == line || *line == ';') continue;
        const char* rest = next;
        const double value = std::strtod(rest, &next);
        if (next == rest) continue;
        if (frame > start && frame < start + count && previous < 0.0 && value >= 0.0) {
            const double when = static_cast<double>(frame - 1) + (-previous) / (value - previous);
            if (first < 0.0) first = when;
            last = when;
            ++crossings;
        }
        previous = value;
        ++frame;
    }
    if (crossings < 2 || last <= first) return -1.0;
    return static_cast<double>(crossings - 1) * rate / (last - first);
}

}  // namespace wav_analysis
