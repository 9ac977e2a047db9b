/*
 * Closes a race for the first human player: it reads the place and result, passes them to the
 * voice-over, score tables, results movie and save, and then lets the user look round the track.
 * Nearly all the work happens once in onEnter, which also fills the finish camera with its
 * viewpoints and the player to follow. After that onMessage changes the followed player, while
 * onUpdate watches the lobby time. Both can pop the state with the options taken at entry, and
 * onLeave hides the results.
 */
#include "Tarvisk/gamestates/EventFinishedState.h"

#include <cfloat>

#include "Audio/SoundTools.h"
#include "Input/InputMessages.h"
#include "Network/NetworkEntity.h"
#include "Scene/MessageEngine.h"
#include "EngineCore/TestCaseEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/techniques/post/MotionBlurPostEffect.h"
#include "Tarvisk/cameras/EventFinishedCamera.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/EventSound.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/RaceStartLink.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"

// The camera lives as long as the state and is filled again at each entry. The results movie may
// be null, so each use of it is tested.
EventFinishedState::EventFinishedState(KestruneGameScene* scene, ref_ptr<RaceEndMovie> results)
    : EventState(kName, scene), camera_(new EventFinishedCamera()), results_(std::move(results)) {
    setPauseAllowed(false);
}

EventFinishedState::~EventFinishedState() {
    results_ = ref_ptr<RaceEndMovie>();
    camera_ = ref_ptr<EventFinishedCamera>();
}

bool EventFinishedState::applyTestCase(const std::string& name) {
    return TestCaseEngine::makePadMessageFromName(name, msgAccess());
}

// The negated comparison also turns away NaN, which a plain test for 0 or below would let through.
// For example 83.4567 s gives 83456. The result fits int32_t up to about 2,147,483 seconds.
std::optional<int32_t> EventFinishedState::finishTimeMilliseconds(double seconds) {
    if (!(seconds > 0.0) || seconds == DBL_MAX) return std::nullopt;
    return static_cast<int32_t>(seconds * 1000.0);
}

// The range test keeps the table index within 0 to 7: rank 3 reads entry 2, while 0 or 9 gives an
// empty name, on which announceRank stops.
std::string EventFinishedState::finishRankVoiceOver(int rank) {
    static const char* const kNames[] = {"1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th"};
    return rank >= 1 && rank <= 8 ? kNames[rank - 1] : "";
}

// The 8 units go along the world's y axis, not the turret's own up axis. For a turret at (10, 2,
// 20) facing (0, 0, 1) the spot is (10, 10, 15). With a raised forward of (0, 0.6, 0.8) it is (10,
// 7, 16), so aiming upwards lowers the spot.
Point3D EventFinishedState::cameraSpot(const matrix_t& turret) {
    const Point3D f = turret.getForward();
    const Point3D t = turret.getTrans();
    return Point3D(t.x - 5.0f * f.x, t.y - 5.0f * f.y + 8.0f, t.z - 5.0f * f.z);
}

namespace {

// The account's score tables take what a finished race earned; without a session nothing goes out.
void uploadScore(const std::string& board, int32_t value) {
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->getLeaderboard(board).uploadScore(value);
}

}  // namespace

void EventFinishedState::announceRank(int rank) {
    const std::string name = finishRankVoiceOver(rank);
    // A place past the eighth has no voice-over: nothing is asked for.
    if (name.empty()) return;
    sound::SplitScreenSoundManager* sounds = event_sound::splitScreen(host());
    if (!sounds) return;
    sound::VoicOverDefinition definition;
    definition.name = name;
    sounds->startVoiceOver(name, 0, false, false, false, true, 0.0f, false, definition);
}

