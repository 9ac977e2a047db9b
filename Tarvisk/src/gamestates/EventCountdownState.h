// Between the intro and the race: sets the race up (controllers, tracking,
// laps, the waiting camera flight), agrees on the start time (a local game
// starts 4 s after a key press; online the start is pulled in to 65 s from
// now, or 10 s once every player is ready), shows the waiting list while more
// than 4 s remain, then the per-player views and the countdown numbers, and
// at 0 changes to the mode's racing state. A late joiner waits for the start
// time from the others and joins the running race on a key press. When the
// game cannot go on it changes to "EventUnloadState" with "RaceAborted".
#pragma once

#include "Kernel/ref_ptr.h"
#include "Network/NetworkMessage.h"
#include "Tarvisk/gamestates/EventMovies.h"
#include "Tarvisk/gamestates/EventState.h"

class AbstractCamera;
class CamSplineFollow;

class EventCountdownState : public EventState, public UserNetworkListener {
public:
    static constexpr const char* kName = "EventCountdownState";
    static constexpr double kCountdownLead = 4.0;
    static constexpr double kCountdownOffset = 1.0;
    static constexpr double kReadyWait = 10.0;
    static constexpr double kWaitingCap = 65.0;
    static constexpr double kLateLimit = 2.0;
    static constexpr double kRacingLimit = 5.0;
    static constexpr unsigned kDescriptionEveryFrames = 60;
    static constexpr const char* kTooLate =
        "Loading took too long! Other Players already started to race. Please try again.";

    explicit EventCountdownState(KestruneGameScene* scene,
                                 ref_ptr<StartWaitingMovie> waiting = ref_ptr<StartWaitingMovie>());

    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate(const FrameContext& frame) override;
    void onLeave(const std::string& name, const GameStateOptions& options) override;
    void onOverride(const std::string& name, const GameStateOptions& options) override;
    void onResume(const std::string& name, const GameStateOptions& options) override;
    void onMessage(GSMessage* message) override;

    void onNetworkMessage(NetworkMessage* message) override;
    void onPlayerDisconnected(uint64_t peer) override;

    // Seconds from now until the agreed start.
    double getRemaining() const;
    double getLateness() const { return lateness_; }
    bool isCountdownPending() const { return countdown_pending_; }
    bool isJoinInProgress() const;

    // The race set-up.
    void createControllers();
    void releaseControllers();
    void setupWaitingCameras();
    void beginCountdownViews();
    void enableDriverVehicleSound();

protected:
    ~EventCountdownState() override;

private:
    void startWaiting();
    void startRace();
    void abortRace(bool silent);
    void clampRaceStartTime(double seconds);
    bool anyPlayerDarure() const;
    // A late joiner's checks that the race it joins still runs.
    bool isJoinedRaceRunning() const;
    void refreshWaitingList();
    void listen(bool on);

    double lateness_ = 0.0;
    ref_ptr<StartWaitingMovie> waiting_;
    ref_ptr<AbstractCamera> saved_camera_;
    ref_ptr<CamSplineFollow> level_flight_;
    ref_ptr<CamSplineFollow> countdown_flight_;
    bool countdown_pending_ = true;
    bool music_stopped_ = false;
    // The waiting list's title last logged.
    std::string logged_title_;
};
