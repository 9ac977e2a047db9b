// Reads the input as a scene light-buffer file. Every entry the reader keeps
// must hold four bytes per vertex and point inside the input.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport/FuzzSupport.h"
#include "Asset/lighting/LightingCooker.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    M3DLightingSceneBuffers table;
    LightingCooker::parseLightingSceneBuffers(data, static_cast<uint32_t>(size), table);
    for (const M3DLightingSceneBufferEntry& e : table.entries) {
        check(e.num_vertices >= 0);
        check(static_cast<int64_t>(e.num_bytes) == static_cast<int64_t>(e.num_vertices) * 4);
        check(e.data >= data && e.data + e.num_bytes <= data + size);
        check(!e.owns_data);
        volatile uint8_t sum = 0;
        for (int32_t i = 0; i < e.num_bytes; ++i) sum = static_cast<uint8_t>(sum + e.data[i]);
    }
    return 0;
}
