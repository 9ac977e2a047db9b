/*
 * Turns one piece's health into what is seen, heard and simulated of it. The constructor loads the
 * meshes, sounds, lights and mesh particles; the collision mesh, the joints and the state effects
 * come through separate calls, the body before the other two because both read its pose. From then
 * on, updateDamageStatus picks the state from the health and update carries it out, holding the
 * body to the chassis while it is attached or damaged and letting it go once on detaching.
 * Contacts arrive through notifyCollide and are queued as requests, while damage and detach sounds
 * are started directly from update.
 */
#include "Vehicle/DestructiblePiece.h"

#include <algorithm>
#include <cmath>

#include "Physic/PhysicPose.h"
#include "FileIO/IOEngine.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DInstanceEffectContainer.h"
#include "Asset/ms3d/M3DMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "Audio/SoundTools.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/EffectParams.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Physic/PhysicEngine.h"
#include "Vehicle/VehicleManager.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/SpotLight.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEffectType.h"
#include "fmod_event.hpp"
#include "Scene/FrameClock.h"

using namespace physx;

namespace {
constexpr float kPi = 3.14159265358979f;
// Half the gap between the two joint frames when the hook mesh is not found: the base's frame sits
// at +0.1 on z and the piece's at -0.1.
constexpr float kHookOffset = 0.1f;
constexpr float kLimitContactDistance = 0.01f;
constexpr float kRevoluteProjection = 0.15f;
constexpr float kSphericalProjection = 0.5f;
constexpr float kD6Projection = 0.25f;
// Springs at or below this are too weak to drive a revolute joint; break forces at or below it never break.
constexpr float kDriveAndBreakFloor = 1.0f;
constexpr float kDetachedAngularDamping = 0.05f;
constexpr float kDetachedLinearDamping = 0.01f;
constexpr float kDetachedMaxAngularVelocity = 10.0f;
// These three replace the looser detached values when a joint still holds the piece, so that a
// hanging door swings slowly instead of spinning: its angular speed is capped at 1 where a free
// piece may reach 10.
constexpr float kJointedAngularDamping = 0.5f;
constexpr float kJointedLinearDamping = 0.1f;
constexpr float kJointedMaxAngularVelocity = 1.0f;
constexpr float kMovingSpeed = 0.1f;
constexpr float kSpotDownTilt = 0.13f;
constexpr float kDestructiblePieceBoundsInflation = 1.01f;
constexpr float kSpotConeFalloff = 0.5f;
// The mesh loader's flag word bit that keeps the meshes' own vertex buffers.
constexpr uint32_t kRenderRepLoadFlags = 4;
constexpr float kStreamedPriority = -2.0f;
const char* const kDefaultCategory = "DestructiblePiece";
const char* const kDestructiblePieceIntensityParameter = "intensity";
// Compared with the whole state word for equality, not used as a mask: an event whose word holds
// any other combination of bits does not count as playing.
constexpr FMOD_EVENT_STATE kPlayingState = 24;
PxVec3 px(const Point3D& p) { return PxVec3(p.x, p.y, p.z); }
Point3D point(const PxVec3& p) { return Point3D(p.x, p.y, p.z); }

// Any of the three may be null. The other two are hidden even when the shown one is missing, so a
// state without a mesh of its own draws nothing.
void showOnly(const ref_ptr<M3DInstance>& shown, const ref_ptr<M3DInstance>& a, const ref_ptr<M3DInstance>& b) {
    if (shown) shown->setInvisible(false);
    if (a) a->setInvisible(true);
    if (b) b->setInvisible(true);
}
}  // namespace

// Gives the same result with or without the media prefix: the prefix is cut off, the rest is
// checked as a contained relative name, and the prefix is put back. An empty result means refused,
// and the loaders test for it before they ask for a resource.
std::string DestructiblePiece::renderRepPath(const std::string& path) {
    const std::string prefix = IO_MEDIA_PREFIX;
    const std::string rest = path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
    if (rest.empty() || !IOEngine::isContainedRelativeName(rest)) {
        LOG_WARNING(Log::PHYSX, "destructible piece file \"" + path + "\" is not a path under the media folder");
        return "";
    }
    return prefix + rest;
}

