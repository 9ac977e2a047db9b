/*
 * Gives the watched player's car or turret to one of two cameras and keeps the view up to date.
 * setSpectatorTarget fills the matching camera, clears the other's subject and asks switchToCamera
 * to show it, which works only while viewport 0 still holds current_camera_. Each update then
 * rebuilds the turret view, refreshes the HUD and clamps the free camera. toggleFreeCam starts
 * that camera from the current view and builds the bounds the clamp relies on; until a gate or
 * turret has been found the bounds stay invalid and the free camera is not limited.
 */
#include "Tarvisk/players/SpectatorGamePlayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Audio/AudioEngine.h"
#include "Graphics/AbstractTerrain.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/cameras/KestruneKillCamera.h"
#include "Tarvisk/events/KestruneBasicStats.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/hud/SpectatorPlayerHUD.h"
#include "Tarvisk/players/HumanTurretController.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"

namespace {
const Point3D kOverviewEye(1000.0f, 500.0f, 1000.0f);
const Point3D kOrigin(0.0f, 0.0f, 0.0f);
const Point3D kUp(0.0f, 1.0f, 0.0f);

// Folds "no engine" and "no valid device" into one null, so callers need a single test before
// touching the sound.
AudioEngine* spectatorValidAudio(const SoundHost& host) {
    AudioEngine* audio = host.audio();
    return audio && audio->isValidDevice() ? audio : nullptr;
}

// A row is four floats and these two helpers handle the first three: row 2 is elements 8, 9 and
// 10. setRow leaves the fourth as it was.
Point3D row(const matrix_t& m, int r) { return Point3D(m.m[r * 4], m.m[r * 4 + 1], m.m[r * 4 + 2]); }
void setRow(matrix_t& m, int r, const Point3D& p) {
    m.m[r * 4] = p.x;
    m.m[r * 4 + 1] = p.y;
    m.m[r * 4 + 2] = p.z;
}
}  // namespace

SpectatorGamePlayer::SpectatorGamePlayer(const GamePlayerDescription& description, const GameHost& host)
    : GamePlayer(description), host_(host) {
    // The cameras take host_, which the initialiser list has already bound. Viewport 0 is not
    // touched here: it has to be given getCamera() before switchToCamera will change anything.
    car_camera_ = new GenericCarCamera(host_);
    kill_camera_ = new KestruneKillCamera(host_);
    current_camera_ = ref_ptr<AbstractCamera>(car_camera_.get());
    current_camera_->LookAt(kOverviewEye, kOrigin, kUp);
    spectator_hud_ = new SpectatorPlayerHUD(getViewportSlot(), SpectatorPlayerHUD::loadMovie(), host_);
}

SpectatorGamePlayer::~SpectatorGamePlayer() {
    if (spectator_hud_) spectator_hud_->hudSetVisible(false);
    releaseWatched();
}

void SpectatorGamePlayer::releaseWatched() {
    // A viewport can keep the cameras after the spectator goes: the watched car must not stay with them, past the
    // level whose event scenes its turrets' nodes live in.
    spectator_target_ = ref_ptr<GamePlayer>();
    if (car_camera_) car_camera_->setCar(ref_ptr<VehicleBase>());
    if (kill_camera_) {
        kill_camera_->setCar(nullptr);
        kill_camera_->setTurret(nullptr);
    }
}

GenericCarCamera* SpectatorGamePlayer::getCarCamera() const { return car_camera_.get(); }
KestruneKillCamera* SpectatorGamePlayer::getKillCamera() const { return kill_camera_.get(); }
SpectatorPlayerHUD* SpectatorGamePlayer::getSpectatorHUD() const { return spectator_hud_.get(); }

CameraEngine* SpectatorGamePlayer::getCameraEngine() const { return cameras_ ? cameras_ : host_.cameras(); }

void SpectatorGamePlayer::showHUD(bool show, bool) {
    if (spectator_hud_) spectator_hud_->hudSetVisible(show);
}

void SpectatorGamePlayer::getPose(matrix_t& out, bool) const {
    if (current_camera_) current_camera_->GetCameraMatrix(out);
}

// The HUD reference goes, and update skips its HUD step from then on. The cameras themselves stay,
// emptied of what they watched.
void SpectatorGamePlayer::onReleaseAllResources() {
    spectator_hud_ = ref_ptr<SpectatorPlayerHUD>();
    releaseWatched();
}

