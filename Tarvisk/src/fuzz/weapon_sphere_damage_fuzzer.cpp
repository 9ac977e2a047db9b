// Reads the input as a sphere damage message. A refused one leaves no entry;
// a read one holds no more entries than its bytes can and names no bullet.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Tarvisk/vehicle/weapons/BulletSphereDamageMessage.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size > 0x7FFFFFFF) return 0;
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    BulletSphereDamageMessage message;
    if (!message.read(reader)) {
        check(message.getEntries().empty());
        return 0;
    }
    check(message.getEntries().size() * BulletSphereDamageMessage::kEntryBytes <= size);
    check(message.getEntries().size() <= BulletSphereDamageMessage::kMaxEntries);
    // No bullet is registered here, so nothing may be applied.
    check(message.getEntriesFromSender().empty());
    return 0;
}
