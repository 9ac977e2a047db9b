// Reads the input as an illumination-bound file. Every bound the reader
// returns must hold exactly nx x ny x nz cells, and writing it again must
// give back the bytes it was read from.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Renderer/IlluminationBound.h"

#include "Asset/lighting/LightingCooker.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    std::vector<IlluminationBound*> bounds;
    const bool ok = LightingCooker::parseIlluminationBounds(reader, bounds);
    ByteWriter again;
    bool allHaveCells = true;
    for (const IlluminationBound* b : bounds) {
        check(b->cells_.size() == b->getCellCount());
        allHaveCells = allHaveCells && b->hasCells();
        b->write(again);
    }
    // A bound without cells reads but writes nothing, so only whole grids compare.
    if (ok && allHaveCells && !reader.isEndianSwapped()) {
        // The records follow the header and the count.
        const uint32_t records = static_cast<uint32_t>(again.getBufferSize());
        check(reader.getIter() >= records);
        check(records == 0 || std::memcmp(again.getBuffer(), data + reader.getIter() - records, records) == 0);
    }
    for (IlluminationBound* b : bounds) delete b;
    return 0;
}
