// Reads the input as a trick-list stream into a list of six categories of eight slots. A stream that is read
// must write one that reads back into a like list to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Core/Kernel/ByteReader.h"
#include "Core/Kernel/ByteWriter.h"
#include "Engine/events/Tricks.h"
#include "EventNodeRoundTrip.h"

namespace {
TrickList slotted() {
    TrickList list;
    for (int32_t c = 0; c < TrickList::kCategories; ++c)
        for (int32_t j = 0; j < 8; ++j)
            list.addTrick(c, new Trick(c * 8 + j, 0, true, false, c, 0, 0, 10, 1.0f, 0.0f, "slot", -1, {}));
    return list;
}

std::vector<uint8_t> bytesOf(const TrickList& list) {
    ByteWriter writer;
    list.writeList(writer);
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    TrickList list = slotted();
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    if (!list.readList(reader)) return 0;
    const std::vector<uint8_t> written = bytesOf(list);
    TrickList copy = slotted();
    ByteReader again(written.data(), static_cast<uint32_t>(written.size()), false);
    if (!copy.readList(again) || bytesOf(copy) != written) std::abort();
    return 0;
}
