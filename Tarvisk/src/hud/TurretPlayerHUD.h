// The shooter's HUD movie: every "root.*" message the shooter sends goes
// through invoke, and is kept in order with its arguments as text, since the
// stand-in movie runs no script. The movie may be absent; a hidden movie shows
// nothing, yet the record still holds what was asked of it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/GameHost.h"
#include "GUI/ScaleformActionscriptObject.h"
#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformMovieInstance.h"

class KestruneTurretGamePlayer;
class TarviskRaceTrackManager;

// An argument as it is sent and as the record shows it.
struct HudArgument {
    HudArgument(int value);
    HudArgument(float value);
    HudArgument(double value) : HudArgument(static_cast<float>(value)) {}
    HudArgument(bool value);
    HudArgument(const std::string& value);
    HudArgument(const char* value) : HudArgument(std::string(value ? value : "")) {}

    ScaleformArgument value_;
    std::string text_;
};

// The messages one HUD movie was sent, kept for whoever reads the log. A HUD lives for a whole race, so only the
// latest calls are kept (at least kKeptEntries of them), beside a count and the last call of each function.
class HudInvokeLog {
public:
    struct Entry {
        std::string method_;
        std::vector<std::string> args_;
    };
    static constexpr size_t kKeptEntries = 512;

    // Calls the movie function (when the movie is there and shown, or hidden when asked) and keeps the call.
    void invoke(const std::string& method, const std::vector<HudArgument>& args = {}, bool evenHidden = false);
    // Keeps a call that went to the movie by another way (a call that reads back an answer).
    void record(const std::string& method, const std::vector<HudArgument>& args = {});
    // The latest calls, oldest first: every call while fewer than kKeptEntries were made, and never fewer than
    // kKeptEntries after.
    const std::vector<Entry>& getEntries() const { return entries_; }
    // How many calls of that function were made since the last clearEntries.
    size_t count(const std::string& method) const;
    // The last call of that function; null when none was made.
    const Entry* last(const std::string& method) const;
    void clearEntries() {
        entries_.clear();
        latest_.clear();
    }

    void setMovie(ref_ptr<ScaleformMovieInstance> movie) { movie_ = std::move(movie); }
    const ref_ptr<ScaleformMovieInstance>& getMovie() const { return movie_; }
    void setMovieHidden(bool hidden) { hidden_ = hidden; }
    bool isMovieHidden() const { return hidden_; }

private:
    ref_ptr<ScaleformMovieInstance> movie_;
    bool hidden_ = false;
    std::vector<Entry> entries_;
    // Per function name (a HUD calls a fixed set): its number of calls and its last call.
    std::map<std::string, std::pair<size_t, Entry>> latest_;
};

class TurretPlayerHUD : public Referenced, public HudInvokeLog {
public:
    static constexpr const char* kAlertMessage = "root.alert";
    static constexpr const char* kOutOfAmmoText = "Out of Ammo";
    // Alerts closer than this (seconds of the engine's clock) are dropped.
    static constexpr double kOutOfAmmoInterval = 1.5;

    static constexpr const char* kMovieFile = "hud/hud_shooter.swf";
    // What the movie's script draws from the weapon's number and count: the weapon's name and the count, each
    // empty where there is none to show (no weapon; an unlimited one).
    static constexpr const char* kWeaponNameText = "root.current_weapon_name";
    static constexpr const char* kWeaponAmmoText = "root.current_weapon_ammo_text";
    // The name a weapon of the turret is shown by ("ROCKETS II"); empty for none or a number no weapon has.
    static std::string weaponName(int32_t id);
    // A count as shown: the number, or empty for an unlimited or unknown count (below 0).
    static std::string ammoText(int ammo);
    // The shooter's movie from the media, or null when it is missing.
    static ref_ptr<ScaleformMovieInstance> loadMovie();

    // With a movie: the weapon display is cleared and the panels are bound.
    // `clock` (which outlives the HUD) times the out-of-ammunition notice.
    explicit TurretPlayerHUD(ref_ptr<ScaleformMovieInstance> movie, int viewport = 0,
                             const ClockHost& clock = GameHost::running());

    // Each HUD keeps its own time, so one shooter's alert on split screen
    // does not hold back the other's; none is sent before, so the first alert
    // goes out at once. The time is renewed even when the movie is missing or hidden.
    void showOutOfAmmo();
    // The same at a given time of the engine's clock (seconds).
    void showOutOfAmmoAt(double now);

