// Reads the input as the record of one event data kind: the first byte picks the kind (race, stunt,
// exploration, pro), the rest is the record. A record that is read must write one that reads back into a fresh
// object of that kind to the same bytes.
#include <cstddef>
#include <cstdint>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "EventNodeRoundTrip.h"
#include "Tarvisk/events/GameplayEventData.h"

namespace {
ref_ptr<GameplayEventData> make(uint8_t kind) {
    switch (kind % 4) {
    case 0: return new RaceEventData();
    case 1: return new StuntEventData();
    case 2: return new ExplorationEventData();
    default: return new ProEventData();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size == 0) return 0;
    const uint8_t kind = data[0];
    return fuzz_support::roundTripBytes(
        data + 1, size - 1, [kind] { return make(kind); },
        [](ref_ptr<GameplayEventData>& d, ByteReader& reader) { return d->deserialize(reader); },
        [](const ref_ptr<GameplayEventData>& d, ByteWriter& writer) { d->serialize(writer); });
}
