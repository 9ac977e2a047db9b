// Feeds arbitrary bytes to the DDS header check of the texture loader: what
// it accepts must describe levels that lie inside the buffer, one after the
// other, with the sizes of their format.
#include <cstdlib>

#include "RendererDX9/TextureDDS.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DDSLevelLayout layout;
    if (!readDDSLayout(data, size, layout)) return 0;
    if (layout.levels == 0 || layout.levels > 32 || layout.format == D3DFMT_UNKNOWN) std::abort();
    size_t expected = 128;
    for (uint32_t level = 0; level < layout.levels; ++level) {
        size_t total = 0, row = 0, rows = 0;
        ddsLevelSize(layout.width >> level ? layout.width >> level : 1,
                     layout.height >> level ? layout.height >> level : 1, layout.format, total, row, rows);
        if (layout.offsets[level] != expected || layout.sizes[level] != total) std::abort();
        expected += total;
        if (expected > size) std::abort();
    }
    return 0;
}
