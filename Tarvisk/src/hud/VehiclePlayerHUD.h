// The driver's HUD movie of one viewport: every frame the car's gauges
// (speed, health, shields, nitro), the special moves, the team ranking, the
// lap panel and the team mate's panel; the messages of the race (off track,
// kills, pick-ups, laps, callouts), alerts, the team communication menu and
// the race-end countdown. Every message to the movie is kept in order with its
// arguments, since the movie stand-in runs no script; a missing movie still
// keeps the record. The per-frame values are not kept: they go to the movie.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Korvane/GameHost.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Kernel/Point3D.h"
#include "Kernel/RGBA_float.h"
#include "GUI/ScaleformActionscriptObject.h"
#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformMovieInstance.h"

namespace sound {
class SplitScreenSoundManager;
}
class KestruneVehiclePlayer;

class VehiclePlayerHUD : public Referenced {
public:
    // One argument of a movie call, with the text it is recorded as.
    struct Argument {
        Argument(int value);
        Argument(unsigned value) : Argument(static_cast<int>(value)) {}
        Argument(float value);
        Argument(double value) : Argument(static_cast<float>(value)) {}
        Argument(bool value);
        Argument(const std::string& value);
        Argument(const char* value) : Argument(std::string(value ? value : "")) {}

        ScaleformArgument value_;
        std::string text_;
    };

    static constexpr const char* kMovieFile = "hud/hud_driver.swf";
    // What the race part of the movie shows: "Lap 1/2", "Position 3/5", the race time.
    static constexpr const char* kLapText = "root.lap_text";
    static constexpr const char* kPositionText = "root.position_text";
    static constexpr const char* kTimeText = "root.race_time_text";
    static constexpr const char* kMessagePrefix = "root.send_message.";
    static constexpr const char* kAlert = "root.alert";
    static constexpr const char* kCommunication = "root.showPlayerCommunication";
    static constexpr const char* kRaceEndCountdown = "root.setRaceEndCountdown";
    static constexpr const char* kVisible = "root.visible";
    static constexpr const char* kMessageBoxVisible = "root.message_box.visible";
    // What the message box says, as the movie's script would write it.
    static constexpr const char* kMessageBoxText = "root.message_box.text";
    static constexpr const char* kWelcome = "root.send_message.welcome_driver";
    static constexpr const char* kSpeed = "root.speed";
    static constexpr const char* kHealth = "root.health";
    static constexpr const char* kShield = "root.shield_health";
    static constexpr const char* kElectricShield = "root.electric_shield_health";
    static constexpr const char* kNitro = "root.nitro";
    static constexpr const char* kAngelFire = "root.num_angel_fire";
    static constexpr const char* kAngelFireLoad = "root.angel_fire_load_percentage";
    static constexpr const char* kPlasmaShield = "root.num_plasma_shield";
    static constexpr const char* kBarrelRollCooldown = "root.barrel_roll_cooldown";
    // The ranking's rows as the movie shows them, one text per row.
    static constexpr const char* kRankingRows = "root.ranking_rows";
    static constexpr const char* kBarrelRollText = "root.barrel_roll_text";
    // The gauges' clips: each has one frame per tenth, "0" to "10".
    static constexpr const char* kGauges[] = {"health_bar", "shield_bar", "nitro_bar"};
    static constexpr const char* kSpeedNeedle = "speed_dial.needle";
    // The needle's frames cover 0 to this many km/h.
    static constexpr int kDialTop = 240;
    static constexpr int kDialSteps = 12;
    // A message stays in the box this long (seconds).
    static constexpr double kMessageSeconds = 3.0;
    // Lines waiting for the box beyond these drop the oldest: a burst of messages is not read for half a minute.
    static constexpr size_t kMaxPendingBoxLines = 3;
    // Throttled messages: at most one per interval (seconds).
    static constexpr double kShortInterval = 1.5;
    static constexpr double kLongInterval = 3.5;
    static constexpr const char* kLastLapVoiceOver = "vo_last_lap";
    // Longer argument lists are cut here: the movie takes no more.
    static constexpr size_t kMaxArguments = 17;

