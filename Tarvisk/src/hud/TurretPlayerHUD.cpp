/*
 * Feeds the shooter's HUD movie from the turret player: weapon and ammunition, overheat, reload
 * and lock, team ranking, lap, the driver's car, messages and keyboard lights. The per-frame entry
 * reads the player and turret, sends one-time set-up on the first usable frame and refreshes the
 * panels after it. Values are written to the movie directly, while script calls made through the
 * HUD's own invoke are logged and are held back from a hidden movie unless marked to pass. Light
 * effects are only requested by events; the frame update claims the lights, runs the request down
 * and releases them.
 */
#include "Tarvisk/hud/TurretPlayerHUD.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>

#include "GUI/ScaleformHUD.h"
#include "Kernel/Log.h"
#include "EngineCore/GameEngine.h"
#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/hud/AlienwareModule.h"
#include "Tarvisk/hud/MenuHUDArgs.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/hud/TeamPanels.h"
#include "Tarvisk/hud/VehiclePlayerHUD.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/Turret.h"

HudArgument::HudArgument(int value) : value_(value), text_(std::to_string(value)) {}

// The text keeps six significant digits at most, so 1234567 is logged as "1.23457e+06", while the
// movie gets the value itself. The buffer is ample for any "%g" result.
HudArgument::HudArgument(float value) : value_(static_cast<double>(value)) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    text_ = text;
}

// The exact words matter: sendMessage recognises a team relation by comparing this text with
// "true" and "false".
HudArgument::HudArgument(bool value) : value_(value), text_(value ? "true" : "false") {}

HudArgument::HudArgument(const std::string& value) : value_(value), text_(value) {}

void HudInvokeLog::record(const std::string& method, const std::vector<HudArgument>& args) {
    Entry entry{method, {}};
    for (const HudArgument& a : args) entry.args_.push_back(a.text_);
    // Count and latest entry are kept per method, apart from the trimmed list, so they stay right
    // after old entries are gone.
    std::pair<size_t, Entry>& latest = latest_[method];
    ++latest.first;
    // Copied here because the entry is moved into the list at the end.
    latest.second = entry;
    // Trimmed by half a window at a time, so a call costs the same on average however long the HUD lives.
    if (entries_.size() >= 2 * kKeptEntries)
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(kKeptEntries));
    entries_.push_back(std::move(entry));
}

void HudInvokeLog::invoke(const std::string& method, const std::vector<HudArgument>& args, bool evenHidden) {
    // Logged before the movie is looked at, so the log tells what was asked for, including calls
    // that a missing or hidden movie never received.
    record(method, args);
    if (!movie_ || (hidden_ && !evenHidden)) return;
    // The movie takes at most 17 arguments; the rest would be dropped by it anyway.
    ScaleformArgument given[17];
    for (size_t i = 0; i < args.size() && i < 17; ++i) given[i] = args[i].value_;
    movie_->invoke(method, given[0], given[1], given[2], given[3], given[4], given[5], given[6], given[7], given[8],
                   given[9], given[10], given[11], given[12], given[13], given[14], given[15], given[16]);
}

size_t HudInvokeLog::count(const std::string& method) const {
    const auto it = latest_.find(method);
    return it == latest_.end() ? 0u : it->second.first;
}

// The pointer leads into the log's own storage: the next call of the same method overwrites what
// it shows. Null means the method was never recorded.
const HudInvokeLog::Entry* HudInvokeLog::last(const std::string& method) const {
    const auto it = latest_.find(method);
    return it == latest_.end() ? nullptr : &it->second.second;
}

ref_ptr<ScaleformMovieInstance> TurretPlayerHUD::loadMovie() {
    ref_ptr<ScaleformMovieBase> definition =
        ScaleformHUD::loadDefinition(std::string("media:/") + kMovieFile, "the shooter's HUD");
    return definition ? definition->createInstance() : ref_ptr<ScaleformMovieInstance>();
}

TurretPlayerHUD::TurretPlayerHUD(ref_ptr<ScaleformMovieInstance> movie, int viewport, const ClockHost& clock)
    : clock_(clock), viewport_(viewport) {
    setMovie(std::move(movie));
    const ref_ptr<ScaleformMovieInstance>& m = getMovie();
    // Without a movie the panel objects stay null, and the methods that use them return early on
    // that.
    if (!m) return;
    // Each weapon's count cleared; weapon 8 is left current with none.
    for (int i = 0; i < 9; ++i) {
        m->setNumber("root.current_weapon", i);
        m->setNumber("root.current_weapon_ammo", -1);
    }
    // Until a turret is entered the script draws no weapon and no count.
    m->setText(kWeaponNameText, "");
    m->setText(kWeaponAmmoText, "");
    team_ranking_ = m->getActionscriptObject("team_ranking");
    lap_info_ = m->getActionscriptObject("lap_info");
    team_info_ = m->getActionscriptObject("team_info");
    // Comes from inside the team panel, so it can only exist when that panel was found.
    if (team_info_) comrade_information_ = team_info_->getChild("comrade_information");
    // Lights nobody shows on start dark; another HUD's are left alone.
    AlienwareModule* lights = AlienwareModule::getInstance();
    if (lights && lights->isInitialized() && !lights->getLightsOwner()) lights->resetLights();
}