// The order matters: lights and mesh particles find their meshes by name in the attached instance,
// so they come after the meshes are loaded. No body exists yet, and update does nothing until
// setCollisionMesh supplies one.
DestructiblePiece::DestructiblePiece(const DestructiblePieceDesc& desc)
    : position_offset_(desc.position), desc_(desc), name_(desc.name), health_(desc.initial_health) {
    render_container_ = new M3DInstanceEffectContainer();
    attached_instance_ = loadRenderRep(desc.scale, desc.attached_render_rep);
    damaged_instance_ = loadRenderRep(desc.scale, desc.damaged_render_rep);
    detached_instance_ = loadRenderRep(desc.scale, desc.detached_render_rep);
    for (const ref_ptr<M3DInstance>& instance : {attached_instance_, damaged_instance_, detached_instance_}) {
        if (instance) render_container_->addInstance(instance);
    }
    loadAudio(desc);
    // A container without a valid bound, as when no mesh was loaded, stays out of the scene.
    // in_scene_ records which way it went, so the destructor removes only what was added.
    if (render_container_->getBound().IsValid() && M3DScene::getInstance()) {
        M3DScene::getInstance()->addInstanceDynamic(ref_ptr<M3DSceneObject>(render_container_.get()));
        in_scene_ = true;
    }
    createLights(desc);
    createMeshParticles(desc);
    for (const ref_ptr<M3DInstance>& instance : render_container_->getInstances()) {
        instance->raiseFlag(M3DI_DRAW_FROM_POSE_COPY);
    }
}

DestructiblePiece::~DestructiblePiece() {
    if (in_scene_ && M3DScene::getInstance()) {
        M3DScene::getInstance()->removeInstanceDynamic(ref_ptr<M3DSceneObject>(render_container_.get()));
    }
    if (LightScene* scene = LightScene::getInstance()) {
        for (const auto& entry : lights_) scene->removeLight(entry.second.get());
    }
    contact_sound_requests_.clear();
    // Joints go before the bodies they hold; the actors' names are this piece's strings.
    releaseJoints();
    // The mesh instance is reference counted and may outlive this piece in another holder's hands;
    // without this it would go on reporting contacts to a destroyed listener.
    if (collision_mesh_) collision_mesh_->setCollisionListener(nullptr);
    collision_mesh_ = nullptr;
    actor_ = nullptr;
    mesh_particles_.clear();
    lights_.clear();
    attached_effect_ = nullptr;
    damaged_effect_ = nullptr;
    detached_effect_ = nullptr;
    attached_instance_ = nullptr;
    damaged_instance_ = nullptr;
    detached_instance_ = nullptr;
    sounds_.clear();
    render_container_ = nullptr;
}

ref_ptr<M3DInstance> DestructiblePiece::loadRenderRep(float scale, const std::string& path) {
    // An empty path means the piece has no mesh for that state, which is normal and therefore not
    // logged.
    if (path.empty()) return nullptr;
    const std::string file = renderRepPath(path);
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (file.empty() || !resources) return nullptr;
    ResourceLoaderParams params;
    params.flags_ |= kRenderRepLoadFlags;
    params.floatParams_["scale"] = scale;
    params.floatParams_["bake_pose_0_to_vb_"] = 0.0f;
    ref_ptr<M3DBase> base = resources->loadAs<M3DBase>(file, true, &params);
    if (!base) {
        LOG_WARNING(Log::PHYSX, "destructible piece \"" + name_ + "\": mesh \"" + file + "\" cannot be loaded");
        return nullptr;
    }
    base->makeGeometryPermanent();
    base->buildAllResourcesStreamed(kStreamedPriority);
    return base->createInstance();
}

// Works in two steps: wait until a mesh is there to inspect, then decide once. The piece takes the
// body's textures only if one of its meshes shares the body's material and has no diffuse texture
// of its own.
bool DestructiblePiece::takeBodyPictures(const M3DMesh& body) {
    if (body_pictures_settled_) return true;
    const std::string& material = body.getDesc().material;
    bool loaded = false;
    bool wears = false;
    for (const ref_ptr<M3DInstance>& instance : render_container_->getInstances()) {
        M3DBase* base = instance ? instance->getBase().get() : nullptr;
        if (!base || base->getNumMeshes() == 0) continue;
        loaded = true;
        for (const M3DMesh* mesh : base->getMeshes()) {
            // A mesh with a picture of its own (a wheel's) is drawn with it, whatever its material.
            wears = wears || (mesh->getDesc().material == material && mesh->getDesc().diffuse_texture.empty());
        }
    }
    if (!loaded) return false;
    // Set before the early return below, so that wheels and pieces with other materials are
    // settled too and are not examined again on later calls.
    body_pictures_settled_ = true;
    if (isWheel() || material.empty() || !wears) return true;
    const EffectParams& pictures = body.getGeoChunk()->getEffectParams();
    EffectParams& laid = render_container_->getEffectParams();
    for (const EffectParams::ETextureParam slot : {EffectParams::TEXTURE_PARAM_0, EffectParams::TEXTURE_PARAM_2,
                                                   EffectParams::TEXTURE_PARAM_4, EffectParams::TEXTURE_PARAM_6}) {
        // A slot the body leaves unset is skipped, and the piece's container keeps whatever it had
        // there.
        ManagedTexture2* picture = pictures.IsSet(slot) ? pictures.Get(slot) : nullptr;
        if (!picture) continue;
        laid.Set(slot, picture);
        // Holds a reference for as long as the piece lives, so the picture stays loaded even if
        // the body lets go of it first.
        body_pictures_.push_back(ref_ptr<ManagedTexture2>(picture));
    }
    return true;
}

