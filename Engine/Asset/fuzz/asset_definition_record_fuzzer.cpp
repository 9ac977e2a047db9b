// Reads the input as a binary asset definition record. A record that reads
// is written again, and that record must read back to the same bytes.
#include <vector>

#include "Asset/AssetDefinitionFile.h"
#include "AssetDefinitionFuzzing.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"

using asset_definition_fuzzing::check;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return asset_definition_fuzzing::initialise(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
    if (!d->fromBinary(reader)) return 0;
    check(reader.getIter() <= size);
    ByteWriter first;
    d->toBinary(first);
    ByteReader again(first.getBuffer(), static_cast<uint32_t>(first.getBufferSize()), false);
    ref_ptr<AssetDefinitionFile> back(new AssetDefinitionFile());
    check(back->fromBinary(again));
    ByteWriter second;
    back->toBinary(second);
    check(first.getBufferSize() == second.getBufferSize());
    check(std::vector<uint8_t>(first.getBuffer(), first.getBuffer() + first.getBufferSize()) ==
          std::vector<uint8_t>(second.getBuffer(), second.getBuffer() + second.getBufferSize()));
    return 0;
}
