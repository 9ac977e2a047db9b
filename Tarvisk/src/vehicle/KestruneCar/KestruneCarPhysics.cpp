// The car's work around each physics step: wheel air and ground times, the
// custom physics mode, tyre tracks, nitro drain, drift rewards, the damage
// of the step, particles, lights and shields, and the two console actions.
#include <win32/win32_crt.h>

#include <algorithm>
#include <typeinfo>
#include <cmath>

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "Asset/CollisionMesh.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Input/AbstractController.h"
#include "Input/InputEngine.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicPose.h"
#include "Vehicle/VehicleManager.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/TerrainMaterialManager.h"
#include "Graphics/TerrainRenderMaterial.h"
#include "Graphics/environment/SeaWaterLevel.h"
#include "NaturalMotion/AttachedAssetContainer.h"
#include "Kernel/Log.h"
#include "ParticleModule/MeshParticleEffect.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "ParticleModule/VehicleWheelParticleEffect.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestrneCarShield.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

namespace {

constexpr float kMinContactForce = 0.1f;
// Measures a step in units of 30 ms: a 30 ms step becomes 1 and a 15 ms step 0.5.
constexpr float kNitroFrameScale = 1.0f / 30.0f;
constexpr float kMsToSeconds = 0.001f;
constexpr float kSlowSpeed = 0.1f;
constexpr float kDriftNitroScale = 3.0f;
constexpr int32_t kDopplerDelayFrames = 10;
constexpr float kImpactAirTimeMs = 33.0f;
constexpr float kImpactMinSpeed = 8.0f;
constexpr float kImpactKeep = 0.8f;

float frameTime(const ClockHost& clock) { return clock.frame().time_step_ms; }

Point3D carPhysicsToPoint(const physx::PxVec3& v) { return Point3D(v.x, v.y, v.z); }

// A vector in the axes of a pose, by the pose's rotation alone.
Point3D intoPose(const matrix_t& pose, const Point3D& v) {
    // The dot products are the inverse of the pose's rotation as long as its axes are of unit
    // length and at right angles. A car whose forward axis is (1, 0, 0) and that moves at (5, 0,
    // 0) yields 5 in z and 0 elsewhere.
    return Point3D(v.dot(pose.getSidewaysFast()), v.dot(pose.getUpwardFast()), v.dot(pose.getForwardFast()));
}

}  // namespace

void KestruneCar::onPrePhysicUpdate() {
    // The counter holds the reloads still owed. They are served here, ahead of the base class's
    // work before the step, so the car is not replaced in the middle of the follow-up in
    // onPostPhysicUpdate. Each counted request causes a reload of its own.
    while (reload_request_count_ > 0) {
        --reload_request_count_;
        reload("");
    }
    while (material_reload_request_count_ > 0) {
        --material_reload_request_count_;
        if (PhysicEngine* physics = PhysicEngine::getInstance()) physics->reloadMaterialFile();
    }
    VehicleBase::onPrePhysicUpdate();
}

