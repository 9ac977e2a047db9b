// Reads the input as a trick-list stream into a list of six categories of eight slots. A stream that is read
// must write one that reads back into a like list to the same bytes.
#include <cstddef>
#include <cstdint>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "EngineCore/events/Tricks.h"
#include "EventNodeRoundTrip.h"

namespace {
TrickList slotted() {
    TrickList list;
    for (int32_t c = 0; c < TrickList::kCategories; ++c)
        for (int32_t j = 0; j < 8; ++j)
            list.addTrick(c, new Trick(c * 8 + j, 0, true, false, c, 0, 0, 10, 1.0f, 0.0f, "slot", -1, {}));
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    return fuzz_support::roundTripBytes(
        data, size, slotted, [](TrickList& list, ByteReader& reader) { return list.readList(reader); },
        [](const TrickList& list, ByteWriter& writer) { list.writeList(writer); });
}