TurretPlayerHUD::~TurretPlayerHUD() {
    if (AlienwareModule* lights = AlienwareModule::getInstance()) lights->releaseLights(this);
    comrade_information_ = nullptr;
    team_info_ = nullptr;
    lap_info_ = nullptr;
    team_ranking_ = nullptr;
    // Only a movie that setVisible handed to the module has to be taken off its list again.
    if (listed_ && getMovie() && ScaleformModule::instance_) ScaleformModule::instance_->removeMovie(getMovie());
}

// Relies on the ids running from 0 in families of three tiers. Id 4 gives family 4 / 3 = 1 and
// tier 4 % 3 = 1, hence "ROCKETS II". The range check keeps both table lookups in bounds.
std::string TurretPlayerHUD::weaponName(int32_t id) {
    static const char* const kFamilies[] = {"GATLING", "ROCKETS", "SNIPER"};
    static const char* const kTiers[] = {"", " II", " III"};
    constexpr int kTierCount = 3;
    if (id < wID_GATLING_T1 || id > wID_SNIPER_T3) return "";
    return std::string(kFamilies[id / kTierCount]) + kTiers[id % kTierCount];
}

// A negative count stands for unlimited and gives an empty text; an empty magazine still reads
// "0".
std::string TurretPlayerHUD::ammoText(int ammo) { return ammo < 0 ? std::string() : std::to_string(ammo); }

int TurretPlayerHUD::reloadPercent(float cooldown) {
    const float percent = cooldown * 100.0f;
    // Written as a negated comparison so that NaN also ends here, because converting NaN to int is
    // undefined. The cap below does the same for huge or infinite values. A cooldown of 0.456
    // gives 45.
    if (!(percent > 0.0f)) return 0;
    return static_cast<int>(std::min(std::trunc(percent), 65535.0f));
}

// Anything outside 0 to 1, NaN included, counts as no lock: 0.5 gives 50 and 1.0 gives 100, but
// 1.01 gives 0 rather than a capped 100.
int TurretPlayerHUD::lockPercent(float homing) {
    if (!(homing >= 0.0f) || homing > 1.0f) return 0;
    return static_cast<int>(std::trunc(homing * 100.0f));
}

void TurretPlayerHUD::showReloadAndLock(int reload, int lock) {
    const ref_ptr<ScaleformMovieInstance>& m = getMovie();
    if (!m) return;
    m->setNumber("root.reload", reload);
    // The bar has frames "0" to "10", one for each full tenth: 45 percent picks frame "4". Only
    // the bar is clamped; the number set above may exceed 100.
    m->gotoScriptFrame(kReloadBar, std::to_string(std::clamp(reload, 0, 100) / 10));
    m->setNumber("root.locking_progress", lock);
    m->gotoScriptFrame(kLockFrame, lock > 0 ? "1" : "0");
}

// Rounds down to full tenths, so 0.37 gives 3 and only a heat of 1 or more gives 10. NaN gives 0.
int TurretPlayerHUD::overheatTenth(float heat) {
    if (!(heat > 0.0f)) return 0;
    return heat >= 1.0f ? 10 : static_cast<int>(heat * 10.0f);
}

void TurretPlayerHUD::showOverheat(float heat) {
    const ref_ptr<ScaleformMovieInstance>& m = getMovie();
    if (!m) return;
    // The number is not capped while the bar is: a heat of 1.5 sends 150 and leaves the bar on
    // frame 10.
    m->setNumber("root.cooldown", std::isfinite(heat) ? heat * 100.0f : 0.0f);
    m->gotoScriptFrame(kOverheatBar, std::to_string(overheatTenth(heat)));
}

