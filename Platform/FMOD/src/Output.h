// Where mixed samples go: a WAV file, an SDL audio device, a test capture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform_fmod/DeviceRing.h"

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
    static void pull(void* self, unsigned char* stream, int bytes);

    void* wav_ = nullptr;
    unsigned sdl_device_ = 0;
    // Only with a device: it holds seconds of samples.
    std::unique_ptr<DeviceRing> ring_;
};
}  // namespace platform::fmod