void KestruneCar::onPostPhysicUpdate() {
    const float t = frameTime(host_);
    // The base goes first, then the wheel times, then whatever reads them: updateCustomPhysics
    // needs the axle air time and updateDriftingXPLogic the ground time of this step. Moving
    // calculateWheelAirGroundTimes further down would make them act on the previous step's values.
    VehicleBase::onPostPhysicUpdate();
    ensureHomingRegistration();
    // Contact bookkeeping.
    chassis_contact_force_time_ -= t;
    // The summed contact force lives only as long as this timer, in milliseconds; once it runs out
    // the sum starts again from zero, and the timer is held at 0 instead of drifting below.
    if (chassis_contact_force_time_ <= 0.0f) {
        chassis_contact_force_time_ = 0.0f;
        chassis_contact_force_sum_ = Point3D(0.0f, 0.0f, 0.0f);
    }
    on_asset_time_out_ -= t;
    if (on_asset_time_out_ <= 0.0f) on_asset_time_out_ = 0.0f;
    if (chassis_contact_force_sum_.mag() < kMinContactForce) chassis_contact_force_sum_ = Point3D(0.0f, 0.0f, 0.0f);
    // A car not loaded yet, or whose model was removed, has nothing else to update.
    if (!physic_model_) return;
    calculateWheelAirGroundTimes();
    // The freeze stops everything below, lights, damage and console actions included, while the
    // wheel times stay current.
    if (freeze_custom_physics_) return;
    updateCustomPhysics();
    updateTerrainTracks();
    if (tire_function_display_) physic_model_->drawDebugTireFunction();
    // Nitro drain.
    if (nitro_factor_ > 0.0f && nitro_load_ > 0.0f) {
        // In a 30 ms step the load falls by the rate times kNitroConsumptionScale times 0.001; a
        // step twice as long takes twice as much, so the drain does not depend on the frame rate.
        // Automatic boost takes nothing.
        if (!auto_boost_enabled_) {
            nitro_load_ -= t * kNitroFrameScale * nitro_consumption_rate_ * kNitroConsumptionScale * kMsToSeconds;
        }
        if (nitro_load_ <= 0.0f) {
            nitro_load_ = 0.0f;
            enableBoost(0.0f);
        }
    }
    updateDriftingXPLogic();
    if (game_player_) game_player_->onVehicleAirtime(all_wheels_air_time_);
    physic_model_->setPoseRenderOffset(matrix_t(), true);
    updateLights();
    updatePowerups();
    updateHealthFromBulletImpact();
    updateHealthFromAssetImpact();
    updateParticles(false, t);
    // The body pieces take damage only while no shield covers them.
    bool unshielded = true;
    if (plasma_shield_ && electric_shield_) {
        if (plasma_shield_->isEnabled()) {
            unshielded = false;
        } else if (electric_shield_->isEnabled()) {
            unshielded = false;
        }
    }
    std::vector<matrix_t> wheelPoses;
    for (const VehicleWheel* wheel : physic_model_->getWheels()) {
        if (wheel && !wheel->getWheelModels().empty() && wheel->getWheelModels().front()) {
            wheelPoses.push_back(wheel->getWheelModels().front()->getPose());
        }
    }
    // The shell's pieces are modelled in the body's frame, so they go where the body is drawn: the actor pose
    // lifted by the chassis height offset, not the bare actor pose.
    if (destructible_compound_) {
        // The pieces cut from the body are drawn in its livery, which may still be loading on the first frames.
        if (M3DInstance* body = physic_model_->getChassisModel(0)) destructible_compound_->takeBodyPictures(*body);
        destructible_compound_->onUpdate(physic_model_->getFullRenderPose(), getLinearVelocity(), wheelPoses,
                                         unshielded);
    }
    if (attached_asset_container_) {
        attached_asset_container_->onUpdate(ref_ptr<M3DInstance>(physic_model_->getChassisModel(0)));
    }
    if (AbstractTerrain::current_terrain_) {
        const ref_ptr<TerrainRenderMaterial> material =
            TerrainMaterialManager::getCurrentRenderMaterial(physic_model_->getActorPose().getTrans());
        terrain_render_material_ = material.get();
    } else {
        terrain_render_material_ = nullptr;
    }
    if (health_ < 0.0f) health_ = 0.0f;
    updatePerSecondDamage();
    // The contact flags hold for one step. They are cleared after the updates above have had the
    // chance to read them; clearing them earlier would lose this step's contacts.
    asset_contact_ = terrain_contact_ = roof_contact_ = windshield_hit_ = respawned_ = false;
    // Counting from 0, the flag turns on at the 11th pass. The test of the flag comes first, so
    // the counter stops once it is on.
    if (!doppler_effect_ai_ && ++doppler_delay_frames_ > kDopplerDelayFrames) doppler_effect_ai_ = true;
    updateSideHop();
    if (tuning_display_) drawTuningDebugHud();
    if (suspension_chart_) debugSuspensionValues();
    setIsHomedShotThisFrame(false);
    serveConsoleActions();
    if (health_restore_time_ > 0.0f) {
        health_restore_time_ -= t * kMsToSeconds;
        if (health_restore_time_ <= 0.0f) health_restore_time_ = 0.0f;
    }
}

// Relies on the caller's check that physic_model_ exists: onPostPhysicUpdate returns before this
// call when there is no model. The pointer is used directly when no vehicle manager is present.
void KestruneCar::serveConsoleActions() {
    InputEngine* input = host_.input();
    if (!input) return;
    VehicleManager* vehicles = VehicleManager::getInstance();
    // Both actions are consumed by the first car that sees them and act on every car of the level.
    if (input->getAction("visVehicleRPM", true)) {
        rpm_display_on_ = !rpm_display_on_;
        if (vehicles) {
            for (const ref_ptr<VehiclePhysicModel>& model : vehicles->getRegisteredVehiclesConstRef()) {
                if (model) model->setDrawDebugEnabled(rpm_display_on_);
            }
        } else {
            physic_model_->setDrawDebugEnabled(rpm_display_on_);
        }
    }
    if (input->getAction("restVehicle", true)) {
        if (vehicles) {
            for (const ref_ptr<VehiclePhysicModel>& model : vehicles->getRegisteredVehiclesConstRef()) {
                if (model) model->setToRestState();
            }
        } else {
            physic_model_->setToRestState();
        }
    }
}

