/*
 * Turns a turret record into its byte image and back. Both directions walk the fields in the same
 * order and pad the id and the flags to four bytes, so a change to one side needs the same change
 * to the other.
 */
#include "Network/TurretUpdateMsgData.h"

namespace {
void writePadding(ByteWriter& writer, int bytes) {
    for (int i = 0; i < bytes; ++i) writer.writeBYTE(0);
}

bool skipPadding(ByteReader& reader, int bytes) {
    uint8_t ignored = 0;
    for (int i = 0; i < bytes; ++i)
        if (!reader.readBYTE(ignored)) return false;
    return true;
}

bool turretUpdateMsgDataReadFlag(ByteReader& reader, bool& flag) {
    uint8_t byte = 0;
    if (!reader.readBYTE(byte)) return false;
    // A nonzero byte reads as true, and the padding behind it is consumed unchecked.
    flag = byte != 0;
    return skipPadding(reader, 3);
}
}  // namespace

void TurretUpdateMsgData::write(ByteWriter& writer) const {
    // The id and its padding take 4 bytes, the matrix 64 and the nine later fields 4 each: 4 + 64
    // + 36 = 104.
    writer.writeShort(turret_id_);
    writePadding(writer, 2);
    writer.writeMatrix(matrix_);
    writer.writeFloat(smoothed_move_);
    writer.writeFloat(head_turn_);
    writer.writeFloat(gun_up_down_);
    writer.writeBYTE(shooting_ ? 1 : 0);
    writePadding(writer, 3);
    writer.writeInt(weapon_index_);
    writer.writeInt(weapon_ammo_id_);
    writer.writeFloat(lock_on_count_);
    writer.writeFloat(hover_distance_);
    writer.writeBYTE(hover_active_ ? 1 : 0);
    writePadding(writer, 3);
}

bool TurretUpdateMsgData::read(ByteReader& reader) {
    // The chain stops at the first short read, so only the local copy is ever half filled.
    TurretUpdateMsgData in;
    const bool whole = reader.readShort(in.turret_id_) && skipPadding(reader, 2) && reader.readMatrix(in.matrix_) &&
                       reader.readFloat(in.smoothed_move_) && reader.readFloat(in.head_turn_) &&
                       reader.readFloat(in.gun_up_down_) && turretUpdateMsgDataReadFlag(reader, in.shooting_) &&
                       reader.readInt(in.weapon_index_) && reader.readInt(in.weapon_ammo_id_) &&
                       reader.readFloat(in.lock_on_count_) && reader.readFloat(in.hover_distance_) &&
                       turretUpdateMsgDataReadFlag(reader, in.hover_active_);
    if (!whole) return false;
    *this = in;
    return true;
}
