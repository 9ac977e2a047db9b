// Decodes the input (after a two-byte width and height) as a run-length coded
// shadow-map channel. Decoding must stay inside the map, and a decoded map
// must encode and decode back to itself.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport/FuzzSupport.h"
#include "Terrain/TerrainMapFiles.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size < 2) return 0;
    const int width = data[0] + 1, height = data[1] + 1;
    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4, 9);
    if (!decodeCompressedChannel(data + 2, size - 2, texels.data(), width, height, 3)) return 0;
    const std::string coded = encodeCompressedChannel(texels.data(), width, height);
    std::vector<uint8_t> again(texels.size(), 9);
    check(decodeCompressedChannel(reinterpret_cast<const uint8_t*>(coded.data()), coded.size(), again.data(), width,
                                  height, 3));
    check(again == texels);
    return 0;
}
