// Any bytes as a MORPH_PARTICLE_EFFECT file: refused (with no effect left) or
// read, never a crash, and a container that is read writes back and reads
// again with as many effects.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport/FuzzSupport.h"
#include "NaturalMotion/MorphemeAttachedParticleEffect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size > MorphemeAttachedParticleEffectContainer::kMaxFileBytes) return 0;
    ref_ptr<MorphemeAttachedParticleEffectContainer> c(new MorphemeAttachedParticleEffectContainer());
    ByteReader r(data, static_cast<uint32_t>(size), false);
    if (!c->readBinary(r)) {
        if (c->getEffectCount() != 0) __builtin_trap();
        return 0;
    }
    ByteWriter w;
    c->writeBinary(w);
    ref_ptr<MorphemeAttachedParticleEffectContainer> again(new MorphemeAttachedParticleEffectContainer());
    ByteReader back(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
    if (!again->readBinary(back) || again->getEffectCount() != c->getEffectCount()) __builtin_trap();
    return 0;
}
