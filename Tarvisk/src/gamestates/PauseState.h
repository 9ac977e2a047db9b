// The pause menu of a running event. Offline it freezes the world (physics,
// the race clock, game time) and pauses all sound; online (another system is
// connected) nothing freezes and sound effects only drop to 0.3 while the
// menu is open. Every choice pops the menu; what it means for the race goes
// down in the options of the pop: none for continue, {"RestartRace": "true"},
// or {"QuitRace": "ToMainMenu"}.
#pragma once

#include <map>
#include <string>

#include "Kernel/ref_ptr.h"
#include "Tarvisk/gamestates/EventMovies.h"
#include "Tarvisk/gamestates/EventState.h"

class PauseState : public EventState {
public:
    static constexpr const char* kName = "PauseState";
    enum Choice : int32_t { NONE = 0, CONTINUE = 1, QUIT = 2, RESTART = 3 };

    explicit PauseState(KestruneGameScene* scene, ref_ptr<PauseMenuMovie> menu = ref_ptr<PauseMenuMovie>());

    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate(const FrameContext& frame) override;
    void onLeave(const std::string& name, const GameStateOptions& options) override;
    void onOverride(const std::string&, const GameStateOptions&) override { unsubscribe(); }
    void onResume(const std::string&, const GameStateOptions&) override;
    void onMessage(GSMessage* message) override;

    void selectOption(int32_t choice);
    bool isSimulationPaused() const { return simulation_paused_; }

protected:
    ~PauseState() override;

private:
    void applyPause();
    void releasePause();
    void muteForPause(bool online);
    void applyChoiceAudio(int32_t choice);
    void updateHudPlayerInfo();

    ref_ptr<PauseMenuMovie> menu_;
    std::map<std::string, float> saved_volumes_;
    bool pause_applied_ = false;
    bool simulation_paused_ = false;
};