// Indices 0 to 3 are single wheels, and 5 to 8 are the combined times from
// calculateWheelAirGroundTimes; 4 and other values answer 0. Index 8 differs from the one in
// getGroundTimeWheel: here it is the longer of the two axles' air times, there the longest ground
// time of a wheel.
float KestruneCar::getAirTimeWheel(int32_t wheel) const {
    switch (wheel) {
    case 0:
    case 1:
    case 2:
    case 3: return air_time_wheel_[wheel];
    case 5: return front_air_time_;
    case 6: return rear_air_time_;
    case 7: return all_wheels_air_time_;
    case 8: return axle_air_time_;
    default: return 0.0f;
    }
}

float KestruneCar::getGroundTimeWheel(int32_t wheel) const {
    switch (wheel) {
    case 0:
    case 1:
    case 2:
    case 3: return ground_time_wheel_[wheel];
    case 5: return front_ground_time_;
    case 6: return rear_ground_time_;
    case 7: return both_axles_ground_time_;
    case 8: return any_wheel_ground_time_;
    default: return 0.0f;
    }
}

void KestruneCar::calculateWheelAirGroundTimes() {
    const std::vector<VehicleWheel*>& wheels = physic_model_->getWheels();
    if (wheels.size() < 4) return;
    for (size_t i = 0; i < 4; ++i) {
        air_time_wheel_[i] = wheels[i]->time_in_air_;
        ground_time_wheel_[i] = wheels[i]->time_on_ground_;
    }
    // An axle is in the air only while both its wheels are, so the smaller time counts; on the
    // ground one wheel is enough, so the larger counts. Air times of 0, 200, 120 and 150 ms give
    // front 0, rear 120, all wheels 0 and either axle 120. Ground times of 80, 0, 0 and 0 give
    // front 80, rear 0, both axles 0 and any wheel 80.
    front_air_time_ = std::min(air_time_wheel_[0], air_time_wheel_[1]);
    rear_air_time_ = std::min(air_time_wheel_[2], air_time_wheel_[3]);
    all_wheels_air_time_ = std::min(front_air_time_, rear_air_time_);
    axle_air_time_ = std::max(front_air_time_, rear_air_time_);
    front_ground_time_ = std::max(ground_time_wheel_[0], ground_time_wheel_[1]);
    rear_ground_time_ = std::max(ground_time_wheel_[2], ground_time_wheel_[3]);
    both_axles_ground_time_ = std::min(front_ground_time_, rear_ground_time_);
    any_wheel_ground_time_ = std::max(front_ground_time_, rear_ground_time_);
}

void KestruneCar::applyChassisMaterial(bool wrecked) {
    const ref_ptr<PhysicMaterial> material = wrecked ? VehiclePhysicModel::getChassisPhysicMaterialWrecked()
                                                     : VehiclePhysicModel::getChassisPhysicMaterial();
    if (physic_model_->getCurrentChassisMaterial().get() != material.get()) physic_model_->setChassisMaterial(material);
}

void KestruneCar::updateCustomPhysics() {
    if (drop_a_wheel_) {
        drop_a_wheel_ = 0;
        if (destructible_compound_) physic_model_->disableWheel(crt_rand() % 4);
    }
    updateWreckSmoke(health_ <= 0.0f);
    // Wrecked comes before airborne, so a wreck thrown into the air keeps the wreck's physics. The
    // air mode needs just one axle off the ground for longer than the threshold: a car balancing
    // on its rear wheels counts as flying.
    if (health_ <= 0.0f) {
        updateCustomOnWreckedPhysic();
    } else if (axle_air_time_ > air_physic_threshold_) {
        updateCustomOnAirPhysic();
    } else {
        updateCustomOnGroundPhysic();
    }
}

void KestruneCar::updateCustomOnGroundPhysic() {
    // Turns the wheel simulation and the parameter updates back on, which the wreck mode switches
    // off, so a car whose health is restored drives again.
    applyChassisMaterial(false);
    physic_model_->setWheelSimEnabled(true);
    physic_model_->setSkipUpdatePhysicParameters(false);
}