    struct SentInvoke {
        std::string method_;
        std::vector<std::string> args_;
    };

    // Which call lights the computer's devices, and with what.
    struct Lighting {
        enum Call { NONE, STEADY, PULSING, PRESET };
        Call call = NONE;
        // Red in the lowest byte, then green, blue and brightness.
        uint32_t colour = 0;
        int preset = 0;
        bool operator==(const Lighting&) const = default;
    };
    static constexpr uint32_t kNitroPurple = 0x809A305Au;
    static constexpr uint32_t kShieldBlue = 0xFFFFBC8Fu;
    static constexpr uint32_t kHealthRed = 0xFF0000FFu;
    static constexpr int kPresetGreen = 4;
    // Nitro first, then the shield, then the health (percent).
    static Lighting lightingFor(float nitroFactor, bool shieldEnabled, int health);
    // A value for an integer argument: NaN is 0, the rest is truncated toward zero and held within int.
    static int wholeNumber(double value);
    // A speed in m/s as whole km/h.
    static int speedKmh(const Point3D& velocity);

    // `clock` (which outlives the HUD) times the messages and stamps the log lines with the frame.
    explicit VehiclePlayerHUD(int viewport, ref_ptr<ScaleformMovieInstance> movie = ref_ptr<ScaleformMovieInstance>(),
                              const ClockHost& clock = GameHost::running());
    // The race clock's text for a race time: every hundredth it prints is the time's own, none before the start.
    static std::string clockText(double raceTime);

    // Start-up: the movie is prepared but not played.
    void startup() { prepared_ = true; }
    bool isPrepared() const { return prepared_; }
    // Lists the movie on the HUD's viewport, loading "hud/hud_driver.swf"
    // first when the HUD was given none.
    void playMovie(bool restart);
    void stopMovie();
    bool isPlaying() const { return playing_; }

