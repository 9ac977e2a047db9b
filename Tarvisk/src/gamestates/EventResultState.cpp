/*
 * Drives the screen through the ResultMovie: onMessage moves or confirms its menu, and onUpdate
 * fetches the confirmed entry with takeChoice and feeds it the countdown. A choice and the timeout
 * both end in leaveWith, where the transition latch of EventState lets the first one through.
 * Entry may put a kill camera on viewport 0 and keeps the former camera for onLeave, which puts it
 * back, reports the team points and hides the movie.
 */
#include "Tarvisk/gamestates/EventResultState.h"

#include <algorithm>
#include <cmath>

#include "Audio/SoundTools.h"
#include "Input/InputEngine.h"
#include "Input/InputMessages.h"
#include "Scene/EventModule.h"
#include "Scene/MessageEngine.h"
#include "EngineCore/TestCaseEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Tarvisk/cameras/KestruneKillCamera.h"
#include "Tarvisk/events/KestruneTeamplay.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/EventSound.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/RaceStartLink.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"

namespace {

bool action(const InputHost& host, const char* name) {
    InputEngine* input = host.input();
    return input && input->getAction(name, true);
}

// The volume goes to zero in two places, on the FMOD category and in the audio engine's own
// category map. The lock is held to the end of the function, so it covers both.
void silenceEffects(const SoundHost& host) {
    sound::SoundToolsLockScope lock;
    if (sound::SoundTools::hasInstance())
        if (FMOD::EventCategory* sfx = sound::SoundTools::instance().getFMODEventCategory("sfx")) sfx->setVolume(0.0f);
    if (AudioEngine* audio = host.audio()) audio->addCategoryToCategoryVolumeMap("sfx", 0.0f);
}

}  // namespace

EventResultState::EventResultState(KestruneGameScene* scene, ref_ptr<ResultMovie> results)
    : EventState(kName, scene), results_(std::move(results)) {
    setPauseAllowed(false);
}

// After onLeave both are already empty; a state destroyed while still entered drops them here
// without touching the viewport.
EventResultState::~EventResultState() {
    kill_camera_ = ref_ptr<AbstractCamera>();
    previous_camera_ = ref_ptr<AbstractCamera>();
}

bool EventResultState::applyTestCase(const std::string& name) {
    return TestCaseEngine::makePadMessageFromName(name, msgAccess());
}

// For example, 4.2 s left shows 5 and 0.3 s shows 1, so 0 appears just when the time is up.
int32_t EventResultState::secondsShown(double left) { return static_cast<int32_t>(std::ceil(left)); }

void EventResultState::onEnter(const std::string&, const GameStateOptions& options) {
    // This also clears the transition latch; without it a second visit to the screen could not pop
    // itself.
    takeOptions(options);
    subscribe();
    if (results_) {
        results_->clearResults();
        results_->showTeamResults();
        results_->setShown(true);
    }
    KestrunePlayerManager* players = scene_ ? scene_->getGamePlayerManager() : nullptr;
    CameraEngine* camera = host().cameras();
    if (players && camera) {
        GamePlayerManager::PlayerList shooters;
        players->getAllPlayersOfClassTypeAndControllerType(GamePlayerDescription::PC_SHOOTER,
                                                           GamePlayerDescription::CT_HUMAN, shooters);
        KestruneTurretGamePlayer* first =
            shooters.empty() ? nullptr : KestrunePlayerManager::getPlayerAsTurret(shooters.front());
        if (first && first->getCurrentTurret()) {
            ref_ptr<KestruneKillCamera> kill(new KestruneKillCamera(host()));
            kill->setTurret(first->getCurrentTurret().get());
            kill->setMode(KestruneKillCamera::MODE_TURRET);
            kill_camera_ = ref_ptr<AbstractCamera>(kill.get());
            // The old camera must be read before the new one is set, or onLeave would put the kill
            // camera back.
            previous_camera_ = camera->GetViewportCamera(0);
            camera->SetViewportCamera(0, kill_camera_);
        }
    }
    // The call is a toggle: without the check it would switch an inactive debug camera on.
    if (camera && camera->isDebugCamActive()) camera->toggleDebugCam(0);
    if (TurretManager* turrets = TurretManager::getInstance())
        for (const ref_ptr<Turret>& turret : turrets->getAllTurrets())
            if (turret) turret->stopFireSoundLoop();
    // A press still pending from the race does not act on this screen.
    action(host(), "App.Accept");
    action(host(), "Return_Pressed");
}

