/*
 * Drives one hunt run as a game state. Entering sorts the level's drivers into one hunter and a
 * list of targets, then sets up the camera, the helicopter and the score. A frame first gives the
 * camera the pose to follow, then updates the targets and the helicopter with that camera, and
 * last judges the round. The round is split by run_end_time_: zero means the run is on, anything
 * else means the results are showing, and both the pad handlers and the frame code branch on it.
 * Hits and kills arrive between frames through the hit listener and change only the score and the
 * targets' destroyed flags.
 */
#include "Tarvisk/gamestates/EventHuntState.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Asset/AssetInstance.h"
#include "Audio/SoundTools.h"
#include "Input/AbstractController.h"
#include "Input/InputEngine.h"
#include "Input/InputMessages.h"
#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Renderer/AbstractRenderer.h"
#include "Scene/EventModule.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "Scene/MessageEngine.h"
#include "EngineCore/TestCaseEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/techniques/post/BloomPostEffect.h"
#include "Graphics/gfx/techniques/post/FadePostEffects.h"
#include "NaturalMotion/AttachedAssetContainer.h"
#include "Tarvisk/cameras/SatelliteCamera.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/events/VellornLeaderboard.h"
#include "Tarvisk/gamestates/EventSound.h"
#include "Tarvisk/gamestates/HuntHitListener.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/players/AiVehicleController.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

namespace {
const RGBA_float kEventHuntStateGold{1.0f, 0.8f, 0.0f, 1.0f};
const RGBA_float kEventHuntStateRed{0.8f, 0.0f, 0.0f, 1.0f};
constexpr float kResultsX = 400.0f;
constexpr int kLeaderboardEntries = 20;
constexpr float kAirTimeLimit = 1000.0f;

// Pads to two characters and never cuts: 5 becomes "05", while 123 stays "123".
std::string eventHuntStateTwoDigits(long value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// The white copy is drawn first, 3 to the right and 3 down, so that the coloured text lands on top
// of it. Without a current renderer nothing is drawn, which lets the round logic run with no
// display.
void drawShadowedText(float x, float y, unsigned size, const RGBA_float& colour, const std::string& text) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    renderer->drawText2D(x + 3.0f, y + 3.0f, size, RGBA_float{1.0f, 1.0f, 1.0f, 1.0f}, text, EventHunt::kFont);
    renderer->drawText2D(x, y, size, colour, text, EventHunt::kFont);
}

// Gives an empty list when there is no scene or no player manager, so callers can loop over it or
// test it for empty without checking either.
GamePlayerManager::PlayerList eventHuntStateOfClass(KestruneGameScene* scene, GamePlayerDescription::PlayerClass kind) {
    GamePlayerManager::PlayerList out;
    if (scene && scene->getGamePlayerManager()) scene->getGamePlayerManager()->getAllPlayersOfClassType(kind, out);
    return out;
}

// The pose used for a car that has no physics model, since the actor pose is asked for only when
// there is one.
matrix_t eventHuntStateZeroMatrix() {
    matrix_t zero;
    for (float& v : zero.m) v = 0.0f;
    return zero;
}

// The car counts as airborne by the wheel that has been off the ground longest.
float longestAirTime(const KestruneCar& car) {
    float longest = 0.0f;
    // The loop relies on the wheel ids running without a gap from FRONT_LEFT to REAR_RIGHT.
    for (int w = KestruneCar::FRONT_LEFT; w <= KestruneCar::REAR_RIGHT; ++w)
        longest = std::max(longest, car.getAirTimeWheel(static_cast<KestruneCar::WheelID>(w)));
    return longest;
}
}  // namespace

// The state owns the listener and the leaderboard from here until the destructor deletes them. The
// newest hunt becomes the one getInstance() returns.
EventHunt::EventHunt(KestruneGameScene* scene)
    : EventState(kName, scene), hit_listener_(new HuntHitListener()), leaderboard_(new VellornLeaderboard("")) {
    this_ = this;
}

EventHunt::~EventHunt() {
    // A newer hunt may have taken over the instance pointer, so it is cleared only if it still
    // points here.
    if (this_ == this) this_ = nullptr;
    // This has to come before the listener is deleted, because the target cars still hold a
    // pointer to it until clearTargets() takes it away.
    clearTargets();
    delete hit_listener_;
    unsubscribe();
    delete leaderboard_;
    delete helicopter_;
}

