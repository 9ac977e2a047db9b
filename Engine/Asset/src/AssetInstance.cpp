/*
 * Runs one placed asset: its render instance, its collision actors, its sounds, and the lights,
 * particles, event nodes and attached children its definition asks for. cellEnter and cellLeave
 * bracket its loaded life; load and unload build and take down the parts and can be repeated. Many
 * parts hang on pivot meshes of the render model, so setPose moves the model first and the rest
 * after it. In updateInCell either the animation drives the actors or the actors drive the model.
 * Contacts arrive in notifyCollide, which plays sounds and breaks parts.
 */
#include "Asset/AssetInstance.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Asset/AssetRenderInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/AssetLightingFile.h"
#include "Asset/AttachedComponents.h"
#include "Asset/AttachedEventNode.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/SpotLight.h"
#include "Asset/ms3d/M3DAnimation.h"
#include "Asset/ms3d/M3DInstance.h"
#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Scene/AbstractEventNode.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/Path.h"
#include "Asset/CollisionMesh.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicModel.h"
#include "Audio/AssetInstanceSoundManager.h"
#include "Audio/AudioEngine.h"
#include "Audio/FMODEventPropertyManager.h"
#include "Audio/SoundMaterialManager.h"
#include "Audio/SoundTools.h"
#include "Scene/FrameClock.h"

namespace {
// Wake-up types whose actors start kinematic.
bool startsKinematic(int32_t wakeUpType) { return wakeUpType == 0 || wakeUpType == 3 || wakeUpType == 4; }
// The two wake-up types notifyCollide acts on. Both are in the set of startsKinematic, so
// createPhysic raises the kinematic flag for them.
constexpr int32_t kWakeUpBreakLoose = 3;
constexpr int32_t kWakeUpRemove = 4;
// The audio engine while it has a device; null otherwise (and without an engine).
AudioEngine* soundDevice() {
    AudioEngine* audio = graphics_host::audio();
    return audio && audio->isValidDevice() ? audio : nullptr;
}

// Null without a sound device, so callers check it at each use and do not keep it.
sound::AssetInstanceSoundManager* soundManager() {
    AudioEngine* audio = soundDevice();
    return audio ? audio->getAssetInstanceSoundManager() : nullptr;
}

// The translation sits in row 3 of the matrix, columns 0 to 2.
Point3D translationOf(const matrix_t& m) { return Point3D(m(3, 0), m(3, 1), m(3, 2)); }
Point3D pointOf(const physx::PxVec3& v) { return Point3D(v.x, v.y, v.z); }
// Null for a missing actor and for one that is not a dynamic body, so static partners simply add
// no velocity in notifyCollide.
physx::PxRigidDynamic* rigidDynamicOf(const PhysicActor* actor) {
    physx::PxActor* a = actor ? actor->getActor() : nullptr;
    return a ? a->is<physx::PxRigidDynamic>() : nullptr;
}
// Where removed parts and hidden meshes go.
constexpr float kHiddenDepth = -1000.0f;
// An event that plays and has channels sounding is not started again when the caller asks to check.
constexpr FMOD_EVENT_STATE kEventPlayingWithChannels = FMOD_EVENT_STATE_PLAYING | FMOD_EVENT_STATE_CHANNELSACTIVE;
}  // namespace

AssetInstance::AssetInstance(ref_ptr<AssetBase> base, const matrix_t& pose, const std::string& guid)
    : asset_base_(std::move(base)), pose_(pose), guid_(guid) {
    raiseFlag(AIF_VISIBLE | AIF_COLLISION_ENABLED);
    const AssetDefinitionFile* definition = asset_base_ ? asset_base_->getAssetDefinition().get() : nullptr;
    // Raised just for a convex first file, the same condition createPhysic sets for dynamic
    // actors; a dynamic definition with another mesh stays static here.
    if (definition && definition->isDynamic() && firstPhysicFileConvex()) raiseFlag(AIF_DYNAMIC_PHYSIC);
    if (definition && !definition->getPathElements().empty()) {
        // The list starts empty; the call below sees that its size differs from the definition's
        // and fills it.
        paths_ = std::make_unique<std::vector<ref_ptr<Path>>>();
        updatePathPosesFromResource(pose_);
    }
    setupSoundElements();
    ++num_asset_instances_alive_;
}

// unload comes first because it hands the render instance and the actors back through asset_base_.
// It leaves sounds alone, so they are stopped here.
AssetInstance::~AssetInstance() {
    unload();
    if (attached_sound_) {
        stopAllAttachedSoundElements();
        // The manager was given the address of this instance's element list, so the registration
        // is withdrawn before the list goes. Without a device there is no manager to tell and the
        // index is just dropped.
        if (attached_sound_->registration_id_ >= 0) {
            if (sound::AssetInstanceSoundManager* manager = soundManager()) {
                manager->removeAssetInstanceSoundElementsByIndex(attached_sound_->registration_id_);
            }
            attached_sound_->registration_id_ = -1;
        }
    }
    components_.clear();
    --num_asset_instances_alive_;
}

// -1 means no definition or no physic element, and notifyCollide takes a negative type as
// unbreakable. Only the first element counts.
int32_t AssetInstance::wakeUpType() const {
    const AssetDefinitionFile* d = asset_base_ ? asset_base_->getAssetDefinition().get() : nullptr;
    if (!d || d->getSimplePhysicElements().empty()) return -1;
    return d->getSimplePhysicElements().front().wake_up_type_;
}

// The first file of the first physic element decides for the whole asset; a missing definition,
// element or file counts as not convex.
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

// Can be called again: each step but the sound setup is skipped when its part already stands, and
// a step that could not be done, such as physic without a scene, is tried anew. The render
// instance comes early because effects, lights and nodes look up pivot meshes in it.
void AssetInstance::load() {
    setupSoundElements();
    if (!render_instance_) createRenderable();
    if (PhysicEngine::getScene() && asset_base_ && asset_base_->hasPhysic() && !collision_mesh_) createPhysic();
    if (!readFlag(AIF_DEFAULT_PARTICLES_CREATED)) createDefaultParticles();
    createLights();
    createEventNodes();
}

// Takes down what load builds, except the sounds. The particle flag must be cleared, or the next
// load would take the effects as still present. Components other than lights and particle effects
// stay attached.
void AssetInstance::unload() {
    releasePhysic();
    releaseRenderable();
    clearFlag(AIF_DEFAULT_PARTICLES_CREATED);
    releaseParticles(AssetParticleDef::ATTACHMENT_IDLE);
    releaseParticles(AssetParticleDef::ATTACHMENT_PHYSIC_MOVING);
    releaseLights();
    releaseEventNodes();
}

// load comes first so that the model with the pivot meshes exists when the children are hung on
// it. attach_depth_ is 0 for an asset placed directly unless it was made as a child, whose depth
// makeAttachedChild has set.
void AssetInstance::cellEnter(AssetInstanceScene* scene, const Point2D& cell) {
    (void)cell;
    load();
    createAttachedAssets(scene, attach_depth_);
}

// The children go first, while the render model that carries them is still there.
void AssetInstance::cellLeave(AssetInstanceScene* scene, const Point2D& cell) {
    (void)cell;
    releaseAttachedAssets(scene);
    unload();
}

bool AssetInstance::createRenderable() {
    // An existing render instance counts as success, so callers can ask without checking. A
    // missing base or a failed creation gives false and leaves render_instance_ null.
    if (render_instance_) return true;
    if (!asset_base_) return false;
    render_instance_ =
        asset_base_->createAssetRenderInstance(pose_, scene_scale_, readFlag(AIF_DYNAMIC_PHYSIC | AIF_MOVABLE));
    if (!render_instance_) return false;
    // State that was set while there was no render instance is carried over to the new one:
    // hidden, pose copy, effect pivots and static lighting. A new setting that must survive an
    // unload belongs in this sequence too.
    if (!readFlag(AIF_VISIBLE)) render_instance_->setVisible(false);
    if (render_instance_->getNumAnimations() > 0) raiseFlag(AIF_HAS_ANIMATIONS);
    if (readFlag(AIF_RENDER_POSE_COPY)) render_instance_->setFlag(kRenderPoseCopyFlag, true);
    resolveEffectPivots();
    if (!static_lighting_record_.empty()) AssetLightingFile::applyStaticLighting(this);
    return true;
}

bool AssetInstance::releaseRenderable() {
    if (!render_instance_) return false;
    // The effects let go of the model before the render instance is handed back to the base; the
    // pivot names stay, so createRenderable can find the meshes again.
    forgetEffectPivots();
    asset_base_->releaseAssetRenderInstance(render_instance_);
    render_instance_ = nullptr;
    return true;
}

// Runs from createRenderable and from createParticles, so whichever of model and effect comes
// second completes the link. Before the model exists this does nothing.
void AssetInstance::resolveEffectPivots() {
    if (!render_instance_ || render_instance_->getType() != AssetRenderInstance::ASSET_RENDER_INSTANCE_M3D) return;
    const auto& levels = static_cast<AssetRenderInstanceM3D*>(render_instance_)->getLodInstances();
    for (const ref_ptr<AssetComponent>& c : components_) {
        if (c->getComponentType() != AssetComponent::COMPONENT_ATTACHED_PARTICLE_EFFECT) continue;
        AttachedParticleEffect* effect = static_cast<AttachedParticleEffect*>(c.get());
        // An effect without a pivot name follows the instance pose, and one already linked is left
        // as it is, so repeated calls cost little.
        if (effect->pivot_mesh_.empty() || (effect->model_ && effect->mesh_index_ >= 0)) continue;
        // The first detail level that knows the mesh name wins. Index and model are stored
        // together because a mesh index has meaning only within its own model.
        for (const ref_ptr<M3DInstance>& level : levels) {
            const int id = level ? level->getMeshID(effect->pivot_mesh_) : -1;
            if (id < 0) continue;
            effect->mesh_index_ = id;
            effect->model_ = level;
            // An effect already running is moved onto its pivot at once instead of waiting for the
            // next pose change.
            if (effect->effect_instance_) effect->onSetPose(this, 0);
            break;
        }
    }
}

void AssetInstance::forgetEffectPivots() {
    for (const ref_ptr<AssetComponent>& c : components_) {
        if (c->getComponentType() != AssetComponent::COMPONENT_ATTACHED_PARTICLE_EFFECT) continue;
        AttachedParticleEffect* effect = static_cast<AttachedParticleEffect*>(c.get());
        // Without a pivot name there was no link to a model, so there is nothing to undo.
        if (effect->pivot_mesh_.empty()) continue;
        effect->mesh_index_ = -1;
        effect->model_ = nullptr;
    }
}

