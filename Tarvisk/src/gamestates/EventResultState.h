// The result screen over the finished race: the team results and the seconds
// left until the return to the lobby, the main view on the local shooter's
// turret through a kill camera. It pops itself with "QuitRace" = "ToLobby"
// (continue or the timeout) or "ToMainMenu" (exit); exit and the timeout
// keep the local race results in the game settings.
#pragma once

#include "Kernel/ref_ptr.h"
#include "Tarvisk/gamestates/EventMovies.h"
#include "Tarvisk/gamestates/EventState.h"

class AbstractCamera;

class EventResultState : public EventState {
public:
    static constexpr const char* kName = "EventResultState";
    static constexpr int32_t kContinue = 3;
    static constexpr int32_t kExit = 2;

    explicit EventResultState(KestruneGameScene* scene, ref_ptr<ResultMovie> results = ref_ptr<ResultMovie>());

    bool applyTestCase(const std::string& name) override;
    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate(const FrameContext& frame) override;
    void onLeave(const std::string& name, const GameStateOptions& options) override;
    void onOverride(const std::string&, const GameStateOptions&) override { unsubscribe(); }
    void onResume(const std::string&, const GameStateOptions&) override;
    void onMessage(GSMessage* message) override;

    // The whole seconds shown for the time left: rounded up.
    static int32_t secondsShown(double left);

protected:
    ~EventResultState() override;

private:
    void leaveWith(const char* quit, bool keepResults);
    // A local driver and the human shooter of its team share the points of the race.
    void reportTeamPoints();

    ref_ptr<ResultMovie> results_;
    ref_ptr<AbstractCamera> kill_camera_;
    ref_ptr<AbstractCamera> previous_camera_;
};
