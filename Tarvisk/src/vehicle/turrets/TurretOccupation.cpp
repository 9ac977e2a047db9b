// Who stands at a turret and who controls it, its neighbour turrets, the
// posing of its head and gun parts, and the shooter's camera.
#include <algorithm>
#include <limits>

#include "Asset/AssetInstance.h"
#include "Asset/AttachedComponents.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Graphics/GraphicsEngine.h"
#include "Korvane/components/AnimationComponentInstance.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"

namespace {

constexpr float kPartsRestHeight = 0.000001f;

Turret* resolveTurret(int16_t id) {
    if (id < 0) return nullptr;
    TurretManager* manager = TurretManager::getInstance();
    return manager ? manager->getTurretFromTurretID(id).get() : nullptr;
}

}  // namespace

bool Turret::isOccupiedBy(const KestruneTurretGamePlayer* player) const {
    return std::any_of(occupying_players_.begin(), occupying_players_.end(),
                       [player](const auto& entry) { return entry.first == player; });
}

bool Turret::onTurretEnter(KestruneTurretGamePlayer* player, TimeStamp entryTime) {
    if (!player) return false;
    // A repeated entry adds no second record and keeps the first time stamp, so entering again
    // cannot change anyone's rank.
    if (isOccupiedBy(player)) return controlling_player_ == player;
    occupying_players_.emplace_back(player, entryTime);
    TimeStamp earliestTime;
    KestruneTurretGamePlayer* earliest = getEarliestOccupyingPlayer(earliestTime);
    if (earliest == controlling_player_) {
        if (player != controlling_player_) {
            player->onGetTurretSpectator(this);
            return false;
        }
        // Reached when the player had already been made controller without being on the list, as a
        // direct call of setControllingPlayer can do. He is told again, but nothing on the turret
        // is reset.
        player->onGetTurretController(this);
        return true;
    }
    if (controlling_player_) controlling_player_->onGetTurretSpectator(this);
    setControllingPlayer(earliest);
    update(host_.frame().time_step_ms);
    const WeaponID id = earliest->getCurrentWeaponId();
    if (id != wID_INVALID) {
        // A weapon this turret does not carry leaves the current one in place.
        const int index = getWeaponIndexFromWeaponID(id);
        if (index >= 0) switchToWeaponIndex(static_cast<unsigned int>(index), earliest->getCurrentWeaponAmmoId());
    }
    // Only the player who now controls is told he does; one who arrived later watches.
    if (earliest != player) {
        // The earliest occupant differs from the newcomer when, say, the turret had occupants but
        // no controller: one stamped 5.0 gets control as a player stamped 8.0 enters.
        player->onGetTurretSpectator(this);
        return false;
    }
    return true;
}

// Returns whether the leaver was in control. A spectator's departure only removes his record; a
// controller's hands the turret to the earliest of those who remain, or leaves it without a
// controller when nobody does.
bool Turret::onTurretLeave(KestruneTurretGamePlayer* player) {
    bool wasController = false;
    if (player && player == controlling_player_) {
        releaseFireTrigger(false);
        stopOnHitSoundLoop();
        setControllingPlayer(nullptr);
        wasController = true;
    }
    // Must come before the search for a successor, or the leaver could be found as the earliest
    // and be given control again.
    occupying_players_.erase(std::remove_if(occupying_players_.begin(), occupying_players_.end(),
                                            [player](const auto& entry) { return entry.first == player; }),
                             occupying_players_.end());
    if (wasController && !occupying_players_.empty()) {
        TimeStamp earliestTime;
        KestruneTurretGamePlayer* earliest = getEarliestOccupyingPlayer(earliestTime);
        setControllingPlayer(earliest);
        const WeaponID id = earliest->getCurrentWeaponId();
        if (id != wID_INVALID) {
            const int index = getWeaponIndexFromWeaponID(id);
            if (index >= 0) switchToWeaponIndex(static_cast<unsigned int>(index), 0);
        }
    }
    return wasController;
}

// Writes out only when it picks someone; for an empty list it returns null and leaves out
// untouched.
KestruneTurretGamePlayer* Turret::getEarliestOccupyingPlayer(TimeStamp& out) const {
    if (occupying_players_.empty()) return nullptr;
    const double largest = std::numeric_limits<double>::max();
    double best = largest;
    KestruneTurretGamePlayer* chosen = nullptr;
    for (const auto& entry : occupying_players_) {
        // The strict comparison lets the first listed win a tie. A stamp equal to the largest
        // double is a special case that beats the others and ends the search: 7.0, 3.5, 3.5 gives
        // the second entry, but a fourth entry with that stamp would be chosen instead.
        if (entry.second.seconds < best || entry.second.seconds == largest) {
            best = entry.second.seconds;
            chosen = entry.first;
            out = entry.second;
            if (best == largest) break;
        }
    }
    return chosen;
}