    // "root.alert" with the text.
    void showAlert(const std::string& text) { invoke(kAlertMessage, {text}); }
    // "root.send_message.<name>" with the arguments.
    // A same-team flag of the kill, lead and about-to-blow messages goes as the relation, 1 or 2.
    void sendMessage(const std::string& name, const std::vector<HudArgument>& args = {});
    // "root.visible"; the movie is hidden while the HUD is.
    void setVisible(bool visible);
    bool isVisible() const { return visible_; }
    void hideMessageBox() { invoke("root.hideMessageBox"); }
    // Per-frame state of the shooter: only changes reach the movie.
    void update(int healthPercent, int ammo);
    // A human shooter's frame, shown or hidden: the turret's weapon and ammunition, reload, overheating, zoom,
    // hover energy and lock progress, the team panels; once the start ammunition of the turret's nine weapons
    // and the welcome.
    void updateFromPlayer(KestruneTurretGamePlayer* player);
    void setupTeamRanking(KestruneTurretGamePlayer* player);
    void setTeamLogo(KestruneTurretGamePlayer* player);
    // The team rows and the "RACE" clock, both of the race the panel shows (panelRace); nothing without one.
    void updateTeamRows(KestruneTurretGamePlayer* player);
    // The race the shooter's team races in: its team driver's, else the game scene's; null without either.
    static TarviskRaceTrackManager* panelRace(KestruneTurretGamePlayer* player);
    void updateLapInfo(KestruneTurretGamePlayer* player);
    void updateComradeInfo(KestruneTurretGamePlayer* player);
    static constexpr const char* kReloadBar = "reload_bar";
    static constexpr const char* kLockFrame = "lock_frame";
    static constexpr const char* kOverheatBar = "overheat_bar";
    // The reload and lock percentages as numbers, the reload bar at its tenth (held within 0 to 100) and the lock
    // frame round the sight while the lock is above 0.
    void showReloadAndLock(int reload, int lock);
    // The weapon's heat (0 to 1) as its percentage and the overheat bar at its tenth; what is no number is 0.
    void showOverheat(float heat);
    static int overheatTenth(float heat);
    // A fire cooldown (0 to 1) as a whole percentage, held within 0 to 65535; NaN is 0.
    static int reloadPercent(float cooldown);
    // Lock progress (0 to 1; 2 for a weapon that does not lock) as a whole percentage; 0 when not locking.
    static int lockPercent(float homing);
    // A timed request for the lighting of the computer's devices (red in the lowest byte, then green, blue and
    // brightness; mode 0 morph, 1 pulse, 2 steady), made only with a movie on show and a working lighting
    // library; a new request replaces a running one.
    struct LightRequest {
        uint32_t colour = 0;
        int mode = 2;
        double time_left_ms = 0.0;
    };
    static constexpr uint32_t kUpgradeLight = 0xFF00DAF4u, kFriendlyFireLight = 0xFF0000F4u, kKillLight = 0xFF00FF00u,
                              kCommunicationLight = 0xFFFF0000u, kTargetDamagedLight = 0x80009F2Du;
    void requestLighting(uint32_t colour, int mode, double durationMs);
    const LightRequest& getLightRequest() const { return light_; }
    // One frame of the request: the lights are renewed while it runs and reset in the frame it runs out. Only
    // the HUD that owns the lights shows on them (another split-screen HUD may); it lets go when done.
    void stepLighting(double frameMs);
    // "root.showPlayerCommunication" (shown, selection), with a blue pulse for two seconds, also when hiding.
    void showPlayerCommunication(bool shown, int selection);
    // A hit on the shooter's target: only a steady green glow for a second.
    void onTargetDamaged(const Point3D& position, float damage);
    bool isWelcomeSent() const { return welcome_sent_; }
    bool isInitialAmmoSent() const { return initial_ammo_sent_; }
    // Sets "root.rail_turret_position" while the movie is there and shown.
    void setRailTurretPosition(float position);
    int getViewport() const { return viewport_; }

    // One out-of-ammunition alert that reached a shown movie.
    struct SentInvoke {
        std::string method_;
        std::string text_;
    };
    const std::vector<SentInvoke>& getSentInvokes() const { return sent_; }
    // Lets the next alert through at once (a new game).
    void resetOutOfAmmoTime() { last_out_of_ammo_time_.reset(); }

protected:
    ~TurretPlayerHUD() override;

private:
    const ClockHost& clock_;
    std::optional<double> last_out_of_ammo_time_;
    LightRequest light_;
    bool welcome_sent_ = false;
    bool initial_ammo_sent_ = false;
    // The weapon and ammunition the panel last showed, as logged.
    std::string logged_weapon_;
    bool team_set_up_ = false;
    bool listed_ = false;
    ref_ptr<ScaleformActionscriptObject> team_ranking_, lap_info_, team_info_, comrade_information_;

    int viewport_;
    bool visible_ = true;
    int shown_health_ = -1;
    int shown_ammo_ = -2;
    std::vector<SentInvoke> sent_;
};
