// Reads the input (after one byte that picks the kind) as one race record or
// as a race file's bytes, loading every race it lists. A record that loads
// must write a record that loads back to the same track.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/events/TarviskRaceTrackReaderWriter.h"

using fuzz_support::check;

namespace {
void load(const uint8_t* data, size_t size) {
    ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    if (!race->deserialize(reader)) {
        check(race->getNumGates() == 0);
        return;
    }
    check(race->getNumGates() <= size);
    ByteWriter writer;
    if (!race->serialize(writer)) return;
    ref_ptr<TarviskRaceTrackManager> back(new TarviskRaceTrackManager());
    ByteReader again(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    check(back->deserialize(again));
    check(back->getNumGates() == race->getNumGates());
    check(back->getRaceTrack().getTrackName() == race->getRaceTrack().getTrackName());
    // The record starts at the first start gate, which reads back as gate 0.
    const std::vector<RaceGate>& gates = race->getGates();
    size_t start = 0;
    while (start < gates.size() && !gates[start].is_start_gate_) ++start;
    if (start == gates.size()) start = 0;
    check(back->getNumStartPositions() == gates[start].reset_poses_.size());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size < 1 || size > 0x7FFFFFFF) return 0;
    if (data[0] % 2 == 0) {
        load(data + 1, size - 1);
        return 0;
    }
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> races, names;
    TarviskRaceTrackReaderWriter::getAllRacesNamesFromBytes(bytes, names);
    if (!TarviskRaceTrackReaderWriter::getAllRacesFromBytes(bytes, races)) return 0;
    check(races.size() == names.size());
    for (const std::string& body : races) {
        check(body.size() <= bytes.size());
        load(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    }
    return 0;
}
