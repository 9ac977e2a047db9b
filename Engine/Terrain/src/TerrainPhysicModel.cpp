/*
 * Turns a rectangle of terrain heights into a PhysX height field on its own static actor.
 * addHeightField first finds the range of the non-negative heights, then quantises them to 16 bits
 * and marks the holes, and only then creates the field, actor and shape. The group ids are static,
 * shared by all models and 0 until initPhysicGroups has run with a scene present, so that call has
 * to come before the first addHeightField. Destroy undoes the additions but keeps the material, so
 * fields can be added again.
 */
#include "Terrain/TerrainPhysicModel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Kernel/Log.h"
#include "Kernel/StopWatch.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterialManager.h"
#include "Graphics/AbstractHeightField.h"

using namespace physx;

namespace {
constexpr float kThickness = -2.0f;
constexpr uint32_t kSampleBytes = 4;
constexpr uint32_t kMaxSide = 4096;
}  // namespace

TerrainPhysicModel::TerrainPhysicModel() : PhysicModel(PHYT_Terrain, "TerrainPhysicModel") {
    setContactReportMode(CONTACT_REPORT_POINTS);
    setTriggerReportMode(TRIGGER_REPORT_DEFAULT);
    Init();
}

TerrainPhysicModel::~TerrainPhysicModel() {
    releaseHeightFields();
    terrain_physic_material_ = nullptr;
}

// Does nothing once a material is held, so it can be called again if the engine did not exist yet
// at construction. Without a material addHeightField fails.
void TerrainPhysicModel::Init() {
    if (terrain_physic_material_) return;
    PhysicEngine* engine = PhysicEngine::getInstance();
    if (engine == nullptr) return;
    if (PhysicMaterialManager* materials = engine->getPhysicMaterialManager())
        terrain_physic_material_ = materials->getMaterial("terrain");
    if (!terrain_physic_material_) terrain_physic_material_ = engine->getDefaultMaterial();
}

// Drops the model's own reference to each field. PhysX counts references, so a shape still using a
// field keeps it alive; the destructor can therefore call this before the base class releases the
// actor.
void TerrainPhysicModel::releaseHeightFields() {
    for (HeightFieldEntry& entry : height_fields_) {
        if (entry.height_field != nullptr) entry.height_field->release();
    }
    height_fields_.clear();
}

void TerrainPhysicModel::Destroy() {
    // Every field's actor goes, not only the last one's, so nothing of the terrain is left colliding.
    while (!actors_.empty() && PhysicEngine::getScene() != nullptr) {
        const size_t before = actors_.size();
        ReleaseActor(actors_.back()->getActor(), true);
        // If a release left actors_ as long as before, the loop would retry the same last actor
        // for ever.
        if (actors_.size() == before) break;
    }
    terrain_actor_ = nullptr;
    // The model takes no other physics materials, so it releases none.
    releaseHeightFields();
}

// Releases the first entry for this field and ignores an unknown one. Actors are left to Destroy.
void TerrainPhysicModel::removeHeightField(AbstractHeightField* field) {
    const auto it = std::find_if(height_fields_.begin(), height_fields_.end(),
                                 [field](const HeightFieldEntry& e) { return e.field == field; });
    if (it == height_fields_.end()) return;
    if (it->height_field != nullptr) it->height_field->release();
    height_fields_.erase(it);
}

void TerrainPhysicModel::initPhysicGroups() {
    PhysicEngine* engine = PhysicEngine::getInstance();
    // Without an engine or a scene the flag stays false, so a later call tries again.
    if (physic_groups_initialized_ || engine == nullptr || PhysicEngine::getScene() == nullptr) return;
    physic_groups_initialized_ = true;
    collision_group_terrain_ = engine->getCollisionGroupID(TERRAIN_COLLISION_GROUP_NAME);
    dominance_group_terrain_ = engine->getDominanceGroupID(TERRAIN_DOMINANCE_GROUP_NAME);
    actor_group_terrain_ = engine->getActorGroupID(TERRAIN_ACTOR_GROUP_NAME);
    // The callback clears the ids and the flag when the scene goes, so the next call looks the
    // groups up anew for the new scene.
    engine->addOnSceneDeleteCallback(&TerrainPhysicModel::onNxSceneDelete);
}

