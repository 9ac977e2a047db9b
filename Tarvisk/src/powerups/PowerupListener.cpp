/*
 * Makes a power-up for an asset instance that carries the component, files it under the instance's
 * GUID, and runs it through the level: frame updates, pickups, bullet hits and drawing. The map
 * holds counted references, while the tree, the update order and the stays hold plain pointers
 * into it. A change to the map clears treeBalanced_, and balanceTree then makes the tree and the
 * update order again before update or a bullet test uses them. Power-ups with the same mesh share
 * one render model, registered with the PowerupManager.
 */
#include "Tarvisk/powerups/PowerupListener.h"

#include <algorithm>
#include <vector>

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleSystemType.h"
#include "Tarvisk/powerups/PowerupPicker.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

PowerupListener::PowerupListener(const GameHost& host) : host_(host) {
    PowerupManager* manager = PowerupManager::getOrCreateInstance("PowerupListener::PowerupListener");
    if (!manager) return;
    manager->addShotListener(this);
}

PowerupListener::~PowerupListener() {
    if (PowerupManager* manager = PowerupManager::getInstance()) manager->removeShotListener(this);
    // The tree reads a power-up's bounds to find it, so this has to happen while the map still
    // holds them.
    for (auto& entry : powerups_) tree_.remove(entry.second.get());
}

void PowerupListener::onRegisterComponentDefinition(AssetBase* base, const ComponentParamList& params) {
    std::string weapon;
    // Comes before the check of `base`, so the weapon named by the definition is loaded even
    // without one. A weapon that does not load is logged and the definition is processed further.
    if (weaponManager_ && getParamValueFromKey(params, "explode_weapon", weapon) && !weapon.empty()) {
        if (!weaponManager_->loadWeaponType(weapon))
            LOG_WARNING(Log::GAMEPLAY, ("the power-up's explode weapon '" + weapon + "' does not load").c_str());
    }
    if (!base) return;
    // Power-up particles move with their pickers and respawns: they are always culled dynamically.
    for (const AssetParticleDef& def : base->getParticleDefinitions()) {
        if (!def.effect_) continue;
        for (const ref_ptr<ParticleSystemType>& system : def.effect_->getParticleSystemTypes())
            if (system) system->UseStaticCulling = false;
    }
}

void PowerupListener::prepareAssetBase(AssetBase* base) {
    if (!base) return;
    // These flags are set on the asset base, not on the instance, so they concern whatever shares
    // that base. The asset's own drawing is off because the power-up adds its own draw command in
    // renderPowerups.
    base->setTrigger(true);
    base->setPhysicSyncEnabled(false);
    base->setRenderingDisabled(true);
}

// Gives the first non-empty model path. An empty string stands for no instance, base, definition
// or path, and both findRenderModel and makeRenderModel answer it with a null model.
std::string PowerupListener::meshNameOf(const AssetInstance* instance) {
    AssetBase* base = instance ? instance->getAssetBase().get() : nullptr;
    if (!base || !base->getAssetDefinition()) return std::string();
    for (const AssetDefinitionFileElementM3D& model : base->getAssetDefinition()->getM3DElements())
        if (!model.model_path_.empty()) return model.model_path_;
    return std::string();
}

ref_ptr<PowerupRenderModel> PowerupListener::findRenderModel(const std::string& mesh) {
    PowerupManager* manager = PowerupManager::getInstance();
    ref_ptr<PowerupRenderModel> found;
    if (!manager || mesh.empty()) return found;
    // The loop runs to the end, so of two models with the same name the later one is returned.
    for (const ref_ptr<PowerupRenderModel>& model : manager->getAvailablePowerupRenderModels())
        if (model->getName() == mesh) found = model;
    return found;
}

ref_ptr<PowerupRenderModel> PowerupListener::makeRenderModel(const std::string& mesh,
                                                             const ResourceLoaderParams& params) {
    PowerupManager* manager = PowerupManager::getInstance();
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!manager || !resources || mesh.empty()) return ref_ptr<PowerupRenderModel>();
    // Checked before the name is joined to the media prefix, so a rejected name does not reach the
    // resource engine.
    if (!IOEngine::isContainedRelativeName(mesh)) {
        LOG_ERROR(Log::GAMEPLAY, "the power-up mesh \"" + mesh + "\" leaves the media storage; it is not drawn");
        return ref_ptr<PowerupRenderModel>();
    }
    ref_ptr<M3DBase> base = resources->loadAs<M3DBase>(IO_MEDIA_PREFIX + mesh, true, &params);
    if (!base) {
        LOG_WARNING(Log::GAMEPLAY, "the power-up mesh \"" + mesh + "\" does not load; its power-ups are not drawn");
        return ref_ptr<PowerupRenderModel>();
    }
    ref_ptr<M3DInstance> instance = base->createInstance();
    // The atlas cell follows from the number of models registered so far: with three registered,
    // the new one gets atlasCell(3). The caller has to register the result before making another,
    // or both would get the same cell.
    const int n = static_cast<int>(manager->getAvailablePowerupRenderModels().size());
    const PowerupRenderModel::AtlasRect cell = PowerupRenderModel::atlasCell(n);
    return ref_ptr<PowerupRenderModel>(new PowerupRenderModel(mesh, instance, cell.u, cell.v, cell.width, cell.height));
}