bool AssetInstance::createPhysic() {
    // True also when the asset has no physic at all: the answer means that nothing is left to do,
    // not that a mesh exists.
    if (collision_mesh_ || !asset_base_ || !asset_base_->hasPhysic()) return true;
    const int32_t wakeUp = wakeUpType();
    // Parts that break loose on contact do not start as dynamic. A movable instance gets the flag
    // back in the next line, together with the kinematic one.
    if (wakeUp == kWakeUpBreakLoose) clearFlag(AIF_DYNAMIC_PHYSIC);
    // An instance meant to be moved needs actors that can follow, so it gets dynamic actors held
    // kinematic, which go where they are put and do not fall.
    if (!readFlag(AIF_DYNAMIC_PHYSIC) && readFlag(AIF_MOVABLE)) raiseFlag(AIF_DYNAMIC_PHYSIC | AIF_KINEMATIC_PHYSIC);
    // Dynamic actors need convex meshes.
    if (!firstPhysicFileConvex() && readFlag(AIF_DYNAMIC_PHYSIC)) return false;
    collision_mesh_ = asset_base_->createCollisionMeshInstance(0, pose_, readFlag(AIF_DYNAMIC_PHYSIC));
    if (collision_mesh_) {
        collision_mesh_->setCollisionListener(this);
        // The flag is recorded for each kind of actor but applied just to dynamic ones. It must be
        // set before setKinematic reads it.
        if (startsKinematic(wakeUp)) raiseFlag(AIF_KINEMATIC_PHYSIC);
        if (readFlag(AIF_DYNAMIC_PHYSIC)) collision_mesh_->setKinematic(readFlag(AIF_KINEMATIC_PHYSIC));
        collision_mesh_->setUserData(this);
    }
    // A collision switch-off made while there was no mesh is recorded in the flag; it is applied
    // again here, now that there are shapes to change.
    if (!readFlag(AIF_COLLISION_ENABLED)) setCollisionEnabled(false);
    return collision_mesh_ != nullptr;
}

bool AssetInstance::releasePhysic() {
    if (!collision_mesh_) return false;
    // The mesh pointed back at this instance as listener and user data; both are cleared before it
    // is handed back, so no contact can reach an instance that has let go of it.
    collision_mesh_->setCollisionListener(nullptr);
    collision_mesh_->setUserData(nullptr);
    asset_base_->releaseCollisionMeshInstance(collision_mesh_);
    return true;
}

void AssetInstance::setCollisionEnabled(bool on) {
    // The flag is kept even without a mesh, and createPhysic applies it later.
    setFlag(AIF_COLLISION_ENABLED, on);
    if (!collision_mesh_) return;
    collision_mesh_->setCollisionListener(on ? this : nullptr);
    for (physx::PxRigidActor* actor : collision_mesh_->getPxRigidActors()) {
        if (!actor) continue;
        std::vector<physx::PxShape*> shapes(actor->getNbShapes());
        actor->getShapes(shapes.data(), static_cast<physx::PxU32>(shapes.size()));
        // Both flags change together: switched off, a shape neither collides nor answers ray casts
        // and other scene queries.
        for (physx::PxShape* shape : shapes) {
            shape->setFlag(physx::PxShapeFlag::eSIMULATION_SHAPE, on);
            shape->setFlag(physx::PxShapeFlag::eSCENE_QUERY_SHAPE, on);
        }
    }
}

// Adds a listener in spite of its name, and null empties the list. A listener already listed is
// not added twice, so it hears a contact once. The list holds plain pointers: a listener must
// remove itself before it is destroyed.
void AssetInstance::setCollisionListener(CollisionListener* listener) {
    if (!listener) {
        collision_listeners_.clear();
        return;
    }
    if (std::find(collision_listeners_.begin(), collision_listeners_.end(), listener) == collision_listeners_.end())
        collision_listeners_.push_back(listener);
}

void AssetInstance::removeCollisionListener(CollisionListener* listener) {
    collision_listeners_.erase(std::remove(collision_listeners_.begin(), collision_listeners_.end(), listener),
                               collision_listeners_.end());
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
        // PhysX does not allow velocities or putToSleep on kinematic bodies, so they are passed
        // over; static actors have failed the cast already. putToSleep also needs a body that is
        // in a scene.
        if (!body || (body->getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC)) continue;
        body->setLinearVelocity(physx::PxVec3(0, 0, 0), true);
        body->setAngularVelocity(physx::PxVec3(0, 0, 0), true);
        if (body->getScene()) body->putToSleep();
    }
    // Parts that broke loose were switched out of kinematic one by one in notifyCollide; this
    // holds the whole mesh again while the instance is still marked kinematic.
    if (readFlag(AIF_KINEMATIC_PHYSIC)) collision_mesh_->setKinematic(true);
}

void AssetInstance::setPose(const matrix_t& pose, int32_t mode) {
    pose_ = pose;
    // The incoming size is dropped and scene_scale_ put in its place, so handing in the stored
    // pose again, as resetPose does, does not scale twice: with a scale of 2 the axes stay 2 long
    // and do not become 4. The translation row is not scaled.
    if (scene_scale_ != 1.0f) {
        pose_.normalize();
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 3; ++c) pose_(row, c) *= scene_scale_;
    }
    // The model moves before everything else, because components, event nodes and attached
    // children below read their places from its mesh poses.
    if (render_instance_) render_instance_->setMatrix(pose_, (mode & kPoseRecomputeMeshes) != 0, readFlag(AIF_MOVABLE));
    if (collision_mesh_ && collision_mesh_->isValidPhysic()) {
        // Speed gathered at the old place would carry over to the new one. Kinematic bodies have
        // none of their own, and sleeping ones are left asleep.
        if (!collision_mesh_->isKinematic() && !collision_mesh_->isSleeping()) {
            collision_mesh_->setLinearVelocity(Point3D(0, 0, 0));
            collision_mesh_->setAngularVelocity(Point3D(0, 0, 0));
        }
        collision_mesh_->setPose(&pose_, true, (mode & kPoseWakeUp) == 0);
    }
    updateComponentPoses(mode);
    // Attached sounds follow whatever the mode.
    updateSoundPos(translationOf(pose_));
    // updateAttachedAssetPoses passes this mode bit when it places a child and then goes down to
    // the grandchildren itself, so they are not moved twice.
    if (!(mode & kPoseKeepAttached)) updateAttachedAssetPoses();
    updateEventNodePoses();
    updatePathPosesFromResource(pose_);
}

// The mesh is disabled, put to rest and moved before it is enabled again, so the jump back is not
// seen as a movement with contacts on the way.
void AssetInstance::resetPose() {
    if (collision_mesh_) collision_mesh_->disable();
    sleepPhysic();
    // setPose takes a reference and rewrites pose_, so it gets a copy.
    const matrix_t pose = pose_;
    setPose(pose, kResetPoseMode);
    if (collision_mesh_) collision_mesh_->enable();
}

bool AssetInstance::needPerFrameUpdate() {
    // This flag overrules the reasons for an update below.
    if (readFlag(AIF_NO_FRAME_UPDATE)) return false;
    return readFlag(AIF_HAS_ANIMATIONS | AIF_DYNAMIC_PHYSIC | AIF_NEEDS_FRAME_UPDATE);
}

// One frame of the instance. The flags are refreshed first because the early returns go by them;
// then the components run, and after that one of two directions is taken: without a running
// animation the actors place the model, with one the animation places the actors.
bool AssetInstance::updateInCell(const Point2D& cell) {
    (void)cell;
    setFlag(AIF_CULLED, render_instance_ && render_instance_->isCulled());
    if (!readFlag(AIF_VISIBLE | AIF_COLLISION_ENABLED)) return true;
    setFlag(AIF_ANIMATION_ACTIVE,
            readFlag(AIF_HAS_ANIMATIONS) && render_instance_ && render_instance_->isAnimationActive());
    if (!readFlag(AIF_ANIMATION_ACTIVE | AIF_DYNAMIC_PHYSIC | AIF_NEEDS_FRAME_UPDATE)) return true;
    // Comes after the early returns, which is why addComponent and createDefaultParticles raise
    // AIF_NEEDS_FRAME_UPDATE: without it a still, static asset would not reach its components.
    updateComponents();
    if (!readFlag(AIF_ANIMATION_ACTIVE)) {
        if (render_instance_) render_instance_->resetCulled();
        // Kinematic actors were put where they are by the instance, so there is nothing to copy
        // back. A broken part moves on its own although the kinematic flag still stands, hence the
        // test for AIF_BROKEN.
        if (collision_mesh_ && readFlag(AIF_DYNAMIC_PHYSIC) &&
            (!readFlag(AIF_KINEMATIC_PHYSIC) || readFlag(AIF_BROKEN)))
            syncRenderable();
        return true;
    }
    // The actors take the animation's current frame, read before the update below moves the
    // animation on to this frame's clock.
    if (asset_base_ && asset_base_->isPhysicSyncEnabled()) syncPhysic();
    updateEventNodePoses();
    if (render_instance_) render_instance_->updateAnimation(FrameClock::frame().clock);
    return true;
}

// Places the actors by the first collision animation: track i moves mesh i. Without such an
// animation the actors stay where setPose put them.
void AssetInstance::syncPhysic() {
    if (!collision_mesh_ || !asset_base_) return;
    const std::vector<ref_ptr<M3DAnimation>>& animations = asset_base_->getCollisionMeshAnimations();
    if (animations.empty() || !animations.front()) return;
    const M3DAnimation& animation = *animations.front();
    // Without a running animation frame 0 is used, which is how stopAnimation brings the actors
    // back to the start.
    int frame = readFlag(AIF_ANIMATION_ACTIVE) && render_instance_ ? render_instance_->getCurrentAnimationFrame(0) : 0;
    // Kept inside the track: with 30 frames, frame 35 becomes 29. An animation without frames
    // would give -1, which the outer limit lifts to 0.
    frame = std::max(std::min(frame, animation.getNumFrames() - 1), 0);
    const std::vector<CollisionMeshEntry>& entries = collision_mesh_->getBase()->getMeshes();
    // The shortest of the three lists sets the count: 5 meshes with 3 tracks move the first 3, and
    // the others keep their pose. A negative track count is raised to 0 first, since as unsigned
    // it would be huge.
    const unsigned count =
        std::min({collision_mesh_->getNumMeshes(), static_cast<unsigned>(std::max(animation.getNumTracks(), 0)),
                  static_cast<unsigned>(entries.size())});
    for (unsigned i = 0; i < count; ++i) {
        // The mesh's own placement first, then the track, then the instance pose.
        matrix_t meshInTrack;
        // The right-hand factor applies first, so the order of the two products must not be
        // swapped.
        MatrixMultiply(meshInTrack, animation.getKeyMatrix(static_cast<int>(i), frame), entries[i].local_pose);
        matrix_t world;
        MatrixMultiply(world, pose_, meshInTrack);
        collision_mesh_->setMeshPose(world, i, true);
    }
}

