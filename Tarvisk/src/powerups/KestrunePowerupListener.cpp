/*
 * Turns an asset's power-up component into a live power-up and applies later edits to it. Creation
 * reads the parameters, maps the type to a kind, makes the object, finds or makes the render model
 * for its mesh, reads the smoke record if the kind is smoke, applies the parameters and registers
 * the result. An edit repeats the parameter and model steps on the existing object. A refused
 * number, text or colour costs only that value, and a refused smoke record only the smoke
 * settings, so creation still goes on.
 */
#include "Tarvisk/powerups/KestrunePowerupListener.h"

#include <cmath>
#include <cstring>

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "Kernel/Log.h"
#include "Korvane/components/Shooter.h"
#include "Tarvisk/players/GamePlayer.h"
#include "Tarvisk/powerups/CarPowerUps.h"
#include "Tarvisk/powerups/ProjectionPowerup.h"
#include "Tarvisk/powerups/SmokePowerUp.h"
#include "Tarvisk/powerups/WeaponPowerUp.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"

namespace {

// Pairs for the sound slots 0 to 2: slot 1 takes entries 2 and 3, "group_name_shot_" and
// "event_name_shot_". readParams fills the sounds in this order and applyParams counts on it.
const char* const kSoundKeys[6] = {"sound_group_pick_", "sound_name_pick_",    "group_name_shot_",
                                   "event_name_shot_",  "group_name_respawn_", "event_name_respawn_"};
constexpr uint32_t kWeaponLoaderFlag = 1u;

void refused(const char* key, const std::string& why) {
    LOG_WARNING(Log::GAMEPLAY, std::string("the power-up parameter \"") + key + "\" " + why + "; its default is kept");
}

// A finite value within the range, or the default.
void readNumber(const ComponentParamList& params, const char* key, float& out, float low, float high) {
    float v = out;
    if (!AssetComponentListener::getParamValueFromKey(params, key, v)) return;
    // NaN compares false with both bounds, so it needs the separate test. The bounds themselves
    // are allowed: a duration of 0 is taken, while -1 is refused and the default stays.
    if (!std::isfinite(v) || v < low || v > high) {
        refused(key, "is out of range");
        return;
    }
    out = v;
}

void readText(const ComponentParamList& params, const char* key, std::string& out) {
    std::string v = out;
    if (!AssetComponentListener::getParamValueFromKey(params, key, v)) return;
    if (v.size() > KestrunePowerupListener::kMaxTextBytes) {
        refused(key, "is longer than any name");
        return;
    }
    out = v;
}

void readColour(const ComponentParamList& params, const char* key, Point3D& out) {
    Point3D v = out;
    if (!AssetComponentListener::getParamValueFromKey(params, key, v)) return;
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
        refused(key, "is not a finite colour");
        return;
    }
    out = v;
}

bool readName(ByteReader& reader, std::string& out) {
    // A name ends with its zero byte: one that never ends was cut short.
    const uint32_t remaining = reader.getRemainingSize();
    // The search is bounded by the bytes left, and with none left it is not made. The reader moves
    // only in readString at the end, so a name refused here leaves it where it was.
    const void* end = remaining ? std::memchr(reader.getCurrentPtr(), 0, remaining) : nullptr;
    if (!end) return false;
    const auto length = static_cast<std::size_t>(static_cast<const uint8_t*>(end) - reader.getCurrentPtr());
    if (length > KestrunePowerupListener::kMaxTextBytes) return false;
    return reader.readString(out);
}

}  // namespace

AssetComponentListener* KestrunePowerupListener::createInstance() { return new KestrunePowerupListener(); }

// An unknown number becomes PT_PLAIN and still yields a power-up. A new kind needs a case here as
// well as in the switch of onCreateComponent, or it comes out plain.
int KestrunePowerupListener::kindForPowerupType(int32_t powerupType) {
    switch (powerupType) {
    case PowerUp::PT_NITRO:
    case PowerUp::PT_SHIELD:
    case PowerUp::PT_SMOKE:
    case PowerUp::PT_TURRET_UPGRADE:
    case PowerUp::PT_TURRET_DOWNGRADE:
    case PowerUp::PT_PROJECTION:
    case PowerUp::PT_WEAPON:
    case PowerUp::PT_HEALTH: return powerupType;
    default: return PowerUp::PT_PLAIN;
    }
}

