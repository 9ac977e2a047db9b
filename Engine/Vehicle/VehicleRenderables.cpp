// The visible side of a car: chassis and wheel models loaded from their
// renderable descriptions, put in the scene, posed every frame after the
// chassis actor and its wheel shapes, faded, dirtied and hidden.
#include "Asset/ms3d/M3DBase.h"
#include "Physic/PhysicPose.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Graphics/AbstractTerrain.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "ParticleModule/VertexTrailManager.h"
#include "win32/win32_crt.h"
#include "win32/win32_render_rand.h"

using namespace physx;

namespace {
// Mesh loading option: no animation.
constexpr uint32_t kLoadNoAnimation = 0x4;
// Both the loading options and the streaming switch go through this one list, so a slot added here
// is covered by both.
const EffectParams::ETextureParam kTextureSlots[] = {EffectParams::TEXTURE_PARAM_0, EffectParams::TEXTURE_PARAM_2,
                                                     EffectParams::TEXTURE_PARAM_6, EffectParams::TEXTURE_PARAM_4};
// Streaming distance that builds every resource of a mesh at once.
constexpr float kBuildAllDistance = -2.0f;

// Loads models and morph targets alike, so both get the same scale and default material. Null
// comes back without a log when there is no resource engine, and with one when the path is
// refused.
ref_ptr<M3DBase> loadMesh(const std::string& path, float scale) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    // A name leaving the media storage is never opened.
    if (!resources || !IOEngine::isContainedRelativeName(path)) {
        if (resources) LOG_ERROR(Log::PHYSX, "a vehicle model path leaves the media storage: " + path);
        return nullptr;
    }
    ResourceLoaderParams params;
    params.floatParams_["scale"] = scale;
    params.floatParams_["bake_pose_0_to_vb_"] = 0.0f;
    params.stringParams_["default_material"] = "vehicle";
    params.flags_ |= kLoadNoAnimation;
    // The prefix is added only after the check above, which judges the bare relative name.
    return resources->loadAs<M3DBase>(IO_MEDIA_PREFIX + path, true, &params);
}

}  // namespace

ref_ptr<M3DInstance> VehiclePhysicModel::loadMorphRenderable(float scale, const std::string& modelPath,
                                                             const std::string& morphPath,
                                                             const VehicleLoadingConfig& config) {
    if (modelPath.empty()) return nullptr;
    ref_ptr<M3DBase> mesh = loadMesh(modelPath, scale);
    if (!mesh) return nullptr;
    // The cap is set before the blocking load, so a load started here already finds it in place. A
    // cap of 0 or less means none; the test also keeps a negative value from turning into a huge
    // unsigned one.
    for (EffectParams::ETextureParam slot : kTextureSlots) {
        if (config.texture_size_cap > 0) mesh->setTextureSizeCap(slot, static_cast<uint32_t>(config.texture_size_cap));
        if (config.load_textures_now) mesh->loadTexturesBlocking(slot);
        if (config.textures_permanent) mesh->makeTexturesPermanent(slot, true);
    }
    // A mesh that already has a morph target keeps it, and the second file is not loaded. If that
    // file fails to load, the model is still used, only without a target.
    if (!mesh->hasMorphTarget() && !morphPath.empty()) {
        if (ref_ptr<M3DBase> morph = loadMesh(morphPath, scale)) mesh->setMorphTarget(morph);
    }
    mesh->makeGeometryPermanent();
    mesh->buildAllResourcesStreamed(kBuildAllDistance);
    if (config.load_mesh_now) mesh->ensureLoaded();
    ref_ptr<M3DInstance> instance = mesh->createInstance();
    if (!instance) return nullptr;
    instance->setUniform0f(0.0f);
    instance->setUniform1f(1.0f);
    return instance;
}

ref_ptr<M3DInstanceEffectContainer> VehiclePhysicModel::buildRenderableContainer(const VehicleRenderableDesc& desc,
                                                                                 const VehicleLoadingConfig& config) {
    if (desc.levels.empty()) return nullptr;
    ref_ptr<M3DInstanceEffectContainer> container = new M3DInstanceEffectContainer();
    const size_t last = desc.levels.size() - 1;
    // Clamped into the existing levels: with three levels, a first_lod of 5 gives 2, so only the
    // last is loaded, and -1 gives 0, so all are. The sign is tested before the cast, as a
    // negative number cast to size_t would be huge and end up as the last level.
    const size_t first = config.first_lod < 0 ? 0 : std::min(static_cast<size_t>(config.first_lod), last);
    for (size_t l = first; l <= last; ++l) {
        const VehicleRenderableLodDesc& level = desc.levels[l];
        for (size_t j = 0; j < level.model_paths.size(); ++j) {
            // Morph paths pair with model paths by position; where their list is shorter, the
            // empty string means no morph target.
            const std::string morph = j < level.morph_model_paths.size() ? level.morph_model_paths[j] : std::string();
            ref_ptr<M3DInstance> instance = loadMorphRenderable(desc.scale, level.model_paths[j], morph, config);
            // A model that fails to load is left out and the rest go on, so the container can come
            // back empty but not null. Callers therefore test its bound or its instances too.
            if (!instance) continue;
            instance->clearFlag(M3DI_POSES_ON_SET_POSE);
            // The levels share one container; the distances set on each instance are what tell
            // them apart.
            instance->setLODDistances(level.near_distance, level.far_distance);
            container->addInstance(instance);
        }
    }
    container->raiseFlag(M3DI_DRAW_FROM_POSE_COPY);
    return container;
}

