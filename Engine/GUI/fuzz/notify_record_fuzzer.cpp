// Reads the input as a notification node's record. A record that is read must
// write one that reads back to the same texts and time, within the caps.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "GUI/UserNotifyNode.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size > 0x7FFFFFFF) return 0;
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    UserNotifyNode node;
    if (!node.onDeserializeEvent(reader)) {
        check(node.getMessage() == UserNotifyNode::kDefaultMessage && node.getTitle() == UserNotifyNode::kDefaultTitle);
        return 0;
    }
    check(node.getMessage().size() <= UserNotifyNode::kMaxTextBytes);
    check(node.getTitle().size() <= UserNotifyNode::kMaxTextBytes);
    check(node.getDisplayTime() >= 0.0f && node.getDisplayTime() <= UserNotifyNode::kMaxDisplayTime);
    ByteWriter writer;
    check(node.onSerializeEvent(writer));
    ByteReader again(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    UserNotifyNode back;
    check(back.onDeserializeEvent(again));
    check(back.getMessage() == node.getMessage() && back.getTitle() == node.getTitle());
    const float a = back.getDisplayTime(), b = node.getDisplayTime();
    check(std::memcmp(&a, &b, sizeof a) == 0);
    return 0;
}