void SpectatorGamePlayer::onRaceFinished() {
    CameraEngine* cameras = getCameraEngine();
    // The engine call is a toggle, so it is made only when the free camera is on; made blindly it
    // would switch it on at the finish.
    if (cameras && cameras->isDebugCamActive()) cameras->toggleDebugCam(0);
}

void SpectatorGamePlayer::notifyDisconnectedPlayer(const ref_ptr<GamePlayer>& player) {
    if (!player || player.get() != spectator_target_.get()) return;
    car_camera_->setCar(ref_ptr<VehicleBase>());
    kill_camera_->setTurret(nullptr);
}

// A null target is stored and leaves both cameras as they are. A driver without a car, or a
// shooter without a turret, still gets its camera, with a null subject.
void SpectatorGamePlayer::setSpectatorTarget(ref_ptr<GamePlayer> target) {
    spectator_target_ = target;
    if (!target) return;
    if (target->getPlayerClass() == GamePlayerDescription::PC_DRIVER) {
        kill_camera_->setTurret(nullptr);
        auto* driver = dynamic_cast<KestruneVehiclePlayer*>(target.get());
        const ref_ptr<KestruneCar> car = driver ? driver->getVehicle() : ref_ptr<KestruneCar>();
        if (car) {
            car_camera_->setSpeedRanges(car->getCameraSettings());
            car_camera_->setFixedCameras(car->getCameraFixedSettings());
        }
        car_camera_->setCar(ref_ptr<VehicleBase>(car.get()));
        switchToCamera(car_camera_.get());
    } else if (target->getPlayerClass() == GamePlayerDescription::PC_SHOOTER) {
        car_camera_->setCar(ref_ptr<VehicleBase>());
        auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(target.get());
        Turret* turret = shooter ? HumanTurretController::turretOf(shooter->getCurrentTurret()) : nullptr;
        kill_camera_->setTurret(turret);
        // Refused: the camera keeps no automatic view, the spectator moves it.
        kill_camera_->setMode(KestruneKillCamera::MODE_NONE);
        // With no turret there is no gun pose for update to copy, so the camera gets the fixed
        // overview instead of whatever view it had last.
        if (!turret) kill_camera_->LookAt(kOverviewEye, kOrigin, kUp);
        switchToCamera(kill_camera_.get());
    }
}

void SpectatorGamePlayer::switchToCamera(AbstractCamera* camera) {
    if (AudioEngine* audio = spectatorValidAudio(host_)) audio->setDopplerEffectActive(false, true);
    CameraEngine* cameras = getCameraEngine();
    // While the free camera is on, viewport 0 shows it and nothing changes.
    if (!cameras || cameras->GetViewportCamera(0).get() != current_camera_.get()) return;
    // Viewport and current_camera_ change together, because the next switch compares them. A
    // switch skipped by the test above leaves both on the earlier camera, though the new target's
    // car or turret has already been set.
    cameras->SetViewportCamera(0, ref_ptr<AbstractCamera>(camera));
    current_camera_ = ref_ptr<AbstractCamera>(camera);
}

// The cameras follow their targets' poses, not the frame's length.
void SpectatorGamePlayer::update(float) {
    // The turret is looked up again each frame, since the shooter can move to another one without
    // a new setSpectatorTarget call. While there is none, the camera keeps its last pose.
    if (spectator_target_ && spectator_target_->getPlayerClass() == GamePlayerDescription::PC_SHOOTER) {
        auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(spectator_target_.get());
        Turret* turret = shooter ? HumanTurretController::turretOf(shooter->getCurrentTurret()) : nullptr;
        kill_camera_->setTurret(turret);
        if (turret) {
            const matrix_t& m = turret->getGunPose();
            matrix_t p = m;
            // The gun's axes are reordered for the camera: its row 2 is the gun's row 0 negated,
            // its row 1 the gun's row 2, its row 0 the gun's row 1 negated. An identity gun pose
            // gives rows (0,-1,0), (0,0,1), (-1,0,0). The two negations keep the handedness;
            // dropping one would mirror the picture.
            const Point3D forward = row(m, 0) * -1.0f;
            setRow(p, 2, forward);
            setRow(p, 1, row(m, 2));
            setRow(p, 0, row(m, 1) * -1.0f);
            // Four units along the new row 2, then three up in world space whatever the gun's
            // tilt: an unrotated gun at the origin puts the camera at (-4, 3, 0).
            p.setTrans(m.getTrans() + forward * 4.0f + Point3D(0.0f, 3.0f, 0.0f));
            kill_camera_->SetCameraMatrix(p);
        }
    }
    if (spectator_hud_) {
        // The seats are handed out after the spectator is made: the HUD goes on the view it has now.
        spectator_hud_->setViewport(getViewportSlot());
        spectator_hud_->hudSetVisible(true);
        spectator_hud_->updateFromPlayer(this);
    }
    keepFreeCameraInBounds();
}