// Copies the poses of the awake dynamic actors to the meshes of the same index, in each detail
// level, so that a level change does not make parts jump.
void AssetInstance::syncRenderable() {
    if (!collision_mesh_ || collision_mesh_->getNumMeshes() == 0 || !render_instance_) return;
    if (render_instance_->getType() != AssetRenderInstance::ASSET_RENDER_INSTANCE_M3D) return;
    const std::vector<ref_ptr<M3DInstance>>& levels =
        static_cast<AssetRenderInstanceM3D*>(render_instance_)->getLodInstances();
    bool blendKnown = false;
    float blend = 0.0f;
    bool moved = false;
    const std::vector<physx::PxRigidActor*>& actors = collision_mesh_->getPxRigidActors();
    for (unsigned i = 0; i < actors.size(); ++i) {
        physx::PxRigidDynamic* body = actors[i] ? actors[i]->is<physx::PxRigidDynamic>() : nullptr;
        // A sleeping body has not moved since its pose was last copied, so its mesh is left alone.
        if (!body || body->isSleeping()) continue;
        matrix_t pose;
        if (!collision_mesh_->getMeshPose(pose, i)) continue;
        for (const ref_ptr<M3DInstance>& level : levels) {
            if (!level) continue;
            // A coarser level may have fewer meshes than there are actors; such a level is marked
            // as posed by hand and this actor skipped for it.
            if (static_cast<int>(i) >= level->getNumMeshes()) {
                level->raiseFlag(M3DI_MESH_POSES_BY_HAND);
                continue;
            }
            level->setMeshPose(static_cast<int>(i), pose);
            level->setHasMoved(true);
            moved = true;
            // Worked out once in a call and shared by the levels, so several moving parts do not
            // advance it several times. It grows with time, not with frames: a frame of 20 ms adds
            // 0.02 times kBrokenBlendPerSecond, up to kMaxBrokenBlend.
            if (!blendKnown) {
                const float frameMs = FrameClock::frame().time_step_ms;
                blend = level->getUniform1f();
                if (blend < kMaxBrokenBlend) blend += frameMs * 0.001f * kBrokenBlendPerSecond;
                blend = std::min(blend, kMaxBrokenBlend);
                blendKnown = true;
            }
            level->setUniform1f(blend);
        }
    }
    // With everything asleep or static the bounds still hold and need no new calculation.
    if (!moved) return;
    for (const ref_ptr<M3DInstance>& level : levels) {
        if (!level) continue;
        // Parts may have left the model's original box, so the bounds are taken from the meshes;
        // otherwise a part that rolled away could be culled while in view.
        level->raiseFlag(M3DI_BOUND_FROM_MESHES);
        level->updateBounds();
    }
}

AABB AssetInstance::getBound() const {
    const Point3D& t = pose_.getTrans();
    const Point3D half(0.5f, 0.5f, 0.5f);
    // Without a render instance a box of side 1 around the position stands in: at (10, 0, 5) it
    // runs from (9.5, -0.5, 4.5) to (10.5, 0.5, 5.5), so the instance can still be placed in a
    // cell.
    AABB bound = render_instance_ ? render_instance_->getAABB() : AABB(t - half, t + half);
    // Models that carry event nodes widen the bound, so their nodes stream with the instance.
    if (attached_event_nodes_) {
        for (const ref_ptr<AttachedEventNode>& record : *attached_event_nodes_) {
            for (const AttachedEventNode::Pivot& pivot : record->getPivots()) {
                if (pivot.model_) bound.ExpandBy(pivot.model_->getBound());
            }
        }
    }
    return bound;
}

void AssetInstance::raiseFlag(uint32_t flag) {
    flags_ |= flag;
    // This flag has a twin in the render instance, which must hear of it at once; createRenderable
    // passes it on when the render instance is made later.
    if ((flag & AIF_RENDER_POSE_COPY) && render_instance_) render_instance_->setFlag(kRenderPoseCopyFlag, true);
}

void AssetInstance::setVisible(bool visible, bool recursive) {
    if (render_instance_) render_instance_->setVisible(visible);
    setFlag(AIF_VISIBLE, visible);
    // Children are reached through their own setVisible, so their lights and children follow too.
    // Without recursive they keep their state.
    if (recursive && attached_assets_) {
        for (AttachedAssetInstance& entry : *attached_assets_->getAssets())
            if (entry.instance_) entry.instance_->setVisible(visible, recursive);
    }
    // Lights live in the light scene and would go on shining while the model is hidden. Components
    // without a light, as createLights leaves for unknown types, are passed over.
    for (const ref_ptr<AssetComponent>& c : components_) {
        if (c->getComponentType() != AssetComponent::COMPONENT_ATTACHED_LOCAL_LIGHT) continue;
        Light* light = static_cast<AttachedLocalLight*>(c.get())->light_.get();
        if (light) light->setEnabled(visible);
    }
}

void AssetInstance::setEnabled(bool enabled, bool recursive) {
    // Acts on a difference only. Collision changes for this instance alone, and children are
    // reached through setVisible, so they are not visited when this instance already has the
    // wanted visibility.
    if (readFlag(AIF_COLLISION_ENABLED) != enabled) setCollisionEnabled(enabled);
    if (readFlag(AIF_VISIBLE) != enabled) setVisible(enabled, recursive);
    // Disabling stops the event nodes, but enabling does not start them again; that takes a new
    // trigger or contact.
    if (!enabled) deactivateTriggeredNodes();
}

void AssetInstance::startAnimation(bool loop, int startFrame, int endFrame, int animationIndex) {
    if (render_instance_) render_instance_->startAnimation(loop, startFrame, endFrame, animationIndex);
}

void AssetInstance::stopAnimation() {
    // A dynamic asset is moved by its actors, so stopping means sending those back; the render
    // animation is not touched in this case.
    if (collision_mesh_ && readFlag(AIF_DYNAMIC_PHYSIC)) {
        // The actors go back to the instance pose and stop there.
        collision_mesh_->setPose(&pose_, true, true);
        collision_mesh_->setLinearVelocity(Point3D(0, 0, 0));
        collision_mesh_->setAngularVelocity(Point3D(0, 0, 0));
        return;
    }
    if (!render_instance_) return;
    // Cleared before syncPhysic, which takes frame 0 once the flag is down.
    clearFlag(AIF_ANIMATION_ACTIVE);
    render_instance_->resetAnimation();
    if (collision_mesh_) syncPhysic();
}

bool AssetInstance::isAnimationActive() const { return render_instance_ && render_instance_->isAnimationActive(); }

int AssetInstance::getNumAnimationTracks() const { return render_instance_ ? render_instance_->getNumAnimations() : 0; }

// Makes an asset ready to be moved about by code: its actors become dynamic but kinematic, and its
// lights move to the dynamic set. The flags count for parts built later; actors that already exist
// are not rebuilt here.
void AssetInstance::prepareForLocalAnimation() {
    raiseFlag(AIF_DYNAMIC_PHYSIC);
    raiseFlag(AIF_KINEMATIC_PHYSIC);
    if (readFlag(AIF_DYNAMIC_LIGHTS)) return;
    bool anyLight = false;
    for (const ref_ptr<AssetComponent>& c : components_) {
        if (c->getComponentType() != AssetComponent::COMPONENT_ATTACHED_LOCAL_LIGHT) continue;
        auto* local = static_cast<AttachedLocalLight*>(c.get());
        if (!local->light_) continue;
        anyLight = true;
        if (local->light_->isDynamic()) continue;
        // The light scene takes the dynamic mark when a light is added, so a static light is taken
        // out and added again. The component's own reference keeps the light alive in between.
        if (LightScene* lights = LightScene::getInstance()) {
            lights->removeLight(local->light_.get());
            lights->addLight(local->light_, true);
        }
    }
    // Not raised for an asset without lights. If lights are made later, createLights raises it
    // from the physic flags.
    if (anyLight) raiseFlag(AIF_DYNAMIC_LIGHTS);
}

void AssetInstance::addComponent(AssetComponent* component) {
    if (!component) return;
    components_.push_back(component);
    // updateInCell would otherwise return early for a still asset and onFrameMove would not be
    // called. The flag is raised here and not lowered when components go.
    if (component->needFrameMove()) raiseFlag(AIF_NEEDS_FRAME_UPDATE);
}

void AssetInstance::updateComponents() {
    for (const ref_ptr<AssetComponent>& c : components_) c->onFrameMove(this);
}

void AssetInstance::updateComponentPoses(int32_t mode) {
    for (const ref_ptr<AssetComponent>& c : components_) c->onSetPose(this, mode);
}

// Names the values 0 to 9 from the table and 11 as the entry count; others, 10 among them, give
// "Default".
std::string AssetInstance::checkPhysicType(PhysicModelType type) {
    static const char* const kNames[] = {"PHYT_Unknown", "PHYT_Terrain", "PHYT_Static", "PHYT_Dynamic", "PHYT_Vehicle",
                                         "PHYT_Ragdoll", "PHYT_Bullet",  "PHYT_Camera", "PHYT_Custom",  "PHYT_Trigger"};
    constexpr unsigned kNumEntries = 11;
    if (type < sizeof(kNames) / sizeof(kNames[0])) return kNames[type];
    return type == kNumEntries ? "PHYT_NUM_ENTRIES" : "Default";
}

bool AssetInstance::passesBreakTest(const PhysicContact& contact) {
    return passesBreakTest(contact, FrameClock::frame().number);
}

// Decides whether a contact is hard enough to break a part. A bullet hit passes at once and does
// not use up the frame's quota; another contact needs a contact point, room in the quota and a
// strong enough impulse.
bool AssetInstance::passesBreakTest(const PhysicContact& contact, uint32_t frame) {
    if (contact.events == kBulletHitContact) return true;
    if (contact.points.empty()) return false;
    // The first contact of a new frame resets the count. Any change of the frame number will do,
    // so a counter that starts again at 0 causes no harm.
    if (frame != break_frame_) {
        break_frame_ = frame;
        breaks_this_frame_ = 0;
    }
    if (breaks_this_frame_ >= kMaxBreaksPerFrame) return false;
    const physx::PxContactPairPoint& point = contact.points.front();
    // separation is negative when bodies overlap. Beyond kMaxBreakPenetration they are stuck in
    // each other, and the large impulse that pushes them apart is not taken for a hit.
    if (point.separation < -kMaxBreakPenetration || point.impulse.magnitude() <= kMinBreakImpulse) return false;
    // Counts passes only, so weak contacts do not use up the breaks allowed in this frame.
    ++breaks_this_frame_;
    return true;
}

