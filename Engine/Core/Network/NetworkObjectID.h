// The identity of an object shared between peers: the GUID of the system that
// made it and that system's serial. Ids order by the GUID, then the serial,
// both unsigned. On the wire an id is 16 bytes: GUID, serial, 4 bytes of padding.
#pragma once

#include <cstdint>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"

struct NetworkObjectID {
    static constexpr uint32_t kWireBytes = 16;

    uint64_t guid = 0;
    uint32_t serial = 0;

    NetworkObjectID() = default;
    NetworkObjectID(uint64_t systemGuid, uint32_t systemSerial) : guid(systemGuid), serial(systemSerial) {}

    bool operator==(const NetworkObjectID& o) const { return guid == o.guid && serial == o.serial; }
    bool operator!=(const NetworkObjectID& o) const { return !(*this == o); }
    bool operator<(const NetworkObjectID& o) const { return guid != o.guid ? guid < o.guid : serial < o.serial; }

    // Field by field, so the padding goes out as zeros whatever the struct holds.
    void write(ByteWriter& writer) const {
        writer.writeULONGLONG(guid);
        writer.writeDWORD(serial);
        writer.writeDWORD(0);
    }
    // Leaves the id as it was when fewer than 16 bytes remain.
    bool read(ByteReader& reader) {
        if (reader.getRemainingSize() < kWireBytes) return false;
        uint64_t g = 0;
        uint32_t s = 0, padding = 0;
        if (!reader.readULONGLONG(g) || !reader.readDWORD(s) || !reader.readDWORD(padding)) return false;
        guid = g;
        serial = s;
        return true;
    }
};
