/*
 * Copies what the sound behaviours need from a car into one plain record and makes it reachable
 * through a single static slot while a Scope lives. The Scope's constructor fills the record and
 * then names the car as its owner; current() hands the record out only to a caller asking for that
 * same car, and the destructor clears the owner. As there is one slot for the whole program,
 * scopes have to follow one another, not overlap. read() also works alone and leaves the slot
 * untouched.
 */
#include "Tarvisk/sound/VehicleSoundState.h"

#include "Vehicle/VehiclePhysicModel.h"
#include "Vehicle/VehicleWheel.h"
#include "Audio/SoundTools.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/TerrainMaterialConfig.h"
#include "Graphics/TerrainMaterialManager.h"
#include "Graphics/TerrainRenderMaterial.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"
#include "Tarvisk/sound/SoundContact.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

namespace sound {
namespace {
struct VehicleSoundStatePublished {
    const KestruneCar* car = nullptr;
    VehicleSoundState state;
};
// The returned pointer of current() leads into this static, so it stays valid as an address, but
// the next Scope overwrites the values behind it.
VehicleSoundStatePublished& vehicleSoundStatePublished() {
    static VehicleSoundStatePublished p;
    return p;
}
}  // namespace

// The test for a null car comes first because an empty slot has a null owner too, and the two
// would otherwise match.
const VehicleSoundState* VehicleSoundState::current(const KestruneCar* car) {
    return car && vehicleSoundStatePublished().car == car ? &vehicleSoundStatePublished().state : nullptr;
}

VehicleSoundState::Scope::Scope(KestruneCar& car) {
    // The record is filled before the owner is set, so a lookup for this car made during read()
    // does not find a half-filled record.
    vehicleSoundStatePublished().state = read(car);
    vehicleSoundStatePublished().car = &car;
}

// Only the owner is cleared. The old values stay in the slot, out of reach of current().
VehicleSoundState::Scope::~Scope() { vehicleSoundStatePublished().car = nullptr; }

VehicleSoundState VehicleSoundState::read(KestruneCar& car) {
    VehicleSoundState s;
    s.sound_enabled = car.getIsSoundEnabled();
    s.controller_type = static_cast<int32_t>(car.getControllerType());
    KestruneVehiclePlayer* player = car.getGamePlayer();
    s.has_player = player != nullptr;
    if (player) {
        s.playing_state = player->getPlayingState();
        if (KestruneVehicleSoundlogic* logic = player->getVehicleSoundlogic()) {
            s.has_sound_logic = true;
            s.side_hop_started = logic->getSideHopStarted();
        }
    }
    s.fmod_velocity = car.getFMODVelocity();
    s.nitro = car.getNitroFactor();
    s.brake = car.getBrakeInput();
    s.health = car.getHealth();
    s.initial_health = car.getInitialHealth();
    for (int32_t id = 0; id < 9; ++id) {
        s.ground_time[id] = car.getGroundTimeWheel(id);
        s.air_time[id] = car.getAirTimeWheel(id);
    }
    for (unsigned w = 0; w < 4; ++w) {
        s.sound_material[w] = car.getLastKnownSoundMaterialIDUnderWheel(w);
        s.physic_material[w] = car.getLastKnownPhysicMaterialIDUnderWheel(w);
    }
    s.electric_shield = car.isElectricShieldEnabled();
    s.health_restore = car.getHealthRestoreFactor();
    s.locked_by_missile = car.getLockedByMissile();
    s.homed_shot = car.getIsHomedShotThisFrame();
    s.side_hop_type = static_cast<int32_t>(car.getSideHopType());
    s.sound_contact = car.getSoundContact();
    s.plasma_shield = car.isPlasmaShieldEnabled();
    s.drift = car.getDriftAmount();
    s.max_speed = car.getMaxSpeed();
    s.killed_by_bullet = car.getIfKilledByBullet();
    // The cast gives null both for no killer and for a killer of another type; the flag then keeps
    // its default of false.
    if (KestruneTurretGamePlayer* shooter = dynamic_cast<KestruneTurretGamePlayer*>(car.getKiller()))
        s.killer_is_human_shooter = shooter->getControllerType() == GamePlayerDescription::CT_HUMAN;
    s.bullet_impacts = car.getBulletImpactCount();
    if (SoundTools::hasInstance()) s.now_ms = SoundTools::instance().getFrameNowMs();
    const ref_ptr<VehiclePhysicModel>& model = car.getPhysicModel();
    // Without a physics model the fields below keep their defaults, such as forward (0, 0, 1),
    // gear 1 and -1 for the terrain materials.
    if (!model) return s;
    s.actor_position = car.getActorPose().getTrans();
    s.pose_position = car.getPose().getTrans();
    Point3D forward = car.getActorPose().getForwardFast();
    forward.normalize();
    s.forward = forward;
    s.linear_velocity = car.getLinearVelocity();
    // The terrain's materials are looked up only for the contacts that ask for them: the scrape's, and the
    // ground knock's; most frames have neither.
    const SoundContact* contact = s.sound_contact;
    // False for every kind when the car has no contact record, so the lookups below need no null
    // test of their own.
    const auto active = [contact](int32_t kind) { return contact && contact->getEntry(kind).active; };
    if (active(8) || active(SoundContact::WHEELS_ON_TERRAIN) || active(SoundContact::WHEELS_ON_ASSET)) {
        const ref_ptr<TerrainRenderMaterial> here = TerrainMaterialManager::getCurrentRenderMaterial(s.actor_position);
        if (here && here->getConfig()) s.terrain_sound_material = here->getConfig()->getSoundMaterialID();
    }
    const std::vector<VehicleWheel*>& wheels = model->getWheels();
    // Each link of the chain is tested before the next is followed; where one is absent the
    // material stays -1.
    if (active(SoundContact::GROUND) && !wheels.empty() && wheels.front() && wheels.front()->terrain_render_material_ &&
        wheels.front()->terrain_render_material_->getConfig())
        s.first_wheel_terrain_sound_material =
            wheels.front()->terrain_render_material_->getConfig()->getSoundMaterialID();
    s.speed_kmh = car.getSpeedKMH();
    s.speed_normed = car.getSpeedNormed();
    s.wheels_in_air = 0;
    for (const VehicleWheel* wheel : model->getWheels())
        if (wheel && wheel->time_in_air_ > 0.0f) ++s.wheels_in_air;
    // Only the landing reads it, and only while every wheel is off the ground.
    if (AbstractTerrain* terrain = s.wheels_in_air == 4 ? AbstractTerrain::current() : nullptr) {
        // Starting at 0 gives the record a defined height even if the call leaves h unwritten.
        float h = 0.0f;
        terrain->getHeight(s.actor_position.x, s.actor_position.z, h);
        s.terrain_height = h;
    }
    s.engine_speed = model->getCurrentEngineRPM();
    s.engine_max = model->getDesc().engine_desc.max_omega;
    s.gear = static_cast<int32_t>(model->getCurrentEngineGear());
    s.num_gears = static_cast<int32_t>(model->getNumGears());
    s.motor_input = car.getMotorInput();
    s.motor_load = model->getMotorLoad();
    return s;
}
}  // namespace sound
