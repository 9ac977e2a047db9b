// The parts of the game's network layer that need nothing of the game; the
// rest is built with the game, which owns the player and delegate types.
#include "Network/KestruneNetwork.h"

#include "Network/NetworkEntity.h"

KestruneNetwork* KestruneNetwork::this_ = nullptr;

bool (*KestruneNetwork::instance_check_)(uint64_t) = nullptr;

bool KestruneNetwork::isSystemConnected(uint64_t guid) {
    if (instance_check_) return instance_check_(guid);
    const NetworkEntity* entity = NetworkEntity::getInstance();
    return entity && entity->isSystemConnected(guid);
}
