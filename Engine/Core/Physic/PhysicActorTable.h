// The table that numbers the physic actors for the peers of a networked game, as the physics library sees it.
// The physics library only declares it; the side that owns the network installs one, and without one no actor
// gets a number.
#pragma once

#include <cstdint>

class PhysicActor;

class PhysicActorTable {
public:
    virtual ~PhysicActorTable() = default;
    // The actor's entry, its generation written through generation; -1 while the table takes no entries.
    virtual int32_t addPhysicActor(PhysicActor* actor, int32_t* generation) = 0;
    // True while the entry of that index and generation still names the actor.
    virtual bool holdsPhysicActor(int32_t index, int32_t generation, const PhysicActor* actor) const = 0;
    virtual void clearPhysicActor(int32_t index) = 0;

    // The table every new actor enters; null takes it out. The caller keeps the table alive while installed.
    static void install(PhysicActorTable* table);
    static PhysicActorTable* installed();
};