void AssetInstance::setMeshVisible(unsigned mesh, bool visible) {
    // Hides and nothing else: a call with true changes nothing, since the mesh's former matrix is
    // not kept.
    if (visible || !render_instance_) return;
    matrix_t gone;
    // With the axes at zero the mesh shrinks to a single point at (0, -1000, 0), and each detail
    // level gets the same matrix, so the part does not come back with distance.
    for (int i = 0; i < 16; ++i) gone.m[i] = 0.0f;
    gone.setTrans(0.0f, kHiddenDepth, 0.0f);
    gone(3, 3) = 1.0f;
    for (int level = 0; level < render_instance_->getNumLods(); ++level)
        render_instance_->setMeshMatrixAbsolute(level, static_cast<int>(mesh), gone);
}

// The order matters: listeners and components hear of the contact first, then come the sounds and
// the contact nodes, and last the break, which may take the part out of the scene and move it
// away.
void AssetInstance::notifyCollide(PhysicContact& contact) {
    for (CollisionListener* listener : std::vector<CollisionListener*>(collision_listeners_))
        listener->notifyCollide(contact);
    for (const ref_ptr<AssetComponent>& c : components_) c->notifyCollide(contact);
    // How hard the two bodies meet, and where.
    float speed = 0.0f;
    if (contact.other_actor) {
        // Speed of the other body as seen from this one: (3, 0, 0) against (0, 0, 4) leaves (3, 0,
        // -4), a speed of 5. A side without a dynamic body counts as standing still, and without
        // another actor the speed stays 0.
        Point3D velocity(0.0f, 0.0f, 0.0f);
        if (physx::PxRigidDynamic* a = rigidDynamicOf(contact.other_actor)) velocity = pointOf(a->getLinearVelocity());
        if (physx::PxRigidDynamic* b = rigidDynamicOf(contact.own_actor)) velocity -= pointOf(b->getLinearVelocity());
        speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    }
    // A contact reported without points is placed at the instance itself.
    const Point3D position = contact.points.empty() ? translationOf(pose_) : pointOf(contact.points.front().position);
    const bool shot = contact.events == kBulletHitContact;
    playContactSounds(contact, speed, shot, position);
    if (attached_event_nodes_) {
        for (const ref_ptr<AttachedEventNode>& record : *attached_event_nodes_) {
            // Runs for each contact reported, before the break test, so contact nodes answer even
            // on assets that cannot break.
            if (record->getSpawnKind() == AttachedEventNode::SPAWN_ON_CONTACT) record->activateAllNodes();
        }
    }
    if (wakeUpType() < 0 || !passesBreakTest(contact)) return;
    physx::PxActor* own = contact.own_actor ? contact.own_actor->getActor() : nullptr;
    switch (wakeUpType()) {
    case kWakeUpBreakLoose:
        // The part starts to fall and roll.
        if (physx::PxRigidDynamic* body = own ? own->is<physx::PxRigidDynamic>() : nullptr) {
            // Out of kinematic, the body is taken over by the simulation; a push from a shot has
            // effect only after this.
            body->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, false);
            if (contact.events == kBulletHitContact && contact.bullet_hit) pushByShot(*body, *contact.bullet_hit);
        }
        // Lets updateInCell copy the actors' poses to the model from now on, although the
        // instance's kinematic flag stays.
        raiseFlag(AIF_BROKEN);
        triggerSound(contact, ON_BREAK_EVENT, speed, shot, position, false);
        break;
    case kWakeUpRemove: {
        physx::PxRigidActor* part = own ? own->is<physx::PxRigidActor>() : nullptr;
        if (!part) break;
        // The scene is compared because a part removed by an earlier hit is no longer in it, and
        // PhysX takes out only actors of that scene.
        if (physx::PxScene* scene = PhysicEngine::getScene(); scene && part->getScene() == scene)
            scene->removeActor(*part, true);
        // The actor is not released and stays in the mesh's list, so the indices of the other
        // parts hold; it is merely parked far below.
        part->setGlobalPose(physx::PxTransform(physx::PxVec3(0.0f, kHiddenDepth, 0.0f)), true);
        if (collision_mesh_) {
            const std::vector<physx::PxRigidActor*>& actors = collision_mesh_->getPxRigidActors();
            // Actor i belongs to mesh i, so the index found here hides the right part of the
            // model.
            for (unsigned i = 0; i < actors.size(); ++i)
                if (actors[i] == part) setMeshVisible(i, false);
        }
        raiseFlag(AIF_BROKEN);
        break;
    }
    default: break;
    }
}

void AssetInstance::playContactSounds(PhysicContact& contact, float speed, bool shot, const Point3D& position) {
    constexpr uint32_t kTouchFound = 0x4;
    constexpr uint32_t kTouchPersists = 0x8;
    // The value must equal one of the two bits: a contact with both, 0xC, plays nothing here. A
    // first touch plays the touch and start-touch sounds, a lasting one the touch sound and the
    // toucher's sub sound.
    if (contact.events != kTouchFound && contact.events != kTouchPersists) return;
    triggerSound(contact, ON_TOUCH, speed, shot, position, false);
    if (contact.events == kTouchPersists) {
        triggerSound(contact, SUB_SOUND_ELEMENT, speed, shot, position, false);
        return;
    }
    if (contact.other_actor && contact.other_actor->getModelType() == PHYT_Terrain) {
        // Terrain contacts are not held to the frame limit below. The last argument reaches
        // triggerSoundOneShot as stopFirst, so a sound still playing is cut and begins again.
        triggerSound(contact, ON_START_TOUCH, speed, shot, position, true);
        return;
    }
    // One start-touch sound a frame or so, whoever plays it.
    const uint32_t frame = FrameClock::frame().number;
    // Frames are counted since the last one, so an engine started again (its count back at 0) is not kept silent.
    const bool due = !start_touch_played_ || frame - start_touch_frame_ > 1u;
    if (due && triggerSound(contact, ON_START_TOUCH, speed, shot, position, false)) {
        start_touch_frame_ = frame;
        start_touch_played_ = true;
    }
}

void AssetInstance::pushByShot(physx::PxRigidDynamic& body, const BulletHitData& hit) {
    // Only what the part lacks of the push is added, never a pull back.
    const physx::PxVec3 velocity = body.getLinearVelocity();
    const physx::PxVec3 d(std::max(hit.velocity.x - velocity.x, 0.0f), std::max(hit.velocity.y - velocity.y, 0.0f),
                          std::max(hit.velocity.z - velocity.z, 0.0f));
    // eVELOCITY_CHANGE adds the vector to the speed without regard to mass, which is why the
    // amount could be worked out from velocities alone.
    body.addForce(d, physx::PxForceMode::eVELOCITY_CHANGE, true);
    // Force at a distance turns a body, so the arm is measured from the centre of mass in world
    // space. A hit whose push runs through the centre gives a zero cross product and no spin.
    const physx::PxVec3 centre = body.getGlobalPose().transform(body.getCMassLocalPose().p);
    const physx::PxVec3 arm = physx::PxVec3(hit.position.x, hit.position.y, hit.position.z) - centre;
    body.addTorque(kShotTorqueScale * arm.cross(d), physx::PxForceMode::eFORCE, true);
}

void AssetInstance::notifyTrigger(PhysicTrigger& trigger) {
    // The loop runs over a copy, so a listener may add or remove listeners, itself among them,
    // while it is being called. notifyCollide and notifyTriggered do the same.
    for (CollisionListener* listener : std::vector<CollisionListener*>(collision_listeners_))
        listener->notifyTrigger(trigger);
    triggerNodes();
}

// Only relays; the event nodes are started by notifyTrigger alone.
void AssetInstance::notifyTriggered(PhysicTrigger& trigger) {
    for (CollisionListener* listener : std::vector<CollisionListener*>(collision_listeners_))
        listener->notifyTriggered(trigger);
}

bool AssetInstance::getMeshIDAndM3DFromMeshName(const std::string& name, int32_t& meshIndex, M3DInstance*& model) {
    // Makes the render instance on demand, so a caller can ask for a pivot before load has run.
    // meshIndex and model are written on success only; callers must set their own fallback.
    if (!render_instance_) createRenderable();
    if (!render_instance_ || render_instance_->getType() != AssetRenderInstance::ASSET_RENDER_INSTANCE_M3D)
        return false;
    for (const ref_ptr<M3DInstance>& level :
         static_cast<AssetRenderInstanceM3D*>(render_instance_)->getLodInstances()) {
        const int id = level ? level->getMeshID(name) : -1;
        if (id >= 0) {
            meshIndex = id;
            model = level.get();
            return true;
        }
    }
    return false;
}

// The turn that lays an event node along the wanted axis. Values outside 1 to 5 give the default
// matrix. Axis 3 picks the third block, which negates x and z and keeps y: half a turn about y.
// Children use another table, in attachedAssetAxisMatrix, so the two must not be exchanged.
matrix_t AssetInstance::eventNodeAxisMatrix(int32_t axis) {
    static const float kAxes[5][3][3] = {
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
    };
    matrix_t m;
    if (axis < 1 || axis > 5) return m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m(r, c) = kAxes[axis - 1][r][c];
    return m;
}

