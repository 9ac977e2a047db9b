/*
 * Runs one power-up through its cycle: a pick or a shot plays effects and sound, starts the
 * respawn timer and hides it, and update counts the timer down and shows it again. The visible
 * flag steers nearly everything, since pick, shot and render all turn away while it is off. Each
 * update first copies the asset instance's pose and rebuilds the bounds from it, and later steps
 * work from that copy. Drawing takes one of two paths, a textured quad from the shared atlas or
 * the model's own mesh, depending on the render model. Sounds are kept per slot by name and
 * resolved again when played.
 */
#include "Tarvisk/powerups/PowerUp.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "Asset/AssetBase.h"
#include "Asset/CollisionMesh.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DMesh.h"
#include "Audio/AudioEngine.h"
#include "Audio/FMODEventPropertyManager.h"
#include "Audio/SoundTools.h"
#include "Kernel/Log.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/gfx/techniques/assets/AssetTechniqueRecords.h"
#include "Korvane/PowerupManager.h"
#include "Korvane/PowerupRenderJob.h"
#include "Korvane/components/AssetBullet.h"
#include "Korvane/components/Shooter.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Tarvisk/players/GamePlayer.h"
#include "Tarvisk/powerups/PowerupPicker.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"

namespace {

// These names are looked up among the asset's own particle definitions, so an asset that defines
// nothing under a name shows no effect for that moment.
constexpr const char* kBaseEffect = "powerup_base";
constexpr const char* kPickEffect = "pick";
constexpr const char* kShotEffect = "shot";
constexpr const char* kPowerUpPickerEffect = "picker";
constexpr const char* kRespawnEffect = "respawn";
constexpr int kPowerUpMinDistanceProperty = 17;
constexpr int kPowerUpMaxDistanceProperty = 18;

// Stands in for the pose when there is no asset instance. All sixteen values are zero, so it is
// not an identity: anything transformed by it collapses to a point.
matrix_t powerUpZeroMatrix() {
    matrix_t m;
    std::memset(m.m, 0, sizeof(m.m));
    return m;
}

matrix_t poseAt(const Point3D& position) {
    matrix_t m;
    m.setTrans(position);
    return m;
}

// The order of the tests matters: instance() is reached once hasInstance() has said yes, and the
// event system is asked for last. Callers test this before they touch FMOD.
bool powerUpSoundIsUp() {
    return sound::SoundTools::hasInstance() && sound::SoundTools::instance().getFMODIsInitialized() &&
           sound::SoundTools::instance().getEventSystem();
}

}  // namespace

// The effect parameters receive the atlas as a bare pointer, which the destructor sets back to
// null. Without a manager the atlas stays unset and construction still goes on.
PowerUp::PowerUp(ref_ptr<AssetInstance> instance, int type)
    : Shootable("PowerUp"), type_(type), assetInstance_(std::move(instance)), chunk_(new GeoChunk()) {
    if (PowerupManager* manager = PowerupManager::getInstance()) atlas_ = manager->getTextureAtlas();
    params_.Set(EffectParams::TEXTURE_PARAM_0, atlas_.get());
    refreshPose();
    startBaseEffect();
}

// Gives back the user count that setRenderModel added; without this the shared model would go on
// counting a power-up that is gone.
PowerUp::~PowerUp() {
    if (renderModel_) renderModel_->removeUser();
    stopBaseEffect();
    params_.Set(EffectParams::TEXTURE_PARAM_0, static_cast<ManagedTexture2*>(nullptr));
}

float PowerUp::roughSqrt(float x) {
    // Reciprocal root from the bit pattern and one Newton step, then the reciprocal the same way.
    float y = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<uint32_t>(x) >> 1));
    y = y * (1.5f - 0.5f * x * y * y);
    float z = std::bit_cast<float>(0x7F000000u - std::bit_cast<uint32_t>(y));
    z = z * (2.0f - z * y);
    return z;
}

