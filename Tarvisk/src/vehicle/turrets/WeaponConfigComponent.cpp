/*
 * Reads weapon configurations from asset parameters and runs the laser sight that belongs to them.
 * The listener parses the parameters, lets loadLaser build the beam, its end particle and its
 * light, and hands the component to the asset instance while keeping a reference for drawing. Each
 * frame move takes the pose of the attach mesh, finds the direction and measures the length with a
 * ray, and updateLaser turns these into the beam matrix; renderLaser queues the draw afterwards.
 * beam_pose_ serves both steps, first as mesh pose and then as beam matrix, so their order
 * matters.
 */
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"

#include <charconv>
#include <cmath>
#include <string>

#include "Asset/AssetInstance.h"
#include "Asset/ms3d/M3DInstance.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/LightScene.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEffectType.h"

namespace {

const char* const kBeamEffectName = "AssetEmissiveVolumeTransparentEffect";
const Point3D kWorldUp(0.0f, 1.0f, 0.0f);
const Point3D kRed(1.0f, 0.0f, 0.0f);

// A texture or effect name from a definition must stay below "media:/".
bool containedMediaName(const std::string& key, const std::string& name) {
    // An empty name passes because it means that nothing is configured. The test is made on the
    // bare name, before the media prefix is put in front.
    if (name.empty() || IOEngine::isContainedRelativeName(name)) return true;
    LOG_ERROR(Log::LOADING,
              "weapon configuration: \"" + key + "\" \"" + name + "\" refused: it leaves the media storage");
    return false;
}

// The axis arrives as an unchecked integer from the parameters. A value outside the enumeration
// matches no case, and the beam keeps its previous direction.
Point3D beamAxis(const matrix_t& pose, WeaponConfigComponent::eOrientationAxis axis, const Point3D& previous) {
    switch (axis) {
    case WeaponConfigComponent::AXIS_NEGATIVE_FORWARD: return -pose.getForward();
    case WeaponConfigComponent::AXIS_NEGATIVE_UPWARD: return -pose.getUpward();
    case WeaponConfigComponent::AXIS_NEGATIVE_SIDEWAYS: return -pose.getSideways();
    case WeaponConfigComponent::AXIS_FORWARD: return pose.getForward();
    case WeaponConfigComponent::AXIS_UPWARD: return pose.getUpward();
    case WeaponConfigComponent::AXIS_SIDEWAYS: return pose.getSideways();
    }
    return previous;
}

}  // namespace

// Only the address of the clock is kept, so the clock must outlive the component.
WeaponConfigComponent::WeaponConfigComponent(const ClockHost& clock) : clock_(&clock) {}

WeaponConfigComponent::WeaponConfigComponent(const WeaponConfigComponent& other)
    : AssetComponent(other), clock_(other.clock_) {
    *this = other;
}

// Chunk, texture, particle effect and light are shared with the source, not duplicated. A new
// member has to be added to this list to be copied.
WeaponConfigComponent& WeaponConfigComponent::operator=(const WeaponConfigComponent& other) {
    if (this == &other) return *this;
    AssetComponent::operator=(other);
    clock_ = other.clock_;
    beam_chunk_ = other.beam_chunk_;
    beam_texture_ = other.beam_texture_;
    beam_pose_ = other.beam_pose_;
    beam_direction_ = other.beam_direction_;
    cross_hair_position_ = other.cross_hair_position_;
    cross_hair_direction_ = other.cross_hair_direction_;
    beam_width_ = other.beam_width_;
    attach_mesh_index_ = other.attach_mesh_index_;
    attach_mesh_instance_ = other.attach_mesh_instance_;
    beam_axis_ = other.beam_axis_;
    rendering_enabled_ = other.rendering_enabled_;
    laser_color_ = other.laser_color_;
    end_particle_ = other.end_particle_;
    end_light_ = other.end_light_;
    ammo_type_paths_ = other.ammo_type_paths_;
    magazine_size_ = other.magazine_size_;
    beam_placed_ = other.beam_placed_;
    last_length_ = other.last_length_;
    render_pose_copy_ = other.render_pose_copy_;
    return *this;
}

// The light was also handed to the light scene, so dropping the member alone would not take it out
// there.
WeaponConfigComponent::~WeaponConfigComponent() { releaseLaser(); }