double EventHunt::now() const { return host().frame().clock; }

float EventHunt::drawRandom() {
    // The product wraps at 32 bits and the low 31 bits are scaled down by 2^31. From the starting
    // seed 5 the first draw makes 84035, or about 0.00004. An odd seed stays odd and so never
    // reaches zero; a seed of 0 would give 0 on every draw.
    seed_ *= 16807u;
    return static_cast<float>(static_cast<double>(seed_ & 0x7FFFFFFFu) * (1.0 / 2147483648.0));
}

std::string EventHunt::formatTime(double seconds) {
    long minutes = 0;
    // Minutes are not split into hours: 3600 s comes out as "60:00:00".
    while (seconds >= 60.0) {
        seconds -= 60.0;
        ++minutes;
    }
    const double whole = std::floor(seconds);
    // The small addend makes up for binary fractions that fall just short: 0.29 * 100 is
    // 28.999999999999996 in doubles and would be cut to 28 without it.
    const long hundredths = static_cast<long>((seconds - whole) * 100.0 + 1e-6);
    return eventHuntStateTwoDigits(minutes) + ":" + eventHuntStateTwoDigits(static_cast<long>(whole)) + ":" +
           eventHuntStateTwoDigits(hundredths);
}

std::string EventHunt::formatScore(float score) {
    // The fraction is cut, not rounded, and a number longer than six digits is kept whole.
    std::string text = std::to_string(static_cast<long long>(score));
    if (text.size() < 6) text.insert(0, 6 - text.size(), '0');
    return text;
}

bool EventHunt::applyTestCase(const std::string& name) {
    return TestCaseEngine::makePadMessageFromName(name, msgAccess());
}

// The list owns its targets through raw pointers. Emptying it after the deletes makes a second
// call harmless, which matters because both onEnter() and the destructor call this.
void EventHunt::clearTargets() {
    // A target car must not report to a listener that is going away.
    for (Target* target : targets_) {
        if (KestruneCar* car = target->getCar()) car->setHitListener(nullptr);
        delete target;
    }
    targets_.clear();
}

