/*
 * Builds and takes down the emitter groups that turn hits on an instance into fluid and debris,
 * and updates the particle systems each frame. Creation finds or samples the model's volume, makes
 * two emitters over it, installs their group as the collision listener and only then creates the
 * physics. The list of groups owns them and also shows which instances are already served. Release
 * detaches a group from its instance before deleting it, while the destructor deletes without
 * touching instances.
 */
#include "Korvane/components/AssetFluidListener.h"

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/CollisionMesh.h"
#include "Audio/AssetInstanceSoundManager.h"
#include "Audio/AudioEngine.h"
#include "EngineCore/GameEngine.h"
#include "Korvane/components/AssetFluidEmitter.h"
#include "Korvane/components/AssetVolumeDef.h"
#include "Korvane/components/FluidParticleRenderer.h"

namespace {

struct EmitterParams {
    float life_time = 10.0f;
    float per_second = 10.0f;
    float emit_speed = 1.0f;
    float per_square_meter = 10.0f;
};

EmitterParams readParams(const ComponentParamList& params) {
    EmitterParams p;
    AssetComponentListener::getParamValueFromKey(params, "particles_life_time", p.life_time);
    AssetComponentListener::getParamValueFromKey(params, "particles_per_second", p.per_second);
    AssetComponentListener::getParamValueFromKey(params, "particles_emit_speed", p.emit_speed);
    AssetComponentListener::getParamValueFromKey(params, "particles_per_smeter", p.per_square_meter);
    return p;
}

sound::AssetInstanceSoundManager* soundManager() {
    if (!GameEngine::getGameEngine()) return nullptr;
    AudioEngine* audio = audioAccess();
    return audio && audio->isValidDevice() ? audio->getAssetInstanceSoundManager() : nullptr;
}

}  // namespace

AssetFluidListener::AssetFluidListener() {
    shared_.addListener(this);
    if (!shared_.getFluidSystem()) shared_.init();
}

AssetFluidListener::~AssetFluidListener() {
    // The instances may be gone before the entity lets its listeners go, so they are not touched here.
    for (AssetFluidEmitterCombound* group : emitter_groups_) delete group;
    // Emptied before the listener signs off, so a forgetSystem call from here on meets no deleted
    // group.
    emitter_groups_.clear();
    shared_.removeListener(this);
}

AssetVolumeDef* AssetFluidListener::registerVolumeDefForBase(AssetBase* base) {
    if (!base || !base->loadRenderable()) return nullptr;
    auto* resource = dynamic_cast<AssetRenderResourceM3D*>(base->getRenderResource().get());
    if (!resource || resource->getModels().empty() || !resource->getModels().front()) return nullptr;
    M3DBase& model = *resource->getModels().front();
    // The path is made from the model's file name and scale and is the key of the table: models
    // that give the same path share one volume object.
    const std::string path = AssetVolumeDef::getCachePath(model.getFileName(), model.getFileScale());
    if (AssetVolumeDef* known = shared_.findVolumeDef(path)) return known;
    auto* volume = new AssetVolumeDef();
    // A volume that fails is deleted and not entered in the table, so the next instance of this
    // model tries again.
    if (!volume->loadOrBuild(model)) {
        delete volume;
        return nullptr;
    }
    shared_.addVolumeDef(path, volume);
    return volume;
}

bool AssetFluidListener::onCreateComponent(AssetInstance* instance, const ComponentParamList& params,
                                           ByteReader& reader, uint32_t version) {
    (void)reader;
    (void)version;
    if (!instance || !AssetFluidListenerShared::fluidsEnabled()) return true;
    // An instance asked again keeps the emitters it has.
    for (const AssetFluidEmitterCombound* group : emitter_groups_)
        if (group->getInstance() == instance) return true;
    AssetVolumeDef* volume = registerVolumeDefForBase(instance->getAssetBase().get());
    if (!volume) return true;
    instance->load();
    const EmitterParams p = readParams(params);
    auto* fluid = new AssetFluidEmitter(instance, shared_.getFluidSystem(), shared_.getFluidRenderer(), volume,
                                        p.per_second, p.emit_speed, p.life_time);
    // 13 is 8 + 4 + 1 and the debris value 5 is 4 + 1: both have the splash-on-bullet and release
    // bits and neither has 2, so contacts with other actors emit nothing.
    fluid->setFlags(AssetFluidEmitter::kFluidFlags);
    auto* debris = new AssetFluidEmitter(instance, shared_.getDebrisSystem(), shared_.getDebrisRenderer(), volume,
                                         p.per_second, p.emit_speed, p.life_time);
    debris->setFlags(AssetFluidEmitter::kDebrisFlags);
    auto* group = new AssetFluidEmitterCombound(instance, {fluid, debris});
    emitter_groups_.push_back(group);
    instance->setCollisionListener(group);
    instance->createPhysic();
    if (const ref_ptr<CollisionMeshInstance>& collision = instance->getCollisionMesh()) {
        // The emitters splash where the contact points are, so the contacts must carry them.
        collision->setContactReportMode(PhysicModel::CONTACT_REPORT_POINTS);
        // The constructors may have run before the collision mesh existed. Without records,
        // release stops at its bounds check and no piece would give off its volume.
        fluid->sizeMeshHits();
        debris->sizeMeshHits();
    }
    return true;
}

// The order is detach, delete, erase: the instance is read from the group, and it must not keep a
// listener that no longer exists. The index must be below the number of groups.
void AssetFluidListener::deleteGroup(size_t index) {
    AssetFluidEmitterCombound* group = emitter_groups_[index];
    // Only this component's receiver leaves: others set on the instance stay.
    if (AssetInstance* instance = group->getInstance()) instance->removeCollisionListener(group);
    delete group;
    emitter_groups_.erase(emitter_groups_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool AssetFluidListener::onReleaseComponentsFromInstance(AssetInstance* instance) {
    for (size_t i = 0; i < emitter_groups_.size(); ++i) {
        if (emitter_groups_[i]->getInstance() != instance) continue;
        // onCreateComponent keeps to one group an instance, so the search ends at the first match.
        // Returning at once also matters because the erase shifts the later groups down by one.
        deleteGroup(i);
        return true;
    }
    return false;
}

void AssetFluidListener::onReleaseComponentsFromLevel() {
    while (!emitter_groups_.empty()) deleteGroup(emitter_groups_.size() - 1);
}

void AssetFluidListener::update(float frameTimeMs) {
    // Runs even without a sound device, and before the counts are read, so the sounds get this
    // frame's numbers.
    shared_.update(frameTimeMs);
    sound::AssetInstanceSoundManager* sounds = soundManager();
    if (!sounds) return;
    const FluidParticleSystem* debris = shared_.getDebrisSystem();
    const FluidParticleSystem* fluid = shared_.getFluidSystem();
    // Once the physics scene took the fluid, it counts no particles.
    sounds->setExternalParameter(kDebrisCountParameter, debris ? static_cast<float>(debris->getLiveCount()) : 0.0f);
    sounds->setExternalParameter(kParticleCountParameter, fluid ? static_cast<float>(fluid->getLiveCount()) : 0.0f);
}

void AssetFluidListener::forgetSystem(const FluidParticleSystem* system) {
    for (AssetFluidEmitterCombound* group : emitter_groups_) {
        // Each emitter compares the pointer itself, so losing the fluid system leaves the debris
        // emitters feeding theirs.
        for (AssetFluidEmitter* emitter : group->getEmitters()) emitter->forgetSystem(system);
    }
}