void SpectatorGamePlayer::keepFreeCameraInBounds() {
    CameraEngine* cameras = getCameraEngine();
    if (!cameras || !cameras->isDebugCamActive() || !free_camera_bounds_.IsValid()) return;
    ref_ptr<AbstractCamera> free = cameras->getDebugCam();
    if (!free) return;
    matrix_t m = free->GetCameraMatrix();
    Point3D p = m.getTrans();
    const Point3D& lo = free_camera_bounds_.GetMin();
    const Point3D& hi = free_camera_bounds_.GetMax();
    // x and z are clamped first because the ground height is read at the clamped spot. The ground
    // test comes last and so wins over the ceiling: with the highest point at 10 the ceiling is
    // 60, but ground at 70 still lifts the camera to 71.5.
    p.x = std::clamp(p.x, lo.x, hi.x);
    p.z = std::clamp(p.z, lo.z, hi.z);
    p.y = std::min(p.y, hi.y + kAboveArea);
    float ground = 0.0f;
    if (AbstractTerrain::current_terrain_ &&
        static_cast<const AbstractTerrain*>(AbstractTerrain::current_terrain_)->getHeight(p.x, p.z, ground))
        p.y = std::max(p.y, ground + kAboveTerrain);
    m.setTrans(p);
    free->SetCameraMatrix(m);
}

void SpectatorGamePlayer::toggleFreeCam() {
    CameraEngine* cameras = getCameraEngine();
    if (!cameras) return;
    cameras->toggleDebugCam(0);
    ref_ptr<AbstractCamera> free = cameras->getDebugCam();
    if (cameras->isDebugCamActive()) {
        if (free && current_camera_) {
            free->SetCameraMatrix(current_camera_->GetCameraMatrix());
            float fov = current_camera_->getFOV();
            // NaN has to be caught here, since std::clamp would let it through. Out-of-range
            // values are pulled in: -5 becomes 0.1 and 400 becomes 360.
            if (!std::isnan(fov)) {
                if (fov < 0.0f || fov > 360.0f) fov = std::clamp(fov, 0.1f, 360.0f);
                free->setFOV(fov);
            }
        }
        if (AudioEngine* audio = spectatorValidAudio(host_)) audio->setDopplerEffectActive(false, true);
    } else if (AudioEngine* audio = spectatorValidAudio(host_)) {
        audio->setDopplerEffectActive(false, false);
    }
    // Built on the first toggle that finds a gate or turret, then kept; a failed attempt is
    // repeated at the next toggle.
    if (!free_camera_bounds_.IsValid()) rebuildFreeCameraBounds();
}

void SpectatorGamePlayer::rebuildFreeCameraBounds() {
    free_camera_bounds_.Reset();
    if (race_track_manager_) {
        std::vector<Point3D> first, second;
        race_track_manager_->getGatePoints(first, second);
        for (const Point3D& p : first) free_camera_bounds_.ExpandBy(p);
        for (const Point3D& p : second) free_camera_bounds_.ExpandBy(p);
    }
    if (const TurretManager* turrets = TurretManager::getInstance()) {
        for (const ref_ptr<Turret>& turret : turrets->getAllTurrets())
            if (turret) free_camera_bounds_.ExpandBy(turret->getGunPosition());
    }
    // An empty box leaves before the widening and stays invalid, which is what makes toggleFreeCam
    // try again. Otherwise gates from x = -100 to 300 give -164 to 364. Height gets no margin
    // here, as the clamp adds its own.
    if (!free_camera_bounds_.IsValid()) return;
    free_camera_bounds_.GetMin().x -= kAreaMargin;
    free_camera_bounds_.GetMin().z -= kAreaMargin;
    free_camera_bounds_.GetMax().x += kAreaMargin;
    free_camera_bounds_.GetMax().z += kAreaMargin;
}