KestrunePowerupListener::Params KestrunePowerupListener::readParams(const ComponentParamList& params,
                                                                    float defaultRespawnSeconds) {
    Params p;
    // Set before the reads, so a missing or out-of-range "respawnTime" leaves the caller's default
    // standing.
    p.respawnSeconds = defaultRespawnSeconds;
    readColour(params, "tint_color", p.tint);
    readColour(params, "tint_color_2", p.tint2);
    getParamValueFromKey(params, "PowerupType", p.type);
    readNumber(params, "PowerupScale", p.scale, 0.0f, 1.0e4f);
    readNumber(params, "duration", p.duration, 0.0f, 1.0e6f);
    readNumber(params, "respawnTime", p.respawnSeconds, 0.0f, kMaxRespawnSeconds);
    getParamValueFromKey(params, "instantRespawn", p.instantRespawn);
    getParamValueFromKey(params, "AutoStartAnimation", p.autoStartAnimation);
    readText(params, "user_string_", p.userString);
    for (int i = 0; i < 6; ++i) readText(params, kSoundKeys[i], p.sounds[i]);
    return p;
}

// Each version adds to the one before: 0 holds nothing, 1 the two names, 2 the turret id as well.
// A version 1 record thus gives both names and the default turret id. The result is written only
// after every field was read, so a refused record leaves it untouched.
bool KestrunePowerupListener::readSmokeRecord(ByteReader& reader, int32_t version, SmokeRecord& out) {
    if (version < 0 || version > kInstanceDataVersion) {
        LOG_ERROR(Log::GAMEPLAY, "a smoke power-up record of version " + std::to_string(version) + " is refused");
        return false;
    }
    SmokeRecord r;
    if (version >= 1 && (!readName(reader, r.container) || !readName(reader, r.trigger))) {
        LOG_ERROR(Log::GAMEPLAY, "a smoke power-up record is cut short or holds an oversized name; it is refused");
        return false;
    }
    if (version >= 2 && !reader.readInt(r.turretId)) {
        LOG_ERROR(Log::GAMEPLAY, "a smoke power-up record ends before its turret id; it is refused");
        return false;
    }
    out = r;
    return true;
}

// The order has to match readSmokeRecord. The version is not part of the record; the reading side
// gets it from its caller.
void KestrunePowerupListener::writeSmokeRecord(ByteWriter& writer, const SmokeRecord& record) {
    writer.writeString(record.container);
    writer.writeString(record.trigger);
    writer.writeInt(record.turretId);
}

ref_ptr<PowerupRenderModel> KestrunePowerupListener::renderModelFor(const std::string& mesh, int kind,
                                                                    bool weaponMaterial, int32_t autoStartAnimation) {
    // A model found for the mesh is returned as it is, so the kind, material and animation
    // arguments shape only a newly made one.
    ref_ptr<PowerupRenderModel> model = findRenderModel(mesh);
    if (model) return model;
    ResourceLoaderParams loader;
    if (weaponMaterial && kind == PowerUp::PT_WEAPON) {
        loader.stringParams_["default_material"] = kWeaponMaterial;
        loader.flags_ |= kWeaponLoaderFlag;
    }
    model = makeRenderModel(mesh, loader);
    if (!model) return model;
    if (kind == PowerUp::PT_PROJECTION) {
        model->setSize(Point3D(kProjectionModelSize, kProjectionModelSize, kProjectionModelSize));
        model->setImpostor(true);
    }
    if (autoStartAnimation != 0) {
        model->playAnimation(host().frame().clock, -1, -1, true, false);
    }
    // A model that could not be made has returned above, so no null is registered. Without a
    // manager the new model is still returned.
    if (PowerupManager* manager = PowerupManager::getInstance()) manager->addPowerupRenderModel(model);
    return model;
}