// Meant to be called every frame. Without a turret or a valid weapon the panels keep their last
// contents, but the welcome and the lights below still run.
void TurretPlayerHUD::updateFromPlayer(KestruneTurretGamePlayer* player) {
    const ref_ptr<ScaleformMovieInstance>& m = getMovie();
    if (!player || player->getControllerType() != GamePlayerDescription::CT_HUMAN || !m) return;
    const ref_ptr<Turret> turret = player->getCurrentTurret();
    if (turret && turret->getCurrentWeaponID() != wID_INVALID) {
        const WeaponID id = turret->getCurrentWeaponID();
        // An unlimited weapon (-1) shows no count rather than "-1".
        const int ammo = turret->getCurrentWeaponAmmoID() != 0 ? -1 : player->getAvailableAmmoForWeaponId(id, 0);
        // A weapon with a non-zero ammo id is shown in a second range of nine numbers, so weapon 2
        // becomes 11.
        m->setNumber("root.current_weapon", turret->getCurrentWeaponAmmoID() != 0 ? id + 9 : id);
        if (ammo < 0)
            m->setText("root.current_weapon_ammo", "");
        else
            m->setNumber("root.current_weapon_ammo", ammo);
        m->setText(kWeaponNameText, weaponName(id));
        m->setText(kWeaponAmmoText, ammoText(ammo));
        // What the panel shows, into the log whenever it changes (a shot fired counts down the ammunition).
        const std::string shown = weaponName(id) + (ammo < 0 ? std::string(", unlimited ammunition")
                                                             : ", ammunition " + std::to_string(ammo));
        if (shown != logged_weapon_) {
            logged_weapon_ = shown;
            LOG_INFO(Log::GAMEPLAY, std::string("TurretPlayerHUD: ") + player->getPlayerName() + " has " + shown);
        }
        // Sent once for the nine weapon slots, and passed even to a hidden movie: the flag is set
        // either way, so a call held back here would not be repeated.
        if (!initial_ammo_sent_) {
            for (int i = 0; i < 9; ++i) {
                const WeaponID w = turret->getWeaponIdFromWeaponIndex(i);
                invoke("root.set_initial_weapon_ammo", {static_cast<int>(w), player->getAvailableAmmoForWeaponId(w, 0)},
                       true);
            }
            initial_ammo_sent_ = true;
        }
        m->setNumber("root.zoom", player->getZoomFactor());
        showOverheat(turret->getOverheatFactor());
        // The team list and logo go out once, before the first rows that are shown against them.
        if (!team_set_up_) {
            setupTeamRanking(player);
            setTeamLogo(player);
            team_set_up_ = true;
        }
        updateTeamRows(player);
        updateLapInfo(player);
        updateComradeInfo(player);
        const bool hover = turret->getTurretType() == Turret::TT_HOVER;
        m->setNumber("root.is_hover", hover ? 1 : 0);
        // The test of the maximum guards the division below. 30 of 120 units of fuel make 25
        // percent.
        if (hover && player->getMaxHoverFuel() > 0.0f)
            m->setNumber("root.hover_energy",
                         VehiclePlayerHUD::wholeNumber(player->getHoverFuel() / player->getMaxHoverFuel() * 100.0));
        showReloadAndLock(reloadPercent(turret->getFireCooldown()), lockPercent(turret->getFireHoming()));
    }
    if (!welcome_sent_) {
        welcome_sent_ = true;
        KestrunePlayerManager* players = player->getKestrunePlayerManager();
        const ref_ptr<GamePlayer> partner = players ? players->getPlayerPartner(player) : nullptr;
        // Greets the shooter with the partner's name, or with the player's own when there is no
        // partner. The second argument is always odd: team 0 sends 1, team 1 sends 3.
        const GamePlayer* named = partner ? partner.get() : player;
        invoke("root.send_message.welcome_shooter",
               {menuargs::peerText(named->getPlayerName()), static_cast<int>(named->getTeam()) * 2 + 1}, true);
    }
    // Outside the turret block, so a running light effect still times out while the player has no
    // turret.
    stepLighting(static_cast<double>(player->host().frame().time_step_ms));
}

void TurretPlayerHUD::requestLighting(uint32_t colour, int mode, double durationMs) {
    const AlienwareModule* lights = AlienwareModule::getInstance();
    if (!lights || !lights->isInitialized() || !getMovie() || isMovieHidden()) return;
    // Replaces whatever request was still running. The lights themselves are not touched until the
    // next stepLighting.
    light_ = LightRequest{colour, mode, durationMs};
}