void KestruneCar::updateCustomOnAirPhysic() {
    // An upside-down car gets the wreck's chassis material already in the air, before it lands on
    // its roof.
    applyChassisMaterial(getPose().getUpwardFast().y < 0.0f);
    physic_model_->setWheelSimEnabled(true);
    physic_model_->setSkipUpdatePhysicParameters(false);
}

void KestruneCar::updateCustomOnWreckedPhysic() {
    applyChassisMaterial(true);
    physic_model_->setWheelSimEnabled(false);
    physic_model_->setSkipUpdatePhysicParameters(true);
    if (physx::PxRigidDynamic* actor = chassisActor()) {
        actor->setLinearDamping(kWreckLinearDamping);
        actor->setAngularDamping(kWreckAngularDamping);
    }
}

// Called in each step of the custom physics with the current state. The first wrecked call starts
// the smoke, later ones only move it, and a call with health restored lets it run out and clears
// the attempt for the next wreck.
void KestruneCar::updateWreckSmoke(bool wrecked) {
    if (!wrecked || !physic_model_) {
        if (wreck_smoke_) {
            // The puffs already out rise and fade; the particle manager lets the effect go after the last.
            wreck_smoke_->setLoop(false);
            wreck_smoke_->setLifeTimeOver();
            wreck_smoke_ = ref_ptr<ParticleEffectInstance>();
        }
        wreck_smoke_tried_ = false;
        return;
    }
    // Upright over the chassis, however the wreck lies: the smoke rises.
    matrix_t pose;
    pose.identity();
    pose.getTrans() = physic_model_->getActorPose().getTrans();
    // Without a particle engine nothing could run the smoke (nor read its file).
    if (!wreck_smoke_ && !wreck_smoke_tried_ && ParticleSystemEngine::getInstance()) {
        // Marked before the load, so a missing file is reported once per wreck and not in each
        // step. Without a particle engine the mark stays clear, and the smoke can still start
        // later.
        wreck_smoke_tried_ = true;
        ResourceEngine* resources = ResourceEngine::getInstance();
        const ref_ptr<ParticleEffectType> type =
            resources ? resources->loadAs<ParticleEffectType>(IO_MEDIA_PREFIX + kWreckSmokeFile, true)
                      : ref_ptr<ParticleEffectType>();
        if (!type) {
            LOG_ERROR(Log::GAMEPLAY, std::string("the wreck's smoke \"") + kWreckSmokeFile + "\" cannot be loaded");
            return;
        }
        const ref_ptr<EntityNodeInstance> made = type->createInstance(pose, nullptr, nullptr);
        wreck_smoke_ = ref_ptr<ParticleEffectInstance>(dynamic_cast<ParticleEffectInstance*>(made.get()));
        if (!wreck_smoke_) return;
        wreck_smoke_->setLoop(true);
        wreck_smoke_->setAutoUpdate(true);
    }
    if (wreck_smoke_) wreck_smoke_->setGlobalPose(pose);
}

void KestruneCar::updateTerrainTracks() {
    const std::vector<VehicleWheel*>& wheels = physic_model_->getWheels();
    if (wheels.size() < 4) return;
    for (VehicleWheel* wheel : wheels) {
        if (!wheel || !wheel->terrain_track_) continue;
        float strength = 0.0f;
        if (wheel->terrain_render_material_ && wheel->terrain_render_material_->getConfig()) {
            strength = wheel->terrain_render_material_->getConfig()->getTrackDepth();
        }
        if (wheel->contact_shape_ && wheel->contacted_model_type_ == PHYT_Terrain && strength > 0.0f) {
            // Both are 0 to 99, so the track varies from point to point: its width by a factor of
            // 1 to 1.2475 and its depth by 1 to 1.99. With r2 = 40 and r1 = 50 the factors are 1.1
            // and 1.5.
            const int r1 = crt_rand() % 100;
            const int r2 = crt_rand() % 100;
            const VehicleWheelDesc& desc = wheel->getDesc();
            wheel->terrain_track_->addPoint(wheel->contact_point_, (1.0f + r2 * 0.0025f) * desc.track_width,
                                            (1.0f + r1 * 0.01f) * desc.track_depth * strength);
        } else {
            wheel->terrain_track_->markTrailDirty();
        }
    }
}