void WeaponConfigComponent::releaseLaser() {
    // A light left in the scene would keep shining where the laser last ended.
    if (end_light_) {
        if (LightScene* scene = LightScene::getInstance()) scene->removeLight(end_light_.get());
    }
    end_light_ = ref_ptr<PointLight>();
}

// Can be called again: each part is replaced, and beam_placed_ goes back to false so that nothing
// is drawn until updateLaser has placed the new beam. Failed texture or particle loads leave that
// part out, and the rest of the laser is still built.
void WeaponConfigComponent::loadLaser(const std::string& textureName, float width,
                                      const ref_ptr<M3DInstance>& meshInstance, int32_t meshIndex,
                                      eOrientationAxis axis, const std::string& particleName) {
    beam_width_ = width;
    attach_mesh_instance_ = meshInstance;
    attach_mesh_index_ = meshIndex;
    beam_axis_ = axis;
    beam_placed_ = false;

    // The chunk is created even without a renderer. updateLaser and setLaserColor take a null
    // chunk to mean that there is no laser at all.
    beam_chunk_ = ref_ptr<GeoChunk>(new GeoChunk());
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    if (primitives && primitives->getPlaneChunk()) {
        const GeoChunk& plane = *primitives->getPlaneChunk();
        // The beam gets a chunk of its own with the plane's geometry, because texture, matrix and
        // colour are set as parameters on the chunk and must not end up on the renderer's common
        // plane.
        beam_chunk_->setVertices(plane.getVertices(0), 0);
        beam_chunk_->setIndices(plane.getIndices());
        beam_chunk_->setRange(static_cast<unsigned>(plane.getRangeStart()), static_cast<unsigned>(plane.getRangeEnd()));
    }
    Effect* effect = gfx::GetEffect(kBeamEffectName);

    beam_texture_ = ref_ptr<ManagedTexture2>();
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!textureName.empty() && containedMediaName("laser_texture_", textureName) && resources) {
        beam_texture_ = resources->loadManagedTexture(IO_MEDIA_PREFIX + textureName, ManagedTextureLoadDesc());
        if (beam_texture_) beam_chunk_->getEffectParams().Set(EffectParams::TEXTURE_PARAM_0, beam_texture_.get());
    }

    // Cleared first, so that a failed load leaves no effect instead of the one from an earlier
    // call.
    end_particle_ = ref_ptr<ParticleEffectInstance>();
    if (!particleName.empty() && containedMediaName("laser_particle_", particleName) && resources) {
        ref_ptr<ParticleEffectType> type = resources->loadAs<ParticleEffectType>(IO_MEDIA_PREFIX + particleName, true);
        if (type) {
            ref_ptr<EntityNodeInstance> made = type->createInstance(matrix_t(), nullptr, nullptr);
            // made keeps the new instance alive until end_particle_ holds its own reference. If
            // the type creates another kind of instance, the cast gives null and the warning below
            // is logged.
            end_particle_ = ref_ptr<ParticleEffectInstance>(dynamic_cast<ParticleEffectInstance*>(made.get()));
        }
        if (!end_particle_) LOG_WARNING(Log::LOADING, "weapon configuration: no laser particle effect " + particleName);
    }

    float radius = kDefaultLightRadius;
    if (end_particle_) {
        AABB box = end_particle_->getAABB();
        // Half the extent in x: a box from -0.5 to 1.5 gives a radius of 1.0. Without a particle
        // effect the default radius stays.
        radius = 0.5f * (box.GetMax().x - box.GetMin().x);
    }
    // Takes the light of an earlier call out of the scene while end_light_ still points to it;
    // after the assignment below it could no longer be found.
    releaseLaser();
    end_light_ = ref_ptr<PointLight>(new PointLight(Point3D(0.0f, 0.0f, 0.0f), radius, kRed, false));
    // The sight is not shown before the turret switches it on.
    end_light_->setEnabled(false);
    if (LightScene* scene = LightScene::getInstance()) scene->addLight(ref_ptr<Light>(end_light_.get()), true);
    // The effect may be null here; renderLaser tests for that before it draws.
    beam_chunk_->setEffect(effect);
}

