// Feeds arbitrary bytes to the music track id file reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Audio/FMODJukeboxPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<sound::JukeboxTrack> tracks;
    sound::FMODJukeboxPlayer::parseMusicTrackIds(data, static_cast<uint32_t>(size), tracks);
    return 0;
}
