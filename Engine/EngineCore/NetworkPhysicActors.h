// The network session's table of physic actors, as the physics library's actor table: actors made while the
// session's table is active get the numbers that name them to the peers.
#pragma once

#include "Physic/PhysicActorTable.h"

class NetworkPhysicActors : public PhysicActorTable {
public:
    int32_t addPhysicActor(PhysicActor* actor, int32_t* generation) override;
    bool holdsPhysicActor(int32_t index, int32_t generation, const PhysicActor* actor) const override;
    void clearPhysicActor(int32_t index) override;

    // The one the engine installs while it lives.
    static NetworkPhysicActors& shared();
};