void WeaponConfigComponent::onSetPose(AssetInstance* instance, int32_t poseFlags) {
    (void)instance;
    (void)poseFlags;
    // Valid indices run from 0 to the mesh count minus 1, so with 4 meshes index 4 is refused.
    // beam_pose_ then keeps its old value.
    if (!attach_mesh_instance_ || attach_mesh_index_ < 0 || attach_mesh_index_ >= attach_mesh_instance_->getNumMeshes())
        return;
    if (attach_mesh_instance_->readFlag(M3DI_MESH_POSES_STALE)) attach_mesh_instance_->calculateMeshPoses(true);
    beam_pose_ = attach_mesh_instance_->getMeshPose(static_cast<uint32_t>(attach_mesh_index_));
}

// Without a valid attach mesh this returns before updateLaser, so a laser that has not been placed
// yet stays undrawn.
void WeaponConfigComponent::onFrameMove(AssetInstance* instance) {
    (void)instance;
    if (!attach_mesh_instance_ || attach_mesh_index_ < 0 || attach_mesh_index_ >= attach_mesh_instance_->getNumMeshes())
        return;
    // Stale mesh poses must be recalculated before the read, or the beam would start where the
    // mesh was earlier.
    if (attach_mesh_instance_->readFlag(M3DI_MESH_POSES_STALE)) attach_mesh_instance_->calculateMeshPoses(true);
    beam_pose_ = attach_mesh_instance_->getMeshPose(static_cast<uint32_t>(attach_mesh_index_));
    const Point3D origin = beam_pose_.getTrans();
    beam_direction_ = beamAxis(beam_pose_, beam_axis_, beam_direction_);

    float length = 0.0f;
    Point3D end;
    // A position of zero means that no cross hair is set. The dot product is the cosine of the
    // angle between aim and barrel if both have length 1, so the beam bends to the cross hair only
    // while the two point nearly the same way.
    if (!cross_hair_position_.isZero() && cross_hair_direction_.dot(beam_direction_) > kBendCosine) {
        getLaserLength(cross_hair_position_, cross_hair_direction_, end);
        // The ray ran from the cross hair, but the beam starts at the mesh, so direction and
        // length are taken anew. An end at (3, 0, 4) from an origin at zero gives length 5 and
        // direction (0.6, 0, 0.8).
        beam_direction_ = end - origin;
        length = beam_direction_.normalizeGetLength();
    } else {
        length = getLaserLength(origin, beam_direction_, end);
    }
    updateLaser(length);
}

// Expects a direction of length 1, since the offsets along the ray are multiples of it.
float WeaponConfigComponent::getLaserLength(const Point3D& origin, const Point3D& direction, Point3D& endPoint) {
    const PhysicEngine* physics = PhysicEngine::getInstance();
    physx::PxRaycastHit hit;
    if (physics && PhysicEngine::getScene() &&
        physics->rayCastClosestShape(origin + direction * kRayStartOffset, direction, kRayLength, hit)) {
        endPoint = Point3D(hit.position.x, hit.position.y, hit.position.z);
        // Measured from origin and not from the shifted start of the ray: a hit 10 units beyond
        // that start gives 10 plus kRayStartOffset.
        return (endPoint - origin).mag();
    }
    // Also reached without physics or a scene, so the caller gets a usable end point in each case.
    endPoint = origin + direction * kMissLength;
    return kMissLength;
}

