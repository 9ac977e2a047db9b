// The shared body of the event-node record fuzzers: a record that reads must
// write one that reads back to the same values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Core/Kernel/ByteReader.h"
#include "Core/Kernel/ByteWriter.h"
#include "Core/Kernel/Log.h"

namespace fuzz_support {
inline void check(bool ok) {
    if (!ok) std::abort();
}

inline void quietLog() { Log::getInstance().setOutputTargets(0); }

// Reads a node from the input; when it reads, writes it, reads the copy back
// and hands both to sameValues, which checks that they agree.
template <class Node, class SameValues>
int roundTripEventNode(const uint8_t* data, size_t size, SameValues sameValues) {
    if (size > 0x7FFFFFFF) return 0;
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    Node node;
    if (!node.onDeserializeEvent(reader)) return 0;
    ByteWriter writer;
    check(node.onSerializeEvent(writer));
    ByteReader again(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    Node back;
    check(back.onDeserializeEvent(again));
    sameValues(node, back);
    return 0;
}
}  // namespace fuzz_support
