// A four-player event on the yard, headless on the GL device: the player
// manager makes the event's players from five descriptions (the driver and the
// shooter of teams 0 and 1, all of them human, and a spectator), the human
// controllers read them from four scripted pads, and the race counts laps
// through the gates at the control points of "levels/yard/track.pth". The
// screen is split as the game splits it for three viewers: driver 0's chase
// camera top left (the kill camera while its car is a wreck), shooter 1's
// turret view top right, and below the spectator's chase camera behind car 1,
// each with its player's HUD movie drawn over it by the movie service, as the
// game draws them.
//
// The script, as four people at the pads would play it: driver 0 follows the
// road through a lap and stops past the line; driver 1 waits on the grid while
// shooter 0 has it in its sight, then follows the road more slowly; shooter 0
// holds its sight on car 1 and, once car 0 has left the grid between them,
// fires while the sight is on it, until that car is down to half its health
// (its hits give driver 0 nitro; a moving car outruns the turret's turn);
// shooter 1, its turret upgraded before the start, keeps its sight on car 0
// all along, opens its turret map during car 0's lap, moves the choice to the
// next turret and closes the map again, takes its turret's homing rockets with
// the next-weapon button, so that their lock builds on car 0, and opens fire
// once car 0 has its lap, until the car is wrecked. The wreck
// respawns after the human driver's 5 s, at its reset pose. A picture of the
// split screen is kept every 0.5 s. The log holds the HUD
// messages with their arguments, the sounds asked for, the messages sent to
// the peers, the race's off-track and wrong-way flags as they change, and
// every half second health, nitro, kills and laps, with what shooter 1's HUD
// shows (weapon, ammunition, reload, lock, the race clock), the turret its open map has
// chosen, whom the spectator watches and the race's order, and the sector
// driver 0's damage ring lights while it shows one, for the picture check
// (check_four_player_frames.py). At the end
// the player manager saves the local player as the game does at teardown, over
// an earlier save, which so goes to the backup. With --golden the log is
// compared with a file, numbers to 0.01.
//
// Usage: FourPlayerEventDemo <work folder> [--golden <file>]
#include <win32/win32_input.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "AiRaceWorld.h"
#include "LowSun.h"
#include "Input/InputEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Scene/FrameClock.h"
#include "Scene/MessageEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/tools/DemoOutput.h"
#include "Graphics/tools/WorldFrame.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/cameras/HWTurretCamera.h"
#include "Tarvisk/cameras/KestruneKillCamera.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/hud/MapScreenHUD.h"
#include "Tarvisk/hud/RadialDamageHUD.h"
#include "Tarvisk/hud/SpectatorPlayerHUD.h"
#include "Tarvisk/hud/TurretPlayerHUD.h"
#include "Tarvisk/hud/VehiclePlayerHUD.h"
#include "Tarvisk/players/SpectatorGamePlayer.h"

namespace fs = std::filesystem;