void DestructiblePiece::createLights(const DestructiblePieceDesc& desc) {
    for (const DestructiblePieceLightDesc& l : desc.lights) {
        // The index is -1 when the name is not found or there is no attached mesh. The light is
        // still created, but meshPose refuses that index, so updateLights leaves it where it was
        // made.
        const int mesh = attached_instance_ ? attached_instance_->getMeshID(l.mesh_id) : -1;
        const Point3D colour(l.color_r, l.color_g, l.color_b);
        ref_ptr<Light> light;
        if (l.type == "POINT_LIGHT") {
            light = new PointLight(Point3D(0.0f, 0.0f, 0.0f), l.range, colour, true);
        } else if (l.type == "SPOT_LIGHT") {
            // Made with a default matrix, because updateLights sets the position and direction
            // from the mesh on the next update.
            light = new SpotLight(matrix_t(), l.range, colour, l.inner_angle, l.outer_angle, false, true, l.use_cone,
                                  kSpotConeFalloff, l.cone_intensity, false, "", Light::AXIS_SIDEWAYS);
        } else {
            LOG_WARNING(Log::PHYSX, "destructible piece \"" + name_ + "\": light type \"" + l.type + "\" is unknown");
            continue;
        }
        // Added as dynamic lights: they move with their meshes every frame.
        if (LightScene* scene = LightScene::getInstance()) scene->addLight(light, true);
        lights_.emplace(mesh, light);
    }
}

ref_ptr<ParticleEffectInstance> DestructiblePiece::loadEffect(const std::string& path, const matrix_t& pose) const {
    const std::string file = renderRepPath(path);
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (file.empty() || !resources) return nullptr;
    ref_ptr<ParticleEffectType> type = resources->loadAs<ParticleEffectType>(file, true);
    if (!type) {
        LOG_WARNING(Log::PHYSX,
                    "destructible piece \"" + name_ + "\": particle effect \"" + file + "\" cannot be loaded");
        return nullptr;
    }
    ref_ptr<EntityNodeInstance> made = type->createInstance(pose, nullptr, nullptr);
    // The cast gives null when the type made some other kind of node. The new reference is taken
    // before the local one is dropped, so the instance survives the return.
    return ref_ptr<ParticleEffectInstance>(dynamic_cast<ParticleEffectInstance*>(made.get()));
}

void DestructiblePiece::createMeshParticles(const DestructiblePieceDesc& desc) {
    for (const DestructiblePieceParticleDesc& p : desc.mesh_particles) {
        if (p.particle_file_path.empty()) continue;
        const int mesh = attached_instance_ ? attached_instance_->getMeshID(p.mesh_id) : -1;
        matrix_t pose;
        // An effect on a mesh the representation lacks stays where it was made and is never advanced.
        if (!meshPose(mesh, pose)) {
            LOG_WARNING(Log::PHYSX, "destructible piece \"" + name_ + "\": particle mesh \"" + p.mesh_id +
                                        "\" is not in its attached representation");
        }
        // Starts at the mesh's pose, or at the default matrix when meshPose failed, since a failed
        // call leaves its output untouched.
        ref_ptr<ParticleEffectInstance> effect = loadEffect(p.particle_file_path, pose);
        if (effect) mesh_particles_.emplace_back(mesh, effect);
    }
}

// Call it after setCollisionMesh if the effects are to start at the body; without an actor they
// start at the default matrix and wait for update to move them. An empty path sets the effect to
// null, dropping an earlier one.
void DestructiblePiece::createParticleEffects(const DestructiblePieceDesc& desc) {
    const matrix_t pose = actor_ ? matrixOfPhysicPose(actor_->getGlobalPose()) : matrix_t();
    attached_effect_ = desc.attached_particles.empty() ? nullptr : loadEffect(desc.attached_particles, pose);
    damaged_effect_ = desc.damaged_particles.empty() ? nullptr : loadEffect(desc.damaged_particles, pose);
    detached_effect_ = desc.detached_particles.empty() ? nullptr : loadEffect(desc.detached_particles, pose);
}

// The result may be a null reference, for a state whose effect was not named or did not load.
const ref_ptr<ParticleEffectInstance>& DestructiblePiece::getStateEffect(DestructibleState state) const {
    switch (state) {
    case DESTRUCTIBLE_DAMAGED: return damaged_effect_;
    case DESTRUCTIBLE_DETACHED: return detached_effect_;
    case DESTRUCTIBLE_ATTACHED: break;
    }
    return attached_effect_;
}