// Needs beam_pose_ to hold the mesh pose on entry and leaves the beam matrix in it. A second call
// without a fresh mesh pose would start the beam from its own middle.
void WeaponConfigComponent::updateLaser(float length) {
    if (!beam_chunk_) return;
    const Point3D d = beam_direction_;
    const Point3D origin = beam_pose_.getTrans();
    // Builds two axes at right angles to the beam and to each other. For d = (1, 0, 0), upward
    // becomes (0, 0, 1) and sideways (0, -1, 0), so the axis named upward lies level.
    Point3D upward = d.cross(kWorldUp);
    upward.normalize();
    Point3D sideways = kWorldUp.cross(d).cross(d);
    sideways.normalize();
    // Scale, then the rotation into the beam frame, then the move to the beam's middle (row vectors).
    matrix_t beam;
    beam.setSideways(sideways * beam_width_);
    beam.setUpward(upward * beam_width_);
    beam.setForward(d * length);
    // A beam of length 10 is moved 5 along d from the origin.
    beam.setTrans(origin + d * (0.5f * length));
    beam_pose_ = beam;
    last_length_ = length;

    EffectParams& params = beam_chunk_->getEffectParams();
    matrix4_array matrices;
    // Points at the member and not at the local matrix, whose storage ends with this call.
    matrices.matrices_ = &beam_pose_;
    matrices.count_ = 1;
    params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrices);
    params.Set(EffectParams::POINT3D_PARAM_2, laser_color_);
    beam_placed_ = true;

    // Pulled back along the beam by kEndInset, so that particle and light sit just in front of the
    // end point.
    const Point3D end = origin + d * (length - kEndInset);
    if (end_particle_) {
        matrix_t at;
        at.setTrans(end);
        end_particle_->setGlobalPose(at);
        // The effect is moved even while the sight is off; rendering_enabled_ is passed along as
        // the last argument.
        end_particle_->frameMove(clock_->frame().time_step_ms, true, true, rendering_enabled_);
        for (const ref_ptr<ParticleSystemInstance>& system : end_particle_->getParticleSystems())
            if (system) system->setBrightnessFactor(laser_color_);
    }
    if (end_light_) {
        end_light_->setPosition(end);
        end_light_->setColor(laser_color_);
    }
}

// Queues a draw only for a beam that is loaded, switched on and placed since the last loadLaser;
// before that the matrix parameter has not been set.
void WeaponConfigComponent::renderLaser() {
    if (!beam_chunk_ || !attach_mesh_instance_ || !rendering_enabled_ || !beam_placed_) return;
    Effect* effect = beam_chunk_->getEffect();
    if (!effect) return;
    const GraphicsEngine* graphics = GraphicsEngine::current();
    if (graphics && graphics->getUseRenderThread()) {
        // The render thread plays the recorded draw while the next frame moves
        // the beam: the draw points at a copy only the next recording changes.
        render_pose_copy_ = beam_pose_;
        // A copy of the parameters, so that the chunk's own set goes on pointing at beam_pose_.
        EffectParams params = beam_chunk_->getEffectParams();
        matrix4_array matrices;
        matrices.matrices_ = &render_pose_copy_;
        matrices.count_ = 1;
        params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrices);
        effect->addDrawCommand(beam_chunk_.get(), params);
        return;
    }
    effect->addDrawCommand(beam_chunk_.get(), beam_chunk_->getEffectParams());
}

// Does nothing for a component without a laser. The beam gets the colour at once, the particle and
// the light with the next updateLaser.
void WeaponConfigComponent::setLaserColor(const Point3D& colour) {
    if (!beam_chunk_) return;
    laser_color_ = colour;
    beam_chunk_->getEffectParams().Set(EffectParams::POINT3D_PARAM_2, colour);
}

// Only stored here; the next onFrameMove uses it. A zero position switches back to aiming along
// the mesh axis.
void WeaponConfigComponent::setCrossHairInfo(const Point3D& position, const Point3D& direction) {
    cross_hair_position_ = position;
    cross_hair_direction_ = direction;
}

void WeaponConfigComponent::setEnableRendering(bool enable) {
    if (!end_particle_) return;
    // Sound and light are switched directly, while the beam itself is held back by the test of
    // this flag in renderLaser.
    rendering_enabled_ = enable;
    for (const ref_ptr<ParticleSystemInstance>& system : end_particle_->getParticleSystems())
        if (system) system->setSoundPlaying(enable);
    if (end_light_) end_light_->setEnabled(enable);
}

// ---- listener ----

WeaponConfigComponentListener::WeaponConfigComponentListener(const WeaponConfigComponentListener& other)
    : AssetComponentListener(other), clock_(other.clock_), components_(other.components_) {}

// The list holds references, so both listeners then draw the same components.
WeaponConfigComponentListener& WeaponConfigComponentListener::operator=(const WeaponConfigComponentListener& other) {
    clock_ = other.clock_;
    components_ = other.components_;
    return *this;
}

ref_ptr<WeaponConfigComponentListener> WeaponConfigComponentListener::createInstance() {
    return ref_ptr<WeaponConfigComponentListener>(new WeaponConfigComponentListener());
}