// Sets what creation and editing have in common. The duration, the type and the user string are
// not applied here; onCreateComponent uses them itself.
void KestrunePowerupListener::applyParams(PowerUp& powerup, const Params& params,
                                          const ref_ptr<PowerupRenderModel>& model) {
    powerup.setTintColor(params.tint);
    powerup.setTintColor2(params.tint2);
    // With no model the power-up keeps the one it has.
    if (model) powerup.setRenderModel(model);
    powerup.setScale(params.scale);
    // Seconds become milliseconds: 30 is stored as 30000.
    powerup.respawnTime_ = params.respawnSeconds * 1000.0f;
    // Only exactly 1 switches it on; any other number counts as off.
    powerup.instantRespawn_ = params.instantRespawn == 1;
    for (int slot = 0; slot < 3; ++slot) powerup.initSound(slot, params.sounds[2 * slot], params.sounds[2 * slot + 1]);
}

bool KestrunePowerupListener::onCreateComponent(AssetInstance* instance, const ComponentParamList& params,
                                                ByteReader& reader, uint32_t version) {
    if (!arePowerUpsEnabled()) return false;
    if (!instance) {
        LOG_ERROR(Log::GAMEPLAY, "a power-up component without asset instance is ignored");
        return false;
    }
    prepareAssetBase(instance->getAssetBase().get());
    const std::string mesh = meshNameOf(instance);
    const Params p = readParams(params, kDefaultRespawnSeconds);
    const int kind = kindForPowerupType(p.type);
    ref_ptr<AssetInstance> ref(instance);

    ref_ptr<PowerUp> powerup;
    switch (kind) {
    case PowerUp::PT_NITRO: powerup = new NitroPowerUp(ref, p.duration); break;
    case PowerUp::PT_SHIELD: powerup = new ShieldPowerUp(ref, p.duration); break;
    case PowerUp::PT_SMOKE: powerup = new SmokePowerUp(ref, p.duration); break;
    case PowerUp::PT_TURRET_UPGRADE: powerup = new TurretUpgradePowerUp(ref); break;
    case PowerUp::PT_TURRET_DOWNGRADE: powerup = new TurretDowngradePowerUp(ref); break;
    case PowerUp::PT_PROJECTION: powerup = new ProjectionPowerup(ref); break;
    case PowerUp::PT_WEAPON: powerup = new WeaponPowerUp(ref); break;
    case PowerUp::PT_HEALTH: powerup = new HealthPowerUp(ref, p.duration); break;
    default: powerup = new PowerUp(ref, PowerUp::PT_PLAIN); break;
    }
    // A projection is drawn from its atlas cell.
    if (kind == PowerUp::PT_PROJECTION) powerup->impostor_ = true;
    const ref_ptr<PowerupRenderModel> model = renderModelFor(mesh, kind, true, p.autoStartAnimation);
    // A version too large for int32_t turns negative in the cast (4294967295 becomes -1), and
    // readSmokeRecord refuses it.
    if (kind == PowerUp::PT_SMOKE) setComponentInstanceData(instance, static_cast<int32_t>(version), reader, powerup);
    applyParams(*powerup, p, model);
    registerPowerup(instance, powerup);
    // The crate's weapon comes from the "user_string_" parameter, not from the reader, which only
    // the smoke kind uses here.
    if (auto* crate = dynamic_cast<WeaponPowerUp*>(powerup.get())) crate->setWeaponType(p.userString);
    return true;
}

void KestrunePowerupListener::setComponentInstanceData(AssetInstance*, int32_t version, ByteReader& reader,
                                                       const ref_ptr<PowerUp>& powerup) {
    auto* smoke = dynamic_cast<SmokePowerUp*>(powerup.get());
    // Having no record is not an error: the smoke power-up keeps the settings it was made with, as
    // it does when the record is refused below.
    if (!smoke || reader.getRemainingSize() == 0) return;
    SmokeRecord record;
    if (!readSmokeRecord(reader, version, record)) return;
    smoke->setSmokeParams(record.container, record.trigger, record.turretId);
}

