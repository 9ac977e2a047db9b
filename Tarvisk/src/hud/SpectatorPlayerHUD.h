// The spectator's HUD movie of one viewport: whom the spectator watches, the
// team list with the places, the watched team's lap counter and lap times,
// the countdown once the first car has finished, and the shooter's messages
// (kills, hits, turret events, the last lap) as a spectator sees them. It is
// the shooter's HUD without weapons, turret panels or device lighting, its
// panels following the watched player. Every message to the movie is kept in
// order with its arguments beside the movie; a missing movie keeps nothing
// and every member then does nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "GUI/ScaleformActionscriptObject.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Korvane/GameHost.h"
#include "Tarvisk/hud/TurretPlayerHUD.h"

namespace sound {
class SplitScreenSoundManager;
}
class GamePlayer;
class KestrunePlayerManager;
class SpectatorGamePlayer;
class TarviskRaceTrackManager;
class Turret;

class SpectatorPlayerHUD : public Referenced, public HudInvokeLog {
public:
    static constexpr const char* kMovieFile = "hud/hud_spectator.swf";
    static constexpr const char* kTargetInfo = "root.setSpectatorTargetInfo";
    static constexpr const char* kWelcome = "root.send_message.welcome_shooter";
    static constexpr const char* kRaceEndCountdown = "root.setRaceEndCountdown";
    static constexpr const char* kVisible = "root.visible";
    static constexpr const char* kMessagePrefix = "root.send_message.";
    static constexpr const char* kMessageBoxVisible = "root.message_box.visible";
    // What the movie's script would show, written by the HUD in its place: the watched player, the team rows,
    // the lap counter, the race-end countdown and the message box's line.
    static constexpr const char* kTargetText = "root.spectator_target_text";
    static constexpr const char* kTeamRows = "root.team_rows";
    static constexpr const char* kLapText = "root.lap_text";
    static constexpr const char* kCountdownText = "root.race_end_text";
    static constexpr const char* kMessageBoxText = "root.message_box.text";
    static constexpr const char* kLastLapVoiceOver = "vo_last_lap";

    // The whole seconds the race-end countdown shows for the time left: rounded up; none for a negative time,
    // no number or one past what an int holds.
    static std::optional<int> countdownSeconds(double timeLeft);

    // "media:/hud/hud_spectator.swf" as a new instance; null when it is missing.
    static ref_ptr<ScaleformMovieInstance> loadMovie();

    // The panels are bound when there is a movie; it is listed on the viewport when first shown. Without a sound
    // manager of its own the voice-overs go to the split-screen manager of `sound`'s audio engine.
    explicit SpectatorPlayerHUD(int viewport, ref_ptr<ScaleformMovieInstance> movie = loadMovie(),
                                const SoundHost& sound = GameHost::running());

    // "root.visible" and the movie's hidden flag; the movie is listed on the viewport once first shown.
    void hudSetVisible(bool visible);
    // The frame's update: the watched player, the team list and rows, the lap panel, the welcome once and the
    // countdown to the race's end. A spectator that is not human, or a missing movie, does nothing.
    void updateFromPlayer(SpectatorGamePlayer* player);
    void setupTeamRanking(SpectatorGamePlayer* player);
    // One (row, team, true) per ranked driver, then one (row, team, false) per team without one, from row 3 up.
    void updateTeamRows(SpectatorGamePlayer* player);
    void updateLapInfo(SpectatorGamePlayer* player, double raceTime);

    // Where the players are found when no game scene runs (a scene's own are taken first). The race is the
    // spectator's own when it was handed one, else the scene's.
    void setPlayerManager(KestrunePlayerManager* players) { players_ = players; }
    // Where the last lap's voice-over goes; by default the engine's split-screen manager on a working device.
    void setSoundManager(sound::SplitScreenSoundManager* manager) { sound_manager_ = manager; }