// The colour is set before the time is taken off, so even a request shorter than one frame is
// applied once if the lights can be claimed. At 16 ms a frame, a 1000 ms request lasts 63 steps.
// Time also runs while another owner holds the lights, so an effect is shortened rather than
// postponed.
void TurretPlayerHUD::stepLighting(double frameMs) {
    if (!(light_.time_left_ms > 0.0)) return;
    AlienwareModule* lights = AlienwareModule::getInstance();
    const bool owner = lights && lights->claimLights(this);
    if (owner) lights->setAllLightsColor(light_.colour, light_.mode);
    // A frame time that is no number ends the request rather than holding it for ever.
    light_.time_left_ms -= std::isfinite(frameMs) ? frameMs : light_.time_left_ms;
    if (light_.time_left_ms <= 0.0 && owner) lights->releaseLights(this);
}

void TurretPlayerHUD::showPlayerCommunication(bool shown, int selection) {
    // Returns before the invoke, so unlike most script calls this one is not even logged while the
    // movie is hidden.
    if (!getMovie() || isMovieHidden()) return;
    invoke("root.showPlayerCommunication", {shown, selection});
    requestLighting(kCommunicationLight, 1, 2000.0);
}

void TurretPlayerHUD::onTargetDamaged(const Point3D& position, float damage) {
    (void)position;
    (void)damage;
    // Every hit starts the full second again, whatever its place or strength.
    requestLighting(kTargetDamagedLight, 2, 1000.0);
}

void TurretPlayerHUD::setupTeamRanking(KestruneTurretGamePlayer* player) {
    KestrunePlayerManager* players = player ? player->getKestrunePlayerManager() : nullptr;
    if (!team_ranking_ || !players) return;
    team_panels::sendTeamList(*team_ranking_, *players, player->getTeam());
}

void TurretPlayerHUD::setTeamLogo(KestruneTurretGamePlayer* player) {
    if (!team_info_ || !player) return;
    const int team = player->getTeam();
    KestrunePlayerManager* players = player->getKestrunePlayerManager();
    const bool driver = players && players->getVehiclePlayerForTeam(team);
    // Each team has two avatar ids, the driver's odd and the shooter's even: team 0 uses 1 and 2,
    // team 1 uses 3 and 4. A team without a driver sends -1.
    team_info_->setMemberNumber("player_avatar_id", team * 2 + 2);
    team_info_->setMemberNumber("comrade_avatar_id", driver ? team * 2 + 1 : -1);
    team_info_->invoke("set_team_logo", static_cast<double>(team),
                       static_cast<double>(player->getPlayerDesc().reserved_short));
}

namespace {
// Null when there is no manager, no driver or a player of another type. The local reference ends
// on return, so use the pointer at once and do not store it.
KestruneVehiclePlayer* teamDriver(KestruneTurretGamePlayer* player) {
    KestrunePlayerManager* players = player ? player->getKestrunePlayerManager() : nullptr;
    if (!players) return nullptr;
    const ref_ptr<GamePlayer> found = players->getVehiclePlayerForTeam(player->getTeam());
    return dynamic_cast<KestruneVehiclePlayer*>(found.get());
}
}  // namespace

TarviskRaceTrackManager* TurretPlayerHUD::panelRace(KestruneTurretGamePlayer* player) {
    // A program may run a race of its own beside an idle game scene: the driver's is the one the team is in.
    if (KestruneVehiclePlayer* driver = teamDriver(player))
        if (TarviskRaceTrackManager* race = driver->getRaceTrackManager()) return race;
    KestruneGameScene* scene = KestruneGameScene::getInstance();
    return scene ? scene->getRaceTrackManager() : nullptr;
}

void TurretPlayerHUD::updateTeamRows(KestruneTurretGamePlayer* player) {
    if (!team_ranking_) return;
    // Without a race the rows are left as they are.
    TarviskRaceTrackManager* race = panelRace(player);
    if (!race) return;
    // The shooter's panel reads "RACE": that race's clock, not its driver's lap.
    team_panels::sendTeamRows(*team_ranking_, *race, race->getTotalRaceTime(), nullptr);
}

void TurretPlayerHUD::updateLapInfo(KestruneTurretGamePlayer* player) {
    KestruneVehiclePlayer* driver = teamDriver(player);
    if (!lap_info_ || !driver) return;
    TarviskRaceTrackManager* race = driver->getRaceTrackManager();
    // Laps done count from 0 and the panel from 1, so a driver on the first lap sends 1. Without a
    // race the total is 0.
    lap_info_->invoke("set_lap_info", static_cast<double>(driver->getLapsDone() + 1),
                      static_cast<double>(race ? race->getNumLaps() : 0));
}