void KestruneCar::updateDriftingXPLogic() {
    const float t = frameTime(host_);
    const Point3D v = getLinearVelocity();
    const float speed = v.mag();
    float drift = 0.0f;
    // The share of the motion that goes sideways, from 0 when driving straight to 1 when sliding
    // square to the nose; at 45 degrees it is about 0.71. Standing still leaves it at 0, which
    // avoids a division by zero.
    if (speed > 0.0f) drift = std::fabs((v * (1.0f / speed)).dot(getPose().getSideways()));
    const float normed = getMaxSpeed() > 0.0f ? speed / getMaxSpeed() : 0.0f;
    // A wreck, a car with no wheel on the ground, one below a tenth of its top speed or one
    // sliding too little ends the drift: the time starts again from 0 and the player is told 0.
    if (health_ <= 0.0f || any_wheel_ground_time_ <= 0.0f || normed < kSlowSpeed || drift > 1.0f ||
        drift < drift_threshold_for_nitro_xp_) {
        drift_time_ = 0.0f;
        if (game_player_) game_player_->onVehicleDrifting(0.0f);
        return;
    }
    drift_time_ += t;
    // Drift time is kept in milliseconds and must pass the minimum before anything is earned; the
    // time before it is not paid for afterwards.
    if (drift_time_ <= drift_min_time_for_nitro_xp_) {
        if (game_player_) game_player_->onVehicleDrifting(0.0f);
        return;
    }
    if (game_player_) {
        // The rates are per second: a 20 ms step at 50 experience per second pays 1, and at 10
        // nitro per second it pays 0.02 * 10 * 3 = 0.6.
        game_player_->onVehicleDrifting(t * kMsToSeconds * on_drift_xp_per_second_);
        game_player_->addNitroLoad(t * kMsToSeconds * on_drift_nitro_per_second_ * kDriftNitroScale, true);
    }
}

std::vector<KestruneCar::ParticleMode> KestruneCar::particleModes(int healthPercent, float speedNormed, float nitro,
                                                                  uint32_t carClass, const float buttons[5],
                                                                  float implode, float angelfire) {
    // Works from its arguments alone. At health 50, half the top speed and car class 1, with no
    // buttons held, modes 10, 11 and 3 are at 1, mode 12 is at 0 because 50 is not below 40, and
    // mode 32 carries the nitro value.
    std::vector<ParticleMode> modes;
    const float dead = healthPercent < 1 ? 1.0f : buttons[4];
    const float burning = healthPercent < 1 ? 1.0f : buttons[3];
    modes.push_back({5, dead, 1.0f});
    modes.push_back({13, burning, 1.0f});
    // The burning mode replaces the three damage stages, also when it is forced by its button.
    const bool wreck = burning > 0.5f;
    modes.push_back({10, wreck ? 0.0f : (healthPercent < 80 ? 1.0f : buttons[0]), 1.0f});
    modes.push_back({11, wreck ? 0.0f : (healthPercent < 60 ? 1.0f : buttons[1]), 1.0f});
    modes.push_back({12, wreck ? 0.0f : (healthPercent < 40 ? 1.0f : buttons[2]), 1.0f});
    const bool slow = speedNormed <= kSlowSpeed;
    modes.push_back({3, slow ? 0.0f : 1.0f, 1.0f});
    modes.push_back({2, slow ? 1.0f : 0.0f, 1.0f});
    // One nitro mode per car class; the other two are off.
    const int active = carClass == 1 ? 32 : (carClass == 2 ? 33 : 4);
    for (int mode : {4, 32, 33}) {
        modes.push_back(mode == active ? ParticleMode{mode, nitro, 1.0f} : ParticleMode{mode, 0.0f, 0.0f});
    }
    modes.push_back({7, implode, 1.0f});
    modes.push_back({8, angelfire, 1.0f});
    return modes;
}

void KestruneCar::readDebugButtons(float buttons[5]) const {
    // Cleared first, so each early return leaves all five at 0. The buttons come from the second
    // controller, index 1, and in the order A, B, X, Y, LB they force modes 10, 11, 12, 13 and 5
    // in particleModes.
    for (int i = 0; i < 5; ++i) buttons[i] = 0.0f;
    InputEngine* input = host_.input();
    if (!input || input->getControllerCount() < 2) return;
    const AbstractController* pad = input->getController(1);
    if (!pad) return;
    buttons[0] = pad->getButtonA() ? 1.0f : 0.0f;
    buttons[1] = pad->getButtonB() ? 1.0f : 0.0f;
    buttons[2] = pad->getButtonX() ? 1.0f : 0.0f;
    buttons[3] = pad->getButtonY() ? 1.0f : 0.0f;
    buttons[4] = pad->getButtonLB() ? 1.0f : 0.0f;
}

