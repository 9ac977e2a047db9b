// Reads the input (after one byte that picks the type) as one of the driver's
// and shooter's messages 42 to 57 from a peer. What reads must write a record
// of its type's fixed size that reads back and writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Tarvisk/players/PlayerMessages.h"

using fuzz_support::check;

namespace {
std::unique_ptr<NetworkMessage> make(uint8_t selector) {
    switch (selector % 9) {
    case 0: return std::make_unique<VehicleResetMessage>();
    case 1: return std::make_unique<TurretShootMessage>();
    case 2: return std::make_unique<TurretSwitchMessage>();
    case 3: return std::make_unique<KilledMessage>();
    case 4: return std::make_unique<ShortcutOpenMessage>();
    case 5: return std::make_unique<CalloutMessage>();
    case 6: return std::make_unique<PowerupPickedMessage>();
    case 7: return std::make_unique<PowerupShotMessage>();
    default: return std::make_unique<DamagedMessage>();
    }
}

ByteWriter written(const NetworkMessage& message) {
    ByteWriter writer;
    message.write(writer);
    return writer;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size < 1 || size > 0x7FFFFFFF) return 0;
    std::unique_ptr<NetworkMessage> message = make(data[0]);
    ByteReader reader(data + 1, static_cast<uint32_t>(size - 1), false);
    if (!message->read(reader)) return 0;
    const ByteWriter first = written(*message);
    check(first.getBufferSize() == written(*make(data[0])).getBufferSize());
    std::unique_ptr<NetworkMessage> back = make(data[0]);
    ByteReader again(first.getBuffer(), static_cast<uint32_t>(first.getBufferSize()), false);
    check(back->read(again));
    check(again.getRemainingSize() == 0);
    const ByteWriter second = written(*back);
    check(second.getBufferSize() == first.getBufferSize());
    check(std::memcmp(first.getBuffer(), second.getBuffer(), size_t(first.getBufferSize())) == 0);
    return 0;
}