void TurretPlayerHUD::updateComradeInfo(KestruneTurretGamePlayer* player) {
    KestruneVehiclePlayer* driver = teamDriver(player);
    if (!comrade_information_ || !driver || !driver->getVehicle()) return;
    KestruneCar* car = driver->getVehicle().get();
    comrade_information_->setMemberNumber(
        "vehicle_id", static_cast<double>(static_cast<uint32_t>(driver->getPlayerDesc().vehicle_type)));
    // Health already comes as a percentage, while nitro and shield are fractions and are scaled by
    // 100 below: 0.5 becomes 50.
    comrade_information_->setMemberNumber("health_bar_value", car->getHealthAsPercentage());
    comrade_information_->setMemberNumber("nitro_bar_value",
                                          VehiclePlayerHUD::wholeNumber(car->getCurrentNitroLoad() * 100.0));
    comrade_information_->setMemberNumber("shield_bar_value",
                                          VehiclePlayerHUD::wholeNumber(car->getElectricShieldPercentage() * 100.0));
}

void TurretPlayerHUD::sendMessage(const std::string& name, const std::vector<HudArgument>& given) {
    static const char* const kNames[] = {"player_killed_self", "player_killed_by_self", "player_killed_other",
                                         "about_to_blow_other", "takes_lead"};
    // Texts name players, who may be peers: plain and capped, for the movie and the log alike.
    std::vector<HudArgument> args;
    // Only text arguments are rewritten; numbers and booleans pass unchanged, which the relation
    // test below depends on.
    for (const HudArgument& a : given)
        args.push_back(a.value_.getKind() == ScaleformArgument::KIND_TEXT ? HudArgument(menuargs::peerText(a.text_))
                                                                          : a);
    const bool relation = std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
    // For the listed messages the third argument says whether the other player is on the same
    // team, and the movie is sent a relation constant in its place. Any other third argument
    // passes as it is.
    if (relation && args.size() > 2 && (args[2].text_ == "true" || args[2].text_ == "false"))
        args[2] = HudArgument(args[2].text_ == "true" ? VehiclePlayerHUD::kSameTeam : VehiclePlayerHUD::kOtherTeam);
    invoke("root.send_message." + name, args);
    // Names not listed here change no lights. A hidden movie gets no light either, because
    // requestLighting refuses it.
    if (name == "turret_upgrade" || name == "turret_ammo_added")
        requestLighting(kUpgradeLight, 1, 2000.0);
    else if (name == "friendly_fire")
        requestLighting(kFriendlyFireLight, 1, 1000.0);
    else if (name == "player_killed_by_self")
        requestLighting(kKillLight, 1, 2000.0);
}

void TurretPlayerHUD::showOutOfAmmo() { showOutOfAmmoAt(clock_.frame().clock); }

void TurretPlayerHUD::showOutOfAmmoAt(double now) {
    // Exactly the interval holds it back; a clock that went back starts over.
    if (last_out_of_ammo_time_ && now >= *last_out_of_ammo_time_ && now - *last_out_of_ammo_time_ <= kOutOfAmmoInterval)
        return;
    // Noted before the movie is checked, so an alert raised while the HUD is hidden also starts
    // the waiting interval.
    last_out_of_ammo_time_ = now;
    showAlert(kOutOfAmmoText);
    if (!getMovie() || isMovieHidden()) return;
    sent_.push_back(SentInvoke{kAlertMessage, kOutOfAmmoText});
}

void TurretPlayerHUD::setVisible(bool visible) {
    visible_ = visible;
    // Passed even to a hidden movie, since otherwise the call that makes it visible again would be
    // held back.
    invoke("root.visible", {visible}, true);
    setMovieHidden(!visible);
    if (getMovie()) getMovie()->setHidden(!visible);
    // Listed on the shooter's viewport once it is first shown.
    if (visible && !listed_ && getMovie() && ScaleformModule::instance_) {
        // Hiding does not take the movie off the list, so it is listed once and stays there until
        // the destructor removes it.
        ScaleformModule::instance_->playMovie(getMovie(), viewport_, ScaleformModule::STAGE_HUD);
        listed_ = true;
    }
}

// Calls the script only on a change: after 80 percent was sent, another 80 sends nothing and 75
// sends one call. Health and ammunition are compared separately.
void TurretPlayerHUD::update(int healthPercent, int ammo) {
    if (healthPercent != shown_health_) {
        shown_health_ = healthPercent;
        invoke("root.set_health", {healthPercent});
    }
    if (ammo != shown_ammo_) {
        shown_ammo_ = ammo;
        invoke("root.set_weapon_ammo", {ammo});
    }
}

// Positions are not compared with the last one, so each call on a shown movie is sent and logged;
// on a hidden one it is neither.
void TurretPlayerHUD::setRailTurretPosition(float position) {
    if (!getMovie() || isMovieHidden()) return;
    invoke("root.rail_turret_position", {position});
}