bool KestruneCar::isWheelDrivenByDifferential(uint8_t differential, size_t wheel) {
    using Differential = physx::PxVehicleDifferential4WData;
    // Relies on the wheel order: front pair 0 and 1, rear pair 2 and 3. Even with four-wheel drive
    // an index of 4 or more is not driven, and an unknown type drives none.
    switch (differential) {
    case Differential::eDIFF_TYPE_LS_4WD:
    case Differential::eDIFF_TYPE_OPEN_4WD: return wheel < 4;
    case Differential::eDIFF_TYPE_LS_FRONTWD:
    case Differential::eDIFF_TYPE_OPEN_FRONTWD: return wheel < 2;
    case Differential::eDIFF_TYPE_LS_REARWD:
    case Differential::eDIFF_TYPE_OPEN_REARWD: return wheel == 2 || wheel == 3;
    default: return false;
    }
}

uint32_t KestruneCar::wheelTouchedKind(uint32_t contactedModelType, float contactHeight, const SeaWaterLevel* sea) {
    // 0 is anything but terrain, 1 is terrain, 2 is terrain below the sea level. The sea has to
    // exist and be enabled, and a contact exactly at its level is still 1.
    if (contactedModelType != PHYT_Terrain) return 0u;
    return sea && sea->isEnabled() && contactHeight < sea->getLevelHeight() ? 2u : 1u;
}

namespace {
// What the wheel particles read of the car: they run on the particle thread and cannot reach the car's classes.
void fillWheelParticleState(const KestruneCar& car, VehiclePhysicModel& model, WheelParticleVehicleState& out) {
    out.pose = model.getActorPose();
    out.model_velocity = model.getLinearVelocity();
    out.linear_velocity = car.getLinearVelocity();
    out.nitro_factor = car.getNitroFactor();
    out.motor_input = model.getMotorInput();
    out.handbrake_input = model.getHandbrakeInput();
    out.body_material = car.getTerrainRenderMaterial();
    const uint8_t differential = model.getDesc().engine_desc.differential_type;
    const std::vector<VehicleWheel*>& wheels = model.getWheels();
    out.wheels.resize(wheels.size());
    for (size_t i = 0; i < wheels.size(); ++i) {
        const VehicleWheel& w = *wheels[i];
        WheelParticleWheelState& s = out.wheels[i];
        s.pose = w.world_pose_;
        const std::vector<ref_ptr<M3DInstance>>& models = w.getWheelModels();
        s.emitter_pose = !models.empty() && models[0] ? models[0]->getPose() : w.world_pose_;
        s.steered = w.getDesc().steering_enabled;
        // A wheel is driven by its own motor flag or by the differential: with a rear-wheel
        // differential, wheels 2 and 3 are driven even if their flag is off.
        s.driven = w.getDesc().motor_enabled || KestruneCar::isWheelDrivenByDifferential(differential, i);
        s.radius = w.getDesc().radius;
        s.rpm = w.wheel_rpm_;
        s.lateral_slip = w.lateral_slip_;
        s.spring_force = w.spring_force_;
        s.contact_point = w.contact_point_;
        s.lowest_point = w.tire_lowest_point_;
        s.air_seconds = w.time_in_air_ * 0.001f;  // the wheel keeps milliseconds
        s.has_contact = w.contact_shape_ != nullptr;
        s.touched_kind =
            KestruneCar::wheelTouchedKind(w.contacted_model_type_, w.contact_point_.y, SeaWaterLevel::current());
        s.material = w.terrain_render_material_.get();
        s.light_factor = w.light_value_;
        s.terrain_normal = w.terrain_normal_;
        s.slope_angle = w.slope_angle_;
    }
}
}  // namespace

void KestruneCar::updateParticles(bool updateMesh, float frameTimeMs) {
    if (wheel_particles_ && getPhysicModel()) {
        fillWheelParticleState(*this, *getPhysicModel(), wheel_particle_state_);
        wheel_particles_->frameMove(&wheel_particle_state_, true, true, frameTimeMs);
    }
    float buttons[5];
    readDebugButtons(buttons);
    const float normed = getMaxSpeed() > 0.0f ? getLinearVelocity().mag() / getMaxSpeed() : 0.0f;
    if (particles_attached_) {
        const std::vector<ParticleMode> modes =
            particleModes(getHealthAsPercentage(), normed, nitro_factor_, car_class_, buttons, getShieldImplodeFactor(),
                          getAngelfireFactor());
        for (const ParticleMode& m : modes) {
            particles_attached_->setModeIntensity(static_cast<MeshParticleResource::MAPActiveMode>(m.mode), m.value,
                                                  m.alpha);
        }
    }
    VehicleBase::updateParticles(updateMesh, frameTimeMs);
}

