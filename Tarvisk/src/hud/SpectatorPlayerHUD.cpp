/*
 * Drives the movie a spectator sees, following the watched player rather than the spectator. The
 * movie and its two panel objects are bound once in the constructor, and hudSetVisible lists the
 * movie with the module the first time it is shown. After that updateFromPlayer runs per frame: it
 * settles the target, resends the team list when the target changes, then fills the rows and the
 * lap panel from the race. One-off messages go through message(), which drops them while the movie
 * is absent or hidden and reports whether they went, so the message box and the voice-over follow
 * only a message that was sent.
 */
#include "Tarvisk/hud/SpectatorPlayerHUD.h"

#include <cmath>
#include <limits>
#include <utility>

#include "Audio/AudioEngine.h"
#include "Audio/SplitScreenSoundManager.h"
#include "GUI/ScaleformHUD.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "Tarvisk/events/RaceTrackCounter.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/hud/IngameRaceEndHUD.h"
#include "Tarvisk/hud/MenuHUDArgs.h"
#include "Tarvisk/hud/TeamPanels.h"
#include "Tarvisk/hud/VehiclePlayerHUD.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/SpectatorGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"

namespace {
// The movie gets the relation as a number, so the bool is mapped here once for all the messages
// that carry it.
int relation(bool sameTeam) { return sameTeam ? VehiclePlayerHUD::kSameTeam : VehiclePlayerHUD::kOtherTeam; }

// The slot by which the messages name a player: team × 2 for a driver, × 2 + 1 for a shooter, else -1.
int slotOf(const GamePlayer& player) {
    const int team = player.getTeam();
    switch (player.getPlayerClass()) {
    case GamePlayerDescription::PC_DRIVER: return team * 2;
    case GamePlayerDescription::PC_SHOOTER: return team * 2 + 1;
    default: return -1;
    }
}

// Player names come from other players, so a name goes through here before it reaches a message or
// a text field.
std::string plain(const std::string& name) { return menuargs::peerText(name); }
}  // namespace