// Half the diagonal of the bounds, that is, the sphere around the box. The factor 0.25 under the
// root is the halving: a box of 1 by 2 by 1 has a squared diagonal of 6, and the root of 1.5 is
// about 1.22.
float PowerUp::getRadius() const {
    const Point3D d = bounds_.GetMax() - bounds_.GetMin();
    return roughSqrt((d.x * d.x + d.y * d.y + d.z * d.z) * 0.25f);
}

void PowerUp::refreshPose() {
    if (!assetInstance_) {
        pose_ = powerUpZeroMatrix();
    } else {
        pose_ = assetInstance_->getPose();
    }
    // Read from the source, not back from the copy just stored: the listener calls this for every power-up
    // every frame.
    const Point3D p = assetInstance_ ? assetInstance_->getPose().getTrans() : Point3D(0.0f, 0.0f, 0.0f);
    // The box is half as wide and deep as it is tall and sits mostly above the origin. With a
    // kBoxSize of 2 it reaches 0.5 to each side, and from 0.2 below the position to 1.8 above it.
    // Neither the instance's rotation nor scale_ changes it.
    const float h = kBoxSize * 0.5f;
    const float q = h * 0.5f;
    const float c = p.y + kBoxSize * 0.4f;
    bounds_.Set(Point3D(p.x - q, c - h, p.z - q), Point3D(p.x + q, c + h, p.z + q));
}

// Reads the instance's current position, while pose_ holds the one from the last refreshPose; the
// two can differ if the instance has moved since.
Point3D PowerUp::instancePosition() const {
    return assetInstance_ ? assetInstance_->getPose().getTrans() : Point3D(0.0f, 0.0f, 0.0f);
}

// Points exactly on a face count as inside.
bool PowerUp::contains(const Point3D& point) const {
    const Point3D& mn = bounds_.GetMin();
    const Point3D& mx = bounds_.GetMax();
    return mn.x <= point.x && point.x <= mx.x && mn.y <= point.y && point.y <= mx.y && mn.z <= point.z &&
           point.z <= mx.z;
}

// Creates one effect per attachment the asset defines under the name, so the result may hold
// several or be empty. Definitions without an effect, and nodes that are not particle effects, are
// skipped. The pose carries just the position, so the asset's rotation doesn't reach these
// effects.
std::vector<ref_ptr<ParticleEffectInstance>> PowerUp::makeEffects(const std::string& name, const Point3D& position,
                                                                  bool loop, bool autoUpdate) const {
    std::vector<ref_ptr<ParticleEffectInstance>> made;
    AssetBase* base = assetInstance_ ? assetInstance_->getAssetBase().get() : nullptr;
    if (!base) return made;
    std::vector<AssetParticleDef> defs;
    base->getParticleEffectDefinition(name, defs);
    const matrix_t pose = poseAt(position);
    for (const AssetParticleDef& def : defs) {
        if (!def.effect_) continue;
        ref_ptr<EntityNodeInstance> node = def.effect_->createInstance(pose, nullptr, nullptr);
        ref_ptr<ParticleEffectInstance> effect(dynamic_cast<ParticleEffectInstance*>(node.get()));
        if (!effect) continue;
        effect->setGlobalPose(pose);
        effect->setLoop(loop);
        if (autoUpdate) effect->setAutoUpdate(true);
        made.push_back(effect);
    }
    return made;
}

// The returned references are dropped right here, so nothing in this class could end such an
// effect later; that is why looping is off and auto update is on.
void PowerUp::oneShotEffects(const std::string& name, const Point3D& position) {
    // The particle manager runs each until it is over.
    makeEffects(name, position, false, true);
}

void PowerUp::releaseEffect(const ref_ptr<ParticleEffectInstance>& effect) {
    if (effect) effect->release();
}

