// Feeds arbitrary bytes to the announcement id file reader.
#include <cstddef>
#include <cstdint>

#include "Audio/SoundManagerAnnouncer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sound::SoundManagerAnnouncer::AnnouncementMap map;
    int32_t count = 0;
    sound::SoundManagerAnnouncer::parseAnnouncementIds(data, static_cast<uint32_t>(size), map, count);
    return 0;
}
