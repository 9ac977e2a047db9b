// Reads the input (after one byte that picks the kind) as a player
// description received from a peer or as a received vehicle update. What
// reads must write what reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Tarvisk/players/GamePlayerDescription.h"
#include "Tarvisk/players/VehicleUpdateMessage.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size < 1 || size > 0x7FFFFFFF) return 0;
    if (data[0] % 2 == 0) {
        GamePlayerDescription d;
        if (!d.readImage(data + 1, size - 1)) return 0;
        check(d.player_name.size() < 64);
        uint8_t image[GamePlayerDescription::kImageSize];
        d.writeImage(image);
        GamePlayerDescription back;
        check(back.readImage(image, sizeof image));
        uint8_t again[GamePlayerDescription::kImageSize];
        back.writeImage(again);
        check(std::memcmp(image, again, sizeof image) == 0);
        return 0;
    }
    ByteReader reader(data + 1, static_cast<uint32_t>(size - 1), false);
    VehicleUpdateMessage message;
    if (!message.read(reader)) return 0;
    ByteWriter writer;
    message.write(writer);
    check(writer.getBufferSize() == int32_t(8 + VehicleUpdatePayload::kPayloadSize));
    ByteReader second(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    VehicleUpdateMessage back;
    check(back.read(second));
    ByteWriter rewritten;
    back.write(rewritten);
    check(std::memcmp(writer.getBuffer(), rewritten.getBuffer(), size_t(writer.getBufferSize())) == 0);
    return 0;
}
