/*
 * Forwards the physics library's actor bookkeeping to the current network session, and copes with
 * there being none.
 */
#include "EngineCore/NetworkPhysicActors.h"

#include "Network/NetworkEntity.h"

// The session is read at each call: it comes and goes while the engine lives.
int32_t NetworkPhysicActors::addPhysicActor(PhysicActor* actor, int32_t* generation) {
    NetworkEntity* network = NetworkEntity::getInstance();
    // Without an active table the actor gets -1 and generation is not written.
    if (!network || !network->isPhysicActorTableActive()) return -1;
    return network->addPhysicActor(actor, generation);
}

bool NetworkPhysicActors::holdsPhysicActor(int32_t index, int32_t generation, const PhysicActor* actor) const {
    const NetworkEntity* network = NetworkEntity::getInstance();
    // The pointer found under index and generation must be this very actor.
    return network && network->getPhysicActor(index, generation) == actor;
}

void NetworkPhysicActors::clearPhysicActor(int32_t index) {
    // Without a session there is nothing to clear.
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->clearPhysicActor(index);
}

NetworkPhysicActors& NetworkPhysicActors::shared() {
    static NetworkPhysicActors table;
    return table;
}