// An entry goes into sounds_ only when group and name are both given and the event was found. The
// other methods treat a missing entry as a silent sound, so no caller has to check first.
void DestructiblePiece::loadAudio(const DestructiblePieceDesc& desc) {
    if (!sound::SoundTools::hasInstance()) return;
    sound::SoundToolsLockScope lock;
    const std::string category =
        desc.fmod_custom_prop_category.empty() ? kDefaultCategory : desc.fmod_custom_prop_category;
    contact_intensity_ = 0.0f;
    const std::pair<int32_t, std::pair<std::string, std::string>> kinds[] = {
        {SOUND_DAMAGED, {desc.fmod_event_group, desc.fmod_event_name_damaged}},
        {SOUND_DETACHED, {desc.fmod_event_group, desc.fmod_event_name_detached}},
        {SOUND_CONTACT, {desc.fmod_event_group_contact, desc.fmod_event_name_contact}},
    };
    for (const auto& kind : kinds) {
        if (kind.second.first.empty() || kind.second.second.empty()) continue;
        sound::FMOD_EventDefinition def;
        sound::SoundTools::instance().getFMODEventDefinition(def, kind.second.first, kind.second.second, true,
                                                             "DestructiblePiece::loadAudio" + desc.attached_render_rep,
                                                             category, FMOD_EVENT_DEFAULT);
        if (def.event_) sounds_[kind.first] = def;
    }
}

// Changes only word3 of the query filter data and writes the other words back as read. Scene
// queries use this data; contact filtering uses the separate simulation data, so collisions are
// not affected.
void markUndrivable(const std::vector<PxRigidActor*>& actors) {
    for (PxRigidActor* actor : actors) {
        if (!actor) continue;
        // getShapes fills a buffer supplied by the caller, so the vector is sized to the shape
        // count first.
        std::vector<PxShape*> shapes(actor->getNbShapes());
        actor->getShapes(shapes.data(), static_cast<PxU32>(shapes.size()));
        for (PxShape* shape : shapes) {
            PxFilterData query = shape->getQueryFilterData();
            query.word3 = VehicleManager::UNDRIVABLE_SURFACE;
            shape->setQueryFilterData(query);
        }
    }
}

// Only the first actor becomes the piece's body, and only if it is dynamic; otherwise actor_ stays
// null and update and createJoints do nothing. actor_ is a borrowed pointer into the mesh
// instance, which collision_mesh_ keeps alive. Passing null drops both.
void DestructiblePiece::setCollisionMesh(ref_ptr<CollisionMeshInstance> instance) {
    collision_mesh_ = instance;
    actor_ = nullptr;
    if (!instance) return;
    instance->setCollisionListener(this);
    const std::vector<PxRigidActor*>& actors = instance->getPxRigidActors();
    if (!actors.empty() && actors.front()) actor_ = actors.front()->is<PxRigidDynamic>();
    markUndrivable(actors);
}

// Also clears has_joint_, which update reads at the moment of detaching to choose between the
// loose and the jointed damping.
void DestructiblePiece::releaseJoints() {
    for (JointRecord& record : joints_) {
        if (record.joint) record.joint->release();
    }
    joints_.clear();
    has_joint_ = false;
}

// Accepts indices from 0 up to the mesh count less one, so the -1 of a failed name lookup is
// refused. On false the pose is left as it was, and callers rely on the default they put there.
bool DestructiblePiece::meshPose(int mesh, matrix_t& pose) const {
    if (!attached_instance_ || mesh < 0 || mesh >= attached_instance_->getNumMeshes()) return false;
    pose = attached_instance_->getMeshPose(static_cast<uint32_t>(mesh));
    return true;
}

