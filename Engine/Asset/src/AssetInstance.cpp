#include "Asset/src/AssetInstance.h"

#include "Asset/src/AssetRenderInstance.h"
#include "Asset/src/CollisionMesh.h"
#include "Core/Physic/PhysicEngine.h"
#include "Core/Physic/PhysicModel.h"
#include "Engine/GameEngine.h"

namespace {
// Wake-up types whose actors start kinematic.
bool startsKinematic(int32_t wakeUpType) { return wakeUpType == 0 || wakeUpType == 3 || wakeUpType == 4; }
constexpr int32_t kWakeUpBreakLoose = 3;
constexpr int32_t kWakeUpRemove = 4;
// Where removed parts and hidden meshes go.
constexpr float kHiddenDepth = -1000.0f;
}  // namespace

AssetInstance::AssetInstance(ref_ptr<AssetBase> base, const matrix_t& pose, const std::string& guid)
    : asset_base_(std::move(base)), pose_(pose), guid_(guid) {
    raiseFlag(AIF_VISIBLE | AIF_COLLISION_ENABLED);
    const AssetDefinitionFile* definition = asset_base_ ? asset_base_->getAssetDefinition().get() : nullptr;
    if (definition && definition->isDynamic() && firstPhysicFileConvex()) raiseFlag(AIF_DYNAMIC_PHYSIC);
    ++num_asset_instances_alive_;
}

AssetInstance::~AssetInstance() {
    unload();
    components_.clear();
    --num_asset_instances_alive_;
}

int32_t AssetInstance::wakeUpType() const {
    const AssetDefinitionFile* d = asset_base_ ? asset_base_->getAssetDefinition().get() : nullptr;
    if (!d || d->getSimplePhysicElements().empty()) return -1;
    return d->getSimplePhysicElements().front().wake_up_type_;
}

bool AssetInstance::firstPhysicFileConvex() const {
    const AssetDefinitionFile* d = asset_base_ ? asset_base_->getAssetDefinition().get() : nullptr;
    if (!d || d->getSimplePhysicElements().empty() || d->getSimplePhysicElements().front().files_.empty()) return false;
    return d->getSimplePhysicElements().front().files_.front().convex_;
}

std::string AssetInstance::getBaseFileName() const {
    return asset_base_ && asset_base_->getAssetDefinition() ? asset_base_->getAssetDefinition()->getFileName() : "";
}

const char* AssetInstance::getDbgName() {
    return asset_base_ && asset_base_->getAssetDefinition() ? asset_base_->getAssetDefinition()->getFileName().c_str()
                                                            : "nobase";
}

void AssetInstance::load() {
    if (!render_instance_) createRenderable();
    if (PhysicEngine::getScene() && asset_base_ && asset_base_->hasPhysic() && !collision_mesh_) createPhysic();
}

void AssetInstance::unload() {
    releasePhysic();
    releaseRenderable();
    clearFlag(AIF_DEFAULT_PARTICLES_CREATED);
}

void AssetInstance::cellEnter(AssetInstanceScene* scene, const Point2D& cell) {
    (void)scene;
    (void)cell;
    load();
}

void AssetInstance::cellLeave(AssetInstanceScene* scene, const Point2D& cell) {
    (void)scene;
    (void)cell;
    unload();
}

bool AssetInstance::createRenderable() {
    if (render_instance_) return true;
    if (!asset_base_) return false;
    render_instance_ =
        asset_base_->createAssetRenderInstance(pose_, scene_scale_, readFlag(AIF_DYNAMIC_PHYSIC | AIF_MOVABLE));
    if (!render_instance_) return false;
    if (!readFlag(AIF_VISIBLE)) render_instance_->setVisible(false);
    if (render_instance_->getNumAnimations() > 0) raiseFlag(AIF_HAS_ANIMATIONS);
    if (readFlag(AIF_RENDER_POSE_COPY)) render_instance_->setFlag(kRenderPoseCopyFlag, true);
    return true;
}

bool AssetInstance::releaseRenderable() {
    if (!render_instance_) return false;
    asset_base_->releaseAssetRenderInstance(render_instance_);
    render_instance_ = nullptr;
    return true;
}