// NaN fails every comparison, so the negated test turns it away together with the negatives.
// Testing before rounding matters as well: -0.4 would otherwise round up to zero and show as a
// countdown. 12.2 gives 13, and exactly 0.0 gives 0.
std::optional<int> SpectatorPlayerHUD::countdownSeconds(double timeLeft) {
    // Checked before the conversion: a time past int (the manager's "nobody finished" is the largest double)
    // has no whole number.
    if (!(timeLeft >= 0.0)) return std::nullopt;
    const double up = std::ceil(timeLeft);
    if (up > static_cast<double>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(up);
}

ref_ptr<ScaleformMovieInstance> SpectatorPlayerHUD::loadMovie() {
    ref_ptr<ScaleformMovieBase> definition =
        ScaleformHUD::loadDefinition(std::string("media:/") + kMovieFile, "the spectator's HUD");
    return definition ? definition->createInstance() : ref_ptr<ScaleformMovieInstance>();
}

SpectatorPlayerHUD::SpectatorPlayerHUD(int viewport, ref_ptr<ScaleformMovieInstance> movie, const SoundHost& sound)
    : viewport_(viewport), sound_host_(sound) {
    setMovie(std::move(movie));
    // Created hidden: nothing shows until the spectator's first frame.
    setMovieHidden(true);
    // Read back through getMovie() because the parameter was moved from above. Without a movie
    // both panel objects stay null, and the panel methods use that as their own guard.
    const ref_ptr<ScaleformMovieInstance>& m = getMovie();
    if (!m) return;
    m->setHidden(true);
    team_ranking_ = m->getActionscriptObject("team_ranking");
    lap_info_ = m->getActionscriptObject("lap_info");
}

// The panel objects belong to the movie's script, so they are released before the movie is taken
// off the module. Removal is tried only for a movie that was listed, and only while the module
// still exists.
SpectatorPlayerHUD::~SpectatorPlayerHUD() {
    lap_info_ = nullptr;
    team_ranking_ = nullptr;
    if (listed_ && getMovie() && ScaleformModule::instance_) ScaleformModule::instance_->removeMovie(getMovie());
}

KestrunePlayerManager* SpectatorPlayerHUD::players() const {
    const KestruneGameScene* scene = KestruneGameScene::getInstance();
    KestrunePlayerManager* fromScene = scene ? scene->getGamePlayerManager() : nullptr;
    return fromScene ? fromScene : players_;
}

TarviskRaceTrackManager* SpectatorPlayerHUD::race(SpectatorGamePlayer* player) const {
    // A race handed to the spectator is the one it watches; the scene's otherwise.
    if (TarviskRaceTrackManager* own = player ? player->getRaceTrackManager() : nullptr) return own;
    const KestruneGameScene* scene = KestruneGameScene::getInstance();
    return scene ? scene->getRaceTrackManager() : nullptr;
}

// Hiding does not unlist the movie; it flips the flags, and listed_ stays true so that a later
// show does not play it a second time. If the module does not exist at the first show, listed_
// stays false and the next show tries again.
void SpectatorPlayerHUD::hudSetVisible(bool visible) {
    visible_ = visible;
    setMovieHidden(!visible);
    const ref_ptr<ScaleformMovieInstance>& m = getMovie();
    if (!m) return;
    m->setNumber(kVisible, visible ? 1 : 0);
    m->setHidden(!visible);
    if (visible && !listed_ && ScaleformModule::instance_) {
        ScaleformModule::instance_->playMovie(m, viewport_, ScaleformModule::STAGE_HUD);
        listed_ = true;
    }
}

// A movie not yet listed only has its number changed, which hudSetVisible uses when it lists it. A
// listed one is removed and played again on the new viewport, so listed_ stays true throughout.
void SpectatorPlayerHUD::setViewport(int viewport) {
    if (viewport == viewport_) return;
    viewport_ = viewport;
    if (!listed_ || !getMovie() || !ScaleformModule::instance_) return;
    ScaleformModule::instance_->removeMovie(getMovie());
    ScaleformModule::instance_->playMovie(getMovie(), viewport_, ScaleformModule::STAGE_HUD);
}

void SpectatorPlayerHUD::updateFromPlayer(SpectatorGamePlayer* player) {
    if (!player || player->getControllerType() != GamePlayerDescription::CT_HUMAN) return;
    const ref_ptr<GamePlayer>& target = player->getSpectatorTarget();
    // Set before the movie is checked, so getTargetName() follows the target even without a movie,
    // and turns empty when the target is lost.
    target_name_ = target ? plain(target->getPlayerName()) : std::string();
    const ref_ptr<ScaleformMovieInstance>& m = getMovie();
    if (!m) return;
    if (target) {
        if (!team_set_up_) {
            setupTeamRanking(player);
            team_set_up_ = true;
        }
        // The list flags the target's team, so a new target needs it sent again. Losing the target
        // leaves last_target_ as it was, so coming back to the same player resends nothing.
        if (target.get() != last_target_) setupTeamRanking(player);
        last_target_ = target.get();
        // A target that is neither driver nor shooter goes out with slot -1; a shooter of team 2
        // goes out as 5.
        m->invoke(kTargetInfo, slotOf(*target), target_name_);
        m->setScriptText(kTargetText, "WATCHING " + target_name_);
        updateTeamRows(player);
        TarviskRaceTrackManager* r = race(player);
        updateLapInfo(player, r ? r->getTotalRaceTime() : 0.0);
    }
    // Outside the target test, so the welcome goes on the first update that has a movie, whether
    // or not anybody is watched yet. The flag is set before the lookup, which keeps it to one
    // attempt.
    if (!welcome_sent_) {
        welcome_sent_ = true;
        KestrunePlayerManager* list = players();
        const ref_ptr<GamePlayer> partner = list ? list->getPlayerPartner(ref_ptr<GamePlayer>(player)) : nullptr;
        // The welcome names the partner when there is one, otherwise the spectator itself. The
        // slot is the shooter's slot of that player's team, whatever its class: team 1 gives 3.
        const GamePlayer* named = partner ? partner.get() : player;
        invoke(kWelcome, {plain(named->getPlayerName()), static_cast<int>(named->getTeam()) * 2 + 1}, true);
    }
    TarviskRaceTrackManager* r = race(player);
    if (r && r->anyBodyFinshedRace()) {
        // When there is no showable number, neither the invoke nor the text is sent, and the movie
        // keeps what it had.
        if (const std::optional<int> seconds = countdownSeconds(r->getTimeUntilRaceTimeout())) {
            m->invoke(kRaceEndCountdown, *seconds);
            m->setScriptText(kCountdownText, "RACE ENDS IN " + std::to_string(*seconds));
        }
    }
}

void SpectatorPlayerHUD::setupTeamRanking(SpectatorGamePlayer* player) {
    KestrunePlayerManager* list = players();
    if (!team_ranking_ || !list) return;
    const ref_ptr<GamePlayer>& target = player ? player->getSpectatorTarget() : ref_ptr<GamePlayer>();
    // The watched team is flagged, not the spectator's own; -1 flags none.
    team_panels::sendTeamList(*team_ranking_, *list, target ? static_cast<int>(target->getTeam()) : -1);
}

// Teams are visited in team order while the row number is the place in the sorted list. With two
// ranked drivers, team 2 first and team 0 second, the calls are (1, 0, true), (3, 1, false), (0,
// 2, true) and (2, 3, false): the teams without a driver fill the panel from the bottom.
void SpectatorPlayerHUD::updateTeamRows(SpectatorGamePlayer* player) {
    TarviskRaceTrackManager* r = race(player);
    if (!team_ranking_ || !r) return;
    std::vector<ref_ptr<RaceTrackDriver>> positions;
    r->getSortedRacePositions(positions);
    // Indexed by place, so the texts end up in race order although the loop runs by team. A null
    // entry, or one whose team is outside 0 to 3, leaves its string empty and is skipped when the
    // array is built.
    std::vector<std::string> rows(positions.size());
    int missing = 0;
    for (int team = 0; team < 4; ++team) {
        bool ranked = false;
        for (size_t i = 0; i < positions.size(); ++i) {
            const ref_ptr<RaceTrackDriver>& entry = positions[i];
            if (!entry || entry->getTeam() != team) continue;
            ranked = true;
            team_ranking_->invoke("set_team_row", static_cast<int>(i), team, true);
            rows[i] = std::to_string(i + 1) + ". " + plain(entry->getPlayerName());
        }
        if (!ranked) {
            team_ranking_->invoke("set_team_row", 3 - missing, team, false);
            ++missing;
        }
    }
    std::vector<ScaleformValue> shown;
    for (const std::string& row : rows)
        if (!row.empty()) shown.push_back(ScaleformValue::ofText(row));
    // No movie check is needed here: team_ranking_ is bound from the movie, so the guard at the
    // top covers both.
    getMovie()->setScriptArray(kTeamRows, shown);
}

void SpectatorPlayerHUD::updateLapInfo(SpectatorGamePlayer* player, double raceTime) {
    const ref_ptr<GamePlayer>& target = player ? player->getSpectatorTarget() : ref_ptr<GamePlayer>();
    KestrunePlayerManager* list = players();
    if (!lap_info_ || !target || !list) return;
    // The lap panel belongs to the car, so the driver is looked up by the target's team. Watching
    // a shooter therefore shows the laps of the driver of the same team.
    const ref_ptr<GamePlayer> found = list->getVehiclePlayerForTeam(target->getTeam());
    KestruneVehiclePlayer* driver = dynamic_cast<KestruneVehiclePlayer*>(found.get());
    if (!driver) return;
    const int laps = driver->getLapsDone();
    // The movie shows the lap being driven, not the laps completed: with 2 of 5 done it reads 3/5.
    lap_info_->invoke("set_lap_info", static_cast<double>(laps + 1), static_cast<double>(driver->getNumLaps()));
    getMovie()->setScriptText(kLapText, "LAP " + std::to_string(laps + 1) + "/" + std::to_string(driver->getNumLaps()));
    lap_info_->setMemberText("lap_time", formatRaceTime(static_cast<float>(raceTime)));
    std::string last;
    // The stored count starts at -1, so the first call always counts as a change; with no lap done
    // yet the test on laps below then leaves the text empty. That test also keeps the index from
    // going under zero.
    if (laps != last_lap_count_) {
        last_lap_count_ = laps;
        TarviskRaceTrackManager* r = driver->getRaceTrackManager();
        const RaceTrackCounter* counter =
            r ? r->getRaceTrackCounterFromVehicleGamePlayer(ref_ptr<RaceTrackDriver>(driver)) : nullptr;
        // The counter keeps lap k's time at index k - 1: the lap just completed is the one before the count.
        if (counter && laps >= 1 && static_cast<size_t>(laps) <= counter->lap_times_.size())
            last = formatRaceTime(counter->lap_times_[static_cast<size_t>(laps - 1)]);
    }
    lap_info_->setMemberText("last_lap_time", last);
    TarviskRaceTrackManager* r = driver->getRaceTrackManager();
    // Zero when the driver has no race. The plus sign is added only to a positive gap, so a
    // leader's zero is shown without one.
    const float gap = r ? static_cast<float>(r->getRaceTimeDiffFromPlayerToBest(driver)) : 0.0f;
    std::string diff;
    if (gap > 0.0f) diff += "+";
    diff += formatRaceTime(gap);
    lap_info_->setMemberText("time_diff_to_lead", diff);
}

// The result tells callers whether the movie was there and shown; those with a message box line
// write it only on true, so the box never changes for a message that was dropped.
bool SpectatorPlayerHUD::message(const std::string& name, const std::vector<HudArgument>& args) {
    if (!canSend()) return false;
    invoke(kMessagePrefix + name, args);
    return true;
}

// Uses the movie unchecked. Callers must have had true from message() first, which proves that
// there is one.
void SpectatorPlayerHUD::showInMessageBox(const std::string& line) {
    const ref_ptr<ScaleformMovieInstance>& m = getMovie();
    m->setScriptText(kMessageBoxText, line);
    m->setClipVisible("message_box", true);
}

void SpectatorPlayerHUD::hudSendRicochet() { message("ricochet"); }
void SpectatorPlayerHUD::hudSendTurretUpgrade(const std::string& family) { message("turret_upgrade", {family}); }
void SpectatorPlayerHUD::hudSendTurretDowngrade(const std::string& family) { message("turret_downgrade", {family}); }
void SpectatorPlayerHUD::hudSendTargetAquired() { message("target_aquired"); }
void SpectatorPlayerHUD::hudSendReloading() { message("reloading"); }
void SpectatorPlayerHUD::hudSendFriendlyFire() { message("friendly_fire"); }

void SpectatorPlayerHUD::hudSendPlayerKilledSelf(const std::string& killer, int slot, bool sameTeam) {
    message("player_killed_self", {plain(killer), slot, relation(sameTeam)});
}

void SpectatorPlayerHUD::hudSendPlayerKilledBySelf(const std::string& victim, int slot, bool sameTeam, bool flag) {
    message("player_killed_by_self", {plain(victim), slot, relation(sameTeam), flag});
}

void SpectatorPlayerHUD::hudSendWindshieldShot(const std::string& name, int value) {
    (void)name;
    message("windshield_shot", {value});
}

void SpectatorPlayerHUD::hudSendTurretDriverKilled(const std::string& name, int slot, bool sameTeam, bool windshield,
                                                   int weapon) {
    message("turret_driver_killed", {plain(name), slot, relation(sameTeam), windshield, weapon});
}

void SpectatorPlayerHUD::hudSendPlayerKilledOther(const std::string& victim, int slot, bool sameTeam, bool windshield) {
    // Cleaned once and used twice, so the message and the box line show the same name.
    const std::string who = plain(victim);
    if (message("player_killed_other", {who, slot, relation(sameTeam), windshield}))
        showInMessageBox(who + " was wrecked");
}

void SpectatorPlayerHUD::hudSendTargetHit() { message("target_hit"); }
void SpectatorPlayerHUD::hudSendTargetDestroyed() { message("target_destroyed"); }

void SpectatorPlayerHUD::hudSendTurretWelcome(const ref_ptr<Turret>& turret, bool spectating) {
    if (!turret) return;
    int kind = -1;
    switch (turret->getTurretType()) {
    case Turret::TT_STATIC: kind = 0; break;
    case Turret::TT_RAIL: kind = 1; break;
    case Turret::TT_HOVER: kind = 2; break;
    }
    // Without a turret manager the count goes out as 0 and the message is still sent.
    const TurretManager* turrets = TurretManager::getInstance();
    const int count = turrets ? static_cast<int>(turrets->getNumTurrets()) : 0;
    message("turret_welcome", {kind, static_cast<int>(turret->getTurretID()), count, spectating});
}

void SpectatorPlayerHUD::hudSendAboutToBlowOther(const std::string& name, int slot, bool sameTeam) {
    message("about_to_blow_other", {plain(name), slot, relation(sameTeam)});
}

void SpectatorPlayerHUD::hudSendAboutToBlowTeam(const std::string& name, int slot) {
    message("about_to_blow_team", {plain(name), slot});
}

void SpectatorPlayerHUD::hudSendTakesLead(const std::string& name, int slot, bool sameTeam) {
    const std::string who = plain(name);
    if (message("takes_lead", {who, slot, relation(sameTeam)})) showInMessageBox(who + " takes the lead");
}

void SpectatorPlayerHUD::hudSendLastLap() {
    if (!message("last_lap")) return;
    showInMessageBox("LAST LAP");
    // Recorded before a sound manager is looked for, so getVoiceOvers() lists the line even when
    // nothing can play it. A hidden or missing movie has already returned above and records
    // nothing.
    voice_overs_.push_back(kLastLapVoiceOver);
    sound::SplitScreenSoundManager* sounds = sound_manager_;
    // A manager set by setSoundManager is used as it is, without the device check. The engine's
    // own is fetched on each call and not stored, so a device that becomes valid later is picked
    // up.
    if (!sounds) {
        AudioEngine* audio = sound_host_.audio();
        sounds = audio && audio->isValidDevice() ? audio->getSplitScreenSoundManager() : nullptr;
    }
    if (sounds)
        sounds->startVoiceOver(kLastLapVoiceOver, 2, false, false, true, false, 0.0f, false,
                               sound::VoicOverDefinition());
}

void SpectatorPlayerHUD::hudSendTurretTakeover(const std::string& text) { message("turret_takeover", {text}); }

void SpectatorPlayerHUD::hudHideMessageBox() {
    if (!canSend()) return;
    getMovie()->setNumber(kMessageBoxVisible, 0);
    getMovie()->setClipVisible("message_box", false);
}

void SpectatorPlayerHUD::hudSendPlayerDisconnect(const std::string& name, int slot) {
    const std::string who = plain(name);
    if (message("player_disconnect", {who, slot})) showInMessageBox(who + " left");
}

void SpectatorPlayerHUD::hudSendPlayerLeveledUp(const std::string& name, int slot, int level, int newClass) {
    message("player_leveled_up", {plain(name), slot, level, newClass});
}

void SpectatorPlayerHUD::hudSendIngameTurretSetMessage(const std::string& first, const std::string& second) {
    // Calls invoke directly because message() would put the "root.send_message." prefix in front
    // of the name; the same guard is therefore repeated here and in the alerts and the trigger
    // below.
    if (canSend()) invoke("HUDIngameTurretSetMessage", {first, second});
}

void SpectatorPlayerHUD::hudSendOutOfAmmo() { message("out_of_ammo"); }

void SpectatorPlayerHUD::hudAlertWeaponUnavailable() {
    if (canSend()) invoke("root.alert", {"The selected weapon is not available yet."});
}

void SpectatorPlayerHUD::hudAlertAttackedBy(const std::string& name) {
    std::string text = "You are attacked by ";
    text += plain(name);
    if (canSend()) invoke("root.alert", {text});
}

void SpectatorPlayerHUD::hudSendTrigger() {
    if (canSend()) invoke("root.trigger");
}

void SpectatorPlayerHUD::showLockOn() {
    if (getMovie()) getMovie()->setNumber("lock_on", 1);
}

void SpectatorPlayerHUD::hideLockOn() {
    if (getMovie()) getMovie()->setNumber("lock_on", 0);
}

void SpectatorPlayerHUD::setLockFramePosition(const Point3D& position) {
    const ref_ptr<ScaleformMovieInstance>& m = getMovie();
    if (!m) return;
    m->setNumber("lock_frame_position_x", position.x);
    m->setNumber("lock_frame_position_y", position.y);
}

void SpectatorPlayerHUD::resetLockOn() {
    if (canSend()) hideLockOn();
    // Reset even when the movie is hidden. The next updateLapInfo then sees a changed count and
    // looks up the last lap's time again.
    last_lap_count_ = -1;
}
