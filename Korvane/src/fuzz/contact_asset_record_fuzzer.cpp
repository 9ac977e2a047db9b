// Reads the input as a contact node's event record: whatever the record
// claims, reading stays inside the input, and a record that reads writes
// back to one that reads to the same node.
#include <cstdint>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Korvane/components/ContactAssetNode.h"

using fuzz_support::check;

namespace {
const int initialised = [] {
    // Refused inputs log an error each; the fuzzer needs none of them.
    fuzz_support::silenceLog();
    return 0;
}();
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)initialised;
    ContactAssetNode node;
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    if (!node.onDeserializeEvent(reader)) return 0;
    check(reader.getIter() <= size);
    ByteWriter writer;
    check(node.onSerializeEvent(writer));
    ContactAssetNode again;
    ByteReader back(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    check(again.onDeserializeEvent(back));
    check(again.getAssetPath() == node.getAssetPath() && again.getSecondPath() == node.getSecondPath() &&
          again.isAlwaysActive() == node.isAlwaysActive() &&
          again.getParticleBurstThreshold() == node.getParticleBurstThreshold() &&
          again.getVersion3Flag() == node.getVersion3Flag());
    return 0;
}
