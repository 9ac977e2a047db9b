// The state an event is raced in: on entry it releases the cars with their
// start speed, switches the game sound on, announces the start and starts the
// race clock. While on top it runs the countdown's last number, watches for
// finishers and the race timeout and passes on in-race notifications (a car
// about to blow up, a player taking the lead, at most one lead every 4 s). It
// pushes "PauseState" on Escape or Start and "EventFinishedState" when the
// local race is over; "EventResultState" follows the finish screen; a quit
// leads to "EventUnloadState" and a restart back to "EventIntroState".
#pragma once

#include <memory>
#include <string>

#include "Kernel/Point2D.h"
#include "Kernel/ref_ptr.h"
#include "Network/NetworkMessage.h"
#include "Tarvisk/gamestates/EventState.h"

class GamePlayer;
class Minimap;
class ScaleformMovieInstance;

class EventPlayingState : public EventState, public UserNetworkListener {
public:
    static constexpr const char* kName = "EventPlayingState";
    static constexpr float kLeadInterval = 4000.0f;  // ms

    // What the finish and result screens show of the race; reset by every entry.
    struct RaceResult {
        bool winner_recorded = false;
        float total_time = 0.0f;
        float best_lap = 0.0f;
        std::string winning_player;
        int32_t winning_team = -1;
    };

    explicit EventPlayingState(KestruneGameScene* scene);

    bool applyTestCase(const std::string& name) override;
    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate(const FrameContext& frame) override;
    void onLeave(const std::string& name, const GameStateOptions& options) override;
    void onOverride(const std::string&, const GameStateOptions&) override { unsubscribe(); }
    void onResume(const std::string& name, const GameStateOptions& options) override;
    void onMessage(GSMessage* message) override;
    void onPlayerDisconnected(uint64_t peer) override;

    static const RaceResult& getRaceResult() { return result(); }
    float getLeadTimer() const { return lead_timer_; }

    // The race map: a 252-pixel square 22 pixels from the left and 24 from the bottom of a target that high.
    static constexpr float kMinimapSide = 252.0f;
    // The game configuration's switch for the developers' race map, drawn in lines and icons over the lower
    // left of the screen; the players' map is the one on the HUD movie's map picture.
    static constexpr const char* kScreenMapKey = "debug_draw_race_map";
    static void minimapRectangle(float targetHeight, Point2D& topLeft, Point2D& bottomRight);
    // Whether the race map shows for the local player: not while a shooter's turret map is open, a driver's car
    // is wrecked or the interface is off, nor in the race's first second.
    static bool minimapShown(const ref_ptr<GamePlayer>& local, bool uiOn, double totalRaceTime);
    Minimap* getMinimap() const { return minimap_.get(); }
    // The image of the HUD movies that shows the level's map picture; the race map puts its marks on it.
    static constexpr const char* kMinimapImage = "minimap";
    // The movie of the local human's HUD (a driver's or a shooter's); null without one.
    static ref_ptr<ScaleformMovieInstance> minimapMovie(const ref_ptr<GamePlayer>& local);

protected:
    ~EventPlayingState() override;

private:
    static RaceResult& result();
    void showHUDs(bool show);
    void pause();
    void checkRaceTimeout();
    void notify(const FrameContext& frame);
    void onRaceFinished(GamePlayer* finisher);
    void finishFor(GamePlayer* player);
    void quit(bool toLobby);
    void drawMinimap();

    bool music_stopped_ = false;
    float lead_timer_ = 0.0f;
    float lead_interval_ = kLeadInterval;
    bool watched_by_spectators_ = false;
    std::unique_ptr<Minimap> minimap_;
    bool draw_screen_map_ = false;
};
