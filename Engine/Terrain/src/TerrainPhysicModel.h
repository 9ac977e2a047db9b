// The terrain's heights as static physics height fields: each block of the
// grid becomes one actor with a 16-bit height field whose cells are cut
// along the same diagonal as the terrain's own triangles, so bodies rest
// and rays land where the terrain's queries say the ground is.
#pragma once

#include <cstdint>
#include <vector>

#include "PxPhysicsAPI.h"

class AbstractHeightField;
template <typename T>
class SurfaceFlagStorage;

class TerrainPhysicModel {
public:
    // Cells whose surface flag holds this value are holes in the field.
    static constexpr char kHoleFlag = static_cast<char>(physx::PxHeightFieldMaterial::eHOLE);
    // A physics height field holds at most this many samples along a side.
    static constexpr uint32_t kMaxSamplesPerSide = 4096;

    // Without arguments the engine's physics objects, scene and "terrain"
    // material are taken; any of them missing makes addHeightField refuse.
    TerrainPhysicModel();
    TerrainPhysicModel(physx::PxPhysics* sdk, physx::PxScene* scene, physx::PxMaterial* material);
    ~TerrainPhysicModel();
    TerrainPhysicModel(const TerrainPhysicModel&) = delete;
    TerrainPhysicModel& operator=(const TerrainPhysicModel&) = delete;

    // Adds the cells [x0, x0 + width) x [z0, z0 + height) of the grid (cut
    // to it) as one actor in the scene. False, logged, for an empty or
    // oversized block, a grid without samples or missing physics objects.
    bool addHeightField(const AbstractHeightField& grid, const SurfaceFlagStorage<char>* flags, uint32_t x0,
                        uint32_t z0, uint32_t width, uint32_t height);

    const std::vector<physx::PxRigidStatic*>& getActors() const { return actors_; }

private:
    physx::PxPhysics* sdk_;
    physx::PxScene* scene_;
    physx::PxMaterial* material_;
    std::vector<physx::PxRigidStatic*> actors_;
};