ByteWriter KestrunePowerupListener::getComponentInstanceData(const ref_ptr<AssetInstance>& instance) {
    ByteWriter record;
    ref_ptr<PowerUp> powerup = getPowerupForAssetInstance(instance);
    // Casting a null pointer gives null, so an instance without a power-up yields an empty record,
    // just like the kinds that have no instance data.
    if (auto* smoke = dynamic_cast<SmokePowerUp*>(powerup.get())) {
        writeSmokeRecord(record, SmokeRecord{smoke->getContainerName(), smoke->getTriggerName(), smoke->getTurretId()});
    } else if (auto* crate = dynamic_cast<WeaponPowerUp*>(powerup.get())) {
        record.writeString(crate->getWeaponName());
    }
    return record;
}

void KestrunePowerupListener::onSetCustomParams(AssetInstance* instance, const CustomParams& params) {
    if (!instance) return;
    ref_ptr<PowerUp> powerup = getPowerupForAssetInstance(ref_ptr<AssetInstance>(instance));
    if (auto* smoke = dynamic_cast<SmokePowerUp*>(powerup.get())) {
        // For smoke the three values are container, trigger and turret id, the same layout
        // getCustomParams fills in; a crate uses the first alone.
        smoke->setSmokeParams(params.first, params.second, params.value);
    } else if (auto* crate = dynamic_cast<WeaponPowerUp*>(powerup.get())) {
        crate->setWeaponType(params.first);
    }
}

bool KestrunePowerupListener::getCustomParams(AssetInstance* instance, CustomParams& params) {
    if (!instance) return false;
    ref_ptr<PowerUp> powerup = getPowerupForAssetInstance(ref_ptr<AssetInstance>(instance));
    if (auto* smoke = dynamic_cast<SmokePowerUp*>(powerup.get())) {
        params.first = smoke->getContainerName();
        params.second = smoke->getTriggerName();
        params.value = smoke->getTurretId();
        return true;
    }
    // The crate's weapon name is shown but does not describe the instance.
    if (auto* crate = dynamic_cast<WeaponPowerUp*>(powerup.get())) params.first = crate->getWeaponName();
    return false;
}

void KestrunePowerupListener::updatePowerupFromParams(AssetBase* base, ref_ptr<PowerUp> powerup,
                                                      const ComponentParamList& params) {
    // Comes before the null check, so the asset base is prepared even when there is no power-up to
    // update.
    prepareAssetBase(base);
    if (!powerup) return;
    // The kind stays as it was made, whatever "PowerupType" now says.
    const Params p = readParams(params, kEditedRespawnSeconds);
    const ref_ptr<AssetInstance> instance = powerup->getTargetRef();
    // The kind is taken from the power-up itself, so a projection gets a projection model even if
    // the edited type differs. If no model can be made, applyParams leaves the old one in place.
    const ref_ptr<PowerupRenderModel> model =
        renderModelFor(meshNameOf(instance.get()), powerup->getType(), false, p.autoStartAnimation);
    applyParams(*powerup, p, model);
}

bool KestrunePowerupListener::checkForBulletCollision(AssetBullet* bullet) {
    // A remote shooter's machine decides its hits and reports them; here they would count twice.
    if (const Bullet* game = dynamic_cast<const Bullet*>(bullet)) {
        Shooter* shooter = game->getShooter();
        const GamePlayer* player = shooter ? shooter->getGamePlayer() : nullptr;
        if (player && player->getPlayerClass() == GamePlayerDescription::PC_SHOOTER &&
            player->getControllerType() == GamePlayerDescription::CT_NETWORK) {
            return false;
        }
    }
    // Bullets with no shooter or player, bullets of another class and those of shooters not
    // controlled over the network all take the ordinary test.
    return PowerupListener::checkForBulletCollision(bullet);
}