// Does not touch the list of occupants, which onTurretEnter and onTurretLeave keep. Returns false,
// with no reset and no notice, when the player already controls; null against null counts as no
// change too.
bool Turret::setControllingPlayer(KestruneTurretGamePlayer* player) {
    if (player == controlling_player_) return false;
    controlling_player_ = player;
    releaseFireTrigger(false);
    if (player) {
        // A new controller starts from the initial rail position and aim, with hover and side
        // speed at zero, whatever the previous one left. trigger_start_up_sound_ then stays set
        // until TurretSound::update has dealt with it.
        current_way_passed_ = initial_rail_pos_;
        trigger_start_up_sound_ = true;
        const bool smoothing = turn_tilt_smoothing_;
        // The take-over resets the aim at once, whatever the smoothing.
        turn_tilt_smoothing_ = false;
        setHeadTurnValue(initial_turn_angle_, false);
        setGunUpDownValue(initial_tilt_angle_, false);
        turn_tilt_smoothing_ = smoothing;
        hover_distance_ = 0.0f;
        auto_hover_time_ = 0.0f;
        side_move_speed_ = 0.0f;
        attached_assets_dirty_ = true;
        applyRailPosition();
        team_id_ = player->getTeam();
        player->onGetTurretController(this);
    } else {
        if (setup_params_.hover_ && current_weapon_->head_asset_)
            current_weapon_->head_asset_->deactivateTriggeredNodes();
        team_id_ = kNoTeam;
    }
    // The take-over above zeroed both values, so a hover turret normally starts its automatic
    // hover here: with a configured 2.5 seconds the timer becomes 2.5, and with the default of 0
    // it stays at 0.
    if (player && setup_params_.hover_ && auto_hover_time_ <= 0.0f && hover_distance_ <= 0.0f)
        auto_hover_time_ = setup_params_.auto_hover_duration_;
    // Runs for null as well, so that a release hands the weapons no shooter in place of the old
    // one.
    setShooterInAllWeaponsRecursive(asset_instance_.get(), player);
    return true;
}

void Turret::setNextTurretID(int16_t id) { next_turret_id_ = id; }

void Turret::setPreviousTurretID(int16_t id) { previous_turret_id_ = id; }

Turret* Turret::getNextTurret() { return resolveTurret(next_turret_id_); }

Turret* Turret::getPreviousTurret() { return resolveTurret(previous_turret_id_); }

ref_ptr<AttachedCamera> Turret::getAttachedCamera() const { return current_weapon_->weapon_camera_; }

// While a part's position is not valid, a call only looks up the mesh it hangs on, and a later
// call poses it. The head goes first, and its change is passed on before the gun's mesh instance
// is read.
void Turret::updateAttachedAssets() {
    // A turret left in flight goes on being posed until it has come down.
    if (!isTurretOccupied() && !(hover_distance_ > kPartsRestHeight)) return;
    TurretWeapon& weapon = *current_weapon_;
    if (weapon.head_asset_) {
        TurretPartPosition& part = weapon.head_position_;
        if (part.valid_) {
            // The turn acts first, in the part's frame, then its local pose, then its mesh instance.
            matrix_t pose = part.mesh_instance_->getPose() * part.getLocalPose() * head_turn_rotation_;
            // The height is added along the fixed y axis, the two offsets along the axes of the
            // already turned pose, so they swing round with the head. A hover distance of 12 with
            // a forward offset of 2 moves it 12 up and 2 along its own forward axis.
            const Point3D lift = Point3D(0.0f, hover_distance_, 0.0f) + pose.getForward() * hover_forward_offset_ -
                                 pose.getSideways() * hover_side_offset_;
            pose.setTrans(pose.getTrans() + lift);
            part.setPoseAbsolute(pose);
        } else {
            part = getAttachingMeshFromAsset(asset_instance_, weapon.head_asset_);
        }
        if (asset_instance_) asset_instance_->updateAttachedAssetPoses();
    }
    if (weapon.gun_asset_) {
        TurretPartPosition& part = weapon.gun_position_;
        if (part.valid_) {
            const matrix_t pose = part.mesh_instance_->getPose() * part.getLocalPose() * gun_tilt_rotation_;
            part.setPoseAbsolute(pose);
            // Kept because updateCameraPose derives the view from it when the weapon has no camera
            // of its own; that view is only as fresh as the last call here.
            gun_pose_ = pose;
        } else {
            part = getAttachingMeshFromAsset(asset_instance_, weapon.gun_asset_);
        }
        if (asset_instance_) asset_instance_->updateAttachedAssetPoses();
    }
}

