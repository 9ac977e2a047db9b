/*
 * Writes the player broadcast and the team update to the wire and reads them back. Both go through
 * the reader and writer field by field, so each write and its read must keep the same order and
 * widths. A broadcast keeps its own copies of the descriptions, and its read replaces them only
 * after the whole payload is accepted.
 */
#include "Tarvisk/events/KestruneNetworkMessages.h"

#include <cstring>

PlayerBroadcastMessage::PlayerBroadcastMessage(int32_t kind,
                                               const std::vector<ref_ptr<GamePlayerDescription>>& descriptions)
    : kind_(kind) {
    for (const ref_ptr<GamePlayerDescription>& d : descriptions) {
        if (!d) continue;
        ref_ptr<GamePlayerDescription> copy(new GamePlayerDescription(*d));
        // The copy lets go of the held object, such as an avatar texture, so a message does not
        // keep it alive.
        copy->held_ref = ref_ptr<Referenced>();
        descriptions_.push_back(copy);
    }
}

void PlayerBroadcastMessage::write(ByteWriter& writer) const {
    writer.writeDWORD(kVersion);
    writer.writeInt(kind_);
    writer.writeDWORD(uint32_t(GamePlayerDescription::kImageSize));
    writer.writeDWORD(uint32_t(descriptions_.size()));
    for (const ref_ptr<GamePlayerDescription>& d : descriptions_) {
        uint8_t image[GamePlayerDescription::kImageSize];
        d->writeImage(image);
        for (uint8_t b : image) writer.writeBYTE(b);
    }
}

bool PlayerBroadcastMessage::read(ByteReader& reader) {
    uint32_t version = 0, recordSize = 0, count = 0;
    int32_t kind = 0;
    if (!reader.readDWORD(version) || version != kVersion) return false;
    if (!reader.readInt(kind) || !reader.readDWORD(recordSize) || recordSize != GamePlayerDescription::kImageSize)
        return false;
    // The payload must end exactly with the last record: at 328 bytes each, a count of 2 needs 656
    // bytes left. This is what lets the loop hand out raw pointers without checking the length
    // again.
    if (!reader.readDWORD(count) || count > kMaxDescriptions ||
        reader.getRemainingSize() != uint64_t(count) * GamePlayerDescription::kImageSize)
        return false;
    std::vector<ref_ptr<GamePlayerDescription>> read;
    for (uint32_t i = 0; i < count; ++i) {
        ref_ptr<GamePlayerDescription> d(new GamePlayerDescription());
        if (!d->readImage(reader.getCurrentPtr(), GamePlayerDescription::kImageSize)) return false;
        // readImage works on the bare pointer, so the reader has to be moved on by hand.
        reader.setIter(reader.getIter() + uint32_t(GamePlayerDescription::kImageSize));
        read.push_back(d);
    }
    kind_ = kind;
    descriptions_.swap(read);
    return true;
}

// 8 + 8 + 4 + 4 + 24 bytes make the 48 of kPayloadSize.
void TeamUpdateData::write(ByteWriter& writer) const {
    writer.writeULONGLONG(lower_guid);
    writer.writeULONGLONG(higher_guid);
    writer.writeInt(logo);
    writer.writeInt(points);
    for (uint8_t b : name_block) writer.writeBYTE(b);
}

bool TeamUpdateData::read(ByteReader& reader) {
    if (!reader.readULONGLONG(lower_guid) || !reader.readULONGLONG(higher_guid) || !reader.readInt(logo) ||
        !reader.readInt(points))
        return false;
    for (uint8_t& b : name_block)
        if (!reader.readBYTE(b)) return false;
    // Equal or swapped GUIDs are refused, but the fields are already overwritten by then, so
    // callers must go by the result.
    return lower_guid < higher_guid;
}