void AssetInstance::createEventNodes() {
    if (attached_event_nodes_ && !attached_event_nodes_->empty()) return;
    const ref_ptr<AssetDefinitionFile> definition = asset_base_ ? asset_base_->getAssetDefinition() : nullptr;
    if (!definition || definition->getEventNodeElements().empty()) return;
    // Made before the scene is checked. If that is missing the list stays empty, and the first
    // test above lets a later call try again.
    if (!attached_event_nodes_) attached_event_nodes_ = std::make_unique<std::vector<ref_ptr<AttachedEventNode>>>();
    EventModule* module = EventModule::getInstance();
    EventNodeScene* scene = module ? module->getScene(EventModule::SCENE_ASSETS) : nullptr;
    IOEngine* io = IOEngine::getInstance();
    if (!scene || !io) return;
    for (const AssetDefinitionFileElementEventNodes& element : definition->getEventNodeElements()) {
        // Definitions name files below the media storage only.
        if (!IOEngine::isContainedRelativeName(element.path_)) {
            LOG_ERROR(Log::LOADING, "event node file \"" + element.path_ + "\" of " + getBaseFileName() +
                                        " refused: it leaves the media storage");
            continue;
        }
        std::string bytes;
        if (io->readEntireFileBlocking(IO_MEDIA_PREFIX + element.path_, bytes) != IOSTATUS_OK) continue;
        // The reader counts its bytes in 32 bits, so a larger file is skipped and its length not
        // cut.
        if (bytes.size() > UINT32_MAX) continue;
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        const int32_t spawnKind = AttachedEventNode::spawnKindFromName(element.spawn_type_);
        std::string extension;
        const size_t dot = element.path_.rfind('.');
        // Compared in lower case: "Lamp.NODE" gives "node". Without a dot the extension stays
        // empty and the element is passed over, as is any other kind of file.
        if (dot != std::string::npos) extension = element.path_.substr(dot + 1);
        for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (extension == "node") {
            AbstractEventNode* node = module->deserializeNode(reader);
            // A damaged node file skips only its own element.
            if (!node) {
                LOG_ERROR(Log::LOADING,
                          "event node file " + element.path_ + " of " + getBaseFileName() + " holds no readable node");
                continue;
            }
            // Prepared before it joins the scene and before setActive below, the same order the
            // scene branch keeps.
            node->scenePrep();
            scene->addNode(node, false);
            ref_ptr<AttachedEventNode> record(new AttachedEventNode(element.orientation_axis_, spawnKind, element.path_,
                                                                    AttachedEventNode::KIND_NODE_FILE));
            AttachedEventNode::Pivot pivot;
            M3DInstance* model = nullptr;
            if (!element.pivot_mesh_.empty() &&
                getMeshIDAndM3DFromMeshName(element.pivot_mesh_, pivot.mesh_index_, model))
                pivot.model_ = model;
            else
                pivot.mesh_index_ = -1;
            if (spawnKind == AttachedEventNode::SPAWN_ON_CREATE) node->setActive(true, SourceNodeInfo());
            record->addNode(node, pivot);
            attached_event_nodes_->push_back(record);
        } else if (extension == "tscene") {
            EventNodeScene read;
            if (!read.deserialize(reader)) {
                LOG_ERROR(Log::LOADING, "event node scene " + element.path_ + " of " + getBaseFileName() + " refused");
                continue;
            }
            // Taken before the scene is merged into the shared one, since just these nodes belong
            // to this instance and are the ones releaseEventNodes deletes later.
            const std::vector<AbstractEventNode*> nodes = read.getNodesAll();
            if (nodes.empty()) continue;
            scene->addScene(&read, true);
            ref_ptr<AttachedEventNode> record(new AttachedEventNode(element.orientation_axis_, spawnKind, element.path_,
                                                                    AttachedEventNode::KIND_SCENE_FILE));
            // Every node is prepared before any starts, so a starting trigger's signal reaches targets that
            // already have their updater.
            for (AbstractEventNode* node : nodes) node->scenePrep();
            for (AbstractEventNode* node : nodes) {
                AttachedEventNode::Pivot pivot;
                M3DInstance* model = nullptr;
                // In a scene file the node's own name picks the mesh it hangs on; the element's
                // pivot mesh serves the single node files only.
                if (getMeshIDAndM3DFromMeshName(node->getName(), pivot.mesh_index_, model))
                    pivot.model_ = model;
                else
                    pivot.mesh_index_ = -1;
                // A node with input connections is not started here: it waits for the nodes that
                // signal it. Nodes without inputs start if the element asks for it on creation.
                if (!node->getInputConnections().empty()) {
                    record->setSpawnKind(AttachedEventNode::SPAWN_CONNECTED_SCENE);
                } else {
                    record->setSpawnKind(spawnKind);
                    if (spawnKind == AttachedEventNode::SPAWN_ON_CREATE) AttachedEventNode::startNode(node);
                }
                record->addNode(node, pivot);
            }
            attached_event_nodes_->push_back(record);
        }
    }
    // Done once at the end, when the nodes of all elements are in their records with their pivots.
    updateEventNodePoses();
}

// This instance owns the nodes. Each is taken out of the scene before it is deleted, so the scene
// does not keep a pointer to a node that is gone.
void AssetInstance::releaseEventNodes() {
    if (!attached_event_nodes_) return;
    EventModule* module = EventModule::getInstance();
    EventNodeScene* scene = module ? module->getScene(EventModule::SCENE_ASSETS) : nullptr;
    for (const ref_ptr<AttachedEventNode>& record : *attached_event_nodes_) {
        for (AbstractEventNode* node : record->getNodes()) {
            if (!node) continue;
            if (scene) scene->removeNode(node, true);
            delete node;
        }
        // A record may still be held by someone who got it from getAttachedEventNodeByPath, so its
        // pointers to the deleted nodes are cleared too.
        record->clearNodes();
    }
    // The records are emptied whether or not the module still has its scene.
    attached_event_nodes_->clear();
}

void AssetInstance::updateEventNodePoses() {
    if (!attached_event_nodes_) return;
    for (const ref_ptr<AttachedEventNode>& record : *attached_event_nodes_) {
        const matrix_t axis = eventNodeAxisMatrix(record->getOrientationAxis());
        const std::vector<AbstractEventNode*>& nodes = record->getNodes();
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (!nodes[i]) continue;
            // Nodes and pivots run in step: addNode stores both, so pivot i belongs to node i.
            const AttachedEventNode::Pivot& pivot = record->getPivots()[i];
            const matrix_t base = pivot.mesh_index_ >= 0 && pivot.model_
                                      ? pivot.model_->getMeshPose(static_cast<uint32_t>(pivot.mesh_index_))
                                      : pose_;
            matrix_t pose;
            // The axis turn applies first, in the node's own space, and the mesh or instance pose
            // after it.
            MatrixMultiply(pose, base, axis);
            nodes[i]->setMatrix(pose);
        }
    }
}

void AssetInstance::triggerNodes() {
    if (!attached_event_nodes_) return;
    for (const ref_ptr<AttachedEventNode>& record : *attached_event_nodes_) record->triggerNodes();
}

void AssetInstance::deactivateTriggeredNodes() {
    if (!attached_event_nodes_) return;
    for (const ref_ptr<AttachedEventNode>& record : *attached_event_nodes_) record->deactivateAllNodes();
}

bool AssetInstance::nodesActived() const {
    if (!attached_event_nodes_) return false;
    for (const ref_ptr<AttachedEventNode>& record : *attached_event_nodes_) {
        if (record->anyNodeActive()) return true;
    }
    return false;
}

AbstractEventNode* AssetInstance::getNodeFromAttachtedEventNodesByName(const std::string& name, bool unused) {
    (void)unused;
    // Builds the nodes on demand when they were not asked for before, so a caller can find a node
    // ahead of load. An existing but empty list is not filled here.
    if (!attached_event_nodes_) createEventNodes();
    if (!attached_event_nodes_) return nullptr;
    for (const ref_ptr<AttachedEventNode>& record : *attached_event_nodes_) {
        std::vector<AbstractEventNode*> found;
        for (AbstractEventNode* node : record->getNodes()) {
            // Child nodes are searched as well. The first hit of the first record that has one is
            // the answer, so with equal names the order in the definition decides.
            if (node) node->getChildEventNodesByName(name, found);
        }
        if (!found.empty()) return found.front();
    }
    return nullptr;
}

ref_ptr<AttachedEventNode> AssetInstance::getAttachedEventNodeByPath(const std::string& path) const {
    if (!attached_event_nodes_) return ref_ptr<AttachedEventNode>();
    for (const ref_ptr<AttachedEventNode>& record : *attached_event_nodes_) {
        if (record->getPath() == path) return record;
    }
    return ref_ptr<AttachedEventNode>();
}

namespace {

// The cylinder light takes the outer cone angle in units of 45 degrees.
constexpr float kCylinderAngleUnit = 1.0f / 45.0f;

// Builds the light for an element, with pivot as its place and direction. Point, ambient blob and
// volume point lights have no direction and take the translation alone. An unknown type gives
// null, which createLights must handle.
ref_ptr<Light> makeLight(const AssetDefinitionFileElementLight& e, const matrix_t& pivot) {
    const Point3D position = pivot.getTrans();
    const Light::eOrientationAxis axis = static_cast<Light::eOrientationAxis>(e.orientation_axis_);
    switch (e.type_) {
    case Light::LT_POINT: return ref_ptr<Light>(new PointLight(position, e.falloff_, e.color_, e.use_specular_));
    case Light::LT_SPOT:
        return ref_ptr<Light>(new SpotLight(pivot, e.falloff_, e.color_, e.spot_cone_inner_angle_,
                                            e.spot_cone_outer_angle_, e.has_shadow_, e.use_specular_, e.visualize_cone_,
                                            e.cone_visualization_falloff_, e.cone_intensity_, e.use_texture_,
                                            e.texture_path_, axis));
    case Light::LT_HEMISPHERE:
        return ref_ptr<Light>(new HemisphereLight(pivot, e.falloff_, e.color_, e.use_specular_, axis));
    case Light::LT_AMBIENT_BLOB: return ref_ptr<Light>(new AmbientBlobLight(position, e.falloff_, e.color_));
    // The outer angle is given in units of 45 degrees, so 90 becomes 2, while the inner angle goes
    // through unchanged.
    case Light::LT_CYLINDER:
        return ref_ptr<Light>(new CylinderLight(pivot, e.falloff_, e.cylinder_length_, e.color_, e.use_specular_, axis,
                                                e.spot_cone_inner_angle_,
                                                e.spot_cone_outer_angle_ * kCylinderAngleUnit));
    case Light::LT_AMBIENT_BLOB_CYLINDER:
        return ref_ptr<Light>(
            new AmbientBlobCylinderLight(pivot, e.falloff_, e.cylinder_length_, e.color_, e.use_specular_, axis));
    case Light::LT_VOLUME_POINT:
        return ref_ptr<Light>(new VolumePointLight(position, e.falloff_, e.color_, e.use_specular_, e.cone_intensity_));
    default: return ref_ptr<Light>();
    }
}

}  // namespace

bool AssetInstance::createLights() {
    const ref_ptr<AssetDefinitionFile> definition = asset_base_ ? asset_base_->getAssetDefinition() : nullptr;
    if (!definition || definition->getLightElements().empty()) return false;
    // One light component means the lights were made before; adding them again would double their
    // brightness. False here tells that nothing was created, not that something failed.
    for (const ref_ptr<AssetComponent>& c : components_) {
        if (c->getComponentType() == AssetComponent::COMPONENT_ATTACHED_LOCAL_LIGHT) return false;
    }
    const std::vector<AssetDefinitionFileElementLight>& elements = definition->getLightElements();
    for (size_t i = 0; i < elements.size(); ++i) {
        const AssetDefinitionFileElementLight& element = elements[i];
        ref_ptr<AttachedLocalLight> component(new AttachedLocalLight());
        // Without a pivot mesh, or when the model does not know its name, the light sits at the
        // instance pose.
        matrix_t pivot = pose_;
        M3DInstance* model = nullptr;
        int32_t mesh = -1;
        if (!element.pivot_mesh_.empty() && getMeshIDAndM3DFromMeshName(element.pivot_mesh_, mesh, model)) {
            component->mesh_index_ = mesh;
            component->model_ = model;
            pivot = model->getMeshPose(static_cast<uint32_t>(mesh));
        }
        component->light_ = makeLight(element, pivot);
        if (!component->light_) {
            // The element keeps its place in the component order, without a light.
            LOG_ERROR(Log::LOADING, "asset \"" + getBaseFileName() + "\": light " + std::to_string(i) + " has type " +
                                        std::to_string(element.type_) +
                                        ", which no light class serves; it is left dark");
            addComponent(component.get());
            continue;
        }
        if (element.intensity_animation_ != 0)
            component->light_->setLightIntensityAnimation(element.intensity_animation_);
        // Lights of an asset that can move must be added as dynamic. The flag is settled before
        // the first addLight, so the lights of one asset end up in the same set.
        if (!readFlag(AIF_DYNAMIC_LIGHTS) && readFlag(AIF_DYNAMIC_PHYSIC | AIF_KINEMATIC_PHYSIC))
            raiseFlag(AIF_DYNAMIC_LIGHTS);
        if (LightScene* lights = LightScene::getInstance())
            lights->addLight(component->light_, readFlag(AIF_DYNAMIC_LIGHTS));
        // A light made while the instance is hidden starts switched off; setVisible turns it on
        // later.
        component->light_->setEnabled(readFlag(AIF_VISIBLE));
        addComponent(component.get());
    }
    return true;
}