void PowerupListener::onChangedComponentDefinition(AssetBase* base, const ComponentParamList& params, uint32_t index) {
    (void)index;
    // A copy: the game's re-application may replace entries.
    std::vector<ref_ptr<PowerUp>> matching;
    for (const auto& entry : powerups_) {
        ref_ptr<AssetInstance> instance = entry.second->getTargetRef();
        if (instance && instance->getAssetBase().get() == base) matching.push_back(entry.second);
    }
    // The list holds counted references, so a power-up whose map entry is replaced during the loop
    // stays alive until its turn is over.
    for (const ref_ptr<PowerUp>& powerup : matching) updatePowerupFromParams(base, powerup, params);
}

void PowerupListener::updatePowerupFromParams(AssetBase* base, ref_ptr<PowerUp> powerup,
                                              const ComponentParamList& params) {
    (void)base;
    (void)powerup;
    (void)params;
}

// Returns false, and makes nothing, while the listener is disabled or without an instance.
// Otherwise the power-up is fully set up first and registered last, so the map and the tree
// receive it with its look and sounds in place.
bool PowerupListener::onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                                        uint32_t version) {
    (void)reader;
    (void)version;
    if (!enabled_) return false;
    if (!instance) {
        LOG_ERROR(Log::GAMEPLAY, "a power-up component without asset instance is ignored");
        return false;
    }
    prepareAssetBase(instance->getAssetBase().get());
    const std::string mesh = meshNameOf(instance);

    Point3D tint(1.0f, 1.0f, 1.0f);
    // The starting values here differ from PowerUp's own: the second tint is white instead of
    // black, and the scale is 5 instead of 1.
    Point3D tint2(1.0f, 1.0f, 1.0f);
    float scale = 5.0f;
    std::string sounds[6];
    // Group and event name alternate, in the order of PowerUp::Sound. The pick keys are worded
    // differently from the other two pairs, so the keys are listed instead of being put together
    // from the slot.
    static const char* const kSoundKeys[6] = {"sound_group_pick_", "sound_name_pick_",    "group_name_shot_",
                                              "event_name_shot_",  "group_name_respawn_", "event_name_respawn_"};
    getParamValueFromKey(params, "tint_color", tint);
    getParamValueFromKey(params, "tint_color_2", tint2);
    getParamValueFromKey(params, "PowerupScale", scale);
    for (int i = 0; i < 6; ++i) getParamValueFromKey(params, kSoundKeys[i], sounds[i]);

    ref_ptr<PowerUp> powerup(new PowerUp(ref_ptr<AssetInstance>(instance), PowerUp::PT_PLAIN));
    ref_ptr<PowerupRenderModel> model = findRenderModel(mesh);
    if (!model) {
        model = makeRenderModel(mesh, ResourceLoaderParams());
        if (model) {
            // The animation starts once, when the model is made; later power-ups with this mesh
            // join it as it runs. The manager needs no null check on the next line, since
            // makeRenderModel returns a model only when there is one.
            model->playAnimation(host_.timeWithoutPause(), -1, -1, true, false);
            PowerupManager::getInstance()->addPowerupRenderModel(model);
        }
    }
    powerup->setTintColor(tint);
    powerup->setTintColor2(tint2);
    powerup->setScale(scale);
    // Without a model the power-up is still registered and can be taken or shot; it is just not
    // drawn.
    if (model) powerup->setRenderModel(model);
    // Slot 1, the shot sound, takes sounds[2] as its group and sounds[3] as its event.
    for (int slot = 0; slot < 3; ++slot) powerup->initSound(slot, sounds[2 * slot], sounds[2 * slot + 1]);
    registerPowerup(instance, powerup);
    return true;
}