void KestruneCar::OnContact(PhysicContact& contact) {
    // Contacts with events 0x81 go to the bullet handling without a look at the other actor, and
    // return before the listener is told. Without another actor, only events 0x82 with extra data
    // reach onChassisContact, again unheard by the listener. It is told of the remaining contacts,
    // those with another actor, bullets included.
    if (contact.events == 0x81) {
        handleBulletImpact(contact, nullptr);
        return;
    }
    if (!contact.other_actor) {
        if (contact.events == 0x82 && contact.extra) onChassisContact(contact);
        return;
    }
    if (contact.other_actor->getModelType() == PHYT_Bullet) {
        handleBulletImpact(contact, nullptr);
    } else {
        onChassisContact(contact);
    }
    if (collision_listener_) collision_listener_->notifyCollide(contact);
}

void KestruneCar::OnTrigger(PhysicTrigger& trigger) {
    if (collision_listener_) collision_listener_->notifyTrigger(trigger);
}

void KestruneCar::onVehicleTriggerEntered(VehicleTrigger* trigger, PhysicActor* other) {
    if (vehicle_trigger_callback_) vehicle_trigger_callback_->onVehicleTriggerEntered(trigger, other);
}

// Clears the wheels' own counters; the car's combined times follow when
// calculateWheelAirGroundTimes next runs.
void KestruneCar::resetAirTime() {
    if (!physic_model_) return;
    for (VehicleWheel* wheel : physic_model_->getWheels()) {
        if (!wheel) continue;
        wheel->time_in_air_ = 0.0f;
        wheel->time_on_ground_ = 0.0f;
    }
}

// Without a model the answer is 0, while an index past the last wheel gives -1. The collision
// group and sound getters below answer -1 in both cases.
int KestruneCar::getLastKnownPhysicIDUnderWheel(unsigned index) const {
    if (!physic_model_) return 0;
    if (index >= physic_model_->getWheels().size()) return -1;
    return static_cast<int>(physic_model_->getWheel(index)->contacted_model_type_);
}

int KestruneCar::getLastKnownPhysicMaterialIDUnderWheel(unsigned index) const {
    if (!physic_model_) return 0;
    if (index >= physic_model_->getWheels().size()) return -1;
    if (AbstractTerrain::terrain_physic_material_id_ != 0) return 0;
    const VehicleWheel* wheel = physic_model_->getWheel(index);
    return wheel->terrain_render_material_ ? wheel->terrain_render_material_->getPhysicMaterialId() : -1;
}

int KestruneCar::getLastKnownCollisionGroupIDUnderWheel(unsigned index) const {
    if (!physic_model_ || index >= physic_model_->getWheels().size()) return -1;
    const VehicleWheel* wheel = physic_model_->getWheel(index);
    if (!wheel->contact_shape_) return -1;
    return static_cast<int>(wheel->contact_shape_->getSimulationFilterData().word0);
}

int KestruneCar::getLastKnownSoundMaterialIDUnderWheel(unsigned index) const {
    if (!physic_model_ || index >= physic_model_->getWheels().size()) return -1;
    const VehicleWheel* wheel = physic_model_->getWheel(index);
    // On the terrain the wheel's surface id is the terrain material's running number, which is no sound
    // material: the material's configuration names the sound. (A level's terrain takes the physic material id 0
    // when no material is named "terrain", so that id says nothing about the sound.)
    if (const TerrainRenderMaterial* material = wheel->terrain_render_material_.get())
        return material->getConfig() ? material->getConfig()->getSoundMaterialID() : -1;
    // Off the terrain a wheel stands on an asset's mesh, whose definition names its sound material.
    const physx::PxRigidActor* px = wheel->contact_shape_ ? wheel->contact_shape_->getActor() : nullptr;
    const auto* owner = px ? static_cast<const PhysicActor*>(px->userData) : nullptr;
    if (owner && (owner->getModelType() == PHYT_Static || owner->getModelType() == PHYT_Dynamic)) {
        // An exact type test: asked for every wheel of every car each frame, where a cast's walk shows.
        const PhysicModel* model = owner->getModel();
        const auto* mesh = model && typeid(*model) == typeid(CollisionMeshInstance)
                               ? static_cast<const CollisionMeshInstance*>(model)
                               : nullptr;
        const auto* asset = mesh ? static_cast<const AssetInstance*>(mesh->getUserData()) : nullptr;
        if (asset && asset->getAssetBase()) return asset->getAssetBase()->getSoundMaterialID();
    }
    return -1;
}