// Parameters that are absent leave the initial values in place, for width and magazine size those
// of the new component. clock_ must be set by now, as it is dereferenced here.
bool WeaponConfigComponentListener::onCreateComponent(AssetInstance* instance, const ComponentParamList& params,
                                                      ByteReader& reader, uint32_t version) {
    (void)reader;
    (void)version;
    if (!instance) {
        LOG_ERROR(Log::LOADING, "a weapon configuration component without asset instance is ignored");
        return false;
    }
    ref_ptr<WeaponConfigComponent> component(new WeaponConfigComponent(*clock_));
    int32_t useLaser = 0;
    std::string attachMesh, texture, particle;
    int32_t axis = 0;
    float scale = component->beam_width_;
    int32_t shots = component->magazine_size_;
    getParamValueFromKey(params, "use_laser_", useLaser);
    getParamValueFromKey(params, "laser_attach_mesh_name_", attachMesh);
    getParamValueFromKey(params, "laser_orientation_axis_", axis);
    std::string scaleText;
    if (getParamValueFromKey(params, "laser_scale_", scaleText)) {
        float read = 0.0f;
        const char* end = scaleText.data() + scaleText.size();
        const auto [stop, error] = std::from_chars(scaleText.data(), end, read);
        // The whole text has to be a number: "0.5x" stops early, an empty text is an error, "inf"
        // parses but is not finite, and "-1" is negative. In these cases scale keeps the
        // component's initial width.
        if (error != std::errc() || stop != end || !std::isfinite(read) || read < 0.0f) {
            LOG_ERROR(Log::LOADING, "weapon configuration of " + instance->getBaseFileName() + ": \"laser_scale_\" \"" +
                                        scaleText + "\" is not a finite width of 0 or more; 1.0 is used");
        } else {
            scale = read;
        }
    }
    getParamValueFromKey(params, "laser_texture_", texture);
    getParamValueFromKey(params, "laser_particle_", particle);
    getParamValueFromKey(params, "shots_before_reload_", shots);

    // Numbers count up from 0 and the first missing key ends the loop, so with keys 0, 1 and 3 the
    // last is not read. A key with an empty value is skipped without ending it: "a", "", "b" gives
    // the list a, b.
    for (int n = 0;; ++n) {
        std::string path;
        if (!getParamValueFromKey(params, kAmmoTypeKeyPrefix + std::to_string(n), path)) break;
        if (!path.empty()) component->ammo_type_paths_.push_back(path);
    }

    if (useLaser != 0) {
        int32_t meshIndex = 0;
        M3DInstance* model = nullptr;
        if (!instance->getMeshIDAndM3DFromMeshName(attachMesh, meshIndex, model)) {
            // The laser is still loaded, but with a null mesh instance onFrameMove returns early
            // and nothing is drawn.
            meshIndex = 0;
            model = nullptr;
            LOG_WARNING(Log::LOADING, "weapon configuration of " + instance->getBaseFileName() + ": no mesh \"" +
                                          attachMesh + "\" to start the laser from");
        }
        component->loadLaser(texture, scale, ref_ptr<M3DInstance>(model), meshIndex,
                             static_cast<WeaponConfigComponent::eOrientationAxis>(axis), particle);
    }
    component->magazine_size_ = shots;
    // The instance's list is where TurretWeapon finds the configuration; the listener's own list
    // is what render walks through.
    instance->addComponent(component.get());
    components_.push_back(component);
    return true;
}

// Must run while the instance still lists its components, since they are matched by address
// against that list.
bool WeaponConfigComponentListener::onReleaseComponentsFromInstance(AssetInstance* instance) {
    // The instance holds its components; released, it takes them out of the listener too.
    if (!instance) return true;
    for (const ref_ptr<AssetComponent>& held : instance->getAllComponents()) {
        // erase returns the next position, so the iterator moves forward only when nothing was
        // removed.
        for (auto it = components_.begin(); it != components_.end();) {
            if (it->get() == held.get())
                it = components_.erase(it);
            else
                ++it;
        }
    }
    return true;
}

// Drops the listener's references only; a component that an asset instance still holds lives on.
void WeaponConfigComponentListener::onReleaseComponentsFromLevel() { components_.clear(); }

// Visits the components of all instances this listener created and has not released.
void WeaponConfigComponentListener::render() {
    for (const ref_ptr<WeaponConfigComponent>& component : components_)
        if (component && component->rendering_enabled_) component->renderLaser();
}
