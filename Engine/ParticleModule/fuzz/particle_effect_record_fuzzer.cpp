// Any bytes as a PARTICLEEFFECT record with its nested systems: refused or
// read, never a crash.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport/FuzzSupport.h"
#include "ParticleModule/ParticleEffectType.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size > ParticleSystemType::kMaxFileBytes) return 0;
    ref_ptr<ParticleEffectType> effect(new ParticleEffectType());
    ByteReader r(data, static_cast<uint32_t>(size), false);
    if (effect->readBinary(r)) {
        ByteWriter w;
        effect->writeBinary(w);
    }
    return 0;
}