// Clean and fully opaque. Wheels call this too, for each container they build; the random dirt
// offset is left alone.
void VehiclePhysicModel::resetContainerEffects(M3DInstanceEffectContainer& container) {
    container.getEffectParams().Set(DIRT_PARAM, 0.0f);
    container.getEffectParams().Set(ALPHA_PARAM, 1.0f);
}

// releaseRenderables is what takes a former container out of the scene, so it has to come first
// when models are replaced.
void VehiclePhysicModel::setChassisModels(const VehicleRenderableDesc& desc, const VehicleLoadingConfig& config) {
    chassis_renderable_desc_ = desc;
    chassis_models_ = buildRenderableContainer(desc, config);
    // With no valid bound, as when no model loaded, the container is kept but does not enter the
    // scene.
    if (!chassis_models_ || !chassis_models_->getBound().IsValid()) return;
    resetContainerEffects(*chassis_models_);
    if (M3DScene* scene = M3DScene::getInstance())
        scene->addInstanceDynamic(ref_ptr<M3DSceneObject>(chassis_models_.get()));
}

// Can run again after an earlier release, as the destructor does after an unload: the pointers are
// null by then and are skipped.
void VehiclePhysicModel::releaseRenderables() {
    if (chassis_models_) {
        if (M3DScene* scene = M3DScene::getInstance()) {
            scene->removeInstanceDynamic(ref_ptr<M3DSceneObject>(chassis_models_.get()));
        }
    }
    chassis_models_ = nullptr;
    VertexTrailManager* trails = VertexTrailManager::getInstance();
    // A track is handed back only while terrain, particle engine and trail manager all exist;
    // otherwise just the wheel's reference to it is dropped.
    const bool giveBack = AbstractTerrain::current() && ParticleSystemEngine::instance_ && trails;
    for (VehicleWheel* w : wheels_) {
        w->removeAllModels();
        if (w->terrain_track_ && giveBack) trails->removeTrack(w->terrain_track_);
        w->terrain_track_ = nullptr;
    }
}

void VehiclePhysicModel::createWheelTerrainTracks(int maxVertices, float width) {
    VertexTrailManager* trails = VertexTrailManager::getInstance();
    if (!AbstractTerrain::current() || !trails) return;
    ResourceEngine* resources = ResourceEngine::getInstance();
    for (VehicleWheel* w : wheels_) {
        // Either texture may stay null, when there is no resource engine or its file does not
        // load; the track is requested all the same.
        ref_ptr<ManagedTexture2> normal, colour;
        if (resources) {
            const TextureLoadDesc plain;
            if (ref_ptr<Texture> t = resources->loadTexture(w->getDesc().wheel_track_nrm_texture_file, plain))
                normal = new ManagedTexture2(t);
            if (ref_ptr<Texture> t = resources->loadTexture(w->getDesc().wheel_track_col_texture_file, plain))
                colour = new ManagedTexture2(t);
        }
        // The old track goes back before the new one is requested, so calling this again does not
        // leave tracks behind in the manager.
        if (w->terrain_track_) trails->removeTrack(w->terrain_track_);
        w->terrain_track_ = trails->createTrack(maxVertices, width, normal, colour, TerrainTrack::TERRAIN_TRACK);
    }
}

void VehiclePhysicModel::calculateChassisRenderPose() {
    if (!actor_) return;
    const PxTransform pose = actor_->getGlobalPose();
    // The offset runs along the car's own up axis, not the world's: with 0.2, an upright car is
    // drawn 0.2 higher, while one lying on its side is shifted 0.2 sideways.
    const PxVec3 up = pose.q.rotate(PxVec3(0.0f, 1.0f, 0.0f)) * desc_.chassis_y_offset;
    physical_render_pose_ = matrixOfPhysicPose(PxTransform(pose.p + up, pose.q));
    MatrixMultiply(render_pose_, physical_render_pose_, pose_render_offset_);
}

void VehiclePhysicModel::setPoseRenderOffset(const matrix_t& offset, bool updateModels) {
    pose_render_offset_ = offset;
    if (updateModels) {
        updateRenderables();
    } else {
        // Only the stored poses change here; the models stay where they were until the next
        // updateRenderables, which works the poses out again itself.
        calculateChassisRenderPose();
    }
}

