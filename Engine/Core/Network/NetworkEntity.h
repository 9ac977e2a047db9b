// The network entity as far as physics needs it: the table of physic actors
// that peers refer to by index. An entry keeps its place when its actor goes,
// so later indexes stay valid; the second word of each entry is a generation
// that a lookup must match, so a stale reference never reaches a new actor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class PhysicActor;

class NetworkEntity {
public:
    NetworkEntity();
    ~NetworkEntity();
    NetworkEntity(const NetworkEntity&) = delete;
    NetworkEntity& operator=(const NetworkEntity&) = delete;

    // The network entity, null when networking is not set up.
    static NetworkEntity* this_;

    void setPhysicActorTableActive(bool active) { physic_actors_active_ = active; }
    bool isPhysicActorTableActive() const { return physic_actors_active_; }

    // The new entry's index; its generation is written to generation when given.
    int32_t addPhysicActor(PhysicActor* actor, int32_t* generation = nullptr);
    // Null for an index outside the table or a cleared entry.
    PhysicActor* getPhysicActor(int32_t index) const;
    // Null as well when the generation is not the entry's.
    PhysicActor* getPhysicActor(int32_t index, int32_t generation) const;
    int32_t getPhysicActorGeneration(int32_t index) const;
    // Nulls the entry's pointer and keeps the entry; an index outside the table is ignored.
    void clearPhysicActor(int32_t index);
    size_t getPhysicActorCount() const { return physic_actors_.size(); }

private:
    std::vector<std::pair<PhysicActor*, int32_t>> physic_actors_;
    bool physic_actors_active_ = false;
    int32_t next_generation_ = 1;
};