bool AssetInstance::createPhysic() {
    if (collision_mesh_ || !asset_base_ || !asset_base_->hasPhysic()) return true;
    const int32_t wakeUp = wakeUpType();
    if (wakeUp == kWakeUpBreakLoose) clearFlag(AIF_DYNAMIC_PHYSIC);
    if (!readFlag(AIF_DYNAMIC_PHYSIC) && readFlag(AIF_MOVABLE)) raiseFlag(AIF_DYNAMIC_PHYSIC | AIF_KINEMATIC_PHYSIC);
    // Dynamic actors need convex meshes.
    if (!firstPhysicFileConvex() && readFlag(AIF_DYNAMIC_PHYSIC)) return false;
    collision_mesh_ = asset_base_->createCollisionMeshInstance(0, pose_, readFlag(AIF_DYNAMIC_PHYSIC));
    if (collision_mesh_) {
        collision_mesh_->setCollisionListener(this);
        if (startsKinematic(wakeUp)) raiseFlag(AIF_KINEMATIC_PHYSIC);
        if (readFlag(AIF_DYNAMIC_PHYSIC)) collision_mesh_->setKinematic(readFlag(AIF_KINEMATIC_PHYSIC));
        collision_mesh_->setUserData(this);
    }
    if (!readFlag(AIF_COLLISION_ENABLED)) setCollisionEnabled(false);
    return collision_mesh_ != nullptr;
}

bool AssetInstance::releasePhysic() {
    if (!collision_mesh_) return false;
    collision_mesh_->setCollisionListener(nullptr);
    collision_mesh_->setUserData(nullptr);
    asset_base_->releaseCollisionMeshInstance(collision_mesh_);
    return true;
}

void AssetInstance::setCollisionEnabled(bool on) {
    setFlag(AIF_COLLISION_ENABLED, on);
    if (!collision_mesh_) return;
    collision_mesh_->setCollisionListener(on ? this : nullptr);
    for (physx::PxRigidActor* actor : collision_mesh_->getPxRigidActors()) {
        if (!actor) continue;
        std::vector<physx::PxShape*> shapes(actor->getNbShapes());
        actor->getShapes(shapes.data(), static_cast<physx::PxU32>(shapes.size()));
        for (physx::PxShape* shape : shapes) {
            shape->setFlag(physx::PxShapeFlag::eSIMULATION_SHAPE, on);
            shape->setFlag(physx::PxShapeFlag::eSCENE_QUERY_SHAPE, on);
        }
    }
}

void AssetInstance::wakeUpPhysic() {
    if (!collision_mesh_) return;
    for (unsigned i = 0; i < collision_mesh_->getNumMeshes(); ++i) {
        physx::PxRigidActor* actor = collision_mesh_->getActor(i);
        if (physx::PxRigidDynamic* body = actor ? actor->is<physx::PxRigidDynamic>() : nullptr) body->wakeUp();
    }
}

void AssetInstance::sleepPhysic() {
    if (!collision_mesh_) return;
    for (unsigned i = 0; i < collision_mesh_->getNumMeshes(); ++i) {
        physx::PxRigidActor* actor = collision_mesh_->getActor(i);
        physx::PxRigidDynamic* body = actor ? actor->is<physx::PxRigidDynamic>() : nullptr;
        if (!body || (body->getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC)) continue;
        body->setLinearVelocity(physx::PxVec3(0, 0, 0), true);
        body->setAngularVelocity(physx::PxVec3(0, 0, 0), true);
        if (body->getScene()) body->putToSleep();
    }
    if (readFlag(AIF_KINEMATIC_PHYSIC)) collision_mesh_->setKinematic(true);
}