void PowerUp::startBaseEffect() {
    AssetBase* base = assetInstance_ ? assetInstance_->getAssetBase().get() : nullptr;
    if (!base) return;
    std::vector<AssetParticleDef> defs;
    base->getParticleEffectDefinition(kBaseEffect, defs);
    const matrix_t pose = assetInstance_->getPose();
    for (const AssetParticleDef& def : defs) {
        if (!def.effect_) continue;
        ref_ptr<EntityNodeInstance> node = def.effect_->createInstance(pose, nullptr, nullptr);
        ref_ptr<ParticleEffectInstance> effect(dynamic_cast<ParticleEffectInstance*>(node.get()));
        if (!effect) continue;
        // A later attachment replaces an earlier one.
        if (baseEffect_) releaseEffect(baseEffect_);
        baseEffect_ = effect;
        baseEffect_->setLoop(true);
        baseEffect_->setGlobalPose(pose);
        baseEffect_->setAutoUpdate(true);
    }
}

// Looping is switched off before the life time is ended, and release is called just while the
// particle engine still exists, since a power-up may be destroyed after it. Clearing the reference
// makes a second call do nothing.
void PowerUp::stopBaseEffect() {
    if (!baseEffect_) return;
    baseEffect_->setLoop(false);
    baseEffect_->setLifeTimeOver();
    if (ParticleSystemEngine::instance_) baseEffect_->release();
    baseEffect_ = ref_ptr<ParticleEffectInstance>();
}

// The pose is refreshed first because setVisible plays the respawn sound and effect at pose_. With
// 0.01 left on the timer and a dt of 0.016, the timer drops to -0.006, is set to zero, and the
// power-up returns in this same call.
void PowerUp::update(float dt) {
    refreshPose();
    if (!visible_) {
        respawnTimer_ -= dt;
        if (respawnTimer_ <= 0.0f) {
            respawnTimer_ = 0.0f;
            setVisible(true);
            LOG_INFO(Log::GAMEPLAY,
                     "power-up " + describe() + " back at frame " + std::to_string(host_->frame().number));
        }
    } else if (baseEffect_) {
        baseEffect_->setGlobalPose(poseAt(pose_.getTrans()));
        baseEffect_->frameMove(dt, true, true, true);
    }
    updatePickerEffects(dt);
}

const char* PowerUp::kindName(int type) {
    switch (type) {
    case PT_NITRO: return "nitro";
    case PT_SHIELD: return "shield";
    case PT_SMOKE: return "smoke";
    case PT_TURRET_UPGRADE: return "turret upgrade";
    case PT_TURRET_DOWNGRADE: return "turret downgrade";
    case PT_PROJECTION: return "projection";
    case PT_WEAPON: return "weapon crate";
    case PT_HEALTH: return "health";
    default: return "plain";
    }
}

std::string PowerUp::describe() const {
    return std::string(kindName(type_)) + " \"" + (assetInstance_ ? assetInstance_->getGUID() : std::string()) + "\"";
}

// Keeps the effects of a pick on the moving picker until they run out. Update calls this for
// hidden power-ups too, and must, because the pick that starts these effects also hides the
// power-up.
void PowerUp::updatePickerEffects(float) {
    if (pickerEffects_.empty()) return;
    std::vector<PickerEffect> kept;
    kept.reserve(pickerEffects_.size());
    for (PickerEffect& entry : pickerEffects_) {
        if (entry.second->isLifeOver()) {
            releaseEffect(entry.second);
            continue;
        }
        entry.second->setGlobalPose(entry.first->getPose());
        kept.push_back(std::move(entry));
    }
    pickerEffects_.swap(kept);
}

// Returns true just for a pick that took effect; a hidden power-up gives false and changes
// nothing. A null picker still takes it and starts the respawn, without the pick sound or picker
// effects. Hiding has to come last, as onPicked does nothing once the flag is off.
bool PowerUp::pick(PowerupPicker* picker) {
    onPicked(picker);
    if (!visible_) return false;
    sound::SoundToolsLockScope lock;
    if (picker && picker->getControllerType() == GamePlayerDescription::CT_HUMAN &&
        static_cast<int>(picker->getPlayingState()) == kPickSoundPlayingState && powerUpSoundIsUp()) {
        auto slot = sounds_.find(SOUND_PICK);
        if (slot != sounds_.end()) {
            sound::SoundTools& tools = sound::SoundTools::instance();
            sound::FMOD_EventDefinition& def = slot->second;
            def.group_ = tools.getSingleEventGroup(def.group_name_, true, "PowerUp::pick");
            def.event_ = def.group_ ? tools.getSingleEvent(def.group_, def.event_name_, 0, "") : nullptr;
            bool mute = false;
            // The mute value itself is not used. The call serves as a test that the event handle
            // still answers before it is stopped and started.
            if (def.event_ && def.event_->getMute(&mute) == FMOD_OK) {
                def.event_->stop(false);
                def.event_->start();
            }
        }
    }
    oneShotEffects(kPickEffect, instancePosition());
    setVisible(false);
    return true;
}