// Replaces whatever joints exist: the old ones are released even if a missing actor or SDK then
// ends the call. The attached instance and both actors must already stand in their starting poses,
// because the joint frames are taken from them.
void DestructiblePiece::createJoints(const DestructiblePieceDesc& desc) {
    releaseJoints();
    PxPhysics* sdk = PhysicEngine::getSDK();
    if (!base_actor_ || !actor_ || !sdk) return;
    for (const DestructiblePieceJointDesc& j : desc.joints) {
        PxTransform baseFrame(PxVec3(0.0f, 0.0f, kHookOffset));
        PxTransform pieceFrame(PxVec3(0.0f, 0.0f, -kHookOffset));
        matrix_t hook;
        const int hookMesh = attached_instance_ ? attached_instance_->getMeshID(j.hook) : -1;
        if (meshPose(hookMesh, hook)) {
            const PxVec3 h = px(hook.getTrans());
            // A quarter turn about z. PhysX hinges and twists about the joint frame's x axis, and
            // this turn lays that axis along the actor's y. The fallback frames above have no
            // turn, so there the axis stays x.
            const PxQuat quarter(0.0f, 0.0f, std::sin(kPi / 4.0f), std::cos(kPi / 4.0f));
            // Joint frames are local to their actor. Only positions are subtracted, so this fits
            // actors that are not rotated when the joints are made: a hook at (1, 0, 2) with the
            // base at (0, 0, 1) gives (1, 0, 1).
            baseFrame = PxTransform(h - base_actor_->getGlobalPose().p, quarter);
            pieceFrame = PxTransform(h - actor_->getGlobalPose().p, quarter);
        }
        PxJoint* joint = nullptr;
        // Limits are given as fractions of half a turn: -0.25 and 0.5 become -45 and 90 degrees.
        const PxJointAngularLimitPair limit(j.lowerlimit * kPi, j.upperlimit * kPi, kLimitContactDistance);
        if (j.joint == "revolute") {
            PxRevoluteJoint* r = PxRevoluteJointCreate(*sdk, base_actor_, baseFrame, actor_, pieceFrame);
            if (r) {
                r->setLimit(limit);
                r->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, true);
                r->setProjectionLinearTolerance(kRevoluteProjection);
                r->setProjectionAngularTolerance(kRevoluteProjection);
                // For this joint type the spring value is used as the drive's target velocity, not
                // as a stiffness.
                if (j.spring > kDriveAndBreakFloor) {
                    r->setDriveVelocity(j.spring);
                    r->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
                }
            }
            joint = r;
        } else if (j.joint == "spherical") {
            PxSphericalJoint* s = PxSphericalJointCreate(*sdk, base_actor_, baseFrame, actor_, pieceFrame);
            if (s) {
                // A cone limit takes two half angles, about y and about z, not a lower and an
                // upper bound. PhysX wants both above zero and below pi, so a negative lower limit
                // that suits a hinge does not suit this type.
                s->setLimitCone(PxJointLimitCone(j.lowerlimit * kPi, j.upperlimit * kPi, kLimitContactDistance));
                s->setSphericalJointFlag(PxSphericalJointFlag::eLIMIT_ENABLED, true);
                s->setProjectionLinearTolerance(kSphericalProjection);
            }
            joint = s;
        } else if (j.joint == "D6") {
            PxD6Joint* d = PxD6JointCreate(*sdk, base_actor_, baseFrame, actor_, pieceFrame);
            if (d) {
                // Locks every axis except the twist, which leaves a hinge with limits that can
                // also be given a spring and damping.
                for (PxD6Axis::Enum axis :
                     {PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ, PxD6Axis::eSWING1, PxD6Axis::eSWING2}) {
                    d->setMotion(axis, PxD6Motion::eLOCKED);
                }
                d->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
                d->setTwistLimit(limit);
                d->setProjectionLinearTolerance(kD6Projection);
                d->setProjectionAngularTolerance(kD6Projection);
                const PxD6JointDrive drive(j.spring, j.damping, std::numeric_limits<float>::max(), false);
                // An invalid drive, such as one with a negative spring or damping, is left out;
                // the joint then works with its limits alone.
                if (drive.isValid()) d->setDrive(PxD6Drive::eTWIST, drive);
            }
            joint = d;
        } else {
            LOG_WARNING(Log::PHYSX, "destructible piece \"" + name_ + "\": joint type \"" + j.joint + "\" is unknown");
        }
        // Skips unknown types as well as joints PhysX refused to create, so joints_ holds no null
        // and has_joint_ is set only by a real joint.
        if (!joint) continue;
        // One value serves as the limit for both force and torque: with 500, the joint breaks when
        // either goes beyond 500.
        if (j.breakforce > kDriveAndBreakFloor) joint->setBreakForce(j.breakforce, j.breakforce);
        joints_.push_back({joint, j.joint});
        has_joint_ = true;
    }
}

