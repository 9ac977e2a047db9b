// A participant who watches the race without a car or turret: viewport 0
// shows the chase camera behind the watched driver or a camera behind the
// watched shooter's turret, or the engine's free camera, kept inside the
// race area.
#pragma once

#include "Korvane/GameHost.h"
#include "Kernel/AABB.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/players/GamePlayer.h"

class AbstractCamera;
class AbstractTerrain;
class CameraEngine;
class GenericCarCamera;
class KestruneBasicStats;
class KestruneKillCamera;
class Settings;
class SpectatorPlayerHUD;
class TarviskRaceTrackManager;

class SpectatorGamePlayer : public GamePlayer {
public:
    // The free camera stays this far above the highest gate or turret and above the ground.
    static constexpr float kAboveArea = 50.0f;
    static constexpr float kAboveTerrain = 1.5f;
    // The race area is widened by this much in x and z.
    static constexpr float kAreaMargin = 64.0f;

    // The spectator's cameras and sound come from `host` (which outlives the player).
    explicit SpectatorGamePlayer(const GamePlayerDescription& description, const GameHost& host = GameHost::running());

    void update(float frameTime) override;
    void onReleaseAllResources() override;
    virtual void initialize(Settings& settings) { (void)settings; }
    virtual void onRaceFinished();

    void setSpectatorTarget(ref_ptr<GamePlayer> target);
    const ref_ptr<GamePlayer>& getSpectatorTarget() const { return spectator_target_; }
    void toggleFreeCam();
    void showHUD(bool show, bool ignored = false);
    void getPose(matrix_t& out, bool ignored = false) const;
    void setPose(const matrix_t&) {}
    void notifyDisconnectedPlayer(const ref_ptr<GamePlayer>& player);

    // What a driver or shooter does here and a spectator does not.
    void setTimeTillOver(float, bool) {}
    void onShortcutOpened() {}
    void onOtherVehicleKilled(GamePlayer*) {}
    void updateCheats() {}
    void playerTakesTheLead(GamePlayer*) {}

    const ref_ptr<AbstractCamera>& getCamera() const { return current_camera_; }
    GenericCarCamera* getCarCamera() const;
    KestruneKillCamera* getKillCamera() const;
    SpectatorPlayerHUD* getSpectatorHUD() const;
    const ref_ptr<KestruneBasicStats>& getKestruneBasicStats() const { return basic_stats_; }
    TarviskRaceTrackManager* getRaceTrackManager() const { return race_track_manager_; }
    void setRaceTrackManager(TarviskRaceTrackManager* manager) { race_track_manager_ = manager; }
    bool isMouseKeyboardControlled() const { return mouse_keyboard_controlled_; }
    const AABB& getFreeCameraBounds() const { return free_camera_bounds_; }
    // The camera engine of viewport 0 and the free camera; the game engine's when none is set.
    void setCameraEngine(CameraEngine* cameras) { cameras_ = cameras; }
    CameraEngine* getCameraEngine() const;

protected:
    ~SpectatorGamePlayer() override;

private:
    void switchToCamera(AbstractCamera* camera);
    void releaseWatched();
    void rebuildFreeCameraBounds();
    void keepFreeCameraInBounds();

    ref_ptr<AbstractCamera> current_camera_;
    ref_ptr<GenericCarCamera> car_camera_;
    ref_ptr<KestruneKillCamera> kill_camera_;
    bool mouse_keyboard_controlled_ = false;
    ref_ptr<GamePlayer> spectator_target_;
    ref_ptr<SpectatorPlayerHUD> spectator_hud_;
    const GameHost& host_;
    TarviskRaceTrackManager* race_track_manager_ = nullptr;
    ref_ptr<KestruneBasicStats> basic_stats_;
    AABB free_camera_bounds_;
    CameraEngine* cameras_ = nullptr;
};