// The early return keeps a second pick from restarting the respawn timer while the power-up is
// already hidden.
void PowerUp::onPicked(PowerupPicker* picker) {
    if (!visible_) return;
    startRespawnTimer();
    if (!picker) return;
    for (ref_ptr<ParticleEffectInstance>& effect :
         makeEffects(kPowerUpPickerEffect, picker->getPose().getTrans(), false, true))
        pickerEffects_.emplace_back(picker, effect);
}

// Releases and drops every effect following this picker, so updatePickerEffects no longer asks it
// for a pose. Effects of other pickers stay in order.
void PowerUp::removePicker(PowerupPicker* picker) {
    std::vector<PickerEffect> kept;
    for (PickerEffect& entry : pickerEffects_) {
        if (entry.first == picker) {
            releaseEffect(entry.second);
        } else {
            kept.push_back(std::move(entry));
        }
    }
    pickerEffects_.swap(kept);
}

// The respawn sound and effect belong to the change from hidden to visible; calling this with true
// on a visible power-up doesn't repeat them. The weapon's trigger release and the render
// instance's switch run on each call with true.
void PowerUp::setVisible(bool visible) {
    if (!visible_ && visible) {
        const Point3D p = pose_.getTrans();
        triggerSound(SOUND_RESPAWN, &p, nullptr);
        // Seen coming back as well as heard.
        oneShotEffects(kRespawnEffect, p);
    }
    visible_ = visible;
    AssetRenderInstance* render = assetInstance_ ? assetInstance_->getRenderInstance() : nullptr;
    // Hiding leaves the render instance alone: the listener switches the asset's own mesh off.
    if (render && visible) {
        if (weaponInstance_) weaponInstance_->fireReleaseTrigger();
        render->setVisible(true);
    }
}

// A hidden power-up returns false, so further bullets don't count until it is back. The shooter is
// told after the power-up is hidden and its timer started, so code reacting to the hit already
// finds it gone. A null bullet is allowed and just skips that report.
bool PowerUp::shot(AssetBullet* bullet) {
    if (!visible_) return false;
    const Point3D x = instancePosition();
    oneShotEffects(kShotEffect, x);
    startRespawnTimer();
    triggerSound(SOUND_SHOT, &x, bullet);
    setVisible(false);
    if (bullet) {
        if (Shooter* shooter = bullet->getShooter())
            shooter->onBulletHit(bullet, nullptr, this, pose_.getTrans(), 0.0f);
    }
    return true;
}

matrix_t PowerUp::getShootablePose() { return assetInstance_ ? assetInstance_->getPose() : powerUpZeroMatrix(); }

PhysicModel* PowerUp::getShootablePhysicModel() {
    return assetInstance_ ? assetInstance_->getCollisionMesh().get() : nullptr;
}

// An empty group or event name leaves the slot without an entry, which pick and triggerSound treat
// as silence. A later call for the same slot overwrites its names.
void PowerUp::initSound(int slot, const std::string& group, const std::string& event) {
    if (group.empty() || event.empty()) return;
    std::string tag = "PowerUp::initSound";
    if (assetInstance_ && assetInstance_->getAssetBase() && assetInstance_->getAssetBase()->getAssetDefinition())
        tag = assetInstance_->getAssetBase()->getAssetDefinition()->getFileName();
    sound::FMOD_EventDefinition& def = sounds_[slot];
    if (powerUpSoundIsUp()) {
        sound::SoundToolsLockScope lock;
        sound::SoundTools::instance().getFMODEventDefinition(def, group, event, true, tag, "default", 0);
    }
    // Stored even when the sound system is not up, because pick and triggerSound look the event up
    // by these names and can then still find it once sound is running.
    def.group_name_ = group;
    def.event_name_ = event;
}

