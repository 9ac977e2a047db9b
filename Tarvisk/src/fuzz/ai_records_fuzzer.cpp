// Reads the input (after one byte that picks the kind) as an AI path record,
// an AI node record or an AI path event record. A record that is read must write one that reads back
// to the same values.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Tarvisk/players/ai/AiNodeData.h"
#include "Tarvisk/players/ai/AiPathEvent.h"

using fuzz_support::check;

namespace {
bool sameFloat(float a, float b) { return a == b || (a != a && b != b); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size < 1 || size > 0x7FFFFFFF) return 0;
    ByteReader reader(data + 1, static_cast<uint32_t>(size - 1), false);
    ByteWriter writer;
    if (data[0] % 3 == 2) {
        AiPathEvent event;
        if (!event.onDeserializeEvent(reader)) return 0;
        event.onSerializeEvent(writer);
        ByteReader again(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
        AiPathEvent back;
        check(back.onDeserializeEvent(again));
        check(back.getOpenPaths() == event.getOpenPaths() && back.getClosedPaths() == event.getClosedPaths());
    } else if (data[0] % 3 == 1) {
        AiNodeData node;
        if (!node.deserialize(reader)) return 0;
        node.serialize(writer);
        ByteReader again(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
        AiNodeData back;
        check(back.deserialize(again));
        check(sameFloat(back.inner_distance_, node.inner_distance_) &&
              sameFloat(back.outer_distance_, node.outer_distance_));
        check(sameFloat(back.extra_value_, node.extra_value_) && back.extra_id_ == node.extra_id_);
    } else {
        AiPathData path;
        if (!path.deserialize(reader)) return 0;
        path.serialize(writer);
        ByteReader again(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
        AiPathData back;
        check(back.deserialize(again));
        check(back.next_paths_ == path.next_paths_ && back.linked_paths_ == path.linked_paths_);
        check(back.ai_mask_ == path.ai_mask_ && back.enabled_ == path.enabled_);
    }
    return 0;
}
