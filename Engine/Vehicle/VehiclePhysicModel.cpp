/*
 * Fills in the steps that the vehicle dynamics leaves to the visible car and answers its questions
 * about terrain and sun. The wheels must exist before onLoaded gives each its models and track;
 * onUnloading gives both up again. In a frame, onFrameStarted clears what the last one left,
 * terrainSurface notes the material under a wheel, onWheelsRead chooses the wheel and suspension
 * looks, and onFrameFinished poses the models. An index into wheels_ also selects the matching
 * entry of query_results_.
 */
#include "Vehicle/VehiclePhysicModel.h"

#include "Asset/CollisionMesh.h"
#include "Physic/PhysicEngine.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/TerrainMaterialManager.h"
#include "Graphics/environment/Environment.h"

using namespace physx;

namespace {
// The chassis hull: the cooking's own vertex limit, and mass from a unit density before the description's mass.
constexpr int32_t kChassisHullVertexLimit = 0;
constexpr float kChassisDensity = 1.0f;
}  // namespace

VehiclePhysicModel::VehiclePhysicModel(const std::string& name) : VehicleDynamics(name) { setSurroundings(this); }

VehiclePhysicModel::~VehiclePhysicModel() {
    // Has to run before the list is cleared, since it walks wheels_ to drop their models and
    // tracks.
    releaseRenderables();
    // The physics deletes the wheels.
    wheels_.clear();
}

VehicleDynamics::ChassisHull VehiclePhysicModel::createChassisHull(const std::string& path, float scale,
                                                                   const ref_ptr<PhysicMaterial>& material,
                                                                   int32_t actorGroup, int32_t collisionGroup) {
    // The shared collision mesh of the model: a hull per mesh, cooked when needed.
    ref_ptr<CollisionMeshBase> mesh =
        getCachedCollisionMeshBase(path, scale, true, kChassisHullVertexLimit, 0.0f, true);
    ChassisHull hull;
    if (!mesh) return hull;
    // Set before the actor is made, so a caller can tell a missing mesh (read not set) from a mesh
    // that gave no actor.
    hull.read = true;
    // The mesh comes from a shared cache, so material and groups are set anew for this car before
    // its actor is created from them.
    mesh->setMaterial(material);
    mesh->setActorGroup(actorGroup);
    mesh->setCollisionGroup(collisionGroup);
    hull.actor = mesh->createCompoundActor(matrix_t(), true, kChassisDensity, 0.0f);
    return hull;
}

VehicleWheelState* VehiclePhysicModel::createWheel(const VehicleWheelDesc& desc) {
    VehicleWheel* wheel = new VehicleWheel(desc);
    // A non-owning pointer to the same object the physics receives; the order of these calls fixes
    // each wheel's index.
    wheels_.push_back(wheel);
    return wheel;
}

void VehiclePhysicModel::onUnloading() {
    releaseRenderables();
    wheels_.clear();
}

void VehiclePhysicModel::onLoaded(const VehicleLoadingConfig& config) {
    setChassisModels(getDesc().chassis_model, config);
    for (VehicleWheel* w : wheels_) {
        // This refers to the very fields the setters overwrite, hence the copies passed to them
        // below.
        const VehicleWheelDesc& desc = w->getDesc();
        // Each list keeps a copy of its description in the wheel's own.
        const VehicleRenderableDesc plain = desc.wheel_model, blurred = desc.wheel_model_blurred,
                                    suspension = desc.suspension_model;
        w->setWheelModels(plain, config);
        w->setWheelBlurredModels(blurred, config);
        w->setSuspensionModels(suspension, config);
        w->setBlurredModelActive(false);
    }
    createWheelTerrainTracks(kWheelTrackVertices, kWheelTrackWidth);
    updateRenderables();
}

void VehiclePhysicModel::onFrameStarted() {
    // A render offset lasts one frame: an update callback that wants one has to set it again each
    // time.
    pose_render_offset_ = matrix_t();
    for (VehicleWheel* w : wheels_) w->terrain_render_material_ = nullptr;
}

void VehiclePhysicModel::onWheelsRead() {
    const bool blurred = actor_->getLinearVelocity().magnitude() > desc_.blurred_wheels_switch_speed;
    for (size_t i = 0; i < wheels_.size() && i < query_results_.size(); ++i) {
        VehicleWheel& w = *wheels_[i];
        w.setBlurredModelActive(blurred);
        if (!w.contact_shape_ && w.terrain_track_) w.terrain_track_->markTrailDirty();
        // The suspension parts stretch between full droop (1) and full compression (0).
        const float travel = w.getDesc().spring_max_droop + w.getDesc().spring_max_compression;
        // With droop 0.1 and compression 0.1 the travel is 0.2: a jounce of 0 gives 1 - 0.1 / 0.2
        // = 0.5, and 0.1 gives 0. Without travel the division is skipped and the parts keep their
        // last morph.
        if (travel > 0.0f) {
            for (const ref_ptr<M3DInstance>& part : w.getSuspensionModels()) {
                part->setMorph(1.0f - (w.getDesc().spring_max_droop + w.suspension_jounce_) / travel);
            }
        }
    }
}

void VehiclePhysicModel::onFrameFinished(bool posedByCallback) {
    if (!posedByCallback) {
        pose_render_offset_ = matrix_t();
        updateRenderables();
    }
    if (draw_debug_enabled_) drawDebugEngineFunction();
}

void VehiclePhysicModel::onActorPlaced(bool updateModels) {
    if (updateModels) updateRenderables();
}

bool VehiclePhysicModel::hasTerrain() const { return AbstractTerrain::current() != nullptr; }

bool VehiclePhysicModel::sunLightDirection(Point3D& direction) const {
    const Environment* environment = Environment::Instance();
    if (!environment) return false;
    direction = environment->GetSunLightDirectionDynamic();
    return true;
}

bool VehiclePhysicModel::terrainNormal(float x, float z, Point3D& normal) const {
    AbstractTerrain* terrain = AbstractTerrain::current();
    return terrain && terrain->getNormal(x, z, normal);
}

bool VehiclePhysicModel::terrainSurface(size_t wheel, const Point3D& at, int32_t& surfaceId,
                                        int32_t& physicMaterialId) {
    ref_ptr<TerrainRenderMaterial> material = TerrainMaterialManager::getCurrentRenderMaterial(at);
    // Stored even when null, so a wheel that left the terrain forgets its old material. An index
    // beyond the wheels skips only this note; the ids are still returned.
    if (wheel < wheels_.size()) wheels_[wheel]->terrain_render_material_ = material;
    if (!material.valid()) return false;
    surfaceId = material->getMaterialID();
    physicMaterialId = material->getPhysicMaterialId();
    return true;
}