void PowerUp::triggerSound(int slot, const Point3D* position, AssetBullet* bullet) {
    auto found = sounds_.find(slot);
    if (found == sounds_.end() || !powerUpSoundIsUp()) return;
    sound::SoundToolsLockScope lock;
    sound::SoundTools& tools = sound::SoundTools::instance();
    sound::FMOD_EventDefinition& def = found->second;
    FMOD::EventGroup* group = tools.getSingleEventGroup(def.group_name_, true, "PowerUp::triggerSound");
    if (!group) return;
    const int index = tools.getEventIndexByGroupHandle(group, def.event_name_);
    sound::StealEvent steal;
    const Point3D at = position ? *position : pose_.getTrans();
    tools.getEventByIndexStealEventIfQuietest(group, index, at, def.event_, steal, 0);
    if (steal.invalid_ != 0 || !steal.event_) return;
    def.group_ = group;
    def.event_ = steal.event_;
    // A shot sets its own rolloff distances on the event. They come from the sound's definition,
    // unless the shooter is a human player and the audio device is valid; then the two custom
    // properties replace them.
    if (bullet) {
        float minDistance = def.min_distance_;
        float maxDistance = def.max_distance_;
        Shooter* shooter = bullet->getShooter();
        GamePlayer* player = shooter ? shooter->getGamePlayer() : nullptr;
        AudioEngine* audio = host_->audio();
        if (player && player->getControllerType() == GamePlayerDescription::CT_HUMAN && audio &&
            audio->isValidDevice() && audio->getFMODEventPropertyManager()) {
            minDistance = audio->getFMODEventPropertyManager()->getCustomPropertyValue("HT_powerup_shot_min_rolloff");
            maxDistance = audio->getFMODEventPropertyManager()->getCustomPropertyValue("HT_powerup_shot_max_rolloff");
        }
        def.event_->setPropertyByIndex(kPowerUpMinDistanceProperty, &minDistance, true);
        def.event_->setPropertyByIndex(kPowerUpMaxDistanceProperty, &maxDistance, true);
    }
    // True asks FMOD to stop at once without a fade, so an event that was still sounding begins
    // again from its start.
    def.event_->stop(true);
    def.event_->start();
}

void PowerUp::setRenderModel(const ref_ptr<PowerupRenderModel>& model) {
    if (model == renderModel_) {
        refreshPose();
        return;
    }
    // The replaced model loses this user, so a level's release finds it unused and drops it.
    if (model) model->addUser();
    if (renderModel_) renderModel_->removeUser();
    renderModel_ = model;
    refreshPose();
    // Takes the geometry now if the model's instance already has meshes. Otherwise the chunk may
    // still lack an effect, and render then tries takeMeshChunk. Impostors skip this, as they draw
    // the shared quad.
    if (!impostor_ && model && model->getInstance() && model->getInstance()->getNumMeshes() > 0) {
        if (const GeoChunk* first = model->getInstance()->getDrawChunk(0)) {
            chunk_->setVertices(first->getVertices(0), 0);
            chunk_->setIndices(first->getIndices());
            chunk_->setEffect(first->getEffect());
            chunk_->setEffectParams(first->getEffectParams());
        }
    }
}