// Removes the components together with their lights, which is what lets createLights build them
// anew on the next load. erase returns the following element, so the iterator moves on by hand
// only for components that stay.
bool AssetInstance::releaseLights() {
    LightScene* lights = LightScene::getInstance();
    for (auto it = components_.begin(); it != components_.end();) {
        if ((*it)->getComponentType() != AssetComponent::COMPONENT_ATTACHED_LOCAL_LIGHT) {
            ++it;
            continue;
        }
        AttachedLocalLight* light = static_cast<AttachedLocalLight*>(it->get());
        if (lights && light->light_) lights->removeLight(light->light_.get());
        light->light_ = nullptr;
        it = components_.erase(it);
    }
    return true;
}

bool AssetInstance::createDefaultParticles() {
    if (readFlag(AIF_DEFAULT_PARTICLES_CREATED)) return true;
    const bool idle = createParticles(AssetParticleDef::ATTACHMENT_IDLE);
    const bool moving = createParticles(AssetParticleDef::ATTACHMENT_PHYSIC_MOVING);
    // createParticles adds its components directly and not through addComponent, so the frame
    // update flag is raised here once an effect exists.
    for (const ref_ptr<AssetComponent>& c : components_) {
        if (c->getComponentType() == AssetComponent::COMPONENT_ATTACHED_PARTICLE_EFFECT) {
            raiseFlag(AIF_NEEDS_FRAME_UPDATE);
            break;
        }
    }
    // Raised even if one of the two kinds had no definition, so load does not ask the base again
    // until unload has cleared the flag.
    raiseFlag(AIF_DEFAULT_PARTICLES_CREATED);
    return idle && moving;
}

bool AssetInstance::releaseDefaultParticles() {
    clearFlag(AIF_DEFAULT_PARTICLES_CREATED);
    if (releaseParticles(AssetParticleDef::ATTACHMENT_IDLE))
        releaseParticles(AssetParticleDef::ATTACHMENT_PHYSIC_MOVING);
    return true;
}

bool AssetInstance::createParticles(AssetParticleDef::AttachmentType type) {
    std::vector<AssetParticleDef> definitions;
    if (!asset_base_ || !asset_base_->getParticleEffectDefinition(type, definitions)) return false;
    return createParticles(definitions);
}

bool AssetInstance::createParticles(std::vector<AssetParticleDef>& definitions) {
    std::vector<AttachedParticleEffect*> created;
    for (const AssetParticleDef& def : definitions) {
        ref_ptr<AttachedParticleEffect> component(new AttachedParticleEffect());
        component->effect_type_ = def.effect_;
        // A definition without an effect, or whose instance is not a particle effect, is skipped;
        // the rest are still created and the method still answers true.
        if (!def.effect_) continue;
        ref_ptr<EntityNodeInstance> made = def.effect_->createInstance(pose_, nullptr, nullptr);
        ParticleEffectInstance* effect = dynamic_cast<ParticleEffectInstance*>(made.get());
        if (!effect) continue;
        component->effect_instance_ = effect;
        effect->setLoop(true);
        component->attachment_type_ = def.attachment_type_;
        // The pivot is looked up now if the render instance exists, else when it is made.
        component->pivot_mesh_ = def.pivot_mesh_;
        components_.push_back(ref_ptr<AssetComponent>(component.get()));
        created.push_back(component.get());
    }
    // First the pivots, then one frame move: this way an effect starts on its mesh and does not
    // show for a frame at the asset's origin. If the model does not exist yet, createRenderable
    // links the pivots later.
    resolveEffectPivots();
    for (AttachedParticleEffect* effect : created) effect->onFrameMove(this);
    return true;
}

bool AssetInstance::releaseParticles(AssetParticleDef::AttachmentType type) {
    for (auto it = components_.begin(); it != components_.end();) {
        if ((*it)->getComponentType() != AssetComponent::COMPONENT_ATTACHED_PARTICLE_EFFECT ||
            static_cast<AttachedParticleEffect*>(it->get())->attachment_type_ != type) {
            ++it;
            continue;
        }
        AttachedParticleEffect* effect = static_cast<AttachedParticleEffect*>(it->get());
        // The effect instance is released by hand before the references are dropped; erasing the
        // component alone would not call it. Other attachment types stay untouched.
        if (effect->effect_instance_) effect->effect_instance_->release();
        effect->effect_instance_ = nullptr;
        effect->effect_type_ = nullptr;
        effect->model_ = nullptr;
        it = components_.erase(it);
    }
    return true;
}

void AssetInstance::resetParticleLoops(AssetParticleDef::AttachmentType type) {
    for (const ref_ptr<AssetComponent>& c : components_) {
        if (c->getComponentType() != AssetComponent::COMPONENT_ATTACHED_PARTICLE_EFFECT) continue;
        AttachedParticleEffect* effect = static_cast<AttachedParticleEffect*>(c.get());
        if (effect->attachment_type_ == type && effect->effect_instance_) effect->effect_instance_->resetLoop();
    }
}

void AssetInstance::resetDefaultParticleLoops() {
    resetParticleLoops(AssetParticleDef::ATTACHMENT_IDLE);
    resetParticleLoops(AssetParticleDef::ATTACHMENT_PHYSIC_MOVING);
}

// The turn that lays an attached asset along its axis, with the same range as eventNodeAxisMatrix
// but other blocks: axis 3 negates x and y here, half a turn about z. Only the rotation part is
// written.
matrix_t AssetInstance::attachedAssetAxisMatrix(int32_t axis) {
    static const float kAxes[5][3][3] = {
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},   {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
    };
    matrix_t m;
    if (axis < 1 || axis > 5) return m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m(r, c) = kAxes[axis - 1][r][c];
    return m;
}

std::vector<AttachedAssetInstance>* AssetInstance::getAttachedAssetInstances() const {
    return attached_assets_ ? attached_assets_->getAssets() : nullptr;
}

// Makes the child for one entry through the scene the attachments belong to. index must lie inside
// the definition's list: both callers check it. entry is changed on success only.
bool AssetInstance::makeAttachedChild(unsigned index, AttachedAssetInstance& entry) {
    AssetInstanceScene* scene = attached_assets_ ? attached_assets_->getDefaultInstanceScene() : nullptr;
    const ref_ptr<AssetDefinitionFile> definition = asset_base_ ? asset_base_->getAssetDefinition() : nullptr;
    if (!scene || !definition) return false;
    const AssetDefinitionFileElementAttachedAsset& element = definition->getAttachedAssets()[index];
    ref_ptr<AssetInstance> child = scene->createAssetInstance(element.path_, {}, AssetInstanceDesc());
    if (!child) return false;
    // The depth travels with the child, so its own cellEnter goes on counting from there. This is
    // what ends a chain of assets that attach each other in a circle.
    child->attach_depth_ = attach_depth_ + 1;
    // Scales multiply down the chain: an element of 0.5 on a parent of 2 gives 1. It must be set
    // before the child's first setPose, which puts the scale into the matrix.
    child->setSceneScale(element.scale_ * scene_scale_);
    // A child must be movable when its parent is, or it could not follow with its actors.
    if (readFlag(AIF_MOVABLE)) child->raiseFlag(AIF_MOVABLE);
    if (readFlag(AIF_RENDER_POSE_COPY)) child->raiseFlag(AIF_RENDER_POSE_COPY);
    entry.instance_ = child;
    return true;
}

void AssetInstance::createAttachedAssets(AssetInstanceScene* scene, int depth) {
    if (depth > kMaxAttachDepth) return;
    if (attached_assets_ && !attached_assets_->getAssets()->empty()) return;
    const ref_ptr<AssetDefinitionFile> definition = asset_base_ ? asset_base_->getAssetDefinition() : nullptr;
    if (!definition) return;
    const std::vector<ref_ptr<AssetBase>>& bases = asset_base_->getAttachedAssedBases();
    const std::vector<AssetDefinitionFileElementAttachedAsset>& elements = definition->getAttachedAssets();
    // Bases and elements are matched by index. If their numbers differ, say because a base is
    // still missing, nothing is attached.
    if (bases.empty() || elements.empty() || bases.size() != elements.size()) return;
    if (!attached_assets_) attached_assets_ = new AttachedAssets(scene);
    attach_depth_ = depth;
    for (unsigned i = 0; i < elements.size(); ++i) {
        const AssetDefinitionFileElementAttachedAsset& element = elements[i];
        AttachedAssetInstance entry;
        entry.orientation_axis_ = element.orientation_axis_;
        entry.scale_ = element.scale_;
        entry.loading_flag_ = element.loading_flag_;
        // A missing base or a size below kMinAttachedScale gives an entry without child. It is
        // still added, so entry i keeps matching element i, which createSingeAttachedAsset and
        // releaseSingeAttachedAsset rely on.
        const bool made = bases[i] && element.scale_ * scene_scale_ >= kMinAttachedScale;
        if (made) {
            // The deepest level keeps its entries without children: nothing grows below it.
            if (element.loading_flag_ != 1 && depth < kMaxAttachDepth) makeAttachedChild(i, entry);
            M3DInstance* model = nullptr;
            int32_t mesh = -1;
            if (!element.pivot_mesh_.empty() && getMeshIDAndM3DFromMeshName(element.pivot_mesh_, mesh, model)) {
                entry.pivot_ = model;
                entry.pivot_mesh_ = mesh;
            }
        }
        attached_assets_->addAsset(entry);
    }
    updateAttachedAssetPoses();
}

void AssetInstance::updateAttachedAssetPoses() { updateAttachedAssetPoses(0); }

void AssetInstance::updateAttachedAssetPoses(int depth) {
    if (!attached_assets_ || depth > kMaxAttachDepth) return;
    for (AttachedAssetInstance& entry : *attached_assets_->getAssets()) {
        if (!entry.instance_) continue;
        // Without a pivot mesh the child sits on the parent's own pose.
        const matrix_t pivot = entry.pivot_ && entry.pivot_mesh_ >= 0
                                   ? entry.pivot_->getMeshPose(static_cast<uint32_t>(entry.pivot_mesh_))
                                   : pose_;
        matrix_t pose;
        MatrixMultiply(pose, pivot, attachedAssetAxisMatrix(entry.orientation_axis_));
        // The child is told to leave its own children alone, because the next line goes down to
        // them with the depth counted; that count also stops a circle of attachments.
        entry.instance_->setPose(pose, kPoseKeepAttached);
        entry.instance_->updateAttachedAssetPoses(depth + 1);
    }
}