// Runs once a frame. The meshes are posed first, because the lights, mesh particles and sound
// positions further down read mesh poses and would otherwise lag behind. Without an actor nothing
// happens at all.
void DestructiblePiece::update(const matrix_t& pose, Point3D velocity) {
    if (!render_container_ || !actor_) return;
    const matrix_t bodyPose = matrixOfPhysicPose(actor_->getGlobalPose());
    for (const ref_ptr<ParticleEffectInstance>& effect : {attached_effect_, damaged_effect_, detached_effect_}) {
        if (effect) effect->setGlobalPose(bodyPose);
    }
    // Effects step in milliseconds, the unit of the engine's frame time.
    const float dt = FrameClock::frame().time_step_ms;
    matrix_t target = pose;
    // The body is aimed at the pose shifted by the offset along the world axes, while the meshes
    // are placed at the pose itself. With a pose at (10, 0, 5) and an offset of (0, 1, 0), the
    // body goes to (10, 1, 5).
    target.getTrans() = pose.getTrans() + position_offset_;
    const PxTransform t = physicPoseOf(target);
    auto placeAll = [&](const matrix_t& p) {
        for (const ref_ptr<M3DInstance>& instance : render_container_->getInstances()) instance->setPose(p);
    };
    switch (state_) {
    case DESTRUCTIBLE_ATTACHED:
        showOnly(attached_instance_, damaged_instance_, detached_instance_);
        placeAll(pose);
        // The flag must be on before the target is set, as PhysX accepts kinematic targets only
        // for kinematic bodies. Setting it every frame also brings a detached piece back under the
        // chassis's control once its health is restored.
        actor_->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
        actor_->setKinematicTarget(t);
        // The vehicle draws its own wheels.
        if (isWheel() && attached_instance_) attached_instance_->setInvisible(true);
        // The sound flags are cleared only in this state, so a damage or detach sound is heard
        // once until the piece has been whole again.
        damaged_sound_played_ = false;
        detached_sound_played_ = false;
        break;
    case DESTRUCTIBLE_DAMAGED:
        showOnly(damaged_instance_, attached_instance_, detached_instance_);
        placeAll(pose);
        actor_->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
        actor_->setKinematicTarget(t);
        if (isWheel() && damaged_instance_) damaged_instance_->setInvisible(true);
        if (!damaged_sound_played_) {
            triggerSound(SOUND_DAMAGED, getPosition() + position_offset_, false);
            damaged_sound_played_ = true;
        }
        break;
    case DESTRUCTIBLE_DETACHED:
        showOnly(detached_instance_, attached_instance_, damaged_instance_);
        // The direction of control turns round here: the meshes follow the simulated body instead
        // of the chassis pose.
        placeAll(bodyPose);
        if (!detached_sound_played_) {
            triggerSound(SOUND_DETACHED, pose.getTrans() + position_offset_, false);
            detached_sound_played_ = true;
        }
        break;
    }
    // A detached piece emits its effect only while it is moving faster than 0.1, so the effect
    // stops once the piece has come to rest.
    updateEffects(dt, actor_->getLinearVelocity().magnitude() > kMovingSpeed);
    // True for a single update, because previous_state_ is brought up to date right after this
    // block. Repeating it every frame would keep resetting the piece to the vehicle's velocity.
    if (previous_state_ != DESTRUCTIBLE_DETACHED && state_ == DESTRUCTIBLE_DETACHED) {
        // The last kinematic target goes in while the body is still kinematic. Velocity and force
        // come after the flag is cleared, since PhysX refuses them on a kinematic body.
        actor_->setKinematicTarget(t);
        actor_->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, false);
        actor_->setAngularDamping(kDetachedAngularDamping);
        actor_->setLinearDamping(kDetachedLinearDamping);
        actor_->setMaxAngularVelocity(kDetachedMaxAngularVelocity);
        // The piece starts out with the vehicle's velocity; otherwise it would begin from whatever
        // motion the kinematic body had.
        actor_->setLinearVelocity(px(velocity), true);
        if (!has_joint_) {
            actor_->addForce(PxVec3(0.0f, 1.0f, 0.0f), PxForceMode::eFORCE, true);
        } else {
            actor_->setAngularDamping(kJointedAngularDamping);
            actor_->setLinearDamping(kJointedLinearDamping);
            actor_->setMaxAngularVelocity(kJointedMaxAngularVelocity);
        }
    }
    previous_state_ = state_;
    updateLights();
    updateMeshParticles(dt);
    updateSoundPositions(pose.getTrans());
    // The share of health lost, handed to the shaders: 25 left of 100 gives 0.75. A piece with no
    // initial health counts as undamaged, which also avoids a division by zero.
    const float damage = desc_.initial_health > 0.0f ? 1.0f - health_ / desc_.initial_health : 0.0f;
    for (const ref_ptr<M3DInstance>& instance : render_container_->getInstances()) instance->setUniform0f(damage);
    // The container hands its own value to its instances when it draws them.
    render_container_->getEffectParams().Set(EffectParams::FLOAT_PARAM_2, damage);
}