void VehiclePhysicModel::updateRenderables() {
    calculateChassisRenderPose();
    // Without chassis models the wheels are not posed either, since their bounds are widened by
    // the chassis' bound.
    if (!chassis_models_ || !actor_) return;
    chassis_models_->setPose(render_pose_);
    const PxTransform pose = actor_->getGlobalPose();
    for (size_t i = 0; i < wheels_.size(); ++i) {
        VehicleWheel& w = *wheels_[i];
        ref_ptr<M3DInstanceEffectContainer> suspension = w.getSuspensionContainer();
        // This is the list now showing, plain or blurred. The other is not posed, so after a
        // switch the newly shown one gets its pose at the next call.
        ref_ptr<M3DInstanceEffectContainer> wheelModels = w.getWheelModelContainer();
        if (suspension) {
            suspension->addBound(chassis_models_->getBound());
            suspension->setPose(render_pose_);
        }
        if (wheelModels) wheelModels->addBound(chassis_models_->getBound());
        // The wheels follow the physical pose, without the chassis' height offset or render offset.
        if (actor_->getNbShapes() > i + 1 && wheelModels) {
            PxShape* shape = nullptr;
            // Wheel i uses actor shape i + 1, as shape 0 is not a wheel's: four wheels need five
            // shapes, and wheel 3 reads shape 4. The wheel shapes must therefore be attached in
            // the order of wheels_.
            actor_->getShapes(&shape, 1, static_cast<PxU32>(i + 1));
            // The shape's pose is relative to the actor, so the actor's pose goes on the left to
            // bring it into the world.
            wheelModels->setPose(matrixOfPhysicPose(pose * shape->getLocalPose()));
        }
    }
}

const std::vector<ref_ptr<M3DInstance>>& VehiclePhysicModel::getChassisModels() const {
    // Static, so that the returned reference stays valid when there is no container.
    static const std::vector<ref_ptr<M3DInstance>> none;
    return chassis_models_ ? chassis_models_->getInstances() : none;
}

M3DInstance* VehiclePhysicModel::getChassisModel(unsigned i) const {
    return chassis_models_ ? chassis_models_->getInstance(static_cast<int>(i)).get() : nullptr;
}

// Reaches only the wheel list now showing; the other takes the value over in
// setBlurredModelActive, which copies the effect values on a switch.
void VehiclePhysicModel::setAlpha(float alpha) {
    if (chassis_models_) chassis_models_->getEffectParams().Set(ALPHA_PARAM, alpha);
    for (VehicleWheel* w : wheels_) {
        if (ref_ptr<M3DInstanceEffectContainer> c = w->getWheelModelContainer())
            c->getEffectParams().Set(ALPHA_PARAM, alpha);
        if (ref_ptr<M3DInstanceEffectContainer> c = w->getSuspensionContainer())
            c->getEffectParams().Set(ALPHA_PARAM, alpha);
    }
}

void VehiclePhysicModel::setDirt(float dirt) {
    if (!chassis_models_) return;
    // Above 0 the offset is kept, so the dirt can grow without its pattern jumping. A draw of half
    // the maximum gives about (0.5, 0.5, 0.5), one number for all three axes.
    if (dirt <= 0.0f) {
        // The runtime's rule on the drawing's own stream: a car cleaned never moves the game's numbers.
        const float r = static_cast<float>(crt_render_rand()) / static_cast<float>(CRT_RAND_MAX);
        chassis_models_->getEffectParams().Set(DIRT_RANDOM_PARAM, Point3D(r, r, r));
    }
    chassis_models_->getEffectParams().Set(DIRT_PARAM, dirt);
}

void VehiclePhysicModel::setInvisible(bool on) {
    for (VehicleWheel* w : wheels_) {
        if (ref_ptr<M3DInstanceEffectContainer> c = w->getWheelModelContainer()) c->setInvisible(on);
        if (ref_ptr<M3DInstanceEffectContainer> c = w->getSuspensionContainer()) c->setInvisible(on);
    }
    if (chassis_models_) chassis_models_->setInvisible(on);
}

void VehiclePhysicModel::enableTextureStreaming(bool on) {
    auto apply = [on](const ref_ptr<M3DInstanceEffectContainer>& c) {
        // Wheels without suspension parts, for example, have no container here.
        if (!c) return;
        for (EffectParams::ETextureParam slot : kTextureSlots) c->enableTextureStreaming(slot, on);
    };
    apply(chassis_models_);
    for (VehicleWheel* w : wheels_) {
        apply(w->getWheelModelContainer());
        apply(w->getSuspensionContainer());
    }
}

// A car without chassis models counts as invisible.
bool VehiclePhysicModel::isInvisible() const { return !chassis_models_ || chassis_models_->isInvisible(); }
