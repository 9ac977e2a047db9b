#include "Tarvisk/program/PadRaceDriver.h"

#include <win32/win32_input.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCore/GameEngine.h"
#include "Kernel/Log.h"
#include "Vehicle/VehicleBase.h"
#include "Tarvisk/events/RaceTrackDriver.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/players/HumanVehicleController.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/PlayerControllerManager.h"

namespace {

constexpr float kPi = 3.14159265f;
// The aim runs this far down the centre line, further the faster the car goes, so that it neither weaves on
// the straights nor cuts the walls' corners in the bends.
constexpr float kNearAim = 7.0f;
constexpr float kAimPerSpeed = 0.45f;  // metres per m/s
constexpr float kFarAim = 20.0f;
constexpr float kGateReach = 7.0f;  // a gate this near counts as reached
constexpr float kSteerGain = 2.2f;  // stick per radian off
constexpr int kStickSteps = 32;     // the stick and the pedals are set in steps, so that the script holds fewer lines
constexpr int kPedalSteps = 8;
// The speed the car can take through a bend of radius r is sqrt(kSideGrip * r); the driver brakes at
// kBraking before it so as to enter at that speed, looking kBrakeReach metres (of gates) ahead.
constexpr float kSideGrip = 9.0f;  // m/s^2
constexpr float kBraking = 7.0f;   // m/s^2
constexpr int kBrakeReach = 8;
constexpr float kSlack = 1.0f;  // m/s over the bend's speed before the brake goes on
constexpr float kStraight = 1e6f;
// On the stepped clock a car held this slow for this long has hit a wall or a car and is stuck there: Back
// puts it on the road at its last gate.
constexpr float kStuckSpeed = 3.0f;
constexpr int kStuckFrames = 45;
constexpr uint16_t kBackButton = 0x0020;
// On the real clock: the car's steering as a share of full lock per radian off, put through the inverse of
// the human controller's steering curve (|stick| ^ its exponent) onto the stick; the car is looked at where it
// will be half way through the frame the pad holds for; when it goes back on the road with Back is the stuck
// watch's to say (PadStuckWatch). Frames are taken as at most kLongestFrame long.
constexpr float kRealSteerGain = 2.2f;
constexpr float kLead = 0.5f;
constexpr float kLongestFrame = 0.25f;
// The car's pose is a frame old when the pad acts, so the bends are taken with grip to spare.
constexpr float kRealSideGrip = 7.5f;  // m/s^2

float wrapAngle(float a) {
    while (a > kPi) a -= 2.0f * kPi;
    while (a < -kPi) a += 2.0f * kPi;
    return a;
}
float heading(const Point3D& v) { return std::atan2(v.x, v.z); }
Point3D flat(const Point3D& p) { return Point3D(p.x, 0.0f, p.z); }
uint8_t pedal(float amount) {
    return static_cast<uint8_t>(std::lround(std::clamp(amount, 0.0f, 1.0f) * kPedalSteps) * 255 / kPedalSteps);
}

// The radius of the circle through three points on the ground (very large when they line up).
float radiusThrough(const Point3D& a, const Point3D& b, const Point3D& c) {
    const float cross = std::fabs((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x));
    return cross > 1e-3f ? (b - a).mag() * (c - b).mag() * (a - c).mag() / (2.0f * cross) : kStraight;
}

// The local human driver while its car races; null while none does.
RaceTrackDriver* racingHuman() {
    KestruneGameScene* scene = KestruneGameScene::getInstance();
    KestrunePlayerManager* players = scene ? scene->getGamePlayerManager() : nullptr;
    if (!players || !scene->getRaceTrackManager() || !scene->getRaceTrackManager()->isRaceStarted()) return nullptr;
    GamePlayerManager::PlayerList humans;
    players->getAllHumanPlayersOfClassType(GamePlayerDescription::PC_DRIVER, humans);
    for (const ref_ptr<GamePlayer>& p : humans) {
        auto* driver = dynamic_cast<RaceTrackDriver*>(p.get());
        if (driver && driver->getPlayingState() == GamePlayerDescription::PS_RACING && driver->getRaceVehicle())
            return driver;
    }
    return nullptr;
}

// The exponent of the human driver controller's steering curve, which the stick goes through to the car.
float steeringExponent() {
    KestruneGameScene* scene = KestruneGameScene::getInstance();
    PlayerControllerManager* controllers = scene ? scene->getPlayerControllerManager() : nullptr;
    const ref_ptr<HumanVehicleController> human =
        controllers ? controllers->findHumanVehicleController(false) : ref_ptr<HumanVehicleController>();
    return human && human->getSteerAxisPowParam() > 0.0f ? human->getSteerAxisPowParam()
                                                         : HumanVehicleController::kDefaultSteerAxisPow;
}

}  // namespace

