/*
 * Each frame onUpdate polls the two key binds and passes their states to update, which detects the
 * Tab press, counts the updates and asks for the state change. mode_ links the parts: update steps
 * it, sendMode passes it to the movie, and optionsForMode translates it for the start screen. The
 * movie instance lives as long as this object, but is on the stage only between onEnter and
 * onLeave.
 */
#include "Tarvisk/gamestates/DemoSelectionScreen.h"

#include "Audio/AudioEngine.h"
#include "Audio/SplitScreenSoundManager.h"
#include "FileIO/ResourceEngine.h"
#include "Input/KeyBind.h"
#include "Kernel/Log.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "EngineCore/TestCaseEngine.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/gamestates/AppStartGameState.h"
#include "Tarvisk/gamestates/StartScreen.h"

int32_t DemoSelectionScreen::update_count_ = 0;

DemoSelectionScreen::DemoSelectionScreen() : GameState("DemoSelectionScreen") {
    if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        if (ref_ptr<ScaleformMovieBase> movie = resources->loadAs<ScaleformMovieBase>(kMovie, true)) {
            movie_ = movie->createInstance();
        }
    }
    // A missing movie is not fatal: later uses test movie_, and the mode and the change of state
    // work without it.
    if (!movie_) LOG_WARNING(Log::GAMEPLAY, std::string("the demo selection runs without its movie ") + kMovie);
    tab_bind_ = key_bindings_.getBind("TabBind", kTabKey, true);
    space_bind_ = key_bindings_.getBind("SpaceBind", kSpaceKey, true);
    update_count_ = 0;
}

DemoSelectionScreen::~DemoSelectionScreen() {
    tab_bind_ = nullptr;
    space_bind_ = nullptr;
    movie_ = nullptr;
}

bool DemoSelectionScreen::applyTestCase(const std::string& step) {
    return TestCaseEngine::makePadMessageFromName(step, engineAccess().getMessageEngine());
}

void DemoSelectionScreen::onEnter(const std::string&, const GameStateOptions&) {
    LOG_INFO(Log::GAMEPLAY, "DemoSelectionScreen: entered");
    update_count_ = 0;
    // With the key state cleared, a Tab already held on entry counts as a press in the first
    // update and moves mode 1 to 2.
    tab_was_down_ = false;
    space_was_down_ = false;
    if (movie_ && ScaleformModule::instance_) {
        ScaleformModule::instance_->playMovie(movie_, 0, ScaleformModule::STAGE_HUD);
    }
    mode_ = 1;
    sendMode();
    if (AppStartGameState::isDemoMode()) {
        AudioEngine* audio = audioAccess();
        if (audio && audio->isValidDevice() && audio->getSplitScreenSoundManager()) {
            audio->getSplitScreenSoundManager()->startSFX("music_splashscreen", false, false, 0.0f, false);
            audio->getSplitScreenSoundManager()->startSFX("music_epic_00", false, false, 0.0f, false);
        }
    }
}

void DemoSelectionScreen::onUpdate(const FrameContext&) {
    const bool tabDown = tab_bind_ && tab_bind_->update(inputAccess());
    const bool spaceDown = space_bind_ && space_bind_->update(inputAccess());
    update(tabDown, spaceDown);
}

void DemoSelectionScreen::update(bool tabDown, bool spaceDown) {
    ++update_count_;
    if (tabDown && !tab_was_down_) {
        // Steps 1, 2, 3 and back to 1; the modes start at 1, so a plain modulo would not fit.
        mode_ = mode_ + 1 > kModes ? 1 : mode_ + 1;
        sendMode();
    }
    tab_was_down_ = tabDown;
    // The count is raised first, so updates 1 to 5 pass and the sixth asks for the change, with
    // the mode as this update's Tab left it.
    if (update_count_ > kUpdatesOnView) {
        if (GameStateManager* states = engineAccess().getStateManager()) {
            states->changeState("StartScreen", optionsForMode(mode_));
        }
    }
    space_was_down_ = spaceDown;
}

GameStateOptions DemoSelectionScreen::optionsForMode(int32_t mode) {
    GameStateOptions options;
    options.set("startup_level", StartScreen::startupLevel());
    const bool driving = mode == 1 || mode == 2;
    // Mode 1 gives class "0" and mode 2 gives "1"; mode 3 sets no VehicleClass at all.
    if (driving) options.set("VehicleClass", std::to_string(mode - 1));
    options.set("PlayStyle", driving ? "Driver" : "Shooter");
    options.set("autostart", "");
    return options;
}

void DemoSelectionScreen::sendMode() {
    if (movie_) movie_->setNumber("mode", mode_);
}

void DemoSelectionScreen::onLeave(const std::string&, const GameStateOptions&) {
    if (movie_ && ScaleformModule::instance_) ScaleformModule::instance_->removeMovie(movie_);
}