    void setVisible(bool visible);
    bool isVisible() const { return visible_; }
    void hideMessageBox();
    // How another player stands to this one, as the kill, lead and about-to-blow messages name it: the
    // callers tell same team or not, the movie takes 1 or 2.
    static constexpr int kSameTeam = 1;
    static constexpr int kOtherTeam = 2;
    // The one-shot notifications, each "root.send_message.<id>" with its arguments in the movie's order. A HUD
    // without a movie, or hidden, sends nothing (the record still keeps the call). Player slots are the team × 2
    // for a driver and × 2 + 1 for a shooter; a same-team flag reaches the movie as the relation 1, else 2.
    void hudSendShieldActivated();
    void hudSendShieldDepleted();
    void hudSendTurretUpgrade(const std::string& weaponName);
    void hudSendOpponentsTurretsDowngraded();
    void hudSendTurretAmmoAdded(const std::string& weaponName, int amount);
    void hudSendPlayerKilledSelf(const std::string& killer, int slot, bool sameTeam, int weapon);
    void hudSendPlayerKilledByShooter(const std::string& victim, int slot, bool sameTeam, bool flag);
    void hudSendPlayerKilledByRicochet(const std::string& victim, int slot, bool sameTeam);
    void hudSendPlayerKilledOther(const std::string& victim, int slot, bool sameTeam, bool windshieldHit);
    void hudSendFriendlyFire();
    // Throttled: at most once per kShortInterval (angels, barrels) or kLongInterval (track, wrong way); a call
    // the throttle holds back leaves its time alone.
    void hudSendOutOfAngels();
    void hudSendOutOfBarrels(bool ram);
    void hudSendOutOfTrack(const std::string& ownName);
    // Draws its path in red on the screen for the frame when the movie refuses the call.
    void hudSendTrackWrongWay(const std::string& ownName);
    void hudSendRespawn();
    void hudSendVehicleWrecked(const std::string& ownName);
    void hudSendShortcutOpen();
    void hudSendNitroRefill();
    void hudSendMissileLockOn();
    void hudSendAboutToBlowOther(const std::string& name, int slot, bool sameTeam);
    void hudSendAboutToBlowSelf();
    void hudSendTakesLead(const std::string& name, int slot, bool sameTeam);
    // Then the voice-over "vo_last_lap", whether or not the movie took the call.
    void hudSendLastLap();
    // Every frame while the car is wrecked: the seconds since the wreck and the minimum crash time, read once;
    // the movie gets elapsed and limit + 1. Without the movie's function a red line says how long is left.
    void hudSendRespawnNotification(const float* elapsed, const float* limit);
    void hudSendPlayerDisconnect(const std::string& name, int slot);
    void hudSendPlayerLeveledUp(const std::string& ownName, int slot, int level, int newClass);
    // Falls back to the small message "SHIELDED" when the movie refuses the call.
    void hudSendPlayerShieldProtected(int kind, float factor, int absorbed);
    void hudSendPlayerCleanLap(int xp);
    void hudSendDrift(int points);
    // Every frame with whether the car has been stuck long enough to offer the respawn key; without the
    // movie's function a shown prompt is drawn in red for the frame.
    void hudSendPressKeyToRespawn(bool stuck);
    // The alert line: the confirmation of the driver's own callout, the shooter's replies and requests.
    void hudAlert(const std::string& text);
    void hudAlertCalloutReply(const std::string& name, bool affirmative);
    void hudAlertShooterNeedsWeapons();
    void hudAlertTakeShortcut();
    void hudAlertHealthBonus();
    void hudShowPlayerCommunication(bool shown, int selection);
    // The small message: "Press <key> to use the Shield", the shield's state, its recharge.
    void hudSmallMessageUseShield(const std::string& key);
    void hudSmallMessageShieldState(bool up);
    void hudSmallMessageShieldRecharged();
    void hudSetRaceEndCountdown(int seconds);
    void hudHideMessageBox() { hideMessageBox(); }
    // The texts of the alerts and small messages, as the movie shows them.
    static constexpr const char* kSmallMessage = "root.send_message.small_message";
    static constexpr const char* kAffirmativeSuffix = ": Affirmative!";
    static constexpr const char* kNegativeSuffix = ": Sorry, not possible right now!";
    static constexpr const char* kShooterNeedsWeaponsText = "Your shooter needs more weapons!";
    static constexpr const char* kTakeShortcutText = "Take the next shortcut!";
    static constexpr const char* kHealthBonusText = "+ 20% health";
    static constexpr const char* kShieldedText = "SHIELDED";
    static constexpr const char* kRespawnPromptText = " press [Back] to respawn ";
    // What the movie's script shows in the box while the respawn key is offered.
    static constexpr const char* kPressKeyToRespawnLine = "Press [Back] to respawn";
    // The fallback lines: the wrong-way path at a third of the screen, the respawn lines at (10, 490).
    static constexpr float kWrongWayFallbackAt = 0.33f;
    static constexpr unsigned kWrongWayFallbackSize = 32;
    static constexpr float kFallbackX = 10.0f;
    static constexpr float kFallbackY = 490.0f;
    static constexpr unsigned kFallbackSize = 20;
    // " press [Back] to respawn " once elapsed is past limit + 1, else "rezTime: " and elapsed (six digits).
    static std::string respawnFallbackText(float elapsed, float limit);
    // Where the fallback lines go: the current renderer's 2-D text by default.
    using FallbackText =
        std::function<void(float x, float y, unsigned size, const RGBA_float& colour, const std::string& text)>;
    void setFallbackText(FallbackText sink) { fallback_text_ = std::move(sink); }
    // Told every frame; the movie hears "press_key_to_respawn" only when the hint comes or goes.
    void showPressKeyToRespawn(bool shown);
    bool isPressKeyToRespawnShown() const { return press_key_to_respawn_; }
    // Hooks the player calls that leave the movie alone; what they were last told is kept.
    void onLockReleased() { ++locks_released_; }
    void onAirtime(float seconds) { last_airtime_ = seconds; }
    void onHitByBullet(const std::string& shooter) { last_hit_by_ = shooter; }
    // The nitro given, the load after it, the caller's flag and whether the amount was cut to one load.
    void onNitroLoadAdded(float given, float load, bool flag, bool capped) {
        last_nitro_added_ = {given, load, flag, capped};
    }
    struct NitroLoadAdded {
        float given = 0.0f, load = 0.0f;
        bool flag = false, capped = false;
    };
    size_t getLocksReleased() const { return locks_released_; }
    float getLastAirtime() const { return last_airtime_; }
    const std::string& getLastHitBy() const { return last_hit_by_; }
    const NitroLoadAdded& getLastNitroLoadAdded() const { return last_nitro_added_; }
    void setTimeTillOver(float seconds, bool show) {
        time_till_over_ = seconds;
        time_till_over_shown_ = show;
    }
    // The driver's health went from `oldHealth` to `newHealth` (percent of the initial health). The movie has no
    // handler for it, so nothing is sent; the last change and their count are kept.
    void onHealthUpdate(float oldHealth, float newHealth) {
        last_health_update_ = {oldHealth, newHealth};
        ++health_updates_;
    }
    std::pair<float, float> getLastHealthUpdate() const { return last_health_update_; }
    size_t getHealthUpdateCount() const { return health_updates_; }
    float getTimeTillOver() const { return time_till_over_; }
    bool isTimeTillOverShown() const { return time_till_over_shown_; }
    // The frame's update with the driver and the race time (seconds): a
    // playing movie is sent the lap, the place and the time when they change.
    // A human driver's car also sends every frame its gauges, the special moves, the ranking and the panels,
    // whether or not the HUD shows; the first such frame sends the team list, the team logo and the welcome.
    void update(KestruneVehiclePlayer* driver, double raceTime);
    // The steps of the update, each one on its own.
    void setupTeamRanking(KestruneVehiclePlayer* driver);
    void setTeamLogo(KestruneVehiclePlayer* driver);
    void updateTeamRows(KestruneVehiclePlayer* driver, double totalRaceTime);
    void updateLapInfo(KestruneVehiclePlayer* driver);
    void updateComradeInfo(KestruneVehiclePlayer* driver);
    // Start values of the gauges.
    void resetValues();
    bool isWelcomeSent() const { return welcome_sent_; }
    bool isTeamSetUp() const { return team_set_up_; }
    // What the last update asked of the device lighting, and whether it reached the lights (another HUD may own them).
    const Lighting& getLastLighting() const { return last_lighting_; }
    bool ownsLights() const { return owns_lights_; }
    // The clock of the throttles and the message box (seconds); the engine's frame time by default.
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
    const ref_ptr<ScaleformActionscriptObject>& getTeamRanking() const { return team_ranking_; }
    const ref_ptr<ScaleformActionscriptObject>& getLapInfo() const { return lap_info_; }
    const ref_ptr<ScaleformActionscriptObject>& getTeamInfo() const { return team_info_; }
    const ref_ptr<ScaleformActionscriptObject>& getComradeInformation() const { return comrade_information_; }
    double getLastRaceTime() const { return last_race_time_; }
    size_t getUpdateCount() const { return updates_; }

