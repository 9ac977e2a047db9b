// Reads the input as a sampled-volume cache: whatever its counts claim,
// reading stays inside the input and a refused file leaves the definition
// as it was.
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Korvane/components/AssetVolumeDef.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size > 0xFFFFFFFFu) return 0;
    AssetVolumeDef def;
    def.density = -1.0f;
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    if (!def.read(reader, "media:/props/barrel.m3d", "fuzz.ave")) {
        if (def.density != -1.0f || !def.meshes.empty()) std::abort();
    }
    return 0;
}
