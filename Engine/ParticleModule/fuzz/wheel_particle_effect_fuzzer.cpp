// Any bytes as a VW_PARTICLE_EFFECT file: refused (with no sub-system left) or
// read, never a crash.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ref_ptr.h"
#include "ParticleModule/VehicleWheelParticleEffect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size > VehicleWheelParticleType::kMaxFileBytes) return 0;
    ref_ptr<VehicleWheelParticleEffect> effect(new VehicleWheelParticleEffect());
    ByteReader r(data, static_cast<uint32_t>(size), false);
    const bool read = effect->readBinary(r);
    if (!read && !effect->getParticleSubSystems().empty()) __builtin_trap();
    return 0;
}