void AssetInstance::releaseAttachedAssets(AssetInstanceScene* scene) {
    if (!attached_assets_) return;
    // A null scene falls back to the one the attachments were made with. The same scene is handed
    // down, so the whole branch is deleted from one place.
    AssetInstanceScene* home = scene ? scene : attached_assets_->getDefaultInstanceScene();
    for (AttachedAssetInstance& entry : *attached_assets_->getAssets()) {
        if (!entry.instance_) continue;
        // From the leaves upward: a child gives up its own children before the scene deletes it.
        entry.instance_->releaseAttachedAssets(home);
        if (home) home->deleteAssetInstance(entry.instance_);
        entry.instance_ = nullptr;
    }
    // Dropping the whole list is what allows createAttachedAssets to build it again on the next
    // cellEnter.
    attached_assets_ = nullptr;
}

// Makes the one child that createAttachedAssets left out. The entries must already exist, so this
// works between cellEnter and cellLeave; false also covers a child that is already there.
bool AssetInstance::createSingeAttachedAsset(unsigned index) {
    if (!attached_assets_ || !asset_base_) return false;
    const std::vector<ref_ptr<AssetBase>>& bases = asset_base_->getAttachedAssedBases();
    const ref_ptr<AssetDefinitionFile> definition = asset_base_->getAssetDefinition();
    if (bases.empty() || !definition) return false;
    const std::vector<AssetDefinitionFileElementAttachedAsset>& elements = definition->getAttachedAssets();
    std::vector<AttachedAssetInstance>& entries = *attached_assets_->getAssets();
    // index is checked against bases and entries; elements is as long as bases, so the element
    // access below is covered too.
    if (elements.empty() || elements.size() != bases.size() || index >= bases.size() || index >= entries.size())
        return false;
    if (!bases[index] || elements[index].scale_ * scene_scale_ < kMinAttachedScale || entries[index].instance_)
        return false;
    if (attach_depth_ >= kMaxAttachDepth || !makeAttachedChild(index, entries[index])) return false;
    // The new child has no place yet. This runs over the siblings as well, which just get their
    // current pose again.
    updateAttachedAssetPoses();
    return true;
}

bool AssetInstance::releaseSingeAttachedAsset(unsigned index) {
    if (!attached_assets_) return false;
    std::vector<AttachedAssetInstance>& entries = *attached_assets_->getAssets();
    if (index >= entries.size() || !entries[index].instance_) return false;
    AssetInstanceScene* scene = attached_assets_->getDefaultInstanceScene();
    entries[index].instance_->releaseAttachedAssets(scene);
    if (scene) scene->deleteAssetInstance(entries[index].instance_);
    // The entry stays, with its pivot and scale, so the child can be made again under the same
    // index.
    entries[index].instance_ = nullptr;
    return true;
}

void AssetInstance::getAttachedPathes(std::vector<ref_ptr<Path>>& out) const {
    // out is left as it was when the instance has no paths; otherwise its content is replaced. The
    // paths are shared, not copied.
    if (!paths_) return;
    out.assign(paths_->begin(), paths_->end());
}

// The definition holds paths in the asset's own space; this places copies of them in the world for
// the given pose. Without paths_ nothing happens, so an asset whose definition had no path at
// construction stays without placed ones until addPath makes the list.
void AssetInstance::updatePathPosesFromResource(const matrix_t& pose) {
    const ref_ptr<AssetDefinitionFile> definition = asset_base_ ? asset_base_->getAssetDefinition() : nullptr;
    if (!definition || !paths_) return;
    const std::vector<AssetDefinitionFileElementPath3D>& elements = definition->getPathElements();
    // After a path was added to or taken from the definition the placed list is built anew;
    // matching by index would otherwise pair the wrong paths.
    if (elements.size() != paths_->size()) {
        paths_->clear();
        for (const AssetDefinitionFileElementPath3D& element : elements)
            paths_->push_back(ref_ptr<Path>(element.getPath() ? new Path(*element.getPath()) : new Path()));
    }
    for (size_t i = 0; i < elements.size(); ++i) {
        const ref_ptr<Path>& source = elements[i].getPath();
        Path& placed = *(*paths_)[i];
        if (!source) continue;
        // The copy keeps as many points as its source: a source edited since gets a fresh copy.
        if (placed.getNumControlPoints() != source->getNumControlPoints()) {
            (*paths_)[i] = ref_ptr<Path>(new Path(*source));
        }
        // Fetched again because the entry may just have been replaced, which leaves placed
        // referring to the old copy.
        Path& target = *(*paths_)[i];
        for (int k = 0; k < source->getNumControlPoints(); ++k) {
            const Point3D& p = source->getControlPoint(k);
            // Positions alone are written here; names and times come from the copy made of the
            // source.
            target.setControlPoint3D(k, MatrixTransformPoint(pose, p.x, p.y, p.z));
        }
        // The curve is computed from the control points, so it must be baked after the last one
        // has moved.
        target.bake(Path::PATH_TYPE_SPLINE);
    }
}

// The way back: world points go through the inverse of pose_ into the asset's space, and the
// definition's whole path list is replaced. The argument is not used. The definition belongs to
// the base, so other instances of that base take over the new paths the next time they place
// theirs.
void AssetInstance::updatePathPosesToResource(const matrix_t& unused) {
    (void)unused;
    const ref_ptr<AssetDefinitionFile> definition = asset_base_ ? asset_base_->getAssetDefinition() : nullptr;
    if (!definition || !paths_) return;
    matrix_t inverse;
    MatrixInverse(inverse, pose_);
    std::vector<AssetDefinitionFileElementPath3D> elements;
    for (const ref_ptr<Path>& path : *paths_) {
        AssetDefinitionFileElementPath3D element;
        element.getPath()->clear();
        element.getPath()->setName(path->getName());
        for (int k = 0; k < path->getNumControlPoints(); ++k) {
            const Point3D& p = path->getControlPoint(k);
            const float time = path->getControlTime(k);
            element.getPath()->addControlPoint(MatrixTransformPoint(inverse, p.x, p.y, p.z), time,
                                               path->getStringId(k));
        }
        elements.push_back(element);
    }
    definition->setPathElements(elements);
}

void AssetInstance::addPath(const ref_ptr<Path>& path, bool intoDefinition) {
    const ref_ptr<AssetDefinitionFile> definition = asset_base_ ? asset_base_->getAssetDefinition() : nullptr;
    if (!path || !definition) return;
    // The points of this path are taken as already in the asset's space and stored unchanged; the
    // placed copies are then renewed from the definition.
    if (intoDefinition) {
        AssetDefinitionFileElementPath3D element;
        element.getPath()->clear();
        element.getPath()->setName(path->getName());
        for (int k = 0; k < path->getNumControlPoints(); ++k)
            element.getPath()->addControlPoint(path->getControlPoint(k), path->getControlTime(k), path->getStringId(k));
        definition->addPathElement(element);
        updatePathPosesFromResource(pose_);
        return;
    }
    if (!paths_) paths_ = std::make_unique<std::vector<ref_ptr<Path>>>();
    // In this case the path is in world space and joins the placed list itself, not as a copy.
    // Writing the list back gives the definition its version in the asset's space, so both keep
    // the same number of paths.
    paths_->push_back(path);
    updatePathPosesToResource(pose_);
}

std::vector<AssetDefinitionFileElementSounds>* AssetInstance::getSoundElements() {
    return attached_sound_ ? &attached_sound_->sound_elements_ : nullptr;
}

int32_t AssetInstance::getSoundRegistration() const { return attached_sound_ ? attached_sound_->registration_id_ : -1; }

// Runs in the constructor and again with each load, and starts from the definition's list each
// time, so what the elements had gathered at run time is lost.
void AssetInstance::setupSoundElements() {
    if (!asset_base_ || !asset_base_->getAssetDefinition()) return;
    sound::AssetInstanceSoundManager* manager = soundManager();
    // The id is drawn once and kept over later loads; without a device it stays -1 and the next
    // call tries again.
    if (unique_sound_id_ == -1 && manager) unique_sound_id_ = manager->createUniqueAssetInstanceID();
    AssetDefinitionFile* definition = asset_base_->getAssetDefinition().get();
    if (definition->getSoundsElements().empty()) return;
    // The new list forgets the event pointers, so sounds still playing are stopped while they can
    // be reached.
    stopAllAttachedSoundElements();
    if (!attached_sound_) attached_sound_ = new AttachedSound();
    std::vector<AssetDefinitionFileElementSounds>& list = attached_sound_->sound_elements_;
    // The content is replaced, but the vector itself stays in place, so the address the manager
    // got at registration remains good.
    list = definition->getSoundsElements();
    const Point3D position = translationOf(pose_);
    for (auto it = list.begin(); it != list.end();) {
        it->sound_type_ = sound::AssetInstanceSoundManager::getADFSoundTypeByName(it->type_name_);
        // The asset's sound materials, by their names in the sound material table (the last element wins): what
        // a wheel on the asset rolls on, and what a car that hits it sounds like.
        if (it->type_name_ == "SOUND_MATERIAL_ID") {
            AudioEngine* audio = soundDevice();
            sound::SoundMaterialManager* materials =
                audio && audio->isValidDevice() ? audio->getSoundMaterialManager() : nullptr;
            // -1 stands for no material, also when there is no sound device to look the name up.
            // The ids go to the base, so they count for each instance of it.
            asset_base_->setSoundMaterialID(materials ? materials->getSoundMaterialID(it->sound_material_name_) : -1);
            asset_base_->setContactSoundMaterialID(
                materials ? materials->getContactSoundMaterialIDFromName(it->contact_sound_material_name_) : -1);
        }
        it->event_definition_.event_ = nullptr;
        it->position_ = position;
        it->previous_position_ = position;
        const AssetDefinitionSoundType type = it->sound_type_;
        // A threshold of 0 in the definition means none was given, and the type's default takes
        // its place.
        if ((type == ON_START_TOUCH || type == ON_TOUCH || type == ON_BREAK_EVENT || type == SUB_SOUND_ELEMENT) &&
            it->force_threshold_ == 0.0f) {
            it->force_threshold_ = sound::AssetInstanceSoundManager::getDeltaForceThreshold(type);
        }
        // Start-touch and break sounds are kept once with the base, where triggerSoundOneShot
        // looks them up, and leave this list. The remaining ones stay with the instance.
        if (type == ON_START_TOUCH || type == ON_BREAK_EVENT) {
            asset_base_->setSoundElement(*it);
            it = list.erase(it);
            continue;
        }
        ++it;
    }
    if (!manager) return;
    // An empty list is not registered for the first time, but an existing registration is replaced
    // even by an empty one, so the manager does not go on with old elements.
    if (attached_sound_->registration_id_ < 0) {
        if (!list.empty()) attached_sound_->registration_id_ = manager->addAssetInstanceSoundElements(&list);
    } else {
        manager->replaceSoundElements(attached_sound_->registration_id_, &list);
    }
}