namespace {

using demo_output::say;

constexpr int kWidth = 1600;
constexpr int kHeight = 900;  // the game's three views: two of 800 x 450 above, one of 1200 x 450 below
constexpr int kViews = 3;
constexpr int kPictureEvery = 30;  // frames: half a simulated second
constexpr int kDrawnFrames = 3;    // the batch queued in one frame is drawn in a later one
constexpr double kGiveUpSeconds = 90.0;
constexpr double kAfterRespawn = 2.0;
constexpr double kTimeTolerance = 0.01;
constexpr float kShooter0StopsAt = 50.0f;  // car 1's health in percent
constexpr float kPi = 3.14159265f;
constexpr float kAimGain = 20.0f;
constexpr float kAimSettled = 0.003f;     // radians
constexpr float kOnTarget = 0.03f;        // radians: shooter 0 fires only this close
constexpr double kDriver1Waits = 6.0;     // seconds after the start at most
constexpr float kClearOfTheGrid = 4.0f;   // metres car 0 has gone from where it started
constexpr float kLeastDeflection = 0.3f;  // past the dead zone
constexpr uint32_t kRounds = 100000;
constexpr uint16_t kButtonB = 0x2000;  // as XInput reports them
constexpr uint16_t kLeftStickPress = 0x0040;
constexpr uint16_t kButtonRB = 0x0200;
constexpr uint16_t kButtonY = 0x8000;
constexpr int kPressFrames = 3;
// Shooter 1 looks at the turret map while car 0 is on its lap: opened, the next turret chosen, closed again
// without taking it (seconds after the start).
constexpr double kMapOpens = 3.0, kMapChooses = 4.0, kMapCloses = 6.5;
// Then it presses its pad's next-weapon button and so takes its turret's homing rockets, whose lock builds on
// car 0 while the sight follows it, and whose reload shows after each rocket it fires once car 0 has its lap.
constexpr double kWeaponSwitches = 7.5;
constexpr uint8_t kGas0 = 150;  // of 255
constexpr uint8_t kGas1 = 110;

// Who sits at which pad, and which part of the screen is whose.
enum Seat { DRIVER_0, SHOOTER_1, DRIVER_1, SHOOTER_0, SEATS };
const char* const kNames[SEATS] = {"Driver 0", "Shooter 1", "Driver 1", "Shooter 0"};
// The fifth player watches driver 1 on the third view, without a pad.
constexpr int kSpectatorView = 2;

GamePlayerDescription describeSpectator() {
    GamePlayerDescription d;
    d.controller_type = GamePlayerDescription::CT_HUMAN;
    d.player_class = GamePlayerDescription::PC_SPECTATOR;
    d.team_id = 2;
    d.player_id.guid_ = 20;
    d.online_state = 3;
    d.player_name = "Watcher";
    return d;
}

GamePlayerDescription describe(Seat seat) {
    GamePlayerDescription d;
    d.controller_type = GamePlayerDescription::CT_HUMAN;
    const bool driver = seat == DRIVER_0 || seat == DRIVER_1;
    d.player_class = driver ? GamePlayerDescription::PC_DRIVER : GamePlayerDescription::PC_SHOOTER;
    d.team_id = uint16_t(seat == DRIVER_0 || seat == SHOOTER_0 ? 0 : 1);
    d.player_id.guid_ = uint64_t(10 + seat);
    d.online_state = 3;
    d.player_name = kNames[seat];
    // A fresh description draws its turret order key at random (from the clock), so which shooter sits first
    // would change from run to run: the keys are handed out here as the event's lobby would, shooter 0 first.
    d.turret_order_key = seat == SHOOTER_0 ? 0.25f : 0.75f;
    return d;
}

float wrapAngle(float a) {
    while (a > kPi) a -= 2.0f * kPi;
    while (a < -kPi) a += 2.0f * kPi;
    return a;
}
float heading(const Point3D& v) { return std::atan2(v.x, v.z); }
int16_t stick(float value) { return int16_t(std::clamp(value, -1.0f, 1.0f) * 32767.0f); }

// What one pad holds this frame.
struct Pad {
    uint16_t buttons = 0;
    uint8_t left_trigger = 0;
    uint8_t right_trigger = 0;
    float lx = 0.0f, ly = 0.0f, rx = 0.0f, ry = 0.0f;
    void apply(int pad) const {
        platform::input::setPadState(pad, buttons, left_trigger, right_trigger, stick(lx), stick(ly), stick(rx),
                                     stick(ry));
    }
};

// A driver who follows the road: the steering turns the car towards the middle of the next gate, and the
// gate after it once the car is near.
class RoadFollower {
public:
    Pad drive(ai_race::World& world, KestruneCar* car, uint8_t gas) {
        Pad pad;
        std::vector<Point3D> a, b;
        world.race().getGatePoints(a, b);
        if (a.empty() || a.size() != b.size()) return pad;
        const matrix_t pose = car->getPhysicModel()->getActorPose();
        const Point3D at = pose.getTrans();
        if (next_ < 0) {
            // The nearest gate in front of the car first.
            float best = 1e9f;
            for (size_t i = 0; i < a.size(); ++i) {
                const Point3D mid = (a[i] + b[i]) * 0.5f;
                const float d = (mid - at).mag();
                if ((mid - at).dot(pose.getForward()) > 0.0f && d < best) best = d, next_ = int(i);
            }
            if (next_ < 0) next_ = 0;
        }
        Point3D mid = (a[size_t(next_)] + b[size_t(next_)]) * 0.5f;
        if (Point3D(mid.x - at.x, 0.0f, mid.z - at.z).mag() < kGateReach) {
            next_ = (next_ + 1) % int(a.size());
            mid = (a[size_t(next_)] + b[size_t(next_)]) * 0.5f;
        }
        const float error = wrapAngle(heading(mid - at) - heading(pose.getForward()));
        pad.lx = error * 3.0f;
        pad.right_trigger = gas;
        return pad;
    }

private:
    static constexpr float kGateReach = 6.0f;
    int next_ = -1;
};

// A shooter who keeps the sight on a car: the stick turns and tilts the gun by how far the sight is off, in
// the turret's own turn and tilt. The shots go where the sight's line meets something, so the line is laid
// from the sight's eye; the last small corrections are nudges just past the stick's dead zone.
float nudge(float error) {
    const float value = error * kAimGain;
    if (std::fabs(error) < kAimSettled) return 0.0f;
    return std::fabs(value) < kLeastDeflection ? std::copysign(kLeastDeflection, value) : value;
}

Pad trackCar(Turret* turret, KestruneCar* car, bool fire, bool onlyOnTarget = false) {
    Pad pad;
    if (!turret || !car || !car->getPhysicModel()) return pad;
    const Point3D eye = turret->getCameraPose().getTrans();
    // The body's middle: a line laid above it would pass over the roof from across the yard.
    const Point3D target = car->getPhysicModel()->getActorPose().getTrans();
    Point3D want = target - eye;
    if (!(want.magsquared() > 0.0f)) return pad;
    want.normalize();
    const matrix_t pose = turret->getMatrix();
    const Point3D up = pose.getUpwardFast();
    const float tilt = std::acos(std::clamp(want.dot(up), -1.0f, 1.0f)) - kPi * 0.5f;
    Point3D flat = want - up * want.dot(up);
    float turn = 0.0f;
    if (flat.magsquared() > 0.0f) {
        flat.normalize();
        turn = std::acos(std::clamp(flat.dot(pose.getForwardFast()), -1.0f, 1.0f));
        if (flat.dot(pose.getSidewaysFast()) < 0.0f) turn = -turn;
    }
    const float turnError = wrapAngle(turn - turret->getHeadTurnValue());
    const float tiltError = tilt - turret->getGunUpDownValue();
    pad.rx = -nudge(turnError);
    pad.ry = -nudge(tiltError);
    if (onlyOnTarget && (std::fabs(turnError) > kOnTarget || std::fabs(tiltError) > kOnTarget)) fire = false;
    pad.right_trigger = fire ? 255 : 0;
    return pad;
}

// The HUD calls, sounds and messages of the players since the last look.
class Recorder {
public:
    void look(double t, ai_race::World& world) {
        for (const ai_race::Racer& r : world.racers()) {
            KestruneVehiclePlayer* d = r.driver.get();
            if (VehiclePlayerHUD* hud = d->getVehiclePlayerHUD()) {
                for (const VehiclePlayerHUD::SentInvoke& call : hud->getSentInvokes()) {
                    std::string line = call.method_;
                    for (const std::string& a : call.args_) line += " " + a;
                    hudCall(t, d->getPlayerName(), call.method_, line);
                }
                hud->clearSentInvokes();
            }
            // The race's off-track and wrong-way flags, when they change.
            Flags& flags = driver_flags_[d];
            if (d->isTrackLeft() != flags.track_left || d->isWrongWay() != flags.wrong_way) {
                flags = {d->isTrackLeft(), d->isWrongWay()};
                say("%.2f s: %s %s, %s", t, d->getPlayerName(), flags.track_left ? "off the track" : "on the track",
                    flags.wrong_way ? "the wrong way" : "the right way");
            }
            size_t& seen = driver_sounds_[d];
            const auto& sounds = d->getSoundRequests();
            for (; seen < sounds.size(); ++seen)
                say("%.2f s: %s sound %s %s", t, d->getPlayerName(),
                    sounds[seen].kind == KestruneVehiclePlayer::SoundRequest::SFX ? "sfx" : "vo",
                    sounds[seen].name.c_str());
        }
        for (const ai_race::Gunner& g : world.gunners()) {
            KestruneTurretGamePlayer* s = g.player.get();
            if (const ref_ptr<TurretPlayerHUD>& hud = s->getTurretPlayerHud()) {
                size_t& seen = turret_huds_[s];
                const auto& calls = hud->getSentInvokes();
                for (; seen < calls.size(); ++seen)
                    say("%.2f s: %s hud %s %s", t, s->getPlayerName(), calls[seen].method_.c_str(),
                        calls[seen].text_.c_str());
            }
            for (const std::string& sound : s->getSoundRequests()) {
                const std::string key = std::string(s->getPlayerName()) + " " + sound;
                ++sound_totals_[key];
                // A burst asks for the same sound many times over: one line per half second, the rest counted.
                auto heard = sound_heard_.find(key);
                if (heard != sound_heard_.end() && t - heard->second < kSoundLineEvery) continue;
                sound_heard_[key] = t;
                say("%.2f s: %s sound %s", t, s->getPlayerName(), sound.c_str());
            }
            for (const KestruneTurretGamePlayer::SentMessage& m : s->getSentMessages()) {
                ++message_totals_[std::string(s->getPlayerName()) + " " + std::to_string(m.type)];
                if (m.type == 43) continue;  // one per shot: counted only
                say("%.2f s: %s sends %d (%d, %d, %.2f)", t, s->getPlayerName(), m.type, m.a, m.b, m.amount);
            }
            s->clearRecords();
        }
    }
    // A call told every frame (off the track, the respawn countdown) is one run: its first call is logged,
    // and when it ends, its last with the number of calls.
    void hudCall(double t, const std::string& who, const std::string& method, const std::string& line) {
        Run& run = runs_[who];
        if (run.count > 0 && run.method == method && t - run.last_time < 0.05) {
            ++run.count;
            run.last_line = line;
            run.last_time = t;
            return;
        }
        endRun(who, run);
        say("%.2f s: %s hud %s", t, who.c_str(), line.c_str());
        run = Run{method, line, t, t, 1};
    }
    void endRuns() {
        for (auto& [who, run] : runs_) endRun(who, run);
    }
    void totals() const {
        for (const auto& [what, n] : sound_totals_) say("sounds %s: %d", what.c_str(), n);
        for (const auto& [what, n] : message_totals_) say("messages %s: %d", what.c_str(), n);
    }

private:
    struct Run {
        std::string method, last_line;
        double first_time = 0.0, last_time = 0.0;
        int count = 0;
    };
    static void endRun(const std::string& who, Run& run) {
        if (run.count > 1)
            say("%.2f s: %s hud %s (the last of %d calls since %.2f s)", run.last_time, who.c_str(),
                run.last_line.c_str(), run.count, run.first_time);
        run.count = 0;
    }
    std::map<std::string, Run> runs_;
    struct Flags {
        bool track_left = false, wrong_way = false;
    };
    std::map<const void*, Flags> driver_flags_;
    std::map<const void*, size_t> driver_sounds_;
    std::map<const void*, size_t> turret_huds_;
    static constexpr double kSoundLineEvery = 0.5;
    std::map<std::string, double> sound_heard_;
    std::map<std::string, int> sound_totals_;
    std::map<std::string, int> message_totals_;
};

// The cameras of both views are moved here rather than by the camera engine, so their lens and planes are
// rebuilt here too, as the engine does for a viewport's camera.
float viewAspect(int view) { return view < kSpectatorView ? 800.0f / 450.0f : 1200.0f / 450.0f; }

bool picture(GameEngine* engine, const fs::path& work, const fs::path& png) {
    CameraEngine* cameras = engine->getCamera();
    for (int v = 0; v < kViews; ++v) {
        if (AbstractCamera* camera = cameras->GetViewportCamera(v).get()) {
            camera->FrameMove(FrameClock::frame());
            camera->CalculateFrustum(viewAspect(v));
        }
    }
    GraphicsEngine* graphics = engine->getGraphicsEngine();
    for (int i = 0; i < kDrawnFrames; ++i) {
        world_frame::draw(graphics);
    }
    return demo_output::keepFrame(work / "frames", png);
}

std::string cameraName(const AbstractCamera* camera, const KestruneVehiclePlayer* driver,
                       const KestruneTurretGamePlayer* shooter) {
    if (!camera) return "none";
    if (camera == driver->getCarCamera()) return "chase";
    if (camera == driver->getKillCamera())
        return driver->getKillCamera()->getMode() == KestruneKillCamera::MODE_TURRET ? "kill(turret)" : "kill(car)";
    if (camera == shooter->getCamera()) return "turret";
    return "other";
}

// The save at teardown, as the game scene makes it, over an earlier save of the same player.
int saveAtTeardown(ai_race::World& world, const fs::path& work) {
    const std::string save = (work / "userdata" / "player_save.bin").string();
    GamePlayerDescription earlier = describe(DRIVER_0);
    earlier.score_xp = 1234;
    if (!KestrunePlayerManager::savePlayerDescriptionToFile(earlier, save)) return say("FAILED: the earlier save"), 1;
    if (!world.players().saveLocalPlayerDescriptionToFile(save)) return say("FAILED: the save at teardown"), 1;
    GamePlayerDescription saved, backup;
    const bool a = KestrunePlayerManager::loadPlayerDescriptionFromFile(saved, save);
    const bool b =
        KestrunePlayerManager::loadPlayerDescriptionFromFile(backup, save + KestrunePlayerManager::kBackupSuffix);
    say("teardown save: %s as \"%s\" (xp %u); backup %s as \"%s\" (xp %u)", a ? "read" : "UNREADABLE",
        saved.player_name.c_str(), unsigned(saved.score_xp), b ? "read" : "UNREADABLE", backup.player_name.c_str(),
        unsigned(backup.score_xp));
    return a && b && backup.score_xp == 1234 ? 0 : 1;
}

int run(const fs::path& work) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    platform::input::reset();
    struct InputEnd {
        ~InputEnd() { platform::input::reset(); }
    } inputEnd;
    for (int pad = 0; pad < SEATS; ++pad) platform::input::setPadConnected(pad, true);