void Turret::updateCameraPose() {
    if (current_weapon_->weapon_camera_) {
        camera_pose_ = current_weapon_->weapon_camera_->camera_pose_;
        camera_pose_.setSideways(camera_pose_.getForwardFast());
    } else {
        matrix_t camera;
        // The gun's upward and forward axes trade places. That swap alone would mirror the frame,
        // so sideways is negated to keep it a rotation. The view direction below, minus the
        // camera's forward, therefore runs along minus the gun's upward axis.
        camera.setSideways(gun_pose_.getSidewaysFast() * -1.0f);
        camera.setForward(gun_pose_.getUpwardFast());
        camera.setUpward(gun_pose_.getForwardFast());
        camera.setTrans(gun_pose_.getTrans());
        const std::vector<Point3D>& offsets = setup_params_.weapon_cam_offsets_;
        const Point3D& o =
            current_weapon_index_ < offsets.size() ? offsets[current_weapon_index_] : setup_params_.cam_offset_;
        // x runs along the camera's forward axis, y along upward and z along sideways, so in the
        // gun's own terms x follows its upward axis and y its forward axis.
        camera.setTrans(camera.getTrans() + camera.getForwardFast() * o.x + camera.getUpwardFast() * o.y +
                        camera.getSidewaysFast() * o.z);
        camera_pose_ = camera;
    }
    const Point3D position = camera_pose_.getTrans();
    const Point3D direction = camera_pose_.getForwardFast() * -1.0f;
    for (const ref_ptr<WeaponConfigComponent>& config : current_weapon_->weapon_configs_) {
        if (!config) continue;
        config->setCrossHairInfo(position, direction);
        config->onFrameMove(nullptr);
    }
}

void Turret::drawDebugAnimInfo() {
    GraphicsEngine* graphics = host_.graphics();
    AbstractRenderer* renderer = graphics ? graphics->getRenderer() : nullptr;
    if (!renderer) return;
    const RGBA_float yellow(1.0f, 1.0f, 0.0f, 1.0f);
    constexpr unsigned kTextSize = 16;
    constexpr unsigned kBarTextSize = 25;
    constexpr float kLeft = 160.0f, kLine = 25.0f;
    float y = 100.0f;
    AnimationComponentInstance* shoot = current_weapon_->shoot_anim_;
    if (shoot) {
        const std::string name = shoot->getAssetInstance() ? shoot->getAssetInstance()->getBaseFileName() : "";
        renderer->drawText2D(kLeft, 125.0f, kTextSize, yellow, name, "");
        renderer->drawText2D(kLeft, 150.0f, kTextSize, yellow,
                             "Current Frame: " + std::to_string(shoot->getCurrentFrame()), "");
        y = 150.0f;
    }
    y += kLine;
    renderer->drawText2D(kLeft, y, kTextSize, yellow, "PlayMethod: 0 == LOOPED , 1 == SINGLE , 2 == BACK_AND_FORTH_",
                         "");
    y += kLine;
    renderer->drawText2D(kLeft, y, kTextSize, yellow,
                         "EndingMethod: 0 == ON_END_RESTART_ , 1 == ON_END_STOP_ , 2 == ON_END_PAUSE_", "");
    AbstractPrimitives* primitives = renderer->getPrimitivesRenderer();
    for (AnimationComponentInstance* anim :
         {current_weapon_->prewind_anim_, current_weapon_->shoot_anim_, current_weapon_->reload_anim_}) {
        if (!anim) continue;
        RGBA_float colour(0.0f, 0.0f, 1.0f, 1.0f);
        if (anim->getCurrentAnimState() == AnimationComponentInstance::ANIM_PLAYING) colour = RGBA_float(0, 1, 0, 1);
        if (anim->getCurrentAnimState() == AnimationComponentInstance::ANIM_STOPPING) colour = RGBA_float(1, 0, 0, 1);
        y += kLine;
        // The factor becomes whole per cent by truncation, 0.429 giving 42 of 100.
        if (primitives)
            primitives->drawProgressBar(kLeft, y, 150.0f, kLine,
                                        static_cast<int>(anim->getCurrentFrameMinMaxFactor() * 100.0f), 100,
                                        anim->getAnimationIdentifier(), colour, colour);
        const AnimationComponentInstance::AnimDesc& desc = anim->getAnimDesc();
        renderer->drawText2D(310.0f, y, kBarTextSize, colour,
                             "play: " + std::to_string(static_cast<int>(desc.play_method_)) +
                                 " end: " + std::to_string(desc.ending_method_),
                             "");
    }
}
