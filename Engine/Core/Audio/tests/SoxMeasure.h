// sox, not our code, measures what the module mixes: a WAV file of the mix and one
// statistic of it read from sox's report.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform_fmod/SoundBank.h"
#include "platform_fmod/Testing.h"

namespace audiotest {
inline bool soxInstalled() { return std::system("sox --version > /dev/null 2>&1") == 0; }

// The value after the colon of sox's report line that starts with key; -1 when there is none.
inline double soxStat(const std::string& file, const std::string& args, const std::string& key) {
    const std::string command = "sox \"" + file + "\" -n " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1.0;
    char line[256];
    double value = -1.0;
    while (std::fgets(line, sizeof line, pipe)) {
        const std::string text = line;
        if (text.rfind(key, 0) == 0) value = std::strtod(text.c_str() + text.find(':') + 1, nullptr);
    }
    pclose(pipe);
    return value;
}

// sox's RMS of one channel over a stretch of sample frames.
inline double soxChannelRms(const std::string& wav, int channel, size_t start, size_t length) {
    return soxStat(wav,
                   "trim " + std::to_string(start) + "s " + std::to_string(length) + "s remix " +
                       std::to_string(channel + 1) + " stat",
                   "RMS     amplitude");
}

inline double decibels(double ratio) { return 20.0 * std::log10(ratio); }

// The captured stereo mix as a 32-bit float WAV file at the mixer's rate.
inline bool writeMixWav(const std::string& path, const std::vector<float>& interleaved) {
    const std::vector<uint8_t> bytes =
        platform::fmod::encodeWav(interleaved, platform::fmod::kMixChannels, platform::fmod::kMixRate, true);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
}  // namespace audiotest
