#include "Terrain/src/TerrainPhysicModel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Core/Kernel/Log.h"
#include "Core/Physic/PhysicEngine.h"
#include "Core/Physic/PhysicMaterialManager.h"
#include "Engine/AbstractHeightField.h"
#include "Terrain/src/SurfaceFlagStorage.h"

using namespace physx;

namespace {
// Heights are stored as signed 16-bit steps around the block's middle height.
constexpr float kMaxStep = 32767.0f;

PxMaterial* engineTerrainMaterial() {
    PhysicEngine* engine = PhysicEngine::getInstance();
    if (engine == nullptr) return nullptr;
    PxMaterial* material = nullptr;
    if (engine->getPhysicMaterialManager() != nullptr)
        material = engine->getPhysicMaterialManager()->getPhysXMaterial("terrain");
    if (material == nullptr && engine->getDefaultMaterial() != nullptr)
        material = engine->getDefaultMaterial()->getPxMaterial();
    return material;
}
}  // namespace

TerrainPhysicModel::TerrainPhysicModel()
    : TerrainPhysicModel(PhysicEngine::getSDK(), PhysicEngine::getScene(), engineTerrainMaterial()) {}

TerrainPhysicModel::TerrainPhysicModel(PxPhysics* sdk, PxScene* scene, PxMaterial* material)
    : sdk_(sdk), scene_(scene), material_(material) {}

TerrainPhysicModel::~TerrainPhysicModel() {
    for (PxRigidStatic* actor : actors_) {
        if (scene_ != nullptr) scene_->removeActor(*actor);
        actor->release();
    }
}

bool TerrainPhysicModel::addHeightField(const AbstractHeightField& grid, const SurfaceFlagStorage<char>* flags,
                                        uint32_t x0, uint32_t z0, uint32_t width, uint32_t height) {
    if (sdk_ == nullptr || scene_ == nullptr || material_ == nullptr) {
        LOG_ERROR(Log::PHYSX, "terrain physics: no physics objects, scene or material for the height field");
        return false;
    }
    if (grid.getWidth() < 2 || grid.getHeight() < 2 || x0 >= grid.getWidth() - 1 || z0 >= grid.getHeight() - 1) {
        LOG_ERROR(Log::PHYSX, "terrain physics: the block lies outside the grid");
        return false;
    }
    // Cells, cut to the grid; the field holds one sample more along each side.
    const uint32_t cellsX = std::min(width, grid.getWidth() - 1 - x0);
    const uint32_t cellsZ = std::min(height, grid.getHeight() - 1 - z0);
    if (cellsX == 0 || cellsZ == 0 || cellsX + 1 > kMaxSamplesPerSide || cellsZ + 1 > kMaxSamplesPerSide) {
        LOG_ERROR(Log::PHYSX, "terrain physics: a block of " + std::to_string(width) + " x " + std::to_string(height) +
                                  " cells is empty or too large");
        return false;
    }
    const PxU32 rows = cellsX + 1, columns = cellsZ + 1;
    float lo = 0.0f, hi = 0.0f;
    for (PxU32 r = 0; r < rows; ++r) {
        for (PxU32 c = 0; c < columns; ++c) {
            const float h = grid.getHeightAt(x0 + r, z0 + c);
            if (!std::isfinite(h)) {
                LOG_ERROR(Log::PHYSX, "terrain physics: the grid holds a height that is not a number");
                return false;
            }
            lo = (r == 0 && c == 0) ? h : std::min(lo, h);
            hi = (r == 0 && c == 0) ? h : std::max(hi, h);
        }
    }
    const float middle = 0.5f * (lo + hi);
    const float scale = hi > lo ? (hi - lo) / (2.0f * kMaxStep) : 1.0f;

    // Field rows run along the grid's x, its columns along z; every cell is
    // cut from (i, j) to (i + 1, j + 1) like the terrain's triangles.
    std::vector<PxHeightFieldSample> samples(static_cast<size_t>(rows) * columns);
    for (PxU32 r = 0; r < rows; ++r) {
        for (PxU32 c = 0; c < columns; ++c) {
            PxHeightFieldSample& s = samples[static_cast<size_t>(r) * columns + c];
            const float step = std::round((grid.getHeightAt(x0 + r, z0 + c) - middle) / scale);
            s.height = static_cast<PxI16>(std::clamp(step, -kMaxStep, kMaxStep));
            const bool hole = flags != nullptr && flags->getValue(x0 + r, z0 + c) == kHoleFlag;
            s.materialIndex0 = hole ? PxHeightFieldMaterial::eHOLE : 0;
            s.materialIndex1 = hole ? PxHeightFieldMaterial::eHOLE : 0;
            s.setTessFlag();
        }
    }
    PxHeightFieldDesc desc;
    desc.nbRows = rows;
    desc.nbColumns = columns;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    PxHeightField* field = sdk_->createHeightField(desc);
    if (field == nullptr) {
        LOG_ERROR(Log::PHYSX, "terrain physics: the height field was refused");
        return false;
    }
    float wx = 0.0f, wz = 0.0f;
    grid.mapToWorld(static_cast<int>(x0), static_cast<int>(z0), wx, wz);
    PxRigidStatic* actor = sdk_->createRigidStatic(PxTransform(PxVec3(wx, middle, wz)));
    const float spacing = grid.getVertexSpacing();
    PxShape* shape = actor != nullptr
                         ? actor->createShape(PxHeightFieldGeometry(field, 0, scale, spacing, spacing), *material_)
                         : nullptr;
    field->release();  // the shape holds its own reference
    if (shape == nullptr) {
        if (actor != nullptr) actor->release();
        LOG_ERROR(Log::PHYSX, "terrain physics: the height-field shape was refused");
        return false;
    }
    scene_->addActor(*actor);
    actors_.push_back(actor);
    return true;
}