// Builds a run from scratch on every entry, except for the helicopter, which is loaded once and
// then only moved. The drivers have to be sorted before the camera and the helicopter are set up,
// because both start from the hunter's car.
void EventHunt::onEnter(const std::string&, const GameStateOptions& options) {
    takeOptions(options);
    subscribe();
    CamShutDownPostEffect::shutdown_value_[0] = 1.0f;
    BloomPostEffect::sh_light_adjustment_mult_ = 1.0f;
    // Targets of an earlier run are still here, as onLeave() does not remove them.
    clearTargets();
    const GamePlayerManager::PlayerList drivers = eventHuntStateOfClass(scene_, GamePlayerDescription::PC_DRIVER);
    // The intro state fixes the cars' pose on the grid; they are released here so that they can
    // drive.
    for (const ref_ptr<GamePlayer>& p : drivers)
        if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p))
            if (driver->getCar()) driver->getCar()->setFixedPose(false);
    TarviskRaceTrackManager* race = scene_ ? scene_->getRaceTrackManager() : nullptr;
    if (race && host().engineRunning()) race->startRace(host().reliableTime());
    PlayerControllerManager* controllers = scene_ ? scene_->getPlayerControllerManager() : nullptr;
    ref_ptr<AiVehicleController> ai =
        controllers ? controllers->findAiVehicleController(false) : ref_ptr<AiVehicleController>();
    hunter_ = ref_ptr<KestruneVehiclePlayer>();
    for (const ref_ptr<GamePlayer>& p : drivers) {
        KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p);
        if (!driver) continue;
        driver->setTimeTillOver(0.0f, false);
        driver->enableAutoRespwan(false);
        KestruneCar* car = driver->getCar().get();
        if (p->getControllerType() == GamePlayerDescription::CT_AI) {
            AiControlledVehicle* vehicle = ai ? ai->getControlledVehicle(p.get()).get() : nullptr;
            // A target is recorded even if its driver has no car or no AI vehicle was found, so
            // the pointers handed over may be null.
            targets_.push_back(new Target(driver, vehicle, ai.get()));
            if (car) {
                car->reset();
                car->setHitListener(hit_listener_);
                car->setHealthStrengthFactor(10.0f);
            }
            driver->enableLabel(false);
            // A dark grey between 0 and 32, the same in all three channels. The number is drawn
            // even when there is no car, so the sequence moves on by exactly one for each AI
            // driver.
            const float g = 32.0f * drawRandom();
            if (car) car->applyCustomColors(Point3D(g, g, g), Point3D(g, g, g), Point3D(g, g, g));
        } else if (p->getControllerType() == GamePlayerDescription::CT_HUMAN) {
            const Point3D grey(200.0f, 200.0f, 200.0f);
            if (car) car->applyCustomColors(grey, grey, grey);
            p->setTeam(1);
            // The first human driver in the list becomes the hunter. Further ones still get the
            // grey paint and team 1, but the camera and the round do not follow them.
            if (!hunter_) hunter_ = ref_ptr<KestruneVehiclePlayer>(driver);
        }
    }
    if (!hunter_ || !hunter_->getCar()) {
        // Everything of the hunt follows the hunter; without one the event cannot run.
        LOG_ERROR(Log::GAMEPLAY, kNoHunterError);
        // This also covers a hunter without a car. With the pointer empty, onUpdate() returns at
        // its first test until the state change takes effect.
        hunter_ = ref_ptr<KestruneVehiclePlayer>();
        clearTargets();
        // The error goes into a copy, so options_ does not carry it into a later state change.
        GameStateOptions aborted = options_;
        aborted.set("RaceAborted", kNoHunterError);
        changeTo("EventUnloadState", aborted);
        return;
    }
    KestruneCar* car = hunter_->getCar().get();
    camera_ = ref_ptr<SatelliteCamera>(new SatelliteCamera());
    const matrix_t carPose = car->getPhysicModel() ? car->getActorPose() : eventHuntStateZeroMatrix();
    camera_->initFromRaceTrack(&carPose, race ? &race->getRaceTrack() : nullptr);
    if (CameraEngine* cameras = host().cameras()) cameras->SetViewportCamera(0, ref_ptr<AbstractCamera>(camera_.get()));
    // The helicopter outlives a run, so the shooter and the instance are looked up on the first
    // entry only.
    if (!helicopter_) {
        helicopter_ = new Helicopter();
        const GamePlayerManager::PlayerList shooters = eventHuntStateOfClass(scene_, GamePlayerDescription::PC_SHOOTER);
        KestruneTurretGamePlayer* shooter =
            shooters.empty() ? nullptr : KestrunePlayerManager::getPlayerAsTurret(shooters.front());
        if (!shooters.empty()) shooters.front()->setTeam(1);
        helicopter_->load(Helicopter::kDefinition, shooter);
    }
    helicopter_->placeAt(hunter_->getActuatorPosition() + Point3D(50.0f, 0.0f, 50.0f));
    score_.reset();
    run_start_time_ = now();
    // Zero marks the run as still going. The first frame past the finish replaces it with the
    // clock, so it must be cleared here for a new run to count.
    run_end_time_ = 0.0;
    firing_time_ = 0.0f;
    // nextRun() puts the car back on this pose.
    start_pose_ = carPose;
    hunter_->reset(false);
    // Draws the digits with zero alpha, so nothing shows, in the three sizes the hunt's texts use.
    // A text in a new size needs adding here to get the same early draw.
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer())
        for (unsigned size : {32u, 42u, 62u})
            renderer->drawText2D(0.0f, 0.0f, size, RGBA_float{0.0f, 0.0f, 0.0f, 0.0f}, "0123456789", kFont);
    view_mode_ = kCarView;
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->sendHTTPGetRequest(entryLeaderboardUrl(), true);
}

std::string EventHunt::entryLeaderboardUrl() {
    return buildHTTPUrl(VellornLeaderboard::kDefaultEndpoint, "/",
                        {{"action", "GET_LEADERBOARD"}, {"track_id", "1"}, {"from", "0"}, {"to", "5"}});
}

// Targets, hunter and camera stay in place; the next onEnter() or the destructor replaces or frees
// them.
void EventHunt::onLeave(const std::string&, const GameStateOptions&) { unsubscribe(); }

