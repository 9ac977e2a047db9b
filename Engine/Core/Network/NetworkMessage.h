// Base of the messages sent to other players. The network entity writes the
// 32-bit type id in front of the payload; on receipt it makes the message
// from the prototype registered for the id and stamps it with the peer the
// transport got it from, which is the only trustworthy sender.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"

class NetworkMessage {
public:
    virtual ~NetworkMessage() = default;
    virtual void write(ByteWriter& writer) const = 0;
    // False when the payload is malformed; the message is then dropped.
    virtual bool read(ByteReader& reader) = 0;
    virtual uint32_t getTypeId() const = 0;
    virtual NetworkMessage* create() const = 0;
    virtual bool isReliable() const { return true; }
    // Compares instance sizes when a type id is registered a second time.
    virtual uint32_t getInstanceSize() const = 0;

    uint64_t getSenderPeer() const { return sender_peer_; }
    void setSenderPeer(uint64_t peer) { sender_peer_ = peer; }

private:
    uint64_t sender_peer_ = 0;
};

class UserNetworkListener {
public:
    virtual ~UserNetworkListener() = default;
    virtual void onNetworkMessage(NetworkMessage* message) { (void)message; }
    virtual void onNetworkMessageUnkown(uint32_t typeId, uint64_t sender) {
        (void)typeId;
        (void)sender;
    }
    // A peer asks to connect; it is let in only when every listener agrees.
    virtual bool onPlayerJoin(uint64_t peer) {
        (void)peer;
        return true;
    }
    virtual void onPlayerConnected(uint64_t peer) { (void)peer; }
    virtual void onPlayerDisconnected(uint64_t peer) { (void)peer; }
    virtual void onNewHost(uint64_t peer) { (void)peer; }
};

// A game message carrying one payload under a type id. A record type (one
// naming its size in `kPayloadSize`, with its own `write` and `read`) travels
// after the tag 20 and its byte size; a plain value travels as its 32-bit
// size and its raw bytes. A message whose tag, size or bytes do not hold a
// whole payload is refused and its payload left as it was.
template <class T>
concept NetworkPayloadRecord = requires {
    T::kPayloadSize;
};

template <class T, uint32_t Id>
class NetworkMessageDataType : public NetworkMessage {
public:
    static constexpr uint32_t kPayloadTag = 20;
    static constexpr uint32_t kTypeId = Id;

    NetworkMessageDataType() = default;
    explicit NetworkMessageDataType(const T& payload) : payload_(payload) {}

    void write(ByteWriter& writer) const override {
        if constexpr (NetworkPayloadRecord<T>) {
            writer.writeDWORD(kPayloadTag);
            writer.writeDWORD(T::kPayloadSize);
            const int32_t start = writer.getBufferSize();
            payload_.write(writer);
            // A record that wrote short is padded, one that wrote long cannot be
            // undone: its size is fixed by its own constant.
            for (int32_t n = writer.getBufferSize() - start; n < int32_t(T::kPayloadSize); ++n) writer.writeBYTE(0);
        } else {
            static_assert(std::is_trivially_copyable_v<T>, "a plain payload travels as its bytes");
            writer.writeDWORD(uint32_t(sizeof(T)));
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&payload_);
            for (size_t i = 0; i < sizeof(T); ++i) writer.writeBYTE(bytes[i]);
        }
    }
    bool read(ByteReader& reader) override {
        if constexpr (NetworkPayloadRecord<T>) {
            uint32_t tag = 0, size = 0;
            if (!reader.readDWORD(tag) || !reader.readDWORD(size)) return false;
            if (tag != kPayloadTag || size != T::kPayloadSize || reader.getRemainingSize() != size) return false;
            ByteReader record(reader.getCurrentPtr(), size, false);
            T payload;
            if (!payload.read(record)) return false;
            payload_ = payload;
            reader.setIter(reader.getIter() + size);
            return true;
        } else {
            uint32_t size = 0;
            if (!reader.readDWORD(size) || size != sizeof(T) || reader.getRemainingSize() != size) return false;
            std::memcpy(&payload_, reader.getCurrentPtr(), sizeof(T));
            reader.setIter(reader.getIter() + size);
            return true;
        }
    }
    uint32_t getTypeId() const override { return Id; }
    NetworkMessage* create() const override { return new NetworkMessageDataType(); }
    uint32_t getInstanceSize() const override { return sizeof(NetworkMessageDataType); }

    const T& getPayload() const { return payload_; }
    T& getPayload() { return payload_; }

private:
    T payload_{};
};