void PadRaceDriver::onFrame(int frame) {
    RaceTrackDriver* human = racingHuman();
    PadLine pad{frame, 0, 0, 0, 0};
    if (human) {
        steer(*human, pad);
    } else {
        next_ = -1;
        stuck_watch_.restart();
    }
    const PadLine held = lines_.empty() ? PadLine{frame, 0, 0, 0, 0} : lines_.back();
    if (held.buttons != pad.buttons || held.lx != pad.lx || held.brake != pad.brake || held.gas != pad.gas) {
        platform::input::setPadState(0, pad.buttons, pad.brake, pad.gas, pad.lx, 0, 0, 0);
        lines_.push_back(pad);
    }
}

void PadRaceDriver::steer(RaceTrackDriver& human, PadLine& pad) {
    std::vector<Point3D> a, b;
    KestruneGameScene::getInstance()->getRaceTrackManager()->getGatePoints(a, b);
    if (a.size() < 5 || a.size() != b.size()) return;
    const int n = static_cast<int>(a.size());
    const matrix_t pose = human.getRaceChassisPose();
    Point3D at = flat(pose.getTrans());
    Point3D forward = flat(pose.getForward());
    const Point3D velocity = flat(human.getRaceVehicle()->getLinearVelocity());
    const float speed = velocity.mag();
    const bool real = clock_ == Clock::kReal;
    float frameSeconds = 0.0f;
    if (real) {
        const GameEngine* engine = GameEngine::getGameEngine();
        frameSeconds = engine ? std::clamp(engine->getCurrentFrameTime() * 0.001f, 0.0f, kLongestFrame) : 0.0f;
        // Where the car will be, and where it will face, while the pad set now holds.
        const float ahead = frameSeconds * kLead;
        at = at + velocity * ahead;
        const float turn = human.getRaceVehicle()->getAngularVelocity().y * ahead;
        forward = Point3D(forward.x * std::cos(turn) + forward.z * std::sin(turn), 0.0f,
                          forward.z * std::cos(turn) - forward.x * std::sin(turn));
    } else {
        stuck_ = speed < kStuckSpeed ? stuck_ + 1 : 0;
        if (stuck_ >= kStuckFrames) {
            // One frame of Back, then the gates are looked for again from where the car was put.
            stuck_ = 0;
            next_ = -1;
            pad.buttons = kBackButton;
            return;
        }
    }
    auto mid = [&](int i) { return flat((a[size_t((i % n + n) % n)] + b[size_t((i % n + n) % n)]) * 0.5f); };
    if (next_ < 0) {
        // The nearest gate in front of the car first.
        float best = 1e9f;
        for (int i = 0; i < n; ++i) {
            const float d = (mid(i) - at).mag();
            if ((mid(i) - at).dot(forward) > 0.0f && d < best) best = d, next_ = i;
        }
        if (next_ < 0) next_ = 0;
    }
    // A gate is behind once it is near or the car is past its line.
    for (int guard = 0; guard < n; ++guard) {
        const Point3D along = mid(next_ + 1) - mid(next_);
        if ((mid(next_) - at).mag() >= kGateReach && (at - mid(next_)).dot(along) <= 0.0f) break;
        next_ = (next_ + 1) % n;
    }
    // The aim: a point on the centre line, the reach down it from the car's foot on the line before the
    // next gate.
    const Point3D from = mid(next_ - 1), to = mid(next_);
    Point3D leg = to - from;
    const float legLength = leg.mag();
    leg = leg * (1.0f / legLength);
    float reach = std::clamp(kNearAim + kAimPerSpeed * speed, kNearAim, kFarAim);
    Point3D aim = from + leg * std::clamp((at - from).dot(leg), 0.0f, legLength);
    for (int i = next_, guard = 0; guard < n; ++i, ++guard) {
        const Point3D step = mid(i) - aim;
        const float length = step.mag();
        if (length >= reach) {
            aim = aim + step * (reach / length);
            break;
        }
        reach -= length;
        aim = mid(i);
    }
    const float error = wrapAngle(heading(aim - at) - heading(forward));
    float stick = std::clamp(error * kSteerGain, -1.0f, 1.0f);
    const float toNext = (to - at).mag();
    if (real) {
        // The race's own count of the car's gates, over its laps, and the leg to the gate it has to pass next.
        TarviskRaceTrackManager* race = KestruneGameScene::getInstance()->getRaceTrackManager();
        const int passed = race->getLapsDone(&human) * n + race->getNumGatesPassed(&human);
        const int last = race->getLastPassedGate(&human);
        const float leg = (mid(last + 1) - mid(last)).mag();
        const PadStuckWatch::Verdict verdict = stuck_watch_.update({frameSeconds, speed, error, passed, leg});
        if (verdict != PadStuckWatch::Verdict::kDriveOn) {
            // As on the stepped clock: one frame of Back, and the gates looked for again.
            LOG_INFO(Log::GAMEPLAY, std::string("PadRaceDriver: Back for ") + human.getPlayerName() + ", " +
                                        PadStuckWatch::describe(verdict) + " (gate " + std::to_string(next_) + ", " +
                                        std::to_string(speed) + " m/s)");
            next_ = -1;
            pad.buttons = kBackButton;
            return;
        }
        const float steering = std::clamp(error * kRealSteerGain, -1.0f, 1.0f);
        stick = std::copysign(std::pow(std::fabs(steering), 1.0f / steeringExponent()), steering);
    }
    pad.lx = static_cast<int16_t>(std::lround(stick * kStickSteps) * 32767 / kStickSteps);
    // The speed allowed now: the least, over the bends ahead, of the speed from which the car can still
    // brake down to the bend's own.
    float allowed = 1e9f;
    for (int k = 0; k < kBrakeReach; ++k) {
        const float r = radiusThrough(mid(next_ + k - 2), mid(next_ + k), mid(next_ + k + 2));
        const float bend = std::sqrt((real ? kRealSideGrip : kSideGrip) * r);
        const float distance = toNext + 10.0f * static_cast<float>(k);
        allowed = std::min(allowed, std::sqrt(bend * bend + 2.0f * kBraking * distance));
    }
    if (speed > allowed + kSlack) {
        pad.brake = pedal(std::min(1.0f, (speed - allowed) / (4.0f * kSlack)));
    } else {
        pad.gas = pedal(speed > allowed ? 0.4f : 1.0f);
    }
    // FIRST_RACE_DRIVER_TRACE=1 prints the driver's view three times a second.
    if (std::getenv("FIRST_RACE_DRIVER_TRACE") && frame_ % 10 == 0)
        std::fprintf(stderr, "driver: gate %d speed %.1f allowed %.1f off %.2f lx %d brake %d gas %d\n", next_,
                     double(speed), double(allowed), double(error), pad.lx, pad.brake, pad.gas);
    ++frame_;
}
