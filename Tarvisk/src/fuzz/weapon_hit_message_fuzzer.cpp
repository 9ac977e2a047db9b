// Reads the input as a bullet hit message. A message that is read must write
// a message that reads back the same; a refused one must leave its record zero.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Tarvisk/vehicle/weapons/BulletHitMessage.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size > 0x7FFFFFFF) return 0;
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    BulletHitMessage message;
    if (!message.read(reader)) {
        check(message.getRecord().actor_index == 0 && message.getRecord().bullet_id == NetworkObjectID());
        return 0;
    }
    ByteWriter writer;
    message.write(writer);
    check(writer.getBufferSize() == 72 && reader.getIter() == 72);
    BulletHitMessage back;
    ByteReader again(writer.getBuffer(), 72, false);
    check(back.read(again));
    check(std::memcmp(&back.getRecord().send_time, &message.getRecord().send_time, 8) == 0);
    check(back.getRecord().bullet_id == message.getRecord().bullet_id);
    return 0;
}
