/*
 * Runs one pick-up from placement to respawn. The constructor reads the parameters, resolves the
 * pick sound to a group and an index, and makes the pick-up available. A successful pick plays
 * that sound, passes the new state through enable, and then starts the effects in onPick. enable
 * sets the respawn countdown, and update runs it down and calls enable again when it ends. The
 * chosen mesh is stored apart from its use, so it can be applied again whenever the asset is
 * shown.
 */
#include "Korvane/components/Collectable.h"

#include <algorithm>
#include <vector>

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetRenderInstance.h"
#include "Audio/SoundTools.h"
#include "Korvane/components/ComponentEffects.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleSystemType.h"

namespace {
constexpr float kSecondsPerMillisecond = 0.001f;
constexpr const char* kSoundCaller = "Collectable";
}  // namespace

Collectable::Collectable(int32_t id, int32_t subId, int32_t kind, ref_ptr<AssetInstance> instance, float respawnTime,
                         const ComponentParamList& params)
    : PhysicModel(PHYT_Custom, kModelName),
      instance_(std::move(instance)),
      id_(id),
      sub_id_(subId),
      kind_(kind),
      respawn_time_(respawnTime) {
    using L = AssetComponentListener;
    L::getParamValueFromKey(params, "user_string_", user_string_);
    L::getParamValueFromKey(params, "sound_group_pick_", pick_group_name_);
    L::getParamValueFromKey(params, "sound_name_pick_", pick_event_name_);
    L::getParamValueFromKey(params, "hide_on_pick_", hide_on_pick_);
    L::getParamValueFromKey(params, "instant_respawn_", instant_respawn_);
    L::getParamValueFromKey(params, "trigger_dimensions", trigger_dimensions_);
    // The event is stored as its position in the group's name list, so a name found third gives
    // index 2. A name that is not found leaves the index at -1, and pick then plays no sound.
    if (sound::SoundTools::hasInstance() && !pick_group_name_.empty() && !pick_event_name_.empty()) {
        sound::SoundToolsLockScope lock;
        sound::SoundTools& tools = sound::SoundTools::instance();
        pick_group_ = tools.getSingleEventGroup(pick_group_name_, true, kSoundCaller);
        if (pick_group_) {
            std::vector<std::string> names;
            tools.getSoundEventNames(names, pick_group_name_);
            const auto named = std::find(names.begin(), names.end(), pick_event_name_);
            if (named != names.end()) pick_event_index_ = static_cast<int32_t>(named - names.begin());
        }
    }
    enable(true, true);
}

Collectable::~Collectable() = default;

Point3D Collectable::getPos() const { return instance_ ? instance_->getPose().getTrans() : Point3D(0, 0, 0); }

// Availability and visibility are separate: a collected pick-up may stay visible when it is not
// hidden on pick. Disabling loads the countdown with the full respawn time. With a respawn time of
// 0 the countdown starts at 0, so update does not bring the pick-up back and it stays collected
// until enable is called again.
void Collectable::enable(bool enabled, bool visible) {
    enabled_ = enabled;
    if (instance_) instance_->setEnabled(visible, true);
    respawn_countdown_ = enabled ? 0.0f : respawn_time_;
    // Has to follow setEnabled, because applyUsedMesh does nothing while the instance's visible
    // flag is off.
    if (visible) applyUsedMesh();
}

bool Collectable::pick() {
    if (!enabled_) return false;
    if (pick_group_ && pick_event_index_ >= 0 && sound::SoundTools::hasInstance()) {
        sound::SoundToolsLockScope lock;
        sound::StealEvent taken;
        sound::SoundTools::instance().getEventByIndexStealEventIfQuietest(pick_group_, pick_event_index_, getPos(),
                                                                          pick_event_, taken, 0);
        if (!taken.invalid_ && taken.event_) {
            pick_event_ = taken.event_;
            pick_event_->start();
        }
    }
    enable(instant_respawn_, !hide_on_pick_);
    // Runs after the state change, so an override of onPick already sees the new enabled state.
    onPick();
    return true;
}

void Collectable::onPick() {
    if (!instance_ || !instance_->getAssetBase()) return;
    std::vector<AssetParticleDef> picks;
    instance_->getAssetBase()->getParticleEffectDefinition("pick", picks);
    matrix_t at;
    // The effects take the asset's position, not its rotation.
    at.setTrans(getPos());
    for (const AssetParticleDef& def : picks) {
        if (!def.effect_) continue;
        // The effect plays once and ends by itself.
        for (const ref_ptr<ParticleSystemType>& system : def.effect_->getParticleSystemTypes())
            system->setOneShot(false);
        startComponentEffect(def, at, false);
    }
}

void Collectable::update(float frameTimeMs) {
    const float seconds = frameTimeMs * kSecondsPerMillisecond;
    // Counts before the early return, so it runs even without an instance. The test stops it once
    // it falls below zero: 1.0 with frames of 0.5 s gives 0.5, 0.0, -0.5 and then stays there.
    if (force_field_countdown_ >= 0.0f) force_field_countdown_ -= seconds;
    if (!instance_ || !instance_->getRenderInstance()) return;
    // Respawning waits for a render instance too, since the return above holds this countdown
    // meanwhile.
    if (!enabled_ && respawn_countdown_ > 0.0f) {
        respawn_countdown_ -= seconds;
        if (respawn_countdown_ <= 0.0f) enable(true, true);
    }
    // Particles and animation start once, in the first update that finds a render instance, and a
    // respawn does not start them again.
    if (started_) return;
    started_ = true;
    instance_->createDefaultParticles();
    instance_->startAnimation(true, -1, -1, 0);
    applyUsedMesh();
}

// Also succeeds while the asset is hidden: the index is kept and takes effect when enable next
// shows the asset.
bool Collectable::setUsedMesh(uint32_t index) {
    const AssetBase* base = instance_ ? instance_->getAssetBase().get() : nullptr;
    if (!base || !base->getAssetDefinition()) return false;
    if (index >= base->getAssetDefinition()->getM3DElements().size()) return false;
    used_mesh_ = static_cast<int32_t>(index);
    applyUsedMesh();
    return true;
}

void Collectable::applyUsedMesh() {
    // The choice stays with this instance: the type's shared definition is left as it is.
    if (used_mesh_ < 0 || !instance_ || !instance_->readFlag(AssetInstance::AIF_VISIBLE)) return;
    AssetRenderInstance* render = instance_->getRenderInstance();
    if (!render || render->getType() != AssetRenderInstance::ASSET_RENDER_INSTANCE_M3D) return;
    const std::vector<ref_ptr<M3DInstance>>& levels = static_cast<AssetRenderInstanceM3D*>(render)->getLodInstances();
    // Element i of the list is matched to the mesh index, so with three entries and a used mesh of
    // 1, entries 0 and 2 are hidden.
    for (size_t i = 0; i < levels.size(); ++i) levels[i]->setInvisible(static_cast<int32_t>(i) != used_mesh_);
}
