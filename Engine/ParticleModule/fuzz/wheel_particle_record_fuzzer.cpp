// Any bytes as a VW_PARTICLES record of any version 1 to 24: refused or read,
// never a crash, and a record that is read writes back as version 24 and reads
// again to an equal record.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport/FuzzSupport.h"
#include "ParticleModule/VehicleWheelParticleType.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size > VehicleWheelParticleType::kMaxFileBytes) return 0;
    VehicleWheelParticleType type;
    ByteReader r(data, static_cast<uint32_t>(size), false);
    if (!type.readBinary(r)) return 0;
    ByteWriter w;
    w.enableEndianSwap(true);
    type.writeBinary(w);
    VehicleWheelParticleType again;
    ByteReader back(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
    if (!again.readBinary(back) || !(again == type)) __builtin_trap();
    return 0;
}
