// Any bytes as a PARTICLESYSTEM record: refused or read, never a crash, and a
// record that is read writes back and reads again.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport/FuzzSupport.h"
#include "ParticleModule/ParticleSystemType.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size > ParticleSystemType::kMaxFileBytes) return 0;
    ref_ptr<ParticleSystemType> type(new ParticleSystemType());
    ByteReader r(data, static_cast<uint32_t>(size), false);
    if (!type->readBinary(r, nullptr)) return 0;
    ByteWriter w;
    w.enableEndianSwap(true);
    type->writeBinary(w);
    ref_ptr<ParticleSystemType> again(new ParticleSystemType());
    ByteReader back(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
    if (!again->readBinary(back, nullptr)) __builtin_trap();
    return 0;
}