// Being overridden ended the subscription, so it is taken up again here, or the pad messages would
// stay unheard after a pause.
void EventHunt::onResume(const std::string& name, const GameStateOptions& options) {
    clearTransitionLatch();
    subscribe();
    if (name == "PauseState" && options.isSet("RestartRace")) {
        // The intro state begins the Gameplay scenes again, so the running ones are ended first.
        if (EventModule* events = EventModule::getInstance()) events->endAllScenes("Gameplay");
        // The intro state reads this option and then resets the drivers hard instead of softly.
        options_.set("ResetVehicle", "active");
        options_.set("ReloadAIPathMap", "true");
        changeTo("EventIntroState", options_);
    }
}

// Searches the car's attachments by name on every call and keeps no pointer, so a changed car or
// attachment is picked up. Null when the hunter, the car, the container or the gun is absent, and
// callers test for that.
AssetInstance* EventHunt::gun() const {
    KestruneCar* car = hunter_ ? hunter_->getCar().get() : nullptr;
    if (!car || !car->getAttachedAssetContainer()) return nullptr;
    for (const AttachedAsset& asset : car->getAttachedAssetContainer()->getAttachedAssets())
        if (asset.attachment_name_ == "gun") return asset.instance_.get();
    return nullptr;
}

void EventHunt::stopGun() {
    if (AssetInstance* g = gun()) g->deactivateTriggeredNodes();
}

void EventHunt::setShooting(bool enabled) {
    if (helicopter_ && helicopter_->getShooter()) helicopter_->getShooter()->setShootingEnabled(enabled);
}

void EventHunt::onUpdate(const FrameContext& frame) {
    if (!hunter_ || !camera_) return;
    // Waits for a frame shorter than 50 ms and for the sound manager to exist. The flag is shared
    // by the whole class and is not reset on entry, so these tracks are stopped once and not at
    // each run.
    if (!music_stopped_ && frame.time_step_ms < 50.0f)
        if (sound::SplitScreenSoundManager* sounds = event_sound::splitScreen(host())) {
            for (const char* name : {"music_loading", "music_epic_00", "music_splashscreen", "music_game_over"})
                sounds->stopSFX(name, false);
            music_stopped_ = true;
        }
    KestruneCar* car = hunter_->getCar().get();
    if (!car) return;
    // The camera follows whichever vehicle the view is on. In the helicopter view without a
    // helicopter it keeps the last pose it was given.
    if (view_mode_ == kCarView) {
        camera_->followed_pose_ = car->getPhysicModel() ? car->getActorPose() : eventHuntStateZeroMatrix();
        camera_->followed_velocity_ = car->getLinearVelocity();
    } else if (helicopter_) {
        camera_->followed_pose_ = helicopter_->getPose();
        camera_->followed_velocity_ = helicopter_->getVelocity();
    }
    const Point3D hunterAt = car->getPhysicModel() ? car->getActorPose().getTrans() : Point3D(0.0f, 0.0f, 0.0f);
    for (Target* target : targets_) target->update(*camera_, hunterAt, frame.clock, host().physics());
    if (helicopter_)
        helicopter_->update(frame.time_step_ms * 0.001f, hunter_->getActuatorPosition(), camera_->getPosition(),
                            camera_->GetCameraMatrix().getUpward());
    updateRound(frame);
    const Point3D v = car->getLinearVelocity();
    const float s = v.mag();
    if (s == 0.0f) return;
    if (s > kBonusSpeed && longestAirTime(*car) < kAirTimeLimit) {
        const float t = static_cast<float>(frame.clock);
        drawShadowedText(10.0f, 120.0f, 42, RGBA_float{1.0f, 0.8f * std::sin(10.0f * t), 0.0f, 1.0f},
                         "High Speed Bonus");
        // The bonus grows with time and not with the number of frames: a 16 ms frame adds 1.6
        // points, a full second 100.
        score_.addScore(0.1f * frame.time_step_ms, frame.clock);
    }
    // Scaling the whole vector keeps the direction: at speed 60 each component is multiplied by
    // 55/60.
    if (s > kTopSpeed) car->setLinearVelocity(v * (kTopSpeed / s));
}