    ai_race::World world;
    world.setHudMovies(true);
    const std::vector<GamePlayerDescription> descriptions = {
        describe(DRIVER_0), describe(DRIVER_1), describe(SHOOTER_0), describe(SHOOTER_1), describeSpectator()};
    if (const std::string failure = world.startEvent(work, TARVISK_SOURCE_DIR, descriptions, kWidth, kHeight);
        !failure.empty())
        return say("FAILED: %s", failure.c_str()), 1;
    GameEngine* engine = world.engine();
    if (world.racers().size() != 2 || world.gunners().size() != 2)
        return say("FAILED: not two drivers and two shooters"), 1;
    KestruneVehiclePlayer* driver0 = world.racers()[0].driver.get();
    KestruneVehiclePlayer* driver1 = world.racers()[1].driver.get();
    KestruneTurretGamePlayer* shooter0 = world.gunners()[0].player.get();
    KestruneTurretGamePlayer* shooter1 = world.gunners()[1].player.get();
    // The pads and views by seat, as the event's start hands them to the local players.
    GamePlayer* bySeat[SEATS] = {driver0, shooter1, driver1, shooter0};
    // Driver 1 and shooter 0 have a pad but no view on this screen: the spectator has the third.
    for (int seat = 0; seat < SEATS; ++seat) {
        bySeat[seat]->setControllerSlot(seat);
        bySeat[seat]->setViewportSlot(seat == DRIVER_1 ? SHOOTER_0 : seat);
    }
    SpectatorGamePlayer* spectator = nullptr;
    for (const ref_ptr<GamePlayer>& p : world.players().getAllPlayers())
        if (auto* s = dynamic_cast<SpectatorGamePlayer*>(p.get())) spectator = s;
    if (!spectator || !spectator->getSpectatorHUD()) return say("FAILED: no spectator with its HUD"), 1;
    spectator->setViewportSlot(kSpectatorView);
    spectator->setRaceTrackManager(&world.race());
    spectator->setSpectatorTarget(ref_ptr<GamePlayer>(driver1));
    // The level's map picture under shooter 1's turret map, as a shooter's restart at a race's start loads it.
    if (const ref_ptr<MapScreenHUD>& map = shooter1->getMapScreenHud())
        map->loadLevelMap(KestruneGameScene::getInstance()->getLevelDescription().mini_map_image_path);
    // The HUDs were made with the players, before the seats were handed out: each seat's movies are listed
    // again on its own viewport (the seats without a view on screen draw nowhere).
    if (ScaleformModule* movies = ScaleformModule::instance_) {
        const auto relist = [movies](const ref_ptr<ScaleformMovieInstance>& movie, int view) {
            if (!movie) return;
            movies->removeMovie(movie);
            movies->playMovie(movie, view, ScaleformModule::STAGE_HUD);
        };
        for (int seat = 0; seat < SEATS; ++seat) {
            if (auto* driver = dynamic_cast<KestruneVehiclePlayer*>(bySeat[seat]))
                if (VehiclePlayerHUD* hud = driver->getVehiclePlayerHUD()) {
                    // As the event's start does for a human driver: the movie is loaded and listed.
                    hud->playMovie(false);
                    relist(hud->getMovie(), bySeat[seat]->getViewportSlot());
                }
            if (auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(bySeat[seat]))
                if (const ref_ptr<TurretPlayerHUD>& hud = shooter->getTurretPlayerHud())
                    relist(hud->getMovie(), bySeat[seat]->getViewportSlot());
        }
    }
    say("level %s, race \"%s\": %u gates, %d laps; %zu input controllers", ai_race::kLevel, ai_race::kRaceName,
        world.race().getNumGates(), world.race().getNumLaps(), inputAccess()->getControllerCount());
    for (const ai_race::Racer& r : world.racers()) {
        const matrix_t pose = r.driver->getCar()->getPhysicModel()->getActorPose();
        say("%s (team %u, pad %d): car \"%s\" at (%.2f, %.2f)", r.driver->getPlayerName(),
            unsigned(r.driver->getTeam()), r.driver->getControllerSlot(), r.driver->getCar()->getSettingsPath().c_str(),
            pose.getTrans().x, pose.getTrans().z);
    }
    for (const ref_ptr<Turret>& t : world.turrets()) {
        const Point3D at = t->getMatrix().getTrans();
        say("turret id %d: type %d at (%.2f, %.2f), next %d", int(t->getTurretID()), int(t->getTurretType()), at.x,
            at.z, int(t->getNextTurretID()));
    }
    for (const ai_race::Gunner& g : world.gunners()) {
        Turret* t = g.player->getCurrentTurret().get();
        say("%s (team %u, pad %d): turret id %d", g.player->getPlayerName(), unsigned(g.player->getTeam()),
            g.player->getControllerSlot(), t ? int(t->getTurretID()) : -1);
    }
    race_demo::lightWithLowSun(engine);
    // Three local viewers: driver 0 top left, shooter 1 top right, the spectator below.
    int viewers = kViews;
    KestruneGameScene::getInstance()->setupViewports(viewers);
    CameraEngine* cameras = engine->getCamera();
    driver0->getCarCamera()->setPerspective(70.0f, viewAspect(0), 0.3f, 300.0f);
    cameras->SetViewportCamera(0, ref_ptr<AbstractCamera>(driver0->getCarCamera()));
    cameras->SetViewportCamera(1, ref_ptr<AbstractCamera>(shooter1->getCamera()));
    if (GenericCarCamera* watching = spectator->getCarCamera()) {
        watching->setPerspective(70.0f, viewAspect(kSpectatorView), 0.3f, 300.0f);
        cameras->SetViewportCamera(kSpectatorView, ref_ptr<AbstractCamera>(watching));
    }
    say("%s (team %u, view %d): watching %s", spectator->getPlayerName(), unsigned(spectator->getTeam()),
        spectator->getViewportSlot(),
        spectator->getSpectatorTarget() ? spectator->getSpectatorTarget()->getPlayerName() : "nobody");

