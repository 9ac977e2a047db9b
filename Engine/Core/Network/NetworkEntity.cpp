#include "Core/Network/NetworkEntity.h"

NetworkEntity* NetworkEntity::this_ = nullptr;

NetworkEntity::NetworkEntity() {
    if (this_ == nullptr) this_ = this;
}

NetworkEntity::~NetworkEntity() {
    if (this_ == this) this_ = nullptr;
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