void PowerupListener::registerPowerup(AssetInstance* instance, const ref_ptr<PowerUp>& powerup) {
    powerup->setHost(host_);
    auto found = powerups_.find(instance->getGUID());
    if (found != powerups_.end()) {
        // The old power-up leaves the tree before the assignment, which may drop the last
        // reference to it.
        tree_.remove(found->second.get());
        found->second = powerup;
    } else {
        powerups_.emplace(instance->getGUID(), powerup);
    }
    tree_.insert(powerup.get());
    // The insertion makes the power-up findable at once; the cleared flag has balanceTree even out
    // the tree later and put the newcomer into the update order.
    treeBalanced_ = false;
}

void PowerupListener::erasePowerup(std::map<std::string, ref_ptr<PowerUp>>::iterator entry) {
    // The tree and the stays keep plain pointers, so both let go before the map entry does:
    // erasing it may destroy the power-up.
    tree_.remove(entry->second.get());
    treeBalanced_ = false;
    forgetStays(nullptr, entry->second.get());
    powerups_.erase(entry);
}

bool PowerupListener::onReleaseComponentsFromInstance(AssetInstance* instance) {
    if (!instance) return false;
    auto found = powerups_.find(instance->getGUID());
    if (found == powerups_.end()) return false;
    // The render model stays registered, so a later power-up with the same mesh finds it again.
    erasePowerup(found);
    return true;
}

void PowerupListener::onReleaseComponentsFromLevel() {
    while (!powerups_.empty()) {
        // Copied out first, because the entry is gone by the time the model's users are counted.
        // The loop starts from begin() each time, as the erased iterator is no longer valid.
        const ref_ptr<PowerupRenderModel> model = powerups_.begin()->second->getRenderModel();
        erasePowerup(powerups_.begin());
        PowerupManager* manager = PowerupManager::getInstance();
        if (model && model->getUsers() <= 0 && manager) manager->erasePowerupRenderModel(model);
    }
}

// The returned list is a member that the next call overwrites. Squared distances give the same
// order as distances and need no root.
const std::vector<ref_ptr<PowerUp>>& PowerupListener::sortFarToNear(const Point3D& eye) {
    const std::size_t n = powerups_.size();
    if (distances_.size() != n) {
        distances_.resize(n);
        drawList_.resize(n);
        sorted_.resize(n);
    }
    std::size_t i = 0;
    for (const auto& entry : powerups_) {
        const Point3D p = entry.second->getShootablePose().getTrans();
        const float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
        distances_[i] = dx * dx + dy * dy + dz * dz;
        drawList_[i] = entry.second;
        ++i;
    }
    if (n == 0) return sorted_;
    const uint32_t* ranks = sorter_.sortFloats(distances_.data(), static_cast<uint32_t>(n)).getRanks();
    // The ranks list the indices from near to far, so they are read from the end: squared
    // distances 4, 25 and 9 give ranks 0, 2, 1 and the drawing order 1, 2, 0. Nearer power-ups are
    // thus drawn over farther ones.
    for (std::size_t k = 0; k < n; ++k) sorted_[k] = drawList_[ranks[n - 1 - k]];
    return sorted_;
}

void PowerupListener::renderPowerups(const ref_ptr<VertexBuffer>& quad) {
    if (powerups_.empty()) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const matrix_t* camera = renderer ? renderer->getCameraMatrix() : nullptr;
    // Without a renderer or camera the distances are taken from the origin; the power-ups are
    // still drawn.
    for (const ref_ptr<PowerUp>& powerup : sortFarToNear(camera ? camera->getTrans() : Point3D(0.0f, 0.0f, 0.0f)))
        powerup->render(quad);
}

void PowerupListener::balanceTree() {
    if (treeBalanced_) return;
    updateOrder_.clear();
    // The map is sorted by GUID, so the update order does not depend on the order in which the
    // power-ups were created.
    for (const auto& entry : powerups_) updateOrder_.push_back(entry.second.get());
    tree_.rebuild(updateOrder_);
    treeBalanced_ = true;
}