// Render calls this again on each draw until the chunk has an effect. Every early return leaves
// the chunk untouched, so a base that is still streaming is simply tried again next time.
void PowerUp::takeMeshChunk() {
    const ref_ptr<M3DInstance>& instance = renderModel_ ? renderModel_->getInstance() : ref_ptr<M3DInstance>();
    M3DBase* base = instance ? instance->getBase().get() : nullptr;
    if (!base) return;
    // The request starts a streamed base's load and keeps it from idling out.
    base->buildAllResourcesStreamed(0.0f);
    if (!M3DInstance::isBaseLoaded(base) || base->getNumMeshes() <= 0) return;
    const M3DMesh* mesh = base->getMesh(0);
    if (!mesh || mesh->getEffectName().empty()) return;
    chunk_->setVertices(base->getVertexBuffer(), 0);
    chunk_->setIndices(base->getIndexBuffer());
    // The range runs from the first index to one past the last: a mesh starting at 300 with 120
    // indices gives 300 to 420.
    chunk_->setRange(mesh->getFirstIndex(), mesh->getFirstIndex() + mesh->getIndexCount());
    chunk_->setEffectParams(mesh->getGeoChunk()->getEffectParams());
    chunk_->setMaterial(mesh->getGeoChunk()->getMaterial());
    chunk_->setEffect(gfx::GetEffect(mesh->getEffectName()));
}

bool PowerUp::drawsAsImpostor() const {
    return impostor_ && renderModel_ && PowerupRenderModel::isInsideAtlas(renderModel_->getAtlasRect());
}

// The power-up's own flag and the instance's visible flag must both be on. The base effect is
// hidden or shown along with them, before either drawing path is chosen.
void PowerUp::render(const ref_ptr<VertexBuffer>& quad) {
    const bool shown = assetInstance_ && assetInstance_->readFlag(AssetInstance::AIF_VISIBLE);
    if (!visible_ || !renderModel_ || !shown) {
        if (baseEffect_) baseEffect_->setHide(true);
        return;
    }
    if (baseEffect_) baseEffect_->setHide(false);
    if (drawsAsImpostor()) {
        PowerupManager* manager = PowerupManager::getInstance();
        Effect* effect = manager ? manager->getPowerupEffect() : nullptr;
        if (!effect || !quad) return;
        // The pose and the atlas rectangle are passed by address from pose_ and the shared model,
        // not from locals of this call.
        params_.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&pose_, 1});
        params_.Set(EffectParams::VOID_PARAM_0,
                    const_cast<void*>(static_cast<const void*>(&renderModel_->getAtlasRect())));
        params_.Set(EffectParams::POINT3D_PARAM_2, tintColor_);
        params_.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, tintColor2_);
        params_.Set(EffectParams::FLOAT_PARAM_3, scale_);
        // The quad stands as wide and as tall as the area the atlas camera framed, so the model shows at its size.
        const PowerupRenderJob::Framing framing = PowerupRenderJob::frame(renderModel_->getSize(), Point3D(), 1.0f);
        AssetTechniqueRecords::setImpostorExtent(params_, framing.halfWidth * 2.0f, framing.height);
        effect->addDrawCommandLegacyVBParams(quad.get(), 0, quad->GetNumVertices(), params_);
        return;
    }
    // A model past the atlas's last cell is drawn as itself: its cell would be read from outside the texture.
    if (!chunk_->getEffect()) takeMeshChunk();
    Effect* effect = chunk_->getEffect();
    if (!effect) return;
    EffectParams& params = chunk_->getEffectParams();
    params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&pose_, 1});
    params.Set(EffectParams::POINT3D_PARAM_2, Point3D(scale_, scale_, scale_));
    if (renderModel_->getInstance()) renderModel_->getInstance()->setPose(pose_);
    effect->addDrawCommand(chunk_.get(), params);
}

// Scale affects drawing alone. The bounds are built from kBoxSize, so a larger scale doesn't make
// the power-up easier to reach.
void PowerUp::setScale(float scale) {
    scale_ = scale;
    refreshPose();
}

// The shooter is passed on, not remembered, so the weapon instance has to be set before this call
// for it to have an effect.
void PowerUp::setShooter(Shooter* shooter) {
    if (weaponInstance_) weaponInstance_->setShooter(shooter, false);
}

void PowerUp::setWeaponInstance(const ref_ptr<WeaponInstance>& weapon) { weaponInstance_ = weapon; }

ref_ptr<AssetInstance> PowerUp::getTargetRef() const { return assetInstance_; }