void DestructiblePiece::updateEffects(float dt, bool detachedMoving) {
    // Per state: whether each effect emits; a state's own effect and the one before it keep being updated and
    // drawn, so that what they emitted fades out.
    const bool attached = state_ == DESTRUCTIBLE_ATTACHED;
    const bool damaged = state_ == DESTRUCTIBLE_DAMAGED;
    const bool detached = state_ == DESTRUCTIBLE_DETACHED;
    // On going from attached to damaged, this effect stops emitting but its particles live on. On
    // going straight from attached to detached it is neither updated nor drawn, so it vanishes at
    // once.
    if (attached_effect_) attached_effect_->frameMove(dt, attached, attached || damaged, attached || damaged);
    if (damaged_effect_) damaged_effect_->frameMove(dt, damaged, damaged || detached, damaged || detached);
    if (detached_effect_) detached_effect_->frameMove(dt, detached && detachedMoving, detached, detached);
}

void DestructiblePiece::updateMeshParticles(float dt) {
    for (const auto& entry : mesh_particles_) {
        matrix_t mesh;
        // Poses come from the attached instance even while that one is hidden. update places all
        // instances alike, so after detaching these effects travel with the loose body.
        if (!meshPose(entry.first, mesh)) continue;
        entry.second->setGlobalPose(mesh);
        entry.second->frameMove(dt, true, true, true);
    }
}

void DestructiblePiece::updateLights() {
    for (const auto& entry : lights_) {
        matrix_t mesh;
        if (!meshPose(entry.first, mesh)) continue;
        Light* light = entry.second.get();
        if (light->getType() == Light::LT_SPOT) {
            auto* spot = static_cast<SpotLight*>(light);
            const Point3D up = mesh.getUpward();
            // Shines against the mesh's up vector, tipped downwards by adding to y before the sign
            // is turned: an up vector of (0, 0, 1) gives (0, -0.13, -1). The result is not
            // normalised here.
            spot->setDirection(Point3D(-up.x, -(up.y + kSpotDownTilt), -up.z));
            spot->setPosition(mesh.getTrans());
        } else if (light->getType() == Light::LT_POINT) {
            auto* bulb = static_cast<PointLight*>(light);
            const Point3D at = mesh.getTrans();
            const float r = bulb->getRadius();
            bulb->setPosition(at);
            // The bound is an absolute box and has to move with the light. At (10, 0, 0) with
            // radius 5 it runs from (5, -5, -5) to (15, 5, 5).
            bulb->setBound(AABB(at - Point3D(r, r, r), at + Point3D(r, r, r)));
        }
    }
}

void DestructiblePiece::updateSoundPositions(const Point3D& translation) {
    if (!sounds_.empty() && sound::SoundTools::hasInstance()) {
        sound::SoundToolsLockScope lock;
        for (auto& entry : sounds_) {
            // Contact sounds are left out: they keep the position they were started at.
            if (!entry.second.event_ || entry.first == SOUND_CONTACT) continue;
            const Point3D at = (entry.first == SOUND_DAMAGED ? getPosition() : translation) + position_offset_;
            sound::SoundTools::instance().setEvent3DPositionAndVelocityZero(entry.second.event_, at);
        }
    }
    // Starts a new round of contacts: notifyCollide accepts only a contact stronger than this
    // value. It lies outside the condition above, so it also runs for a piece without sounds.
    contact_intensity_ = 0.0f;
}

// Derives the state afresh from health, so raising the health repairs the piece. With 100 initial
// health and thresholds of 0.6 and 0.1, a health of 80 is attached, 50 is damaged and 5 is
// detached, or damaged if detaching is not allowed. Returns true only on the call that newly
// detaches the piece.
bool DestructiblePiece::updateDamageStatus() {
    const DestructibleState before = state_;
    if (desc_.detaching_allowed && health_ < desc_.detached_state_threshold_ * desc_.initial_health) {
        state_ = DESTRUCTIBLE_DETACHED;
    } else if (health_ <= desc_.damaged_state_threshold_ * desc_.initial_health) {
        state_ = DESTRUCTIBLE_DAMAGED;
    } else {
        state_ = DESTRUCTIBLE_ATTACHED;
    }
    // Keeps the damage share computed in update from rising above 1.
    if (health_ < 0.0f) health_ = 0.0f;
    return state_ != before && state_ == DESTRUCTIBLE_DETACHED;
}

// The listener hears of every contact, whatever the piece's state; the checks after it concern the
// sound only. The name is set first, so the listener can tell from the actor's model which piece
// was hit.
void DestructiblePiece::notifyCollide(PhysicContact& contact) {
    if (contact.own_actor && contact.own_actor->getModel()) contact.own_actor->getModel()->setName(name_.c_str());
    if (collision_listener_) collision_listener_->notifyDestructibleCollide(contact);
    // Only the beginning of a touch makes a sound; a piece that goes on resting or sliding against
    // something does not queue again.
    if ((contact.events & PxPairFlag::eNOTIFY_TOUCH_FOUND) == 0) return;
    PxVec3 other(0.0f);
    if (contact.other_actor && contact.other_actor->getActor()) {
        // An actor that is not dynamic, such as the ground, counts as standing still. A piece
        // hitting it at (3, 0, 4) has an intensity of 5.
        if (auto* body = contact.other_actor->getActor()->is<PxRigidDynamic>()) other = body->getLinearVelocity();
    } else {
        return;
    }
    const PxVec3 own = actor_ ? actor_->getLinearVelocity() : PxVec3(0.0f);
    const float intensity = (other - own).magnitude();
    if (intensity > contact_intensity_ && intensity != 0.0f) {
        contact_intensity_ = intensity;
        queueContactSound(SOUND_CONTACT, getPosition(), false);
    }
}