void PowerupListener::update(float frameTimeMs) {
    balanceTree();
    // Power-ups are updated before the pickers are looked at, so one that comes back in this frame
    // can be taken in it.
    for (PowerUp* powerup : updateOrder_) powerup->update(frameTimeMs);
    PowerupManager* manager = PowerupManager::getInstance();
    if (!manager) return;
    // A copy: a picker may leave while it applies what it took.
    framePickers_.assign(manager->getPowerupPickers().begin(), manager->getPowerupPickers().end());
    staysNow_.clear();
    for (PowerupPicker* picker : framePickers_) {
        // A picker that may not pick adds nothing to staysNow_, so its earlier stays end with this
        // frame.
        if (!picker->allowPicking()) continue;
        candidates_.clear();
        tree_.query(picker->getBound(), candidates_);
        for (PowerUp* powerup : candidates_) {
            if (!powerup->isVisible()) continue;
            // A power-up still on the road after its pick (a projection) is taken once as a car passes
            // through it, not again on every frame the car is still inside.
            const Stay stay{picker, powerup};
            if (std::find(stays_.begin(), stays_.end(), stay) != stays_.end()) {
                staysNow_.push_back(stay);
                continue;
            }
            // When the picker claims the power-up itself, neither pick nor onPickup runs and no
            // stay is noted, so it is asked again next frame if it still touches it.
            if (picker->claimPickup(powerup)) continue;
            // Only a power-up that was there to take has anything to give.
            if (!powerup->pick(picker)) continue;
            // A pick that hides the power-up needs no stay, since hidden ones are skipped above.
            if (powerup->isVisible()) staysNow_.push_back(stay);
            const std::string who = picker->getPickerName();
            LOG_INFO(Log::GAMEPLAY, "power-up " + powerup->describe() + " taken by " +
                                        (who.empty() ? std::string("a picker") : who) + " at frame " +
                                        std::to_string(host_.frame().number));
            picker->onPickup(powerup);
        }
    }
    // Stays not carried over end here. A car inside a still visible power-up for frames 1 to 3
    // takes it in frame 1 and carries the stay through 2 and 3; in frame 4 the boxes no longer
    // touch, the stay lapses, and the next pass takes it again.
    stays_.swap(staysNow_);
}

// Drops the stays of a picker, of a power-up, or of either when both are given; a null argument
// matches nothing. Stays compare plain addresses, so one left behind could match a new object
// placed at the same address and block its pick.
void PowerupListener::forgetStays(const PowerupPicker* picker, const PowerUp* powerup) {
    stays_.erase(std::remove_if(stays_.begin(), stays_.end(),
                                [picker, powerup](const Stay& s) {
                                    return (picker && s.picker == picker) || (powerup && s.powerup == powerup);
                                }),
                 stays_.end());
}

bool PowerupListener::checkForBulletCollision(AssetBullet* bullet) {
    const Bullet* game = dynamic_cast<const Bullet*>(bullet);
    if (!game) return false;
    const Point3D b = game->getPosition();
    const float h = kBulletBoxSize * 0.5f;
    AABB box;
    // The box only gathers candidates; the distance test below decides. A power-up whose box in
    // the tree does not touch this one is not hit, however the distance would come out.
    box.Set(Point3D(b.x - h, b.y - h, b.z - h), Point3D(b.x + h, b.y + h, b.z + h));
    balanceTree();
    // A list of its own, so that candidates_, which update walks while picks are applied, stays
    // untouched.
    std::vector<PowerUp*> candidates;
    tree_.query(box, candidates);
    bool hit = false;
    for (PowerUp* powerup : candidates) {
        if (!powerup->isVisible()) continue;
        Point3D c = powerup->getShootablePose().getTrans();
        c.y += kShotCentreHeight;
        const float dx = c.x - b.x, dy = c.y - b.y, dz = c.z - b.z;
        // Compared as squares, and a distance exactly at the limit misses. The loop goes on after
        // a hit, so one bullet can hit several power-ups standing close together.
        if (dx * dx + dy * dy + dz * dz < kBulletHitDistance * kBulletHitDistance) {
            powerup->shot(bullet);
            hit = true;
        }
    }
    return hit;
}

void PowerupListener::takeAllPowerUps() {
    // Goes through shot, not pick, so no picker receives anything. There is no bullet here, so an
    // override of shot has to accept null. Hidden power-ups are called too.
    for (auto& entry : powerups_) entry.second->shot(nullptr);
}

void PowerupListener::takeAllPowerUpsOfType(int type) {
    for (auto& entry : powerups_)
        if (entry.second->type_ == type) entry.second->shot(nullptr);
}

// The result is a counted reference that keeps the power-up alive even if its entry is erased
// meanwhile; it is null for an unknown GUID.
ref_ptr<PowerUp> PowerupListener::getPowerupForAssetGUID(const std::string& guid) const {
    auto found = powerups_.find(guid);
    return found == powerups_.end() ? ref_ptr<PowerUp>() : found->second;
}

ref_ptr<PowerUp> PowerupListener::getPowerupForAssetInstance(const ref_ptr<AssetInstance>& instance) const {
    return instance ? getPowerupForAssetGUID(instance->getGUID()) : ref_ptr<PowerUp>();
}

void PowerupListener::onRemovePowerupPicker(PowerupPicker* picker) {
    if (!picker) return;
    forgetStays(picker, nullptr);
    // Hidden power-ups are included, because the effects of an earlier pick may still follow this
    // picker. They refer to it by plain pointer, so this has to run before the picker is
    // destroyed.
    for (auto& entry : powerups_) entry.second->removePicker(picker);
}
