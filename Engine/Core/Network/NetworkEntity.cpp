#include "Core/Network/NetworkEntity.h"

#include <algorithm>
#include <chrono>

#include "Core/Kernel/Log.h"

NetworkEntity* NetworkEntity::this_ = nullptr;

NetworkEntity::NetworkEntity(LoopbackTransport* transport, uint64_t localPeer)
    : transport_(transport), local_peer_(localPeer), connected_(transport && transport->attach(localPeer)) {
    if (transport && !connected_) {
        LOG_ERROR(Log::NO_NAME, "network peer " + std::to_string(localPeer) + " cannot join the transport");
    }
    if (!this_) this_ = this;
}

NetworkEntity::~NetworkEntity() {
    if (connected_) transport_->detach(local_peer_);
    if (this_ == this) this_ = nullptr;
}

bool NetworkEntity::registerMessageType(NetworkMessage* prototype, bool doRegister) {
    std::unique_ptr<NetworkMessage> owned(prototype);
    if (!owned || !doRegister) return false;
    auto it = prototypes_.find(owned->getTypeId());
    if (it != prototypes_.end() && it->second->getInstanceSize() != owned->getInstanceSize()) {
        LOG_ERROR(Log::NO_NAME, "network message type " + std::to_string(owned->getTypeId()) +
                                    " is held by a message of another size; not registered");
        return false;
    }
    prototypes_[owned->getTypeId()] = std::move(owned);
    return true;
}

void NetworkEntity::addSystemListener(UserNetworkListener* listener) {
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
        listeners_.push_back(listener);
    }
}

void NetworkEntity::removeSystemListener(UserNetworkListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void NetworkEntity::addUserListener(UserNetworkListener* listener) {
    if (listener && std::find(user_listeners_.begin(), user_listeners_.end(), listener) == user_listeners_.end()) {
        user_listeners_.push_back(listener);
    }
}

void NetworkEntity::removeUserListener(UserNetworkListener* listener) {
    user_listeners_.erase(std::remove(user_listeners_.begin(), user_listeners_.end(), listener), user_listeners_.end());
}

bool NetworkEntity::isPeerConnected() const { return connected_ && transport_->hasOtherPeer(local_peer_); }

bool NetworkEntity::isSystemConnected(uint64_t guid) const {
    return connected_ && guid != 0 && guid != local_peer_ && transport_->isAttached(guid);
}

ref_ptr<NetworkConnection> NetworkEntity::getConnectionFromGUID(uint64_t guid) {
    if (!connected_ || guid == 0 || guid == local_peer_ || !transport_->isAttached(guid)) {
        // A peer that left takes its connection along: one coming back starts afresh.
        connections_.erase(guid);
        return ref_ptr<NetworkConnection>();
    }
    ref_ptr<NetworkConnection>& connection = connections_[guid];
    if (!connection) connection = new NetworkConnection(guid);
    return connection;
}

TimeStamp NetworkEntity::getGameTimerOffset(uint64_t guid) {
    const ref_ptr<NetworkConnection> connection = getConnectionFromGUID(guid);
    return connection ? connection->getGameTimerOffset() : TimeStamp();
}

void NetworkEntity::setStats(std::unique_ptr<Stats> stats) {
    stats_ = stats ? std::move(stats) : std::make_unique<Stats>();
}

bool NetworkEntity::sendMessage(const NetworkMessage& message, int minIntervalMs, bool skipEqualPayload,
                                uint64_t targetPeer, unsigned slot) {
    if (!connected_) return false;
    ByteWriter writer;
    const uint32_t id = message.getTypeId();
    writer.writeDWORD(id);
    message.write(writer);
    const uint8_t* data = static_cast<const uint8_t*>(writer.getBuffer());
    std::vector<uint8_t> bytes(data, data + writer.getBufferSize());
    const int64_t now =
        clock_ms_
            ? clock_ms_()
            : std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    const auto key = std::make_pair(id, slot);
    const auto last = last_sends_.find(key);
    if (last != last_sends_.end()) {
        if (minIntervalMs > 0 && now - last->second.timeMs < minIntervalMs) return false;
        if (skipEqualPayload && last->second.bytes == bytes) return false;
    }
    if (!transport_->send(local_peer_, targetPeer, bytes, message.isReliable())) return false;
    last_sends_[key] = LastSend{now, std::move(bytes)};
    return true;
}

void NetworkEntity::FrameMove() {
    if (!connected_) return;
    for (LoopbackTransport::Packet& packet : transport_->receive(local_peer_)) {
        ByteReader reader(packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size()), false);
        uint32_t id = 0;
        if (!reader.readDWORD(id)) {
            LOG_WARNING(Log::NO_NAME, "a network packet without a type id from peer " + std::to_string(packet.sender) +
                                          " is dropped");
            continue;
        }
        auto it = prototypes_.find(id);
        if (it == prototypes_.end()) {
            for (UserNetworkListener* listener : std::vector<UserNetworkListener*>(listeners_)) {
                listener->onNetworkMessageUnkown(id, packet.sender);
            }
            for (UserNetworkListener* listener : std::vector<UserNetworkListener*>(user_listeners_)) {
                if (std::find(user_listeners_.begin(), user_listeners_.end(), listener) == user_listeners_.end())
                    continue;
                listener->onNetworkMessageUnkown(id, packet.sender);
            }
            continue;
        }
        std::unique_ptr<NetworkMessage> message(it->second->create());
        if (!message->read(reader)) {
            LOG_WARNING(Log::NO_NAME, "a malformed network message of type " + std::to_string(id) + " from peer " +
                                          std::to_string(packet.sender) + " is dropped");
            continue;
        }
        message->setSenderPeer(packet.sender);
        // A listener may remove others (or itself) while it runs; removed ones are not called.
        for (UserNetworkListener* listener : std::vector<UserNetworkListener*>(listeners_)) {
            if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
            listener->onNetworkMessage(message.get());
        }
        for (UserNetworkListener* listener : std::vector<UserNetworkListener*>(user_listeners_)) {
            if (std::find(user_listeners_.begin(), user_listeners_.end(), listener) == user_listeners_.end()) continue;
            listener->onNetworkMessage(message.get());
        }
    }
}

int32_t NetworkEntity::addPhysicActor(PhysicActor* actor, int32_t* generation) {
    const int32_t g = next_generation_++;
    physic_actors_.emplace_back(actor, g);
    if (generation) *generation = g;
    return static_cast<int32_t>(physic_actors_.size() - 1);
}

PhysicActor* NetworkEntity::getPhysicActor(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= physic_actors_.size()) return nullptr;
    return physic_actors_[static_cast<size_t>(index)].first;
}

PhysicActor* NetworkEntity::getPhysicActor(int32_t index, int32_t generation) const {
    if (getPhysicActorGeneration(index) != generation) return nullptr;
    return getPhysicActor(index);
}

int32_t NetworkEntity::getPhysicActorGeneration(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= physic_actors_.size()) return 0;
    return physic_actors_[static_cast<size_t>(index)].second;
}

void NetworkEntity::clearPhysicActor(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= physic_actors_.size()) return;
    physic_actors_[static_cast<size_t>(index)].first = nullptr;
}

NetworkObjectID NetworkEntity::generateObjectID() {
    return NetworkObjectID(connected_ ? local_peer_ : 0, next_object_serial_++);
}

PhysicActor* findPhysicActorByNetworkIndex(int32_t index) {
    const NetworkEntity* entity = NetworkEntity::getInstance();
    return entity ? entity->getPhysicActor(index) : nullptr;
}