void EventFinishedState::onEnter(const std::string&, const GameStateOptions& options) {
    // The lock lasts until onEnter returns, so it spans all the sound calls below, announceRank
    // included.
    sound::SoundToolsLockScope lock;
    // The car camera's boost blur ends with the race.
    MotionBlurTechnique::blur_strength_[0] = 0.0f;
    AudioEngine* audio = host().audio();
    if (audio) {
        audio->addCategoryToCategoryVolumeMap("sfx", 0.3f);
        audio->addCategoryToCategoryVolumeMap("sfx/mute_after_race", 0.0f);
    }
    if (sound::SplitScreenSoundManager* sounds = event_sound::splitScreen(host())) {
        sounds->startSFX("campaign_end", false, true, 0.0f, false);
        sounds->startSFX("music_game_over", false, true, 0.0f, false);
        sounds->startSFX("music_epic_00", false, false, 0.0f, false);
    }
    subscribe();
    if (AudioEngine* valid = event_sound::validAudio(host())) valid->setDopplerEffectActive(false, false);
    takeOptions(options);
    KestrunePlayerManager* players = scene_ ? scene_->getGamePlayerManager() : nullptr;
    if (players) {
        const std::vector<int> ranking = scene_->getRaceTrackManager()->getSortedRacePositionsTeamIDs();
        GamePlayerManager::PlayerList humans;
        players->getAllHumanPlayers(humans);
        if (!humans.empty()) {
            const ref_ptr<GamePlayer>& first = humans.front();
            // An update with a zero time step comes before the finish rank, time and kills are
            // read from the player.
            first->update(0.0f);
            if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(first)) {
                announceRank(driver->getFinishRank());
                sent_finish_time_ = finishTimeMilliseconds(driver->getFinishTime());
                // A driver without a valid finish time sends no score, but still gets the results
                // and the save.
                if (sent_finish_time_) uploadScore("Fastest Racer Level 1", *sent_finish_time_);
                driver->showHUD(false);
                if (results_) results_->showResults(driver, ranking);
                KestrunePlayerManager::savePlayerDescription(first->getPlayerDesc());
            } else if (KestruneTurretGamePlayer* shooter = KestrunePlayerManager::getPlayerAsTurret(first)) {
                announceRank(shooter->getFinishRank());
                // Without a current turret the pose stays as constructed, and the camera gets that
                // as its focus.
                matrix_t pose;
                if (const ref_ptr<Turret>& turret = shooter->getCurrentTurret()) {
                    pose = turret->getMatrix();
                    // The trigger is released here because the shooter may still be firing when
                    // the race ends.
                    if (turret->isShooting()) turret->releaseFireTrigger(false);
                }
                uploadScore("Num Kills Level 1", shooter->getNumKills());
                camera_->focus_pose_ = pose;
                if (results_) results_->showResults(shooter, ranking);
                KestrunePlayerManager::savePlayerDescription(first->getPlayerDesc());
            }
            // The movie is shown after its results have been filled in. With no human player this
            // block is not reached and the movie stays hidden.
            if (results_) {
                results_->setShown(true);
                results_->setState(1);
            }
            camera_->followed_player_ = first->getPlayerID();
        }
        camera_->setPlayerManager(players);
    }
    // The list is cleared first, because the camera is kept between entries and would otherwise
    // collect the same turrets again.
    camera_->viewpoints_.clear();
    if (TurretManager* turrets = TurretManager::getInstance())
        for (const ref_ptr<Turret>& turret : turrets->getAllTurrets())
            if (turret) camera_->viewpoints_.push_back(cameraSpot(turret->getMatrix()));
    if (CameraEngine* cameras = host().cameras()) {
        cameras->SetViewportCamera(0, ref_ptr<AbstractCamera>(camera_.get()));
        // The debug camera is toggled only while active, since a toggle at any other time would
        // switch it on.
        if (cameras->isDebugCamActive()) cameras->toggleDebugCam(0);
    }
    // Without an account's statistics there is nothing to store or send.
    if (NetworkEntity* network = NetworkEntity::getInstance(); network && network->getStats().isReady()) {
        Stats& stats = network->getStats();
        stats.storeStats();
        uploadScore("Overall Kills", stats.getStat("overall_kills"));
        uploadScore("Team Points", stats.getStat("score_team_points"));
    }
}

void EventFinishedState::onUpdate(const FrameContext&) {
    KestruneGameScene* scene = KestruneGameScene::getInstance();
    if (!scene || !host().engineRunning()) return;
    // With the lobby return at 100 s, the state stays at 89.5 s (10.5 left) and pops at 90.5 s
    // (9.5 left). Exactly 10 s left does not pop yet.
    const double left = scene->getRaceTrackManager()->getBackToLobbyTime().seconds - race_start::now().seconds;
    if (left < kLeaveBeforeLobby) popSelf(options_);
}

void EventFinishedState::onLeave(const std::string&, const GameStateOptions&) {
    unsubscribe();
    if (results_) {
        results_->setState(0);
        results_->setShown(false);
    }
}

void EventFinishedState::onResume(const std::string&, const GameStateOptions&) {
    // Clears the mark of an earlier transition request and takes back the messages given up in
    // onOverride.
    clearTransitionLatch();
    subscribe();
}

void EventFinishedState::onMessage(GSMessage* message) {
    if (dynamic_cast<MsgXBOXPad_ANY_Button_A_down*>(message) || dynamic_cast<MsgMouseUp*>(message)) {
        popSelf(options_);
        return;
    }
    KestrunePlayerManager* players = scene_ ? scene_->getGamePlayerManager() : nullptr;
    if (!players) return;
    // LB steps to the next player and RB to the previous one, counted from the player now
    // followed. When no player is returned, or another message arrives, the camera keeps its
    // player.
    ref_ptr<GamePlayer> next;
    if (dynamic_cast<MsgXBOXPad_ANY_Button_LB_down*>(message))
        next = players->getNextPlayerByID(camera_->followed_player_);
    else if (dynamic_cast<MsgXBOXPad_ANY_Button_RB_down*>(message))
        next = players->getPrevPlayerByID(camera_->followed_player_);
    if (next) camera_->followed_player_ = next->getPlayerID();
}
