// The demo build's first visible state: it shows "hud/demo_start_screen.swf",
// lets Tab cycle the three play modes the movie shows (1 and 2 drive a car of
// class 0 or 1, 3 shoots), and from the sixth update on changes to the start
// screen with the start level, the chosen mode and "autostart".
#pragma once

#include <cstdint>
#include <string>

#include "Input/KeyBindings.h"
#include "Kernel/ref_ptr.h"
#include "EngineCore/GameState.h"
#include "Scene/MessageSubscriber.h"

class KeyBind;
class ScaleformMovieInstance;

class DemoSelectionScreen : public GameState, public MessageSubscriber {
public:
    static constexpr const char* kMovie = "media:/hud/demo_start_screen.swf";
    static constexpr const char* kTabKey = "key:tab";
    static constexpr const char* kSpaceKey = "key:space";
    static constexpr int kModes = 3;
    // Updates after entry before the change to the start screen.
    static constexpr int32_t kUpdatesOnView = 5;

    DemoSelectionScreen();
    ~DemoSelectionScreen() override;

    bool renderable() override { return true; }
    bool forcedPaused() override { return false; }
    bool applyTestCase(const std::string& step) override;
    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate(const FrameContext& frame) override;
    void onLeave(const std::string& name, const GameStateOptions& options) override;
    void onOverride(const std::string&, const GameStateOptions&) override {}
    void onResume(const std::string&, const GameStateOptions&) override {}
    void onMessage(GSMessage*) override {}

    // One update with the Tab and space keys as polled: a Tab press (down after up) moves to the next mode,
    // and past the view time the change to the start screen is asked for.
    void update(bool tabDown, bool spaceDown);
    int32_t getMode() const { return mode_; }
    static int32_t getUpdateCount() { return update_count_; }
    const ref_ptr<ScaleformMovieInstance>& getMovie() const { return movie_; }
    // The options the start screen receives for a mode.
    static GameStateOptions optionsForMode(int32_t mode);

private:
    void sendMode();

    ref_ptr<ScaleformMovieInstance> movie_;
    KeyBindings key_bindings_;
    ref_ptr<KeyBind> tab_bind_;
    ref_ptr<KeyBind> space_bind_;
    bool tab_was_down_ = false;
    bool space_was_down_ = false;
    int32_t mode_ = 1;
    static int32_t update_count_;
};
