// Any bytes handed to the block-file reader: it must neither crash nor loop.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/BlockByteReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BlockByteReader reader(data, static_cast<uint32_t>(size));
    std::vector<BlockPrototype> prototypes;
    reader.getPrototypes(prototypes);
    for (const BlockPrototype& p : prototypes) {
        std::string block;
        reader.readPrototype(p, block);
        ByteReader& r = reader.readPrototype(p);
        int32_t v;
        r.readInt(v);
        delete[] p.getExtraData();
    }
    return 0;
}