void TerrainPhysicModel::onNxSceneDelete() {
    physic_groups_initialized_ = false;
    collision_group_terrain_ = 0;
    dominance_group_terrain_ = 0;
    actor_group_terrain_ = 0;
}

// Maps min to -32768 and the highest height to 32767, truncating towards zero between. With
// heights from 10 to 75.535 the step is 0.001, so height 20 gives 10 * 1000 - 32768 = -22768. The
// clamp keeps rounding errors from leaving the 16-bit range before the cast.
PxI16 TerrainPhysicModel::sampleOf(float height, float min, float inverseScale) {
    const float step = (height - min) * inverseScale - kSampleOffset;
    return static_cast<PxI16>(std::clamp(std::trunc(step), -kSampleOffset, kSampleOffset - 1.0f));
}

bool TerrainPhysicModel::addHeightField(AbstractHeightField* field, char*, unsigned x0, unsigned z0, unsigned x1,
                                        unsigned z1) {
    PxPhysics* sdk = PhysicEngine::getSDK();
    PxScene* scene = PhysicEngine::getScene();
    if (field == nullptr || sdk == nullptr || scene == nullptr || !terrain_physic_material_ ||
        terrain_physic_material_->getPxMaterial() == nullptr) {
        LOG_ERROR(Log::PHYSX, "terrain physics: no height field, physics scene or terrain material");
        return false;
    }
    // Ranges of samples, cut to the grid: PhysX rows follow the terrain's x, its columns the terrain's z.
    if (x0 > x1) std::swap(x0, x1);
    if (z0 > z1) std::swap(z0, z1);
    const unsigned columns = field->getWidth(), rowsOfGrid = field->getHeight();
    x1 = std::min(x1, columns);
    z1 = std::min(z1, rowsOfGrid);
    // The first two tests also catch a start beyond the grid, where x1 - x0 would wrap around. A
    // request for 0..1024 on a grid 513 wide has become 0..513 by now and passes with 513 rows.
    if (x1 < x0 + 2 || z1 < z0 + 2 || x1 - x0 > kMaxSide || z1 - z0 > kMaxSide) {
        LOG_ERROR(Log::PHYSX, "terrain physics: the samples " + std::to_string(x0) + ".." + std::to_string(x1) + " x " +
                                  std::to_string(z0) + ".." + std::to_string(z1) +
                                  " give no field of 2 to 4096 samples a side");
        return false;
    }
    const PxU32 nbRows = x1 - x0, nbColumns = z1 - z0;

    float min = 0.0f, max = 0.0f;
    bool any = false;
    {
        StopWatch watch("get_min_max_physx_vals", __FILE__, __LINE__);
        for (unsigned z = z0; z < z1; ++z) {
            for (unsigned x = x0; x < x1; ++x) {
                const float h = field->getHeightAt(x, z);
                if (!std::isfinite(h)) {
                    LOG_ERROR(Log::PHYSX, "terrain physics: the grid holds a height that is not a number at " +
                                              std::to_string(x) + ", " + std::to_string(z));
                    return false;
                }
                // Negative heights mark holes and stay out of the range; otherwise they would
                // widen the step and cost the real ground precision.
                if (h < 0.0f) continue;
                min = any ? std::min(min, h) : h;
                max = any ? std::max(max, h) : h;
                any = true;
            }
        }
    }
    // A flat (or all-hole) field still needs a step above 0.
    const float scale = max > min ? (max - min) * (1.0f / kHeightSteps) : 1.0f / kHeightSteps;
    const float inverse = 1.0f / scale;

    std::vector<PxHeightFieldSample> samples(static_cast<size_t>(nbRows) * nbColumns);
    {
        StopWatch watch("create_NxHeightFieldSamples", __FILE__, __LINE__);
        const auto at = [&](PxU32 r, PxU32 c) -> PxHeightFieldSample& {
            return samples[static_cast<size_t>(r) * nbColumns + c];
        };
        for (PxU32 r = 0; r < nbRows; ++r) {
            for (PxU32 c = 0; c < nbColumns; ++c) {
                const float h = field->getHeightAt(x0 + r, z0 + c);
                // A hole's height lies outside the measured range, so its sample takes the filler
                // 0 instead of going through sampleOf.
                at(r, c).height = h >= 0.0f ? sampleOf(h, min, inverse) : static_cast<PxI16>(0);
            }
        }
        // A negative height holes the four cells around its sample; a cell's material sits in its first sample.
        for (PxU32 r = 0; r < nbRows; ++r) {
            for (PxU32 c = 0; c < nbColumns; ++c) {
                if (!(field->getHeightAt(x0 + r, z0 + c) < 0.0f)) continue;
                // Cell (r, c) spans samples r to r + 1 and c to c + 1, so sample (5, 7) touches
                // cells (4, 6), (4, 7), (5, 6) and (5, 7). The bounds drop cells outside the grid:
                // sample (0, 0) touches only cell (0, 0), and no cell starts at the last row or
                // column.
                for (PxU32 cr = r > 0 ? r - 1 : 0; cr <= r && cr + 1 < nbRows; ++cr) {
                    for (PxU32 cc = c > 0 ? c - 1 : 0; cc <= c && cc + 1 < nbColumns; ++cc) {
                        at(cr, cc).materialIndex0 = kHoleMaterialIndex;
                        at(cr, cc).materialIndex1 = kHoleMaterialIndex;
                    }
                }
            }
        }
    }

    PxHeightField* heightField = nullptr;
    {
        StopWatch watch("PhysicsSDK_createHeightField", __FILE__, __LINE__);
        PxHeightFieldDesc desc;
        desc.nbRows = nbRows;
        desc.nbColumns = nbColumns;
        desc.format = PxHeightFieldFormat::eS16_TM;
        desc.samples.data = samples.data();
        // The stride has to equal the size of PxHeightFieldSample, a 16-bit height and two
        // material bytes. PhysX copies the samples, so the local vector need not outlive the call.
        desc.samples.stride = kSampleBytes;
        desc.thickness = kThickness;
        desc.convexEdgeThreshold = 0.0f;
        desc.flags = 0;
        heightField = sdk->createHeightField(desc);
    }
    if (heightField == nullptr) {
        LOG_ERROR(Log::PHYSX, "terrain physics: the height field was refused");
        return false;
    }

    const float spacing = field->getVertexSpacing();
    PxRigidStatic* actor = sdk->createRigidStatic(PxTransform(PxIdentity));
    PxShape* shape = actor != nullptr
                         ? actor->createShape(PxHeightFieldGeometry(heightField, 0, scale, spacing, spacing),
                                              *terrain_physic_material_->getPxMaterial())
                         : nullptr;
    if (shape == nullptr) {
        // Both objects are given back here because neither has been recorded for Destroy yet.
        if (actor != nullptr) actor->release();
        heightField->release();
        LOG_ERROR(Log::PHYSX, "terrain physics: the height-field shape was refused");
        return false;
    }
    shape->setFlag(PxShapeFlag::eSIMULATION_SHAPE, true);
    shape->setFlag(PxShapeFlag::eSCENE_QUERY_SHAPE, true);
    shape->setFlag(PxShapeFlag::eVISUALIZATION, false);
    // Contacts and scene queries filter on the same words: collision group first, actor group
    // second.
    const PxFilterData filter(collision_group_terrain_, actor_group_terrain_, 0, 0);
    shape->setSimulationFilterData(filter);
    shape->setQueryFilterData(filter);
    // Sample (0, 0) lies at the grid point (x0, z0) of the terrain, the grid's own origin included.
    float wx = 0.0f, wz = 0.0f;
    field->mapToWorld(static_cast<int>(x0), static_cast<int>(z0), wx, wz);
    // Undoes the offset of sampleOf: with lowest height 10 and step 0.001 the pose lies at 42.768,
    // and sample -22768 adds -22.768, which gives height 20 again.
    shape->setLocalPose(PxTransform(PxVec3(wx, min + kSampleOffset * scale, wz)));

    terrain_actor_ = actor;
    scene->addActor(*actor);
    AddActor(actor, actor_group_terrain_, "terrain");
    height_fields_.push_back(HeightFieldEntry{field, heightField});
    return true;
}