    // The shooter's messages, each sent only while the movie is there and not hidden. Names are other
    // players' text: plain, capped. A same-team flag goes as the relation, 1 or 2.
    void hudSendRicochet();
    void hudSendTurretUpgrade(const std::string& family);
    void hudSendTurretDowngrade(const std::string& family);
    void hudSendTargetAquired();
    void hudSendReloading();
    void hudSendFriendlyFire();
    void hudSendPlayerKilledSelf(const std::string& killer, int slot, bool sameTeam);
    void hudSendPlayerKilledBySelf(const std::string& victim, int slot, bool sameTeam, bool flag);
    // Only the number goes; the name is dropped.
    void hudSendWindshieldShot(const std::string& name, int value);
    // Always sent, with all five: name, slot, relation, the windshield flag and the weapon.
    void hudSendTurretDriverKilled(const std::string& name, int slot, bool sameTeam, bool windshield, int weapon);
    void hudSendPlayerKilledOther(const std::string& victim, int slot, bool sameTeam, bool windshield);
    void hudSendTargetHit();
    void hudSendTargetDestroyed();
    // Kind (0 fixed, 1 rail, 2 hover, else -1), id, the number of turrets and the flag; no rail variable.
    void hudSendTurretWelcome(const ref_ptr<Turret>& turret, bool spectating);
    void hudSendAboutToBlowOther(const std::string& name, int slot, bool sameTeam);
    void hudSendAboutToBlowTeam(const std::string& name, int slot);
    void hudSendTakesLead(const std::string& name, int slot, bool sameTeam);
    // Then the voice-over "vo_last_lap".
    void hudSendLastLap();
    void hudSendTurretTakeover(const std::string& text);
    void hudHideMessageBox();
    void hudSendPlayerDisconnect(const std::string& name, int slot);
    void hudSendPlayerLeveledUp(const std::string& name, int slot, int level, int newClass);
    void hudSendIngameTurretSetMessage(const std::string& first, const std::string& second);
    // No throttle: a spectator is told every time.
    void hudSendOutOfAmmo();
    void hudAlertWeaponUnavailable();
    void hudAlertAttackedBy(const std::string& name);
    void hudSendTrigger();
    // A spectator has no weapons and no lights: these leave the movie alone.
    void onTargetDamaged(const Point3D& position, float damage) {
        (void)position;
        (void)damage;
    }
    void updateAvailableWeapons(SpectatorGamePlayer* player) { (void)player; }
    // "lock_on" 1 or 0 and the lock frame's place, hidden or not.
    void showLockOn();
    void hideLockOn();
    void setLockFramePosition(const Point3D& position);
    // Hides the lock on a shown movie and makes the next lap count new.
    void resetLockOn();

    int getViewport() const { return viewport_; }
    // The viewport the movie is listed on; a listed movie moves there at once.
    void setViewport(int viewport);
    bool isVisible() const { return visible_; }
    bool isWelcomeSent() const { return welcome_sent_; }
    bool isTeamSetUp() const { return team_set_up_; }
    int getLastLapCount() const { return last_lap_count_; }
    // The watched player's name as last sent; empty before any target.
    const std::string& getTargetName() const { return target_name_; }
    const ref_ptr<ScaleformActionscriptObject>& getTeamRanking() const { return team_ranking_; }
    const ref_ptr<ScaleformActionscriptObject>& getLapInfo() const { return lap_info_; }
    const std::vector<std::string>& getVoiceOvers() const { return voice_overs_; }

protected:
    ~SpectatorPlayerHUD() override;

private:
    bool canSend() const { return getMovie() && !isMovieHidden(); }
    // A message through "root.send_message.<name>" under the common guard; true when it went.
    bool message(const std::string& name, const std::vector<HudArgument>& args = {});
    void showInMessageBox(const std::string& line);
    KestrunePlayerManager* players() const;
    TarviskRaceTrackManager* race(SpectatorGamePlayer* player) const;

    bool welcome_sent_ = false;
    int last_lap_count_ = -1;
    bool team_set_up_ = false;
    // Compared by identity only, never dereferenced.
    const GamePlayer* last_target_ = nullptr;
    ref_ptr<ScaleformActionscriptObject> team_ranking_, lap_info_;

    int viewport_;
    bool visible_ = false;
    bool listed_ = false;
    std::string target_name_;
    KestrunePlayerManager* players_ = nullptr;
    const SoundHost& sound_host_;
    sound::SplitScreenSoundManager* sound_manager_ = nullptr;
    std::vector<std::string> voice_overs_;
};
