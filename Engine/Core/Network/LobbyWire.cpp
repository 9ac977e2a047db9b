/*
 * Packs a lobby Message into bytes and back. The first byte is the kind, which selects the fields
 * that follow; write and read have matching cases and must list the same fields in the same order.
 * The writers cut what exceeds a cap, while the readers refuse it, and a text or id list is
 * checked against the bytes left before memory is taken for it. No state is kept between messages.
 */
#include "Network/LobbyWire.h"

namespace LobbyWire {

namespace {

// One length byte, then the characters: "abc" takes 4 bytes. A text of 300 bytes is sent as its
// first 255, the most that one byte can count.
void writeText(ByteWriter& w, const std::string& text) {
    const uint32_t size = std::min<uint32_t>(static_cast<uint32_t>(text.size()), kMaxText);
    w.writeBYTE(static_cast<uint8_t>(size));
    if (size) w.write8(text.data(), size);
}

bool readText(ByteReader& r, std::string& text) {
    uint8_t size = 0;
    if (!r.readBYTE(size) || size > r.getRemainingSize()) return false;
    text.assign(size, '\0');
    return size == 0 || r.read8(text.data(), 1, size);
}

// A flag is one byte, 0 or 1: any other value is a damaged or forged message, not "true".
bool readFlag(ByteReader& r, bool& flag) {
    uint8_t byte = 0;
    if (!r.readBYTE(byte) || byte > 1) return false;
    flag = byte == 1;
    return true;
}

void writePairs(ByteWriter& w, const LobbyParams& pairs) {
    const uint8_t count = static_cast<uint8_t>(std::min<size_t>(pairs.size(), kMaxPairs));
    w.writeBYTE(count);
    for (uint8_t i = 0; i < count; ++i) {
        writeText(w, pairs[i].first);
        writeText(w, pairs[i].second);
    }
}

bool readPairs(ByteReader& r, LobbyParams& pairs) {
    uint8_t count = 0;
    if (!r.readBYTE(count) || count > kMaxPairs) return false;
    pairs.clear();
    for (uint8_t i = 0; i < count; ++i) {
        std::string key, value;
        if (!readText(r, key) || !readText(r, value)) return false;
        pairs.emplace_back(std::move(key), std::move(value));
    }
    return true;
}

void writeIds(ByteWriter& w, const std::vector<uint64_t>& ids, uint32_t cap) {
    const uint8_t count = static_cast<uint8_t>(std::min<size_t>(ids.size(), cap));
    w.writeBYTE(count);
    for (uint8_t i = 0; i < count; ++i) w.writeULONGLONG(ids[i]);
}

bool readIds(ByteReader& r, std::vector<uint64_t>& ids, uint32_t cap) {
    uint8_t count = 0;
    // Five ids need 40 bytes; a list that claims more than is there is refused before the vector
    // is sized.
    if (!r.readBYTE(count) || count > cap || count * 8u > r.getRemainingSize()) return false;
    ids.assign(count, 0);
    for (uint8_t i = 0; i < count; ++i)
        if (!r.readULONGLONG(ids[i])) return false;
    return true;
}

}  // namespace

void write(ByteWriter& w, const Message& m) {
    w.writeBYTE(m.kind);
    switch (m.kind) {
    case SEARCH: writePairs(w, m.pairs); break;
    case GET_PARAMS:
    case JOIN:
    case LEAVE:
    case GONE: w.writeULONGLONG(m.lobby); break;
    case CREATE:
        w.writeDWORD(m.max_members);
        writePairs(w, m.pairs);
        break;
    case SET_PARAM:
    case SET_MEMBER_PARAM:
        w.writeULONGLONG(m.lobby);
        writeText(w, m.key);
        writeText(w, m.value);
        break;
    case LIST: writeIds(w, m.ids, kMaxIds); break;
    case PARAMS:
        w.writeULONGLONG(m.lobby);
        writePairs(w, m.pairs);
        break;
    case JOIN_RESULT:
        w.writeULONGLONG(m.lobby);
        w.writeBool(m.success);
        break;
    case CREATE_RESULT:
        w.writeULONGLONG(m.lobby);
        w.writeBool(m.success);
        writePairs(w, m.pairs);
        break;
    case SNAPSHOT:
        w.writeULONGLONG(m.snapshot.lobby);
        w.writeULONGLONG(m.snapshot.owner);
        writeIds(w, m.snapshot.members, kMaxMembers);
        writePairs(w, m.snapshot.data);
        break;
    }
}

bool read(ByteReader& r, Message& m) {
    uint8_t kind = 0;
    if (!r.readBYTE(kind)) return false;
    // Clears whatever the caller's message held before, so fields this kind does not carry have
    // their defaults.
    m = Message{};
    // Any byte fits Kind, as its underlying type is uint8_t; a value without a case below leaves
    // ok false.
    m.kind = static_cast<Kind>(kind);
    bool ok = false;
    switch (m.kind) {
    case SEARCH: ok = readPairs(r, m.pairs); break;
    case GET_PARAMS:
    case JOIN:
    case LEAVE:
    case GONE: ok = r.readULONGLONG(m.lobby); break;
    case CREATE:
        // The limit of 16 members equals the cap on a snapshot's member list, so a full lobby
        // created this way can still be read by a joiner.
        ok = r.readDWORD(m.max_members) && m.max_members >= 1 && m.max_members <= kMaxMembers && readPairs(r, m.pairs);
        break;
    case SET_PARAM:
    case SET_MEMBER_PARAM: ok = r.readULONGLONG(m.lobby) && readText(r, m.key) && readText(r, m.value); break;
    case LIST: ok = readIds(r, m.ids, kMaxIds); break;
    case PARAMS: ok = r.readULONGLONG(m.lobby) && readPairs(r, m.pairs); break;
    case JOIN_RESULT: ok = r.readULONGLONG(m.lobby) && readFlag(r, m.success); break;
    case CREATE_RESULT: ok = r.readULONGLONG(m.lobby) && readFlag(r, m.success) && readPairs(r, m.pairs); break;
    case SNAPSHOT:
        ok = r.readULONGLONG(m.snapshot.lobby) && r.readULONGLONG(m.snapshot.owner) &&
             readIds(r, m.snapshot.members, kMaxMembers) && readPairs(r, m.snapshot.data);
        // Lets a receiver take the lobby id from the same field as in GONE.
        m.lobby = m.snapshot.lobby;
        break;
    }
    // A JOIN is 9 bytes, one for the kind and eight for the lobby, so a tenth byte makes it fail.
    // After a false result m may be partly filled.
    return ok && r.getRemainingSize() == 0;
}

}  // namespace LobbyWire
