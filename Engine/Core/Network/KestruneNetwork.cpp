#include "Core/Network/KestruneNetwork.h"

#include "Core/Network/NetworkEntity.h"

bool KestruneNetwork::isSystemConnected(uint64_t guid) {
    const NetworkEntity* entity = NetworkEntity::getInstance();
    return entity && entity->isSystemConnected(guid);
}
