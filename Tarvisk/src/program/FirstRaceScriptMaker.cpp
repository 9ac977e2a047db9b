// Writes the first race's input script. Plays the game as TarviskGame does, on the menu part of the script
// (the presses through the menu, the lobby and the start list), and drives the human player's car itself
// from pad 0 while it races: the left stick turns the car towards a point down the centre line through the
// gates (further ahead the faster it goes), the right trigger holds the gas and the left one brakes before
// the bends, down to the speed each bend's radius allows; a car stuck against a wall is put back on the road
// with Back. Every pad state it sets is written after the menu part as the script line of the frame it was
// set in; on the stepped clock the game played with that script drives the same race.
//
// Run in a working folder made by prepare_run_folder.sh, with the game's settings:
//     PLATFORM_INPUT_SCRIPT=<menu part> FirstRaceScriptMaker <menu part> <script to write>
#include <win32/win32_input.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Vehicle/VehicleBase.h"
#include "Tarvisk/GameMain.h"
#include "Tarvisk/events/RaceTrackDriver.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/players/KestrunePlayerManager.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kFrameSeconds = 1.0f / 30.0f;  // the stepped clock's frame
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
// A car held this slow for this long has hit a wall or a car and is stuck there: Back puts it on the road
// at its last gate.
constexpr float kStuckSpeed = 3.0f;
constexpr int kStuckFrames = 45;
constexpr uint16_t kBackButton = 0x0020;

struct PadLine {
    int frame;
    uint16_t buttons;
    int16_t lx;
    uint8_t brake;
    uint8_t gas;
};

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

// The human driver and the gates it follows; null while no race of the human player runs.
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

class Driver {
public:
    void onFrame(int frame) {
        RaceTrackDriver* human = racingHuman();
        PadLine pad{frame, 0, 0, 0, 0};
        if (human)
            steer(*human, pad);
        else
            next_ = -1;
        const PadLine held = lines_.empty() ? PadLine{frame, 0, 0, 0, 0} : lines_.back();
        if (held.buttons != pad.buttons || held.lx != pad.lx || held.brake != pad.brake || held.gas != pad.gas) {
            platform::input::setPadState(0, pad.buttons, pad.brake, pad.gas, pad.lx, 0, 0, 0);
            lines_.push_back(pad);
        }
    }
    const std::vector<PadLine>& lines() const { return lines_; }

private:
    void steer(RaceTrackDriver& human, PadLine& pad) {
        std::vector<Point3D> a, b;
        KestruneGameScene::getInstance()->getRaceTrackManager()->getGatePoints(a, b);
        if (a.size() < 5 || a.size() != b.size()) return;
        const int n = static_cast<int>(a.size());
        const matrix_t pose = human.getRaceChassisPose();
        const Point3D at = flat(pose.getTrans());
        const Point3D forward = flat(pose.getForward());
        const float speed = flat(human.getRaceVehicle()->getLinearVelocity()).mag();
        stuck_ = speed < kStuckSpeed ? stuck_ + 1 : 0;
        if (stuck_ >= kStuckFrames) {
            // One frame of Back, then the gates are looked for again from where the car was put.
            stuck_ = 0;
            next_ = -1;
            pad.buttons = kBackButton;
            return;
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
        const float stick = std::clamp(error * kSteerGain, -1.0f, 1.0f);
        pad.lx = static_cast<int16_t>(std::lround(stick * kStickSteps) * 32767 / kStickSteps);
        // The speed allowed now: the least, over the bends ahead, of the speed from which the car can still
        // brake down to the bend's own.
        const float toNext = (to - at).mag();
        float allowed = 1e9f;
        for (int k = 0; k < kBrakeReach; ++k) {
            const float r = radiusThrough(mid(next_ + k - 2), mid(next_ + k), mid(next_ + k + 2));
            const float bend = std::sqrt(kSideGrip * r);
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

    int frame_ = 0;
    int stuck_ = 0;
    int next_ = -1;
    std::vector<PadLine> lines_;
};

Driver& driver() {
    static Driver d;
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: PLATFORM_INPUT_SCRIPT=<menu part> %s <menu part> <script to write>\n", argv[0]);
        return 2;
    }
    std::ifstream menuFile(argv[1], std::ios::binary);
    if (!menuFile) {
        std::fprintf(stderr, "%s cannot be read\n", argv[1]);
        return 2;
    }
    std::ostringstream menu;
    menu << menuFile.rdbuf();
    // The menu part's last frame: the pad lines go after it, so the script's frames never go backwards.
    int lastMenuFrame = 0;
    {
        std::istringstream lines(menu.str());
        for (std::string line; std::getline(lines, line);) {
            int frame = 0;
            if (std::sscanf(line.c_str(), "frame %d", &frame) == 1) lastMenuFrame = std::max(lastMenuFrame, frame);
        }
    }
    platform::input::setFrameHook([](int frame) { driver().onFrame(frame); });
    const int code = WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOW);
    platform::input::setFrameHook(nullptr);
    if (code != 0) {
        std::fprintf(stderr, "the game ended with %d\n", code);
        return 1;
    }
    const std::vector<PadLine>& lines = driver().lines();
    if (lines.empty()) {
        std::fprintf(stderr, "the human player's car never raced\n");
        return 1;
    }
    if (lines.front().frame < lastMenuFrame) {
        std::fprintf(stderr, "the race started at frame %d, before the menu part's frame %d\n", lines.front().frame,
                     lastMenuFrame);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << menu.str();
    out << "# From here on pad 0 drives the player's car, as the script maker's driver did: Back, left trigger, "
           "right trigger, left stick X.\n";
    for (const PadLine& line : lines)
        out << "frame " << line.frame << "\npad 0 state " << line.buttons << ' ' << int(line.brake) << ' '
            << int(line.gas) << ' ' << line.lx << " 0 0 0\n";
    if (!out) {
        std::fprintf(stderr, "%s cannot be written\n", argv[2]);
        return 1;
    }
    std::printf("%zu pad states from frame %d to %d\n", lines.size(), lines.front().frame, lines.back().frame);
    return 0;
}