void AssetInstance::setPose(const matrix_t& pose, int32_t mode) {
    pose_ = pose;
    if (scene_scale_ != 1.0f) {
        pose_.normalize();
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 3; ++c) pose_(row, c) *= scene_scale_;
    }
    if (render_instance_) render_instance_->setMatrix(pose_, (mode & kPoseRecomputeMeshes) != 0, readFlag(AIF_MOVABLE));
    if (collision_mesh_ && collision_mesh_->isValidPhysic()) {
        if (!collision_mesh_->isKinematic() && !collision_mesh_->isSleeping()) {
            collision_mesh_->setLinearVelocity(Point3D(0, 0, 0));
            collision_mesh_->setAngularVelocity(Point3D(0, 0, 0));
        }
        collision_mesh_->setPose(&pose_, true, (mode & kPoseWakeUp) == 0);
    }
    updateComponentPoses(mode);
}

void AssetInstance::resetPose() {
    if (collision_mesh_) collision_mesh_->disable();
    sleepPhysic();
    const matrix_t pose = pose_;
    setPose(pose, kResetPoseMode);
    if (collision_mesh_) collision_mesh_->enable();
}

bool AssetInstance::needPerFrameUpdate() {
    if (readFlag(AIF_NO_FRAME_UPDATE)) return false;
    return readFlag(AIF_HAS_ANIMATIONS | AIF_DYNAMIC_PHYSIC | AIF_NEEDS_FRAME_UPDATE);
}

bool AssetInstance::updateInCell(const Point2D& cell) {
    (void)cell;
    setFlag(AIF_CULLED, render_instance_ && render_instance_->isCulled());
    if (!readFlag(AIF_VISIBLE | AIF_COLLISION_ENABLED)) return true;
    setFlag(AIF_ANIMATION_ACTIVE,
            readFlag(AIF_HAS_ANIMATIONS) && render_instance_ && render_instance_->isAnimationActive());
    if (!readFlag(AIF_ANIMATION_ACTIVE | AIF_DYNAMIC_PHYSIC | AIF_NEEDS_FRAME_UPDATE)) return true;
    updateComponents();
    if (!readFlag(AIF_ANIMATION_ACTIVE) && render_instance_) render_instance_->resetCulled();
    return true;
}

AABB AssetInstance::getBound() const {
    if (render_instance_) return render_instance_->getAABB();
    const Point3D& t = pose_.getTrans();
    const Point3D half(0.5f, 0.5f, 0.5f);
    return AABB(t - half, t + half);
}

void AssetInstance::raiseFlag(uint32_t flag) {
    flags_ |= flag;
    if ((flag & AIF_RENDER_POSE_COPY) && render_instance_) render_instance_->setFlag(kRenderPoseCopyFlag, true);
}

void AssetInstance::setVisible(bool visible, bool recursive) {
    (void)recursive;  // no attached children are made yet
    if (render_instance_) render_instance_->setVisible(visible);
    setFlag(AIF_VISIBLE, visible);
}

void AssetInstance::setEnabled(bool enabled, bool recursive) {
    if (readFlag(AIF_COLLISION_ENABLED) != enabled) setCollisionEnabled(enabled);
    if (readFlag(AIF_VISIBLE) != enabled) setVisible(enabled, recursive);
}

void AssetInstance::startAnimation(bool loop, int startFrame, int endFrame, int animationIndex) {
    if (render_instance_) render_instance_->startAnimation(loop, startFrame, endFrame, animationIndex);
}

void AssetInstance::stopAnimation() {
    if (collision_mesh_ && readFlag(AIF_DYNAMIC_PHYSIC)) {
        // The actors go back to the instance pose and stop there.
        collision_mesh_->setPose(&pose_, true, true);
        collision_mesh_->setLinearVelocity(Point3D(0, 0, 0));
        collision_mesh_->setAngularVelocity(Point3D(0, 0, 0));
        return;
    }
    if (!render_instance_) return;
    clearFlag(AIF_ANIMATION_ACTIVE);
    render_instance_->resetAnimation();
}

bool AssetInstance::isAnimationActive() const { return render_instance_ && render_instance_->isAnimationActive(); }

int AssetInstance::getNumAnimationTracks() const { return render_instance_ ? render_instance_->getNumAnimations() : 0; }

void AssetInstance::addComponent(AssetComponent* component) {
    if (!component) return;
    components_.push_back(component);
    if (component->needFrameMove()) raiseFlag(AIF_NEEDS_FRAME_UPDATE);
}

