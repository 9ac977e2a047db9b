/*
 * Keeps particle effects, lights and cameras in step with the asset instance that carries them.
 * Both the per-frame and the pose-change callbacks go through followedMeshPose, which picks one
 * mesh's pose or the instance's own, and then write the result into the followed object or, for a
 * camera, into camera_pose_. Effects also advance their simulation here, and their attachment type
 * decides whether the frame callback moves them at all. Each component works from its own mesh
 * index and model reference, so these must be filled in before the callbacks have anything to
 * follow.
 */
#include "Asset/AttachedComponents.h"

#include "Asset/AssetInstance.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Physic/PhysicModel.h"
#include "Graphics/gfx/SpotLight.h"
#include "Scene/FrameClock.h"

namespace {

float currentFrameTime() { return FrameClock::frame().time_step_ms; }

matrix_t rowsMatrix(const float (&rows)[3][3]) {
    matrix_t m;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m(r, c) = rows[r][c];
    }
    return m;
}

}  // namespace

// An index past the last mesh falls back as well: with three meshes, index 2 gives that mesh's
// pose and index 3 gives instancePose.
matrix_t followedMeshPose(const ref_ptr<M3DInstance>& model, int32_t meshIndex, const matrix_t& instancePose) {
    if (meshIndex < 0 || !model || meshIndex >= model->getNumMeshes()) return instancePose;
    return model->getMeshPose(static_cast<uint32_t>(meshIndex));
}

void AttachedParticleEffect::update_(const matrix_t& pose, bool setPose, bool run, bool hidden) {
    if (!effect_instance_) return;
    if (setPose) effect_instance_->setGlobalPose(followedMeshPose(model_, mesh_index_, pose));
    // A culled effect still gets a call each time, noFrameMove in place of frameMove, so its time
    // step is not applied while hidden.
    if (!run || hidden)
        effect_instance_->noFrameMove();
    else
        effect_instance_->frameMove(currentFrameTime(), true, true, true);
}

void AttachedParticleEffect::onFrameMove(AssetInstance* instance) {
    const bool hidden = instance->readFlag(AssetInstance::AIF_CULLED);
    switch (attachment_type_) {
    case AssetParticleDef::ATTACHMENT_IDLE:
    case AssetParticleDef::ATTACHMENT_ANIMATION_START:
        // The pose is rewritten each frame only while an animation is active, since meshes can
        // then move without the instance moving. Otherwise onSetPose is what places the effect.
        update_(instance->getPose(), instance->readFlag(AssetInstance::AIF_ANIMATION_ACTIVE), true, hidden);
        break;
    case AssetParticleDef::ATTACHMENT_PHYSIC_MOVING: {
        const ref_ptr<CollisionMeshInstance>& collision = instance->getCollisionMesh();
        // The same index selects the model's mesh and the collision actor, so both lists must be
        // in the same order.
        if (mesh_index_ < 0 || !collision) return;
        // Only an awake dynamic actor moves the effect; a sleeping or static one leaves it alone this frame.
        physx::PxRigidActor* found = collision->getActor(static_cast<unsigned>(mesh_index_));
        physx::PxRigidDynamic* actor = found ? found->is<physx::PxRigidDynamic>() : nullptr;
        if (actor && !actor->isSleeping()) update_(instance->getPose(), true, true, hidden);
        break;
    }
    default: break;
    }
}

void AttachedParticleEffect::onSetPose(AssetInstance* instance, int32_t flags) {
    if (!effect_instance_) return;
    effect_instance_->setGlobalPose(followedMeshPose(model_, mesh_index_, instance->getPose()));
    if (flags & kPoseResetFlag) effect_instance_->resetTrails();
}

bool AttachedParticleEffect::equals(const AttachedParticleEffect& other) const {
    return mesh_index_ == other.mesh_index_ && pivot_mesh_ == other.pivot_mesh_ && effect_type_ == other.effect_type_ &&
           effect_instance_ == other.effect_instance_ && attachment_type_ == other.attachment_type_;
}

// The casts rely on getType naming the concrete class, so a new light type needs its own case
// here. Point and ambient blob lights take the translation alone; the others take the whole pose.
void AttachedLocalLight::follow(AssetInstance* instance) {
    if (!light_) return;
    const matrix_t pose = followedMeshPose(model_, mesh_index_, instance->getPose());
    switch (light_->getType()) {
    case Light::LT_POINT:
    case Light::LT_VOLUME_POINT: static_cast<PointLight*>(light_.get())->setPosition(pose.getTrans()); break;
    case Light::LT_SPOT: static_cast<SpotLight*>(light_.get())->setGlobalPose(pose); break;
    case Light::LT_HEMISPHERE: static_cast<HemisphereLight*>(light_.get())->setGlobalPose(pose); break;
    case Light::LT_AMBIENT_BLOB: static_cast<AmbientBlobLight*>(light_.get())->setPosition(pose.getTrans()); break;
    case Light::LT_CYLINDER:
    case Light::LT_AMBIENT_BLOB_CYLINDER: static_cast<CylinderLight*>(light_.get())->setGlobalPose(pose); break;
    default:
        // Directional lights and probes stay where the level put them.
        break;
    }
}

void AttachedLocalLight::onFrameMove(AssetInstance* instance) { follow(instance); }

void AttachedLocalLight::onSetPose(AssetInstance* instance, int32_t flags) {
    (void)flags;
    follow(instance);
}

matrix_t AttachedCamera::axisMatrix(int32_t axis) {
    static const float kAxes[5][3][3] = {
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},   {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
    };
    // Axes count from 1, so axis 1 reads kAxes[0] and axis 5 reads kAxes[4]; 0, the default of
    // orientation_axis_, gives no turn.
    if (axis < 1 || axis > 5) return matrix_t();
    return rowsMatrix(kAxes[axis - 1]);
}

void AttachedCamera::follow(AssetInstance* instance) {
    // Without a model camera_pose_ keeps its last value; the instance pose is not used in its
    // place.
    if (!model_) return;
    const matrix_t mesh = followedMeshPose(model_, mesh_index_, instance->getPose());
    // The axis turn is the right-hand operand; swapping the two would turn the camera about the
    // wrong frame.
    MatrixMultiply(camera_pose_, mesh, axisMatrix(orientation_axis_));
}

void AttachedCamera::onFrameMove(AssetInstance* instance) { follow(instance); }

void AttachedCamera::onSetPose(AssetInstance* instance, int32_t flags) {
    (void)flags;
    follow(instance);
}