void EventHunt::updateRound(const FrameContext& frame) {
    hunter_->showHUD(false);
    // Progress is the share of the path already covered. On a path 2000 long the run ends once the
    // car is past 1920. With no path, or one of zero length, progress stays 0 and the run does not
    // end.
    const Path* path = camera_->getPath().get();
    const float progress =
        path && path->getLength() > 0.0f
            ? path->getAbsoluteWayFromPoint3D(hunter_->getActuatorPosition(), -1.0f, 0.0f) / path->getLength()
            : 0.0f;
    if (progress <= kRunEnd) {
        drawPlayHud();
        InputEngine* input = host().input();
        AbstractController* pad = input ? input->getController(0) : nullptr;
        if (pad && pad->getButtonA()) {
            // Counts the seconds the button is held, in either view. Any value above zero also
            // takes the "press A to shoot" hint off the screen.
            firing_time_ += frame.time_step_ms * 0.001f;
            if (view_mode_ == kHelicopterView) setShooting(true);
            if (view_mode_ == kCarView)
                if (AssetInstance* g = gun()) g->triggerNodes();
        } else if (gun()) {
            setShooting(false);
            stopGun();
        }
        return;
    }
    // Runs only on the first frame past the finish, so the result is submitted once. Clearing the
    // entries here is what lets the request below go out.
    if (run_end_time_ == 0.0) {
        run_end_time_ = frame.clock;
        leaderboard_->entries_.clear();
        std::string user = hunter_->getPlayerName();
        // Spaces in the player's name are replaced before it is submitted: "Player One" is sent as
        // "Player_One".
        for (char& c : user)
            if (c == ' ') c = '_';
        LeaderboardEntry entry;
        entry.user_ = user;
        entry.value_ = static_cast<float>(run_end_time_ - run_start_time_);
        leaderboard_->submitRank(kLeaderboardTrack, entry);
    }
    // The ranking is asked for only once a reply is in and while no entries are held. It is
    // ascending because the value is a time, so the shortest run comes first.
    if (leaderboard_->getState() == VellornLeaderboard::STATE_REPLY_RECEIVED && leaderboard_->entries_.empty())
        leaderboard_->requestLeaderboard(kLeaderboardTrack, 0, kLeaderboardEntries,
                                         VellornLeaderboard::ORDER_ASCENDING);
    const double elapsed = frame.clock - run_end_time_;
    drawResults(elapsed);
    if (elapsed > 6.0) hunter_->getCar()->setLinearVelocity(Point3D(0.0f, 0.0f, 0.0f));
    if (elapsed > 4.0) leaderboard_->drawLeaderboard(20.0f, 80.0f, "Leaderboard", kFont);
    // The trigger may still be held when the finish is crossed, and the release branch above is no
    // longer reached, so the gun is stopped on every results frame.
    stopGun();
}

// The title shows at once and a further line joins it after each full second up to the sixth. At
// 2.5 s the title, the kills and the multikill are on screen.
void EventHunt::drawResults(double e) {
    drawShadowedText(kResultsX, 80.0f, 62, kEventHuntStateGold, "Finished!!");
    if (e > 1.0)
        drawShadowedText(kResultsX, 160.0f, 42, kEventHuntStateRed,
                         "Innocent people killed: " + std::to_string(score_.getKills()));
    if (e > 2.0)
        drawShadowedText(kResultsX, 215.0f, 42, kEventHuntStateRed,
                         "Best Multikill: " + std::to_string(score_.getBestMultikill() + 1) + " x");
    if (e > 3.0)
        drawShadowedText(kResultsX, 270.0f, 42, kEventHuntStateRed,
                         "Damage Points: " + std::to_string(static_cast<long long>(score_.getScore())));
    if (e > 4.0)
        drawShadowedText(kResultsX, 325.0f, 42, kEventHuntStateRed,
                         "Time: " + formatTime(run_end_time_ - run_start_time_));
    if (e > 5.0) drawShadowedText(kResultsX, 405.0f, 42, kEventHuntStateRed, "Well Done!");
    if (e > 6.0) drawShadowedText(kResultsX, 485.0f, 32, kEventHuntStateGold, "press [BACK] for another round!");
}

