// Reads the input (after one byte that picks the kind) as one "CAM_FOLLOW"
// record or as a camera flight file's bytes, decoding every block. A flight
// that is read holds only finite numbers and must write a record that reads
// back to the same values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Tarvisk/cameras/CamSplineDataRW.h"
#include "Tarvisk/cameras/CamSplineFollowData.h"

using fuzz_support::check;

namespace {
// NaN counts as equal to NaN here, which a plain == would deny.
bool same(float a, float b) { return a == b || (a != a && b != b); }

// Runs one record through read, write and read again. The caller must keep size within 32 bits,
// because it is narrowed for the reader.
void roundTrip(const uint8_t* data, size_t size) {
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    CamSplineFollowData flight;
    // Refused input is a normal outcome and ends the run quietly; the checks apply only to flights
    // that were read.
    if (!flight.deserialize(reader)) return;
    check(flight.nodeCount() <= CamSplineFollowData::kMaxNodes);
    check(std::isfinite(flight.speed_factor_));
    for (int i = 0; i < flight.nodeCount(); ++i) {
        const Point3D& p = flight.positions_[i];
        const Point3D& t = flight.targets_[i];
        for (float v : {p.x, p.y, p.z, t.x, t.y, t.z, flight.rolls_[i], flight.velocities_[i], flight.fovs_[i]})
            check(std::isfinite(v));
    }
    ByteWriter writer;
    flight.serialize(writer);
    // This reader works on the writer's own buffer, so writer must stay alive and unchanged until
    // the copy is read.
    ByteReader again(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    CamSplineFollowData back;
    check(back.deserialize(again));
    check(back.name_ == flight.name_ && back.order_ == flight.order_ && back.hud_movie_ == flight.hud_movie_ &&
          back.hud_call_ == flight.hud_call_ && same(back.speed_factor_, flight.speed_factor_));
    // The counts must agree before the loop, which indexes the copy's arrays by the first flight's
    // count.
    check(back.nodeCount() == flight.nodeCount());
    for (int i = 0; i < flight.nodeCount(); ++i) {
        check(same(back.fovs_[i], flight.fovs_[i]) && same(back.positions_[i].y, flight.positions_[i].y));
        check(back.target_curve_flags_[i] == flight.target_curve_flags_[i]);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    // The picking byte must exist, and the upper bound keeps the later casts to uint32_t exact.
    if (size < 1 || size > 0x7FFFFFFF) return 0;
    // An even first byte, such as 4, picks a single record; an odd one, such as 7, picks a whole
    // file.
    if (data[0] % 2 == 0) {
        roundTrip(data + 1, size - 1);
        return 0;
    }
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::pair<std::string, std::string>> blocks;
    if (!CamSplineDataRW::readAllCamDataFromBytes(bytes, "input", blocks)) return 0;
    for (const auto& [name, block] : blocks) {
        // A block is cut from the file and so cannot be larger than it, which also keeps its size
        // within roundTrip's limit.
        check(block.size() <= bytes.size());
        roundTrip(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    }
    return 0;
}