    // The event's rounds: a shooter brings none of its own.
    for (KestruneTurretGamePlayer* s : {shooter0, shooter1})
        for (WeaponID w : {wID_GATLING_T1, wID_ROCKET_LAUNCHER_T1}) s->setAvailableAmmoForWeaponId(w, 0, kRounds);
    // Shooter 1 comes to the start with its turret upgraded, as a turret upgrade picked up before gives it: the
    // rocket launcher joins its weapons, for its pad's next-weapon button to take.
    if (!shooter1->upgradeTurret(GamePlayerDescription::CT_HUMAN)) return say("FAILED: shooter 1's upgrade"), 1;
    Recorder recorder;
    RoadFollower road0, road1;
    int result = 0;
    int pictures = 0;
    double wreckedAt = -1.0, respawnedAt = -1.0;
    Point3D resetPose(0.0f, 0.0f, 0.0f);
    bool lapDone = false;
    bool shooter0Done = false;
    WeaponID shooter1Weapon = shooter1->getCurrentWeaponId();
    int lastHealth0 = -1;
    double clock = 10.0;
    double startedAt = -1.0;
    const Point3D grid0 = driver0->getCar()->getPhysicModel()->getActorPose().getTrans();
    while (world.seconds() < kGiveUpSeconds && (respawnedAt < 0.0 || world.seconds() < respawnedAt + kAfterRespawn)) {
        KestruneCar* car0 = driver0->getCar().get();
        KestruneCar* car1 = driver1->getCar().get();
        const bool racing = world.started();
        Pad pads[SEATS];
        // Both drivers race; driver 0 stops past the line once its lap is done, on the handbrake (braking at a
        // standstill would back the car up) and steering along the road while it slows.
        if (racing && wreckedAt < 0.0) {
            pads[DRIVER_0] = road0.drive(world, car0, lapDone ? 0 : kGas0);
            if (lapDone) pads[DRIVER_0].buttons = kButtonB;
        }
        if (racing && startedAt < 0.0) startedAt = world.seconds();
        if (racing && (shooter0Done || world.seconds() > startedAt + kDriver1Waits))
            pads[DRIVER_1] = road1.drive(world, car1, kGas1);
        if (!shooter0Done && car1->getHealthAsPercentage() <= kShooter0StopsAt) shooter0Done = true;
        const bool lineClear = (car0->getPhysicModel()->getActorPose().getTrans() - grid0).mag() > kClearOfTheGrid;
        pads[SHOOTER_0] =
            trackCar(shooter0->getCurrentTurret().get(), car1, racing && !shooter0Done && lineClear, true);
        pads[SHOOTER_1] = trackCar(shooter1->getCurrentTurret().get(), car0, racing && lapDone && wreckedAt < 0.0);
        if (startedAt >= 0.0) {
            const long since = std::lround((world.seconds() - startedAt) * 1000.0 / ai_race::kFrameMs);
            const auto pressed = [since](double at) {
                const long from = std::lround(at * 1000.0 / ai_race::kFrameMs);
                return since >= from && since < from + kPressFrames;
            };
            if (pressed(kMapOpens) || pressed(kMapCloses)) pads[SHOOTER_1].buttons |= kLeftStickPress;
            if (pressed(kMapChooses)) pads[SHOOTER_1].buttons |= kButtonRB;
            if (pressed(kWeaponSwitches)) pads[SHOOTER_1].buttons |= kButtonY;
        }
        for (int seat = 0; seat < SEATS; ++seat) pads[seat].apply(seat);
        clock += ai_race::kFrameMs * 0.001;
        inputAccess()->pollInputDevices(clock, msgAccess());
        world.step();
        spectator->update(ai_race::kFrameMs);
        const double t = world.seconds();
        for (const std::string& event : world.events()) say("%.2f s: %s", t, event.c_str());
        world.clearEvents();
        recorder.look(t, world);
        if (!lapDone && world.racers()[0].laps >= 1) lapDone = true;
        if (const WeaponID now = shooter1->getCurrentWeaponId(); now != shooter1Weapon) {
            say("%.2f s: %s switches from weapon %d to weapon %d", t, shooter1->getPlayerName(), int(shooter1Weapon),
                int(now));
            shooter1Weapon = now;
        }
        const int health0 = car0->getHealthAsPercentage();
        if (health0 == 0 && wreckedAt < 0.0) {
            wreckedAt = t;
            const int index = world.race().getVehicleGameplayerID(driver0);
            resetPose = world.race().getResetPose(unsigned(std::max(index, 0))).getTrans();
            say("%.2f s: car 0 wrecked; its reset pose is at (%.2f, %.2f)", t, resetPose.x, resetPose.z);
        }
        if (wreckedAt >= 0.0 && respawnedAt < 0.0 && lastHealth0 == 0 && health0 > 0) {
            respawnedAt = t;
            const Point3D at = car0->getPhysicModel()->getActorPose().getTrans();
            say("%.2f s: car 0 back after %.2f s at (%.2f, %.2f), %.2f m from its reset pose, health %d", t,
                t - wreckedAt, at.x, at.z, (at - resetPose).mag(), health0);
        }
        lastHealth0 = health0;
        if (world.frame() % kPictureEvery == 0) {
            const Point3D at0 = car0->getPhysicModel()->getActorPose().getTrans();
            say("%.2f s: car 0 health %d nitro %.2f at (%.2f, %.2f) laps %d | car 1 health %d | kills %zu %zu | "
                "views %s, %s",
                t, health0, car0->getCurrentNitroLoad(), at0.x, at0.z, world.race().getLapsDone(driver0),
                car1->getHealthAsPercentage(), shooter0->getKills().size(), shooter1->getKills().size(),
                cameraName(cameras->GetViewportCamera(0).get(), driver0, shooter1).c_str(),
                cameraName(cameras->GetViewportCamera(1).get(), driver0, shooter1).c_str());
            char name[64];
            std::snprintf(name, sizeof name, "split_%03ld.png", world.frame() / kPictureEvery);
            // What shooter 1's HUD shows in the lower view, read off the picture by the frame check.
            if (const ref_ptr<TurretPlayerHUD>& hud = shooter1->getTurretPlayerHud(); hud && hud->getMovie()) {
                const auto shown = [&](const char* path) {
                    double value = -1.0;
                    return hud->getMovie()->getNumber(path, value) ? int(value) : -1;
                };
                say("%.2f s: %s shows shooter 1: weapon %d ammo %d reload %d lock %d", t, name,
                    shown("root.current_weapon"), shown("root.current_weapon_ammo"), shown("root.reload"),
                    shown("root.locking_progress"));
                // The clock of its panel's "RACE": the race this program runs, which its team driver races in.
                std::string raceClock;
                if (hud->getMovie()->getText("team_ranking.lap_time", raceClock))
                    say("%.2f s: %s shows shooter 1's race clock %s", t, name, raceClock.c_str());
            }
            // What the spectator's view shows, from the game itself: whom it watches and the race order.
            {
                std::string order;
                int place = 0;
                for (const ai_race::Racer* r : world.order()) {
                    order += (place ? " | " : "") + std::to_string(place + 1) + ". " + r->driver->getPlayerName();
                    ++place;
                }
                say("%.2f s: %s shows the spectator: watching %s, order %s", t, name,
                    spectator->getSpectatorTarget() ? spectator->getSpectatorTarget()->getPlayerName() : "nobody",
                    order.c_str());
            }
            // Shooter 1's map while it is open: the turret chosen, which the map names, and the turrets it shows.
            if (shooter1->isTurretMapActive()) {
                const ref_ptr<MapScreenHUD>& map = shooter1->getMapScreenHud();
                say("%.2f s: %s shows shooter 1's map: turret %d chosen of %zu", t, name,
                    map ? int(map->getChosenTurret()) : -1, world.turrets().size());
            }
            // The strongest sector of driver 0's damage ring while one shows (the ring is dark on a wreck), for
            // the same check.
            if (const RadialDamageHUD* ring = driver0->getRadialDamageHUD(); ring && health0 > 0) {
                unsigned int strongest = 0;
                for (unsigned int i = 1; i < ring->getSegmentCount(); ++i)
                    if (ring->getValue(i) > ring->getValue(strongest)) strongest = i;
                const int level = int(std::lround(100.0f * ring->getValue(strongest) / ring->getThreshold()));
                if (level > 0)
                    say("%.2f s: %s shows driver 0's damage ring: sector %u of %u at %d %%", t, name, strongest,
                        ring->getSegmentCount(), level);
            }
            if (!picture(engine, work, work / name)) {
                say("FAILED: the picture at %.2f s", t);
                result = 1;
            }
            ++pictures;
        }
    }
    recorder.endRuns();
    recorder.totals();
    say("car 0: laps %d, nitro earned %.2f; shooter 0 hits %zu, shooter 1 kills %zu; pictures kept: %d",
        world.race().getLapsDone(driver0), driver0->getNitroLoadEarned(), world.gunners()[0].hits,
        shooter1->getKills().size(), pictures);
    if (!lapDone) say("FAILED: car 0 did not finish a lap"), result = 1;
    if (wreckedAt < 0.0) say("FAILED: car 0 was not wrecked"), result = 1;
    if (respawnedAt < 0.0) say("FAILED: car 0 did not come back"), result = 1;
    if (respawnedAt >= 0.0 && std::fabs(respawnedAt - wreckedAt - 5.0) > 0.1)
        say("FAILED: car 0 came back after %.2f s, not 5 s", respawnedAt - wreckedAt), result = 1;
    if (!(driver0->getNitroLoadEarned() > 0.0f)) say("FAILED: no nitro for driver 0"), result = 1;
    cameras->SetViewportCamera(1, ref_ptr<AbstractCamera>());
    if (saveAtTeardown(world, work) != 0) result = 1;
    world.end();
    return result;
}

}  // namespace

int main(int argc, char** argv) { return demo_output::runDemo(argc, argv, "FourPlayerEventDemo", kTimeTolerance, run); }