void AssetInstance::updateSoundPos(const Point3D& point) {
    if (!attached_sound_) return;
    for (AssetDefinitionFileElementSounds& element : attached_sound_->sound_elements_) {
        // Contact sounds keep the place of their contact; an attached sound alone moves with the
        // asset.
        if (element.sound_type_ == ASSET_ATTACHED_SOUND) element.position_ = point;
    }
}

void AssetInstance::stopSound(sound::FMOD_EventDefinition& definition) {
    if (!definition.event_ || !sound::SoundTools::hasInstance()) return;
    // The lock is taken before the event is tested and held until it is stopped, so the pointer
    // stays valid between the two. The test is needed because the sound system may have ended the
    // event or given it to another sound.
    sound::SoundToolsLockScope lock;
    if (!sound::SoundTools::isValidEvent(definition.event_)) return;
    auto cycle = definition.parameter_indices_.find("cycle");
    // An event with a "cycle" parameter is released from its sustain point and plays to its end;
    // others are stopped at once.
    if (cycle != definition.parameter_indices_.end()) {
        if (FMOD::EventParameter* p =
                sound::SoundTools::instance().getSingleParameterByIndex(definition.event_, cycle->second)) {
            p->keyOff();
            return;
        }
    }
    definition.event_->stop(true);
}

void AssetInstance::stopAllAttachedSoundElements() {
    if (!attached_sound_) return;
    for (AssetDefinitionFileElementSounds& element : attached_sound_->sound_elements_) {
        stopSound(element.event_definition_);
    }
}

namespace {
// Starts an event of the group at the position with the contact's force; true when it started.
bool startContactEvent(FMOD::EventGroup* group, int index, const Point3D& position, float force, unsigned mode,
                       bool stopFirst, bool checkState, sound::FMOD_EventDefinition& definition) {
    sound::SoundTools& tools = sound::SoundTools::instance();
    sound::StealEvent steal;
    // May take over an event that is already in use when none is free; an invalid answer means
    // this sound is dropped.
    tools.getEventByIndexStealEventIfQuietest(group, index, position, definition.event_, steal, mode);
    FMOD::Event* event = steal.invalid_ ? nullptr : steal.event_;
    if (!event) return false;
    definition.event_ = event;
    tools.setSingleParameter(event, "intensity", force);
    const FMOD_VECTOR at{position.x, position.y, position.z};
    // Just the position is set; the null arguments leave velocity and orientation as they are. It
    // is done before the start so that the sound does not begin at the old place.
    event->set3DAttributes(&at, nullptr, nullptr);
    // Stopping first makes a playing event begin again from its start.
    if (stopFirst) event->stop(true);
    if (checkState) {
        FMOD_EVENT_STATE state = 0;
        // False here means that the event is already sounding and was left alone, not that an
        // error occurred.
        if (event->getState(&state) == FMOD_OK && state == kEventPlayingWithChannels) return false;
    }
    if (event->start() != FMOD_OK) return false;
    if (AudioEngine* audio = soundDevice()) {
        // The custom properties are set on the event once it has started; without a property
        // manager the sound plays as it is.
        if (sound::FMODEventPropertyManager* properties = audio->getFMODEventPropertyManager())
            properties->setCustomPropertiesForFMODEvent(definition.category_, event, true, definition);
    }
    return true;
}
}  // namespace

// Handles one sound type for a contact. Start-touch and break sounds go to the one-shot path,
// while touch and sub sounds are merely marked with force, place and time; just the remaining
// types start an event in the loop here. Because triggerSoundOneShot takes the sound lock again,
// the lock must allow the same thread to enter twice.
bool AssetInstance::triggerSound(PhysicContact& contact, AssetDefinitionSoundType type, float& force, bool shot,
                                 const Point3D& position, bool checkState) {
    sound::SoundToolsLockScope lock;
    if (type == ON_START_TOUCH) {
        // Cars make their own touch sounds.
        if (!(contact.other_actor && contact.other_actor->getModelType() == PHYT_Vehicle))
            triggerSoundOneShot(type, force, shot, position, checkState);
        // True for a start touch in each case, so playContactSounds counts the frame as used even
        // when a car or a weak contact kept it silent.
        return true;
    }
    if (type == ON_BREAK_EVENT) {
        triggerSoundOneShot(type, force, shot, position, checkState);
        return false;
    }
    if (!attached_sound_) return false;
    sound::AssetInstanceSoundManager* manager = soundManager();
    bool started = false;
    for (AssetDefinitionFileElementSounds& element : attached_sound_->sound_elements_) {
        if (element.sound_type_ != type) continue;
        if (type == SUB_SOUND_ELEMENT) {
            // Sub sounds are kept for each touching actor and need the manager's every-actor mode;
            // without it, or without the actor, they are passed over.
            if (!manager || !manager->getUseEveryActor() || !contact.own_actor) continue;
            PhysicActor& toucher = *contact.own_actor;
            const bool heard = force > element.force_threshold_;
            if (toucher.isSubSoundRegistered()) {
                // A known actor refreshes its own entry: place and force on each contact, but
                // active state and timer only when the force exceeds the threshold, so a quiet
                // contact lets the sound run out.
                auto entry = element.sub_elements_.find(toucher.getSubSoundID());
                if (entry == element.sub_elements_.end()) continue;
                entry->second.contact_point_ = position;
                entry->second.intensity_ = force;
                if (heard) {
                    entry->second.event_definition_.active_ = true;
                    entry->second.remaining_time_ = element.stop_timer_;
                }
                continue;
            }
            // The map's size serves as the next id: the first actor gets 0, the second 1. This
            // holds as long as entries are not erased, and stopSoundBySoundTypeEnum keeps them for
            // that reason.
            const int32_t id = static_cast<int32_t>(element.sub_elements_.size());
            SubSoundElement& entry = element.sub_elements_[id];
            entry.position_ = position;
            entry.contact_point_ = position;
            entry.contact_received_ = true;
            entry.event_definition_ = element.event_definition_;
            // The settings are copied from the element but not its event, so each actor's sound
            // gets an event of its own and does not cut off the element's.
            entry.event_definition_.event_ = nullptr;
            entry.remaining_time_ = element.remaining_time_;
            entry.intensity_ = force;
            if (heard) {
                entry.event_definition_.active_ = true;
                entry.remaining_time_ = element.stop_timer_;
            }
            // The actor carries the id from here on, and its next contact takes the branch above.
            toucher.setSubSound(id);
            continue;
        }
        if (type == ON_TOUCH) {
            element.contact_point_ = position;
            element.contact_received_ = true;
            element.intensity_ = force;
            // The manager can replace the thresholds of the definition by the type's default. The
            // force must exceed the threshold here, whereas a one-shot also plays when the two are
            // equal.
            const float threshold = manager && manager->getUseDefaultOnTouchDeltaForce()
                                        ? sound::AssetInstanceSoundManager::getDeltaForceThreshold(type)
                                        : element.force_threshold_;
            if (force > threshold) {
                element.event_definition_.active_ = true;
                element.remaining_time_ = element.stop_timer_;
            }
            continue;
        }
        // A loop still running is kept alive by winding its timer back up; starting it again would
        // make it stutter.
        if (element.is_loop_ && element.remaining_time_ > 0.0f) {
            element.remaining_time_ = element.stop_timer_;
            continue;
        }
        element.position_ = position;
        if (!sound::SoundTools::hasInstance()) continue;
        sound::SoundTools& tools = sound::SoundTools::instance();
        sound::FMOD_EventDefinition& definition = element.event_definition_;
        definition.group_ = tools.getSingleEventGroup(element.group_, false, getBaseFileName());
        if (!definition.group_) continue;
        // Looked up by name the first time and kept, since a negative index means not known yet.
        if (definition.event_index_ < 0)
            definition.event_index_ = tools.getEventIndexByGroupHandle(definition.group_, element.event_name_);
        if (element.is_loop_) {
            element.loop_started_ = true;
            element.remaining_time_ = element.stop_timer_;
        }
        if (startContactEvent(definition.group_, definition.event_index_, element.position_, force,
                              element.fmod_event_mode_, false, checkState, definition))
            started = true;
    }
    return started;
}

void AssetInstance::triggerSoundOneShot(AssetDefinitionSoundType& type, float& force, bool shot,
                                        const Point3D& position, bool stopFirst) {
    (void)shot;
    if (!asset_base_ || !sound::SoundTools::hasInstance()) return;
    sound::SoundToolsLockScope lock;
    // The element lies with the base and is shared by the instances of that base, and with it the
    // event the definition remembers.
    AssetDefinitionFileElementSounds* element = asset_base_->getSoundElement(type);
    // With a threshold of 2, a force of 2 plays and 1.9 does not. A break plays at any force,
    // since passesBreakTest has already judged the impact.
    if (!element || (type != ON_BREAK_EVENT && element->force_threshold_ > force)) return;
    sound::SoundTools& tools = sound::SoundTools::instance();
    sound::FMOD_EventDefinition& definition = element->event_definition_;
    definition.group_ = tools.getSingleEventGroup(element->group_, false, getBaseFileName());
    if (!definition.group_) return;
    definition.event_index_ = tools.getEventIndexByGroupHandle(definition.group_, element->event_name_);
    // The group does not know the event's name; nothing is started.
    if (definition.event_index_ < 0) return;
    startContactEvent(definition.group_, definition.event_index_, position, force, element->fmod_event_mode_, stopFirst,
                      false, definition);
}

void AssetInstance::stopSoundBySoundTypeEnum(AssetDefinitionSoundType type) {
    if (!attached_sound_) return;
    for (AssetDefinitionFileElementSounds& element : attached_sound_->sound_elements_) {
        if (element.sound_type_ != type) continue;
        // Cleared together with the stop, so the loop no longer counts as started.
        element.loop_started_ = false;
        stopSound(element.event_definition_);
        // Sub sounds have events of their own, which stopSound on the element does not reach. They
        // are cut at once and marked inactive, while their entries stay, since the actors still
        // carry the ids.
        for (auto& [id, entry] : element.sub_elements_) {
            (void)id;
            if (entry.event_definition_.event_ && sound::SoundTools::hasInstance()) {
                sound::SoundToolsLockScope lock;
                if (sound::SoundTools::isValidEvent(entry.event_definition_.event_))
                    entry.event_definition_.event_->stop(true);
            }
            entry.event_definition_.active_ = false;
        }
    }
}
