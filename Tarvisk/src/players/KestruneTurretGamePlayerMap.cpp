// The shooter's turret map, take-over, homing-lock display, team callouts and shortcuts.
#include <algorithm>
#include <cmath>
#include <string>

#include "Asset/AssetComponent.h"
#include "Asset/AssetInstance.h"
#include "Asset/CollisionMesh.h"
#include "Audio/AudioEngine.h"
#include "Audio/SplitScreenSoundManager.h"
#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "Physic/PhysicModel.h"
#include "EngineCore/GameEngine.h"
#include "Korvane/components/HealthComponent.h"
#include "Tarvisk/cameras/HWTurretCamera.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

namespace {

// Runs the shooter's turret map, moves the shooter from one turret to another, mirrors the
// turret's homing lock on the HUD and passes short callouts between shooter and driver. The map
// works through map_screen_hud_: toggling shows or hides it, the update feeds it turret and car
// places as fractions of the level rectangle, and a confirmed choice goes through switchToTurret
// before the map is toggled. The homing part compares the turret's present target id with
// homing_target_id_ and acts on the difference. Callouts and opened shortcuts go out as messages
// from the shooter's own peer, while a network-controlled copy applies them locally instead.
AudioEngine* validAudioEngine(const SoundHost& host) {
    AudioEngine* audio = host.audio();
    return audio && audio->isValidDevice() ? audio : nullptr;
}

// The health component of the asset whose physic actor a peer named by its network index. The index is
// checked against the table and every step is checked by its dynamic type, so a wrong or stale number
// from a peer reaches nothing.
HealthComponent* healthComponentOfActor(unsigned number) {
    NetworkEntity* network = NetworkEntity::getInstance();
    // With ten actors the numbers 0 to 9 pass. A peer's -1 turns into 4294967295 as an unsigned
    // value and fails here, before the cast back to a signed index.
    if (!network || number >= network->getPhysicActorCount()) return nullptr;
    PhysicActor* actor = network->getPhysicActor(static_cast<int32_t>(number));
    PhysicModel* model = actor ? actor->getModel() : nullptr;
    auto* mesh = dynamic_cast<CollisionMeshInstance*>(model);
    // The way from physics to gameplay runs actor, model, collision mesh, collision listener,
    // asset. A dynamic_cast of null gives null, so a break at an earlier step ends at the single
    // test below.
    auto* instance = mesh ? dynamic_cast<AssetInstance*>(mesh->getCollisionListener()) : nullptr;
    if (!instance) return nullptr;
    for (const ref_ptr<AssetComponent>& component : instance->getAllComponents()) {
        if (!component || component->getComponentType() != AssetComponent::COMPONENT_HEALTH) continue;
        // The first health component wins. One that carries the type tag but is not of the class
        // is passed over and the loop goes on.
        if (auto* health = dynamic_cast<HealthComponent*>(component.get())) return health;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- map

std::pair<float, float> KestruneTurretGamePlayer::mapCoordinates(const Point3D& p, const Point3D& min,
                                                                 const Point3D& max) {
    // Corners that coincide span no area, so every place maps to (0, 0). Height counts in this
    // test alone; the map itself is drawn from x and z.
    if (min.x == max.x && min.y == max.y && min.z == max.z) return {0.0f, 0.0f};
    // Each axis on its own: one of no width, or a place or corner that is no number, or a quotient that
    // overflows, puts the icon at 0 on that axis rather than sending the movie an infinity or a NaN.
    const auto fraction = [](float at, float low, float high) {
        const float width = high - low;
        // A NaN width gets past the first test, because NaN differs from every number, and is
        // caught by isfinite.
        if (!(width != 0.0f) || !std::isfinite(width)) return 0.0f;
        const float f = (at - low) / width;
        // The fraction is not clamped: a place outside the rectangle gives a value below 0 or
        // above 1.
        return std::isfinite(f) ? f : 0.0f;
    };
    // With corners x -100 to 100 and z -50 to 150, a place at x 50, z 0 gives 150/200 = 0.75 and
    // 50/200 = 0.25.
    return {fraction(p.x, min.x, max.x), fraction(p.z, min.z, max.z)};
}

// Turns a direction into whole degrees, ignoring its height. Forward along +z gives atan2 = 0 and
// so 180, along +x gives 90, along -z gives 0. As atan2 stays between -pi and pi, the result lies
// from 0 to 360, and both ends can occur: x = -0.0 with a negative z yields 360. The fraction of a
// degree is cut off, not rounded.
int32_t KestruneTurretGamePlayer::mapHeading(const Point3D& forward) {
    constexpr float kPi = 3.14159265358979f;
    float heading = kPi - std::atan2(forward.x, forward.z);
    if (heading < 0.0f) heading += 2.0f * kPi;
    return static_cast<int32_t>(heading * 57.29578f);
}

void KestruneTurretGamePlayer::toggleTurretMap() {
    // A shooter without a turret may open the map but cannot close it, since it would have nothing
    // to return to.
    if (turret_map_active_ && !current_turret_) return;
    turret_map_active_ = !turret_map_active_;
    map_timer_ = turret_map_active_ ? kMapSeconds : -1.0f;
    // The flag and the timer change for every shooter. What follows is screen, sound and cursor,
    // which only a human at this machine has.
    if (!isLocalHuman()) return;
    // The seats are handed out after the shooter is made: the map opens on the view the shooter has now.
    if (map_screen_hud_) {
        map_screen_hud_->setViewport(getViewportSlot());
        map_screen_hud_->playerHudSetMapVisible(turret_map_active_);
    }
    // The HUD hides while the map is open; showHUD itself refuses while the map is active.
    const bool mapOpen = turret_map_active_;
    // The flag is lowered just for the showHUD call, with the wanted state kept in mapOpen and put
    // back afterwards. Left raised, it would make showHUD refuse the very call that hides the HUD
    // on opening.
    turret_map_active_ = false;
    showHUD(!mapOpen);
    turret_map_active_ = mapOpen;
    if (AudioEngine* audio = validAudioEngine(host())) {
        if (mapOpen) {
            // This lowering of the sfx category lasts until the closing branch resets the category
            // map.
            audio->addCategoryToCategoryVolumeMap("sfx", 0.3f);
            startSFX("open_map", true, false);
        } else {
            audio->resetCategoryVolumeMap();
            if (split_screen_sound_) {
                // The opening sound is released in two ways, as a queued request and directly on
                // the split-screen manager, before the closing sound starts.
                sound_requests_.push_back("keyoff:open_map");
                split_screen_sound_->keyOffSFX("open_map", "cycle");
            }
            startSFX("close_map", true, false);
        }
    }
    showMouseCursor(mapOpen);
}

void KestruneTurretGamePlayer::updateTurretMap() {
    if (!turret_player_hud_) return;
    // The map covers the level's mini-map rectangle, whichever corners the level names first.
    Point3D low, high;
    if (const KestruneGameScene* scene = KestruneGameScene::getInstance()) {
        const LevelDescription& level = scene->getLevelDescription();
        const Point3D& a = level.mini_map_left_top;
        const Point3D& b = level.mini_map_right_bottom;
        // Sorting per axis keeps the width in mapCoordinates positive. Corners named as x 300 and
        // x -100 would otherwise give a width of -400 and mirror the icons.
        low = Point3D(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
        high = Point3D(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    }
    if (TurretManager* turrets = TurretManager::getInstance()) {
        for (const ref_ptr<Turret>& turret : turrets->getAllTurrets()) {
            if (!turret || !map_screen_hud_) continue;
            const Point3D position = turret->getMatrix().getTrans();
            const auto uv = mapCoordinates(position, low, high);
            map_screen_hud_->setTurret(turret->getTurretID(), uv.first, uv.second,
                                       static_cast<int32_t>(turret->getTurretType()),
                                       mapHeading(barrelAxis(turret->getAimingPose())));
        }
    }
    if (player_manager_ && map_screen_hud_) {
        const auto& players = player_manager_->getAllPlayers();
        // The icon number is the place in the whole player list, so skipped players leave gaps
        // instead of shifting the numbers of the cars after them.
        for (size_t i = 0; i < players.size(); ++i) {
            auto* driver = dynamic_cast<KestruneVehiclePlayer*>(players[i].get());
            if (!driver || driver->getPlayerClass() != GamePlayerDescription::PC_DRIVER || !driver->getCar()) continue;
            const matrix_t pose = driver->getCar()->getShootablePose();
            const auto uv = mapCoordinates(pose.getTrans(), low, high);
            map_screen_hud_->setVehicle(static_cast<int32_t>(i), uv.first, uv.second, driver->getTeam() == getTeam(),
                                        mapHeading(pose.getForwardFast()));
        }
    }
    showMouseCursor(true);
}

void KestruneTurretGamePlayer::switchToNextTurretInMap() {
    if (map_screen_hud_) map_screen_hud_->nextTurret();
}

void KestruneTurretGamePlayer::switchToPreviouseTurretInMap() {
    if (map_screen_hud_) map_screen_hud_->previousTurret();
}

void KestruneTurretGamePlayer::confirmNewTurretInMap() {
    if (!map_screen_hud_) return;
    const int32_t id = map_screen_hud_->confirmTurretSelection();
    // A negative id means that nothing was chosen; 0 is passed on as a turret id.
    if (id >= 0) onNewTurretSelected(static_cast<int16_t>(id));
}

void KestruneTurretGamePlayer::onNewTurretSelected(int16_t turretId) {
    TurretManager* turrets = TurretManager::getInstance();
    ref_ptr<Turret> turret = turrets ? turrets->getTurretFromTurretID(turretId) : ref_ptr<Turret>();
    // The switch has to come first, because toggleTurretMap will not close the map for a shooter
    // without a turret. An unknown id or a refused switch leaves the map as it is. The call
    // toggles rather than closes, so it expects the map to be open.
    if (turret && switchToTurret(turret, TimeStamp{})) toggleTurretMap();
}

// ---------------------------------------------------------------- take-over

void KestruneTurretGamePlayer::setTakeOverTurret(const ref_ptr<Turret>& turret, KestruneTurretGamePlayer* killed,
                                                 float seconds) {
    if (isLocalHuman()) startSFX("turret_take_over", true, false);
    taken_over_player_ = killed;
    // Zero or more marks a take-over as pending; triggerTakeOver sets the time back to -1.
    take_over_time_ = seconds;
    take_over_turret_ = turret;
    if (turret_player_hud_) turret_player_hud_->sendMessage("turret_takeover", {"T"});
}

void KestruneTurretGamePlayer::triggerTakeOver() {
    if (take_over_time_ < 0.0f) return;
    // The time is cleared before the switch, so that a second call finds nothing pending and the
    // take-over runs once.
    take_over_time_ = -1.0f;
    // The local reference keeps the turret alive while the member is emptied.
    const ref_ptr<Turret> turret = take_over_turret_;
    take_over_turret_ = nullptr;
    switchToTurret(turret, TimeStamp{});
}

// ---------------------------------------------------------------- homing display

void KestruneTurretGamePlayer::updateHoming(const ref_ptr<Turret>& turret) {
    // Only the shooter in control of the turret follows its lock. On this return homing_target_id_
    // keeps its last value.
    if (!turret || turret->getControllingPlayer() != this) return;
    const int32_t id = turret->getHomingFireHomingID();
    WeaponManager* weapons = WeaponManager::getInstance();
    // Yields two results: the shootable through the reference and its player as the return value.
    // The player may be null while the shootable is not, and both are null without a weapon
    // manager.
    auto lockedPlayer = [&](int32_t target, Shootable*& shootable) -> GamePlayer* {
        shootable = weapons ? weapons->getShootable(target) : nullptr;
        return shootable ? playerFromShootable(shootable) : nullptr;
    };
    Shootable* shootable = nullptr;
    if (id == -1 && homing_target_id_ != -1) {
        // The lock is gone, so the turret's id is already -1 and the target to notify is found
        // through the remembered id. Going from 7 to -1, shootable 7 is looked up.
        GamePlayer* player = lockedPlayer(homing_target_id_, shootable);
        if (auto* driver = dynamic_cast<KestruneVehiclePlayer*>(player))
            driver->lockReleasedFromTurretGamePlayer(this);
        else if (auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(player))
            shooter->lockReleasedFromTurretGamePlayer(this);
        // The shootable may be null here if the target no longer exists; the HUD frame is still
        // turned off.
        homingUnlockedShootable(shootable);
    } else if (id != -1 && homing_target_id_ == -1) {
        GamePlayer* player = lockedPlayer(id, shootable);
        if (auto* driver = dynamic_cast<KestruneVehiclePlayer*>(player))
            driver->gotLockedByTurretGamePlayer(this);
        else if (auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(player))
            shooter->gotLockedByTurretGamePlayer(this);
        homingLockedShootable(shootable);
    } else if (id != -1) {
        // Called only to fill shootable; while the lock is held no player is notified and just the
        // frame is moved.
        lockedPlayer(id, shootable);
        if (shootable && camera_ && turret_player_hud_) {
            const Point3D screen = camera_->projectToScreen(shootable->getShootablePose().getTrans());
            turret_player_hud_->invoke("lock_frame_position_x", {screen.x});
            turret_player_hud_->invoke("lock_frame_position_y", {screen.y});
        }
    }
    // Stored last, because the branches above need the previous id to tell a new lock from a lost
    // one.
    homing_target_id_ = id;
}

void KestruneTurretGamePlayer::homingLockedShootable(Shootable* shootable) {
    if (turret_player_hud_) turret_player_hud_->invoke("lock_on", {true});
    // The message goes out once per lock and only for targets that belong to a player.
    // homing_lock_shown_ holds it back until homingUnlockedShootable lowers the flag.
    if (shootable && playerFromShootable(shootable) && !homing_lock_shown_) {
        if (turret_player_hud_) turret_player_hud_->sendMessage("target_aquired");
        homing_lock_shown_ = true;
    }
}

void KestruneTurretGamePlayer::homingUnlockedShootable(Shootable* shootable) {
    if (turret_player_hud_) turret_player_hud_->invoke("lock_on", {false});
    if (shootable && playerFromShootable(shootable) && turret_player_hud_) turret_player_hud_->sendMessage("reloading");
    homing_lock_shown_ = false;
}

// ---------------------------------------------------------------- team callouts

const char* KestruneTurretGamePlayer::calloutText(eShooterCalloutMessages value) {
    switch (value) {
    case SCM_NEED_AMMO: return "Asked for more ammo.";
    case SCM_OPEN_SHORTCUT: return "Shortcut will be opened.";
    case SCM_AFFIRMATIVE: return "Affirmative!";
    case SCM_DECLINED: return "Declined!";
    }
    return "";
}

// Called with show true while the menu is open and with show false to close it and send. For
// example, (true, 2) stores entry 2, and a following (false, 0) sends that entry, SCM_AFFIRMATIVE,
// and clears the choice to -1. Outside a race nothing happens.
void KestruneTurretGamePlayer::showTeamCommunicationHUD(bool show, int selected) {
    if (!isRacing()) return;
    // Read before the choice is overwritten, so that the select sound is tied to a change and does
    // not repeat while the same entry stays chosen.
    const int previous = team_callout_selection_;
    if (selected > 0) team_callout_selection_ = selected;
    if (show) {
        if (split_screen_sound_) {
            if (selected != previous) startSFX("tc_select", true, false);
            if (!team_callout_hud_shown_) {
                startSFX("tc_show", true, false);
                team_callout_hud_shown_ = true;
            }
        } else {
            team_callout_hud_shown_ = false;
        }
    } else {
        team_callout_hud_shown_ = false;
        if (team_callout_selection_ > 0) {
            startSFX("tc_send", true, false);
            // Listed in the order of the menu entries, which count from 1, hence the - 1 on
            // access.
            static const eShooterCalloutMessages kEntryCallout[] = {SCM_OPEN_SHORTCUT, SCM_AFFIRMATIVE, SCM_NEED_AMMO,
                                                                    SCM_DECLINED};
            // The upper bound keeps a larger entry number from reading past the table; such an
            // entry sends no callout.
            if (team_callout_selection_ <= 4) sendTeamCallout(kEntryCallout[team_callout_selection_ - 1]);
        }
    }
    if (turret_player_hud_) turret_player_hud_->showPlayerCommunication(show, selected);
    // Showing the menu with no entry forgets the earlier one, so (true, 2), (true, 0), (false, 0)
    // sends nothing.
    team_callout_selection_ = show && selected > 0 ? selected : -1;
}

void KestruneTurretGamePlayer::sendTeamCallout(eShooterCalloutMessages value) {
    // The copy of a remote shooter sends nothing (its peer already told everyone); it only tells its driver here.
    if (isNetworkControlled()) {
        if (KestruneVehiclePlayer* driver = partnerDriver()) driver->onShooterCalloutMessage(this, value);
        return;
    }
    SentMessage m;
    m.type = 54;
    m.player = getPlayerID();
    m.a = value;
    sendMessage(m, true);
    if (turret_player_hud_) turret_player_hud_->showAlert(calloutText(value));
}

void KestruneTurretGamePlayer::onDriverCalloutMessage(KestruneVehiclePlayer* driver, int value) {
    // Sounds need a local human and a split-screen sound manager, while the alerts below need only
    // the HUD.
    const bool hears = isLocalHuman() && split_screen_sound_;
    if (hears) startSFX("tc_incoming_message", true, false);
    team_m8_help_request_time_ = 3.0f;
    const std::string name = driver ? driver->getPlayerName() : "";
    switch (value) {
    case 0:
        if (turret_player_hud_) turret_player_hud_->showAlert("Your driver asked for help!");
        if (hears) {
            startSFX("tc_vehicle_needs_help", true, false);
            startVoiceOver("vo_driver_needs_help", 0);
        }
        break;
    case 1:
        if (turret_player_hud_) turret_player_hud_->showAlert("Your driver asked you to open the next shortcut!");
        if (hears) startSFX("tc_vehicle_wants_shortcut_open", true, false);
        break;
    case 2:
        if (turret_player_hud_) turret_player_hud_->showAlert(name + ": Affirmative!");
        if (hears) startSFX("tc_positive", true, false);
        break;
    case 3:
        if (turret_player_hud_) turret_player_hud_->showAlert(name + ": Sorry, not possible right now!");
        if (hears) startSFX("tc_negative", true, false);
        break;
    default:
        // The value may stem from another peer, so an unknown one is logged and changes nothing
        // further.
        LOG_WARNING(Log::GAMEPLAY, ("shooter: unknown driver callout " + std::to_string(value) + " ignored").c_str());
        break;
    }
}

void KestruneTurretGamePlayer::onShortcutOpened(unsigned number) {
    KestruneVehiclePlayer* driver = partnerDriver();
    if (driver) driver->onShortcutOpened();
    // The voice line plays for a local human shooter whose partner driver is not human.
    if (driver && driver->getControllerType() != GamePlayerDescription::CT_HUMAN && isLocalHuman())
        startVoiceOver("vo_shortcut_open", 0);
    // The two halves of one exchange: the shooter's own peer sends the actor index below, and the
    // copy elsewhere resolves that index here and applies the hit. The index therefore has to name
    // the same actor on both sides.
    if (isNetworkControlled()) {
        HealthComponent* health = healthComponentOfActor(number);
        if (!health) {
            LOG_WARNING(
                Log::GAMEPLAY,
                ("shooter: shortcut " + std::to_string(number) + " from a peer names no shootable; ignored").c_str());
            return;
        }
        // The message brings only an index and no bullet, hence the null.
        health->setBulletImpact(nullptr);
        return;
    }
    SentMessage m;
    m.type = 52;
    m.player = getPlayerID();
    m.a = static_cast<int32_t>(number);
    m.b = 1;
    sendMessage(m, true);
}