    // Where the voice-over of a message goes; null plays nothing (the request is still recorded).
    void setSoundManager(sound::SplitScreenSoundManager* manager) { sound_manager_ = manager; }

    int getViewport() const { return viewport_; }
    const ref_ptr<ScaleformMovieInstance>& getMovie() const { return movie_; }
    const std::deque<SentInvoke>& getSentInvokes() const { return sent_; }
    const std::vector<std::string>& getVoiceOvers() const { return voice_overs_; }
    // How many calls of that method were sent; the last one, or null.
    size_t count(const std::string& method) const;
    const SentInvoke* last(const std::string& method) const;
    void clearSentInvokes() { sent_.clear(); }

protected:
    ~VehiclePlayerHUD() override;

private:
    // Logs the human car's speed each frame ("VehiclePlayerHUD: car speed <m/s> m/s at frame <n>").
    void logCarSpeed(const Point3D& velocity) const;
    // What the player sees on the HUD, logged once a second of race time while the race plays, and every message
    // sent to the movie as it goes: the race's journal of HUD calls, which a golden log of the race compares.
    struct Gauges {
        int speed, health, shield, nitro, angelFire, plasmaShield, barrelRoll;
    };
    void journalGauges(const Gauges& gauges, double raceTime);
    void journalMessage(const std::string& name, const std::vector<Argument>& args) const;
    // Records the call and makes it on a movie that shows; true only when the movie took it.
    bool invoke(const std::string& method, const std::vector<Argument>& args);
    // "root.send_message.<name>" after the throttle; true only when the movie took it.
    bool sendMessage(const std::string& name, std::vector<Argument> args = {});
    bool sendsToMovie() const { return movie_ && !movie_->isHidden(); }
    void drawFallback(float x, float y, unsigned size, const std::string& text);
    void record(const std::string& method, const std::vector<Argument>& args);
    void addRaceFields();
    void bindPanels();
    double now() const;
    // False when the message's throttle holds it back; renews the time when it lets it through.
    bool throttle(const std::string& name);
    // What the movie's script would do with a message: put its line in the message box.
    void showInMessageBox(const std::string& name, const std::vector<Argument>& args);
    void showBoxLine(const std::string& line);
    // The box's line ran its time: the next waiting one, or the box hides.
    void showNextBoxLine();
    void showGauges(int health, int shield, int nitro, int speed, int barrelRoll);
    void applyLighting(const Lighting& lighting);
    // Sets the text variable when it differs from what was sent last.
    void sendText(const char* path, const std::string& text, std::string& sent);