void KestruneCar::updateAcclerationAndKineticEnergyCalculations() {
    const float t = frameTime(host_);
    if (t <= 0.0f || !chassisActor()) return;
    // Changes are scaled to a 30 ms step: a velocity going from 10 to 10.5 within 15 ms gives k =
    // 2 and an acceleration of 1.
    const float k = 1.0f / (t * kNitroFrameScale);
    const Point3D v = carPhysicsToPoint(chassisActor()->getLinearVelocity());
    linear_acceleration_ = (v - last_linear_velocity_) * k;
    last_linear_velocity_ = v;
    const Point3D l = calcLocalLinearVelocity();
    local_acceleration_ = (l - local_linear_velocity_) * k;
    local_linear_velocity_ = l;
    // The change of acceleration needs the value of the step before, so the last_ fields are
    // overwritten only after the difference is taken.
    delta_linear_acceleration_ = (linear_acceleration_ - last_linear_acceleration_) * k;
    last_linear_acceleration_ = linear_acceleration_;
    delta_local_acceleration_ = (local_acceleration_ - last_local_acceleration_) * k;
    last_local_acceleration_ = local_acceleration_;
}

void KestruneCar::updateImpactCalculations() {
    // Reads the change of local acceleration, so updateAcclerationAndKineticEnergyCalculations has
    // to run first for the values to be of this step. The axes are those of intoPose: x sideways,
    // y up, z forward.
    const Point3D d = delta_local_acceleration_;
    downward_impact_ = d.y;
    forward_impact_ = d.z;
    sideways_impact_ = d.x;
    if (sideways_impact_ > 0.0f) sideways_impact_ = 0.0f;
    if (downward_impact_ > 0.0f) downward_impact_ = 0.0f;
    if (all_wheels_air_time_ > kImpactAirTimeMs || host_.gameTimeMult() < 1.0f) {
        downward_impact_ = forward_impact_ = sideways_impact_ = 0.0f;
    }
    const float blend = 1.0f - kImpactKeep;
    // Keeps 0.8 of the old value and takes 0.2 of the new, so after a crash it still remembers the
    // speed before it: from a steady 20 to a dead stop it reads 16, then 12.8, then 10.24. It is
    // updated also in steps whose impacts are zeroed.
    linear_velocity_before_impact_ = linear_velocity_before_impact_ * kImpactKeep + getLinearVelocity() * blend;
    angular_velocity_before_impact_ = angular_velocity_before_impact_ * kImpactKeep + getAngularVelocity() * blend;
    physx::PxRigidDynamic* actor = chassisActor();
    // Below a speed of 8 the impacts are dropped, however sharply the velocity changed; coming
    // last, this overrides the values set above.
    if (!actor || actor->getLinearVelocity().magnitude() < kImpactMinSpeed) {
        downward_impact_ = forward_impact_ = sideways_impact_ = 0.0f;
    }
}

Point3D KestruneCar::calcLocalLinearVelocity() const {
    physx::PxRigidDynamic* actor = chassisActor();
    if (!actor) return Point3D(0.0f, 0.0f, 0.0f);
    return intoPose(matrixOfPhysicPose(actor->getGlobalPose()), carPhysicsToPoint(actor->getLinearVelocity()));
}

Point3D KestruneCar::getLocalAngularVelocity() const {
    physx::PxRigidDynamic* actor = chassisActor();
    if (!actor) return Point3D(0.0f, 0.0f, 0.0f);
    return intoPose(matrixOfPhysicPose(actor->getGlobalPose()), carPhysicsToPoint(actor->getAngularVelocity()));
}

void KestruneCar::setLocalAngularVelocity(const Point3D& v) {
    physx::PxRigidDynamic* actor = chassisActor();
    if (!actor) return;
    // The opposite way to getLocalAngularVelocity: the actor's rotation turns the vector from the
    // car's axes into world axes, which PhysX expects. The true wakes a sleeping actor, so the
    // spin takes effect.
    const physx::PxVec3 world = actor->getGlobalPose().q.rotate(physx::PxVec3(v.x, v.y, v.z));
    actor->setAngularVelocity(world, true);
}