// Pieces that use the same event share a key. It is empty when the piece has no contact event.
std::string DestructiblePiece::getContactKey() const {
    auto it = sounds_.find(SOUND_CONTACT);
    if (it == sounds_.end()) return "";
    return it->second.group_name_ + "/" + it->second.event_name_;
}

void DestructiblePiece::queueContactSound(int kind, const Point3D& position, bool skipIfPlaying) {
    if (kind != SOUND_CONTACT || state_ != DESTRUCTIBLE_DETACHED || sounds_.count(SOUND_CONTACT) == 0) return;
    // A later request replaces the one under the same key. Since notifyCollide queues only rising
    // intensities between updates, the strongest contact of this piece is the one that remains.
    contact_sound_requests_[getContactKey()] = ContactSoundRequest{position, contact_intensity_, skipIfPlaying};
}

// Plays a sound in a fixed order: find the event, set its parameter and position, then start it.
// The lock is held throughout, so the event cannot be altered halfway by other code that takes the
// same lock.
void DestructiblePiece::triggerSound(int kind, const Point3D& position, bool skipIfPlaying) {
    if (kind == SOUND_CONTACT && state_ != DESTRUCTIBLE_DETACHED) return;
    auto it = sounds_.find(kind);
    if (it == sounds_.end() || !sound::SoundTools::hasInstance()) return;
    sound::FMOD_EventDefinition& def = it->second;
    sound::SoundTools& tools = sound::SoundTools::instance();
    sound::SoundToolsLockScope lock;
    def.group_ = tools.getSingleEventGroup(def.group_name_, false, "DestructiblePiece::triggerSound", true);
    sound::StealEvent steal;
    tools.getEventByNameStealEventIfQuietest(def.group_, def.event_name_, position, def.event_, steal,
                                             FMOD_EVENT_DEFAULT);
    // No event could be had; the stored handle is left as it was and nothing is played.
    if (steal.invalid_ || !steal.event_) return;
    // The lookup may return a different instance from last time, so the handle is stored before it
    // is used; updateSoundPositions moves whatever is stored here.
    def.event_ = steal.event_;
    FMOD_EVENT_STATE state = 0;
    if (skipIfPlaying && def.event_->getState(&state) == FMOD_OK && state == kPlayingState) return;
    if (kind == SOUND_CONTACT) {
        if (FMOD::EventParameter* p = tools.getSingleParameter(def.event_, kDestructiblePieceIntensityParameter)) {
            // update resets this value to zero, so a contact sound has to be triggered before the
            // piece's next update to carry its strength.
            p->setValue(contact_intensity_);
        }
    }
    tools.setEvent3DPositionAndVelocityZero(def.event_, position);
    // Stopping first makes an event that is still playing begin again from the start.
    def.event_->stop(false);
    def.event_->start();
    def.active_ = true;
}

// Prefers the pose of the first attached mesh, then the body's position, then the origin. The
// reference points to a cached member that the next call overwrites, so copy the value to keep it.
const Point3D& DestructiblePiece::getPosition() {
    if (attached_instance_ && attached_instance_->getNumMeshes() > 0) {
        cached_position_ = attached_instance_->getMeshPose(0).getTrans();
    } else if (actor_) {
        cached_position_ = point(actor_->getGlobalPose().p);
    } else {
        cached_position_ = Point3D(0.0f, 0.0f, 0.0f);
    }
    return cached_position_;
}

const Point3D& DestructiblePiece::getBoundsMax() {
    if (!actor_) return getPosition();
    // The factor enlarges the box slightly, by one per cent. Without an actor the position stands
    // in for the corner, as if the piece had no size.
    bounds_max_ = point(actor_->getWorldBounds(kDestructiblePieceBoundsInflation).maximum);
    return bounds_max_;
}

// Null, like the two below, when no file was named for that state or the file could not be loaded.
ref_ptr<M3DInstance> DestructiblePiece::getAttachedInstance() const { return attached_instance_; }
ref_ptr<M3DInstance> DestructiblePiece::getDamagedInstance() const { return damaged_instance_; }
ref_ptr<M3DInstance> DestructiblePiece::getDetachedInstance() const { return detached_instance_; }