void EventHunt::drawPlayHud() {
    const double t = now();
    // Falls from 1 to 0 in the second after the last score: 0.25 s later it is 0.75. While it is
    // above zero the score is drawn larger and in red, then small and black.
    const float p = static_cast<float>(std::max(1.0 - (t - score_.getLastScoreTime()), 0.0));
    drawShadowedText(1024.0f, 60.0f, p > 0.0f ? 42 : 32, RGBA_float{p, 0.0f, 0.0f, 1.0f},
                     formatScore(score_.getScore()));
    if (score_.getKills() > 0 && t - score_.getLastKillTime() < HuntScore::kStreakWindow) {
        // The alpha of 5 * p stays at 1 or more until p drops below 0.2, so the message holds for
        // 0.8 s after the last score and fades in the final 0.2 s.
        drawShadowedText(400.0f, 80.0f, 42, RGBA_float{1.0f, p, 0.0f, 5.0f * p},
                         score_.getKills() == 1 ? std::string("First Blood") : score_.getKillMessage());
        drawShadowedText(1024.0f, 110.0f, 32, RGBA_float{p, 0.0f, 0.0f, 1.0f},
                         "Kills: " + std::to_string(score_.getKills()));
    }
    // The exact comparison works because the time is set to 0 on entry and only ever added to.
    if (firing_time_ == 0.0f) drawShadowedText(400.0f, 160.0f, 42, kEventHuntStateGold, "press A to shoot");
    drawShadowedText(10.0f, 60.0f, 32, RGBA_float{0.0f, 0.0f, 0.0f, 1.0f}, formatTime(t - run_start_time_));
}

// Only the car's pose is restored here. Score, times and targets are reset by onEnter() when the
// hunt is entered again.
void EventHunt::nextRun() {
    if (hunter_ && hunter_->getCar() && hunter_->getCar()->getPhysicModel())
        hunter_->getCar()->setActorPose(start_pose_);
    changeTo("EventCountdownState", options_);
}

void EventHunt::onMessage(GSMessage* message) {
    if (dynamic_cast<MsgXBOXPad_ANY_Button_Y_down*>(message)) {
        if (view_mode_ == kCarView) {
            view_mode_ = kHelicopterView;
            // The weapon of the view being left is stopped on a switch, because a held button
            // feeds only the weapon of the current view from then on.
            stopGun();
        } else if (view_mode_ == kHelicopterView) {
            view_mode_ = kCarView;
            setShooting(false);
        }
    } else if (dynamic_cast<MsgXBOXPad_ANY_Button_Back_down*>(message)) {
        // Back and Start both begin another run once the results are up. During a run Back puts
        // the human drivers back on the track and Start pauses.
        if (run_end_time_ != 0.0) {
            nextRun();
            return;
        }
        TarviskRaceTrackManager* race = scene_ ? scene_->getRaceTrackManager() : nullptr;
        GamePlayerManager::PlayerList humans;
        if (scene_ && scene_->getGamePlayerManager())
            scene_->getGamePlayerManager()->getAllPlayersOfClassTypeAndControllerType(
                GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_HUMAN, humans);
        unsigned index = 0;
        for (const ref_ptr<GamePlayer>& p : humans) {
            p->reset(false);
            KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p);
            if (driver && driver->getCar() && race) driver->getCar()->respawnToPose(race->getResetPose(index));
            // The index moves on even for a player without a car, so each player's reset pose
            // depends only on the place in the list.
            ++index;
        }
    } else if (dynamic_cast<MsgXBOXPad_ANY_Button_Start_down*>(message)) {
        if (run_end_time_ != 0.0)
            nextRun();
        else
            push("PauseState", GameStateOptions());
    }
}

void EventHunt::onTargetHit() { score_.onTargetHit(now()); }

void EventHunt::onOtherEvent() { score_.onOtherEvent(now()); }

// A car may be reported more than once; only a report that finds its target not yet marked
// destroyed scores. All matching records are marked before the score is told.
void EventHunt::onTargetDestroyed(KestruneCar* car) {
    if (!car) return;
    bool counts = false;
    for (Target* target : targets_)
        if (target->getCar() == car) {
            counts = counts || !target->isDestroyed();
            target->setDestroyed(true);
        }
    if (counts) score_.onKill(now(), std::rand());
}

bool registerEventHunt(KestruneGameScene* scene, GameStateManager& stack) {
    // The destructor is protected, so the state lives by its references and is handed over in a
    // ref_ptr.
    return stack.addState(ref_ptr<GameState>(new EventHunt(scene)));
}
