// The terrain's collision: its heights as one 16-bit physics height field on
// a static actor, scaled to the heights that occur, with holes where the
// terrain's heights are negative, the terrain's physics material and the
// terrain's collision and actor groups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "Physic/PhysicMaterial.h"
#include "Physic/PhysicModel.h"
#include "PxPhysicsAPI.h"

class AbstractHeightField;

class TerrainPhysicModel : public PhysicModel {
public:
    static constexpr const char* TERRAIN_COLLISION_GROUP_NAME = "CollisionGroup_Terrain";
    static constexpr const char* TERRAIN_DOMINANCE_GROUP_NAME = "DominanceGroup_Terrain";
    static constexpr const char* TERRAIN_ACTOR_GROUP_NAME = "ActorGroup_Terrain";
    // The material index both triangles of a hole cell carry.
    static constexpr uint8_t kHoleMaterialIndex = physx::PxHeightFieldMaterial::eHOLE;
    // Samples are 16-bit: the heights spread over this many steps.
    static constexpr float kHeightSteps = 65535.0f;
    static constexpr float kSampleOffset = 32768.0f;

    struct HeightFieldEntry {
        AbstractHeightField* field;
        physx::PxHeightField* height_field;
    };

    TerrainPhysicModel();
    // Releases the physics height fields; the base removes and releases the actor.
    ~TerrainPhysicModel() override;

    // The physics material "terrain", else the engine's default one.
    void Init() override;
    // Releases the terrain actor and the height fields.
    void Destroy() override;
    void OnContact(PhysicContact&) override {}
    void OnTrigger(PhysicTrigger&) override {}

    // Adds the samples [x0, x1) x [z0, z1) of the grid (cut to it, both ends
    // included once the grid's last sample is reached) as the field of a new
    // terrain actor. The flag storage is not used. False, logged, for an
    // empty range, a grid with a height that is not a number, or a field the
    // physics refuses; nothing is added then.
    bool addHeightField(AbstractHeightField* field, char* flags, unsigned x0, unsigned z0, unsigned x1, unsigned z1);
    // No collision cache file is read or written.
    bool addHeightFieldFromCachedFile(AbstractHeightField*, const std::string&, bool) { return false; }
    bool writeCacheFile(const std::string&) { return false; }
    void removeHeightField(AbstractHeightField* field);

    physx::PxRigidStatic* getTerrainActor() const { return terrain_actor_; }
    const std::vector<HeightFieldEntry>& getHeightFields() const { return height_fields_; }
    const ref_ptr<PhysicMaterial>& getTerrainPhysicMaterial() const { return terrain_physic_material_; }

    // Looks the three groups up once per physics scene.
    static void initPhysicGroups();
    static void onNxSceneDelete();
    static uint32_t getCollisionGroup() { return collision_group_terrain_; }
    static uint32_t getDominanceGroup() { return dominance_group_terrain_; }
    static uint32_t getActorGroup() { return actor_group_terrain_; }

    // The height a 16-bit sample stands for, and the sample of a height, for a
    // field whose lowest height is min and whose step is scale.
    static physx::PxI16 sampleOf(float height, float min, float inverseScale);

private:
    static inline uint32_t collision_group_terrain_ = 0;
    static inline uint32_t dominance_group_terrain_ = 0;
    static inline uint32_t actor_group_terrain_ = 0;
    static inline bool physic_groups_initialized_ = false;

    void releaseHeightFields();

    physx::PxRigidStatic* terrain_actor_ = nullptr;
    std::vector<HeightFieldEntry> height_fields_;
    ref_ptr<PhysicMaterial> terrain_physic_material_;
};