// The first caller in a visit decides the target. With an exit choice and the timeout in one
// frame, the exit's pop has set the latch, so the timeout returns at once and "ToMainMenu" stands.
void EventResultState::leaveWith(const char* quit, bool keepResults) {
    if (isTransitionRequested()) return;
    silenceEffects(host());
    if (keepResults && scene_ && scene_->getGamePlayerManager())
        if (KestruneSettings* settings = KestruneSettings::getInstance())
            settings->setLocalRaceResults(scene_->getGamePlayerManager()->generateLocalRaceResults());
    options_.set("QuitRace", quit);
    popSelf(options_);
}

void EventResultState::onUpdate(const FrameContext&) {
    if (results_) results_->showTeamResults();
    // Without a movie the choice is 0, which is neither kContinue nor kExit, so the timeout alone
    // ends the screen.
    const int32_t choice = results_ ? results_->takeChoice() : 0;
    if (choice == kContinue) leaveWith("ToLobby", false);
    if (choice == kExit) leaveWith("ToMainMenu", true);
    if (!scene_ || !host().engineRunning()) return;
    // The time left is taken anew from a fixed end each frame, so no error adds up: an end at 100
    // s and a clock at 95.5 s leave 4.5 s, shown as 5.
    const double left = scene_->getRaceTrackManager()->getBackToLobbyTime().seconds - race_start::now().seconds;
    if (results_) results_->setCountdown(secondsShown(left));
    // The timeout in the frame of a choice finds the choice's pop already asked for.
    if (left < 0.0) leaveWith("ToLobby", true);
}

void EventResultState::onLeave(const std::string&, const GameStateOptions&) {
    kill_camera_ = ref_ptr<AbstractCamera>();
    if (previous_camera_) {
        if (CameraEngine* camera = host().cameras()) camera->SetViewportCamera(0, previous_camera_);
        previous_camera_ = ref_ptr<AbstractCamera>();
    }
    reportTeamPoints();
    unsubscribe();
    if (EventModule* events = EventModule::getInstance()) events->endAllScenes("Gameplay");
    if (results_) results_->setShown(false);
}

void EventResultState::reportTeamPoints() {
    KestruneTeamplay* teamplay = KestruneTeamplay::getInstance();
    KestrunePlayerManager* players = scene_ ? scene_->getGamePlayerManager() : nullptr;
    if (!teamplay || !players) return;
    GamePlayerManager::PlayerList humans;
    players->getAllHumanPlayers(humans);
    if (humans.empty() || !humans.front() || humans.front()->getPlayerClass() != GamePlayerDescription::PC_DRIVER)
        return;
    const ref_ptr<GamePlayer>& driver = humans.front();
    const int32_t team = driver->getTeam();
    // Team points go to a team of two people: an AI shooter has no account to share them with.
    const ref_ptr<GamePlayer> shooter = players->getTurretPlayerForTeam(team);
    // The test turns away the AI alone, so a shooter driven from another peer counts as the second
    // person.
    if (!shooter || shooter->getControllerType() == GamePlayerDescription::CT_AI) return;
    if (driver->getPlayerDesc().team_name.empty()) return;
    const int32_t result = results_ ? results_->getTeamResult(team) : 0;
    const uint64_t a = driver->getGUID();
    const uint64_t b = shooter->getGUID();
    // The service adds at most a 16-bit amount at once.
    const uint16_t amount = static_cast<uint16_t>(std::clamp<int32_t>(result, 0, UINT16_MAX));
    // The smaller id goes first, so two people are named the same way whichever of them drives:
    // ids 7 and 3 are sent as 3, 7. A result of -5 has become 0 by now, and 70000 has become
    // 65535.
    teamplay->addTeamPoints(std::min(a, b), std::max(a, b), amount, driver->getScoreTeamPoints());
}

// onOverride ended the subscription, and a latch left set from before would block popSelf.
void EventResultState::onResume(const std::string&, const GameStateOptions&) {
    clearTransitionLatch();
    subscribe();
}

// Pad input is told by the message's type, while the keys are polled whenever a message arrives.
// The else-if chain lets one message cause one menu step at most.
void EventResultState::onMessage(GSMessage* message) {
    if (!results_) return;
    if (dynamic_cast<MsgXBOXPad_ANY_Left_Stick_Left*>(message) || action(host(), "Key_Left_Pressed"))
        results_->previousMenuEntry();
    else if (dynamic_cast<MsgXBOXPad_ANY_Left_Stick_Right*>(message) || action(host(), "Key_Right_Pressed"))
        results_->nextMenuEntry();
    else if (dynamic_cast<MsgXBOXPad_ANY_Button_A_down*>(message) ||
             dynamic_cast<MsgXBOXPad_ANY_Button_Start_down*>(message) || action(host(), "Return_Pressed"))
        results_->confirmSelection();
}