    int viewport_;
    ref_ptr<ScaleformMovieInstance> movie_;
    sound::SplitScreenSoundManager* sound_manager_ = nullptr;
    bool prepared_ = false;
    bool playing_ = false;
    bool visible_ = true;
    float time_till_over_ = 0.0f;
    bool time_till_over_shown_ = false;
    double last_race_time_ = 0.0;
    size_t updates_ = 0;
    bool press_key_to_respawn_ = false;
    bool respawn_prompt_shown_ = false;
    std::pair<float, float> last_health_update_{0.0f, 0.0f};
    size_t health_updates_ = 0;
    std::string lap_sent_, position_sent_, time_sent_;
    int next_journal_second_ = 0;
    bool welcome_sent_ = false;
    bool team_set_up_ = false;
    // Empty until the message was first sent: the first one of a race always goes out.
    std::optional<double> last_out_of_barrels_time_, last_out_of_angels_time_, last_out_of_track_time_,
        last_wrong_way_time_;
    std::function<double()> clock_;
    const ClockHost& engine_clock_;
    std::optional<double> message_box_until_;
    std::string box_line_;
    std::deque<std::string> pending_box_lines_;
    Lighting last_lighting_;
    bool owns_lights_ = false;
    ref_ptr<ScaleformActionscriptObject> team_ranking_, lap_info_, team_info_, comrade_information_;
    std::deque<SentInvoke> sent_;
    std::vector<std::string> voice_overs_;
    FallbackText fallback_text_;
    size_t locks_released_ = 0;
    float last_airtime_ = 0.0f;
    std::string last_hit_by_;
    NitroLoadAdded last_nitro_added_;
};
