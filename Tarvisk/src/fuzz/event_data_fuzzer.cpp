// Reads the input as the record of one event data kind: the first byte picks the kind (race, stunt,
// exploration, pro), the rest is the record. A record that is read must write one that reads back into a fresh
// object of that kind to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Core/Kernel/ByteReader.h"
#include "Core/Kernel/ByteWriter.h"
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

std::vector<uint8_t> bytesOf(const GameplayEventData& data) {
    ByteWriter writer;
    data.serialize(writer);
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 0x7FFFFFFF) return 0;
    ref_ptr<GameplayEventData> read = make(data[0]);
    ByteReader reader(data + 1, static_cast<uint32_t>(size - 1), false);
    if (!read->deserialize(reader)) return 0;
    const std::vector<uint8_t> written = bytesOf(*read);
    ref_ptr<GameplayEventData> copy = make(data[0]);
    ByteReader again(written.data(), static_cast<uint32_t>(written.size()), false);
    if (!copy->deserialize(again) || bytesOf(*copy) != written) std::abort();
    return 0;
}
