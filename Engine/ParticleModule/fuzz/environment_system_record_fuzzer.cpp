// Any bytes as one ENVIRONMENTPARTICLESYSTEM record of any stored version:
// refused or read, never a crash, and a record that is read writes back and
// reads again.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport/FuzzSupport.h"
#include "ParticleModule/EnvironmentParticles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size > EnvironmentParticleContainerType::kMaxFileBytes) return 0;
    ref_ptr<EnvironmentParticleSystemType> type(new EnvironmentParticleSystemType());
    ByteReader r(data, static_cast<uint32_t>(size), false);
    if (!type->readBinary(r)) return 0;
    ByteWriter w;
    type->writeBinary(w);
    ref_ptr<EnvironmentParticleSystemType> again(new EnvironmentParticleSystemType());
    ByteReader back(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
    if (!again->readBinary(back)) __builtin_trap();
    return 0;
}
