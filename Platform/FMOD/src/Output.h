// Where mixed samples go: a WAV file, an SDL audio device, a test capture.
#pragma once

#include <string>
#include <vector>

namespace platform::fmod {
class Output {
public:
    // Reads PLATFORM_FMOD_OUTPUT and PLATFORM_FMOD_WAV_FILE; silent when neither is set.
    Output();
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    void write(const std::vector<float>& interleaved);

private:
    void* wav_ = nullptr;
    unsigned sdl_device_ = 0;
};
}  // namespace platform::fmod
