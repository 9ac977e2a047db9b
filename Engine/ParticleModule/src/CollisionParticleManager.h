// The table of particle effects that play where two physic materials touch:
// for each pair of materials, the contact event and the impulse range of each
// of its effects, read from a settings file. It listens to every contact the
// physics engine reports and starts the matching effects once, at the first
// contact point, as effects the particle manager advances and drops when
// their life is over. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicContact.h"
#include "ParticleModule/ParticleEffectType.h"

class PhysicMaterialManager;

struct CollisionParticleEntry {
    // One of the contact events of CollisionParticleManager; 0 for a text that names none.
    int32_t event = 0;
    float impulse_min = 0.0f;
    float impulse_max = 0.0f;
    ref_ptr<ParticleEffectType> effect;
};

struct CollisionParticleConfig {
    uint32_t material0 = 0;
    uint32_t material1 = 0;
    std::vector<CollisionParticleEntry> entries;
};

class CollisionParticleManager : public Referenced, public CollisionListener {
public:
    // The contact events, as the physics engine's pair flags have them.
    enum ContactEvent : int32_t { ON_START_TOUCH = 4, ON_TOUCH = 8, ON_END_TOUCH = 16 };

    CollisionParticleManager();

    // "ON_START_TOUCH", "ON_TOUCH", "ON_END_TOUCH"; any other text is 0.
    static int32_t eventFromText(const std::string& text);
    // The text of an event; empty for a value that names none.
    static std::string eventText(int32_t event);

    // The first load reads the settings file, builds the pair table over the physics engine's materials and starts
    // listening to contacts; later loads only take the materials' current handles and do not read the file. False,
    // logged, for a file that does not load or a physics engine without materials. An effect whose path leaves the
    // media or whose file does not load is left out, logged.
    bool loadCollisionParticleConfig(const std::string& path);
    // False when the file cannot be written.
    bool saveCollisionParticleConfig(const std::string& path) const;
    const std::vector<CollisionParticleConfig*>& getCollisionConfigs() const { return configs_; }
    // Takes the configs over (the current ones that are not among them are deleted) and enters each in the table.
    void setCollisionConfigs(const std::vector<CollisionParticleConfig*>& configs);
    // Drops the table and the configs; contacts play nothing until the next load. (Hides the reference count's
    // release, which nothing calls on a manager.)
    void release();

    // Plays the effects of a touch found between two materials of the table (see the source for the rules).
    void notifyCollide(PhysicContact& contact) override;
    void notifyTrigger(PhysicTrigger&) override {}

    // The config the table names for two material ids, in either order; null when it names none.
    const CollisionParticleConfig* getConfig(uint32_t material0, uint32_t material1) const;
    bool hasTable() const { return !matrix_.empty(); }
    int32_t getMaterialCount() const { return material_count_; }
    size_t getKnownMaterialHandleCount() const { return material_ids_.size(); }

protected:
    // Stops listening to contacts.
    ~CollisionParticleManager() override;

private:
    void refreshMaterialIds(const PhysicMaterialManager& materials);
    void enterConfig(CollisionParticleConfig* config);
    void deleteConfigs();

    std::vector<CollisionParticleConfig*> configs_;
    int32_t material_count_ = 0;
    // material_count_ × material_count_ cells, not owning; empty while there is no table.
    std::vector<CollisionParticleConfig*> matrix_;
    std::map<physx::PxMaterial*, int32_t> material_ids_;
};
