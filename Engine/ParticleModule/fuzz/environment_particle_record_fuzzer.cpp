// Any bytes as an ENVIRONMENTPARTICLECONTAINER record (with its effect and
// system records): refused or read, never a crash, and a container that is
// read writes back and reads again.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport/FuzzSupport.h"
#include "ParticleModule/EnvironmentParticles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size > EnvironmentParticleContainerType::kMaxFileBytes) return 0;
    ref_ptr<EnvironmentParticleContainerType> type(new EnvironmentParticleContainerType());
    ByteReader r(data, static_cast<uint32_t>(size), false);
    if (!type->readBinary(r)) return 0;
    ByteWriter w;
    w.enableEndianSwap(true);
    type->writeBinary(w);
    ref_ptr<EnvironmentParticleContainerType> again(new EnvironmentParticleContainerType());
    ByteReader back(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
    if (!again->readBinary(back)) __builtin_trap();
    return 0;
}
