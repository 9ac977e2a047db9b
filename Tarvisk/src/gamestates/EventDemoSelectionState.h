// The demo's choice between the countdown and the race: over the loaded level
// it shows the demo start screen, Tab cycles three play modes, and Space (or
// A or Start on any pad) confirms: every player is assigned for the mode
// (which local player is human), the controllers and cameras are made, and
// the event goes on to "EventPlayingState".
#pragma once

#include <cstdint>
#include <string>

#include "Input/KeyBindings.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/gamestates/EventState.h"

class GameStateManager;
class KeyBind;
class ScaleformMovieInstance;

class EventDemoSelectionState : public EventState {
public:
    static constexpr const char* kName = "EventDemoSelectionState";
    static constexpr const char* kMovie = "hud/demo_start_screen.swf";
    static constexpr const char* kTabKey = "key:tab";
    static constexpr const char* kSpaceKey = "key:space";
    static constexpr int32_t kModes = 3;

    explicit EventDemoSelectionState(KestruneGameScene* scene);

    bool applyTestCase(const std::string& name) override;
    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate(const FrameContext& frame) override;
    void onLeave(const std::string& name, const GameStateOptions& options) override;
    void onOverride(const std::string&, const GameStateOptions&) override { unsubscribe(); }
    void onResume(const std::string& name, const GameStateOptions& options) override;
    void onMessage(GSMessage* message) override;

    int32_t getMode() const { return mode_; }
    // The local player index made human in a mode; -1 for none.
    static int humanIndexOfMode(int32_t mode);

    // The start sequence, in its order.
    void startDemoEvent();
    void releasePlayers();
    void selectLocalPlayer(int index);
    void applyConfiguredLoadouts();
    void createControllers();
    void setupViewportCameras();

protected:
    ~EventDemoSelectionState() override;

private:
    void sendMode();
    void confirm();

    ref_ptr<ScaleformMovieInstance> movie_;
    KeyBindings key_bindings_;
    ref_ptr<KeyBind> tab_bind_;
    ref_ptr<KeyBind> space_bind_;
    bool tab_was_down_ = false;
    bool space_was_down_ = false;
    int32_t mode_ = 1;
};

// Registers the demo choice on the scene's event stack; false when it is there already.
bool registerEventDemoSelectionState(KestruneGameScene* scene, GameStateManager& stack);
