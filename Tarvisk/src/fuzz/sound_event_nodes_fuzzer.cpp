// Reads the input as the own record of one sound node type: the first byte picks the type (the sound event
// with any of its processes, the music track event, the music action event), the rest is the record. A
// record that is read must write one that reads back to the same bytes.
#include <cstddef>
#include <cstdint>

#include "EventNodeRoundTrip.h"
#include "EngineCore/events/JukeboxEvents.h"
#include "EngineCore/events/SoundEvent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    using namespace fuzz_support;
    if (size == 0) return 0;
    const uint8_t* record = data + 1;
    const size_t rest = size - 1;
    // The order of the seeds that write_sound_node_seeds.py writes.
    switch (data[0] % 3) {
    case 0: return roundTripOwnRecord<SoundEvent>(record, rest);
    case 1: return roundTripOwnRecord<JukeboxTrackEvent>(record, rest);
    default: return roundTripOwnRecord<JukeboxActionEvent>(record, rest);
    }
}