void AssetInstance::updateComponents() {
    for (const ref_ptr<AssetComponent>& c : components_) c->onFrameMove(this);
}

void AssetInstance::updateComponentPoses(int32_t mode) {
    for (const ref_ptr<AssetComponent>& c : components_) c->onSetPose(this, mode);
}

std::string AssetInstance::checkPhysicType(PhysicModelType type) {
    static const char* const kNames[] = {"PHYT_Unknown", "PHYT_Terrain", "PHYT_Static", "PHYT_Dynamic", "PHYT_Vehicle",
                                         "PHYT_Ragdoll", "PHYT_Bullet",  "PHYT_Camera", "PHYT_Custom",  "PHYT_Trigger"};
    constexpr unsigned kNumEntries = 11;
    if (type < sizeof(kNames) / sizeof(kNames[0])) return kNames[type];
    return type == kNumEntries ? "PHYT_NUM_ENTRIES" : "Default";
}

bool AssetInstance::passesBreakTest(const PhysicContact& contact) {
    const GameEngine* engine = GameEngine::getGameEngine();
    return passesBreakTest(contact, engine ? engine->getCurrentFrame() : 0);
}

bool AssetInstance::passesBreakTest(const PhysicContact& contact, uint32_t frame) {
    if (contact.events == kBulletHitContact) return true;
    if (contact.points.empty()) return false;
    if (frame != break_frame_) {
        break_frame_ = frame;
        breaks_this_frame_ = 0;
    }
    if (breaks_this_frame_ >= kMaxBreaksPerFrame) return false;
    const physx::PxContactPairPoint& point = contact.points.front();
    if (point.separation < -kMaxBreakPenetration || point.impulse.magnitude() <= kMinBreakImpulse) return false;
    ++breaks_this_frame_;
    return true;
}

void AssetInstance::setMeshVisible(unsigned mesh, bool visible) {
    if (visible || !render_instance_) return;
    matrix_t gone;
    for (int i = 0; i < 16; ++i) gone.m[i] = 0.0f;
    gone.setTrans(0.0f, kHiddenDepth, 0.0f);
    gone(3, 3) = 1.0f;
    for (int level = 0; level < render_instance_->getNumLods(); ++level)
        render_instance_->setMeshMatrixAbsolute(level, static_cast<int>(mesh), gone);
}

void AssetInstance::notifyCollide(PhysicContact& contact) {
    if (collision_listener_) collision_listener_->notifyCollide(contact);
    for (const ref_ptr<AssetComponent>& c : components_) c->notifyCollide(contact);
    if (wakeUpType() < 0 || !passesBreakTest(contact)) return;
    physx::PxActor* own = contact.own_actor ? contact.own_actor->getActor() : nullptr;
    switch (wakeUpType()) {
    case kWakeUpBreakLoose:
        // The part starts to fall and roll.
        if (physx::PxRigidDynamic* body = own ? own->is<physx::PxRigidDynamic>() : nullptr)
            body->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, false);
        raiseFlag(AIF_BROKEN);
        break;
    case kWakeUpRemove: {
        physx::PxRigidActor* part = own ? own->is<physx::PxRigidActor>() : nullptr;
        if (!part) break;
        if (physx::PxScene* scene = PhysicEngine::getScene(); scene && part->getScene() == scene)
            scene->removeActor(*part, true);
        part->setGlobalPose(physx::PxTransform(physx::PxVec3(0.0f, kHiddenDepth, 0.0f)), true);
        if (collision_mesh_) {
            const std::vector<physx::PxRigidActor*>& actors = collision_mesh_->getPxRigidActors();
            for (unsigned i = 0; i < actors.size(); ++i)
                if (actors[i] == part) setMeshVisible(i, false);
        }
        raiseFlag(AIF_BROKEN);
        break;
    }
    default: break;
    }
}

void AssetInstance::notifyTrigger(PhysicTrigger& trigger) {
    if (collision_listener_) collision_listener_->notifyTrigger(trigger);
}

void AssetInstance::notifyTriggered(PhysicTrigger& trigger) {
    if (collision_listener_) collision_listener_->notifyTriggered(trigger);
}
