// Reads the input as the stored record of an animation trigger node: whatever
// the header and the names claim, the reading stays inside the input, and a
// refused record leaves the node's names as they were.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Korvane/components/AssetAnimTrigger.h"

namespace {
int quiet() {
    fuzz_support::silenceLog();
    return 0;
}
const int initialised = quiet();
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)initialised;
    if (size > UINT32_MAX) return 0;
    AssetAnimTrigger trigger;
    trigger.setAssetFileName("before.xml");
    trigger.setAnimIdentifier("before");
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    const bool read = trigger.onDeserializeEvent(reader);
    if (!read && (trigger.getAssetFileName() != "before.xml" || trigger.getAnimIdentifier() != "before")) std::abort();
    if (trigger.getAssetFileName().size() > AssetAnimTrigger::kMaxNameBytes) std::abort();
    return 0;
}
