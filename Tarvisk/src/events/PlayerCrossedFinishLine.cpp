/*
 * Writes a finish as tag, description size, description image and time, and reads it back in the
 * same order, so both methods must change together.
 */
#include "Tarvisk/events/PlayerCrossedFinishLine.h"

PlayerCrossedFinishLine::PlayerCrossedFinishLine(const GamePlayerDescription& description, double time)
    : description_(description), time_(time) {}

void PlayerCrossedFinishLine::write(ByteWriter& writer) const {
    uint8_t image[kDescriptionBytes];
    description_.writeImage(image);
    writer.writeDWORD(kPayloadTag);
    writer.writeDWORD(kDescriptionBytes);
    writer.write32(image, kDescriptionBytes);
    writer.writeDouble(time_);
}

bool PlayerCrossedFinishLine::read(ByteReader& reader) {
    uint32_t tag = 0, size = 0;
    if (!reader.readDWORD(tag) || !reader.readDWORD(size)) return false;
    // The size must match before the image is read, because the buffer is fixed.
    if (tag != kPayloadTag || size != kDescriptionBytes) return false;
    uint8_t image[kDescriptionBytes];
    double time = 0.0;
    if (!reader.read32(image, 4, kDescriptionBytes / 4) || !reader.readDouble(time)) return false;
    GamePlayerDescription description;
    if (!description.readImage(image, kDescriptionBytes)) return false;
    // Members are assigned only after every step has succeeded, which keeps a failed read from
    // leaving a half-changed message.
    description_ = description;
    time_ = time;
    return true;
}
