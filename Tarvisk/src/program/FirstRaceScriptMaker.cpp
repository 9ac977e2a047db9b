// Writes the first race's input script. Plays the game as TarviskGame does, on the menu part of the script
// (the presses through the menu, the lobby and the start list), and drives the human player's car itself
// from pad 0 while it races: the left stick turns the car towards a point a little way down the road through
// the gates, the right trigger holds the gas, lifted in sharp turns. Every pad state it sets is written after
// the menu part as the script line of the frame it was set in; on the stepped clock the game played with
// that script drives the same race.
//
// Run in a working folder made by prepare_run_folder.sh, with the game's settings:
//     PLATFORM_INPUT_SCRIPT=<menu part> FirstRaceScriptMaker <menu part> <script to write>
#include <win32/win32_input.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tarvisk/GameMain.h"
#include "Tarvisk/events/RaceTrackDriver.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/players/KestrunePlayerManager.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kLookAhead = 11.0f;  // metres down the road the car is turned towards
constexpr float kGateReach = 7.0f;   // a gate this near counts as reached
constexpr float kSteerGain = 2.2f;   // stick per radian off
constexpr int kStickSteps = 32;      // the stick is set in steps, so that the script holds fewer lines
constexpr uint8_t kFullGas = 230;    // of 255
constexpr uint8_t kTurnGas = 120;
constexpr float kSharpTurn = 0.6f;  // radians off at which the gas is lifted to kTurnGas

struct PadLine {
    int frame;
    int16_t lx;
    uint8_t gas;
};

float wrapAngle(float a) {
    while (a > kPi) a -= 2.0f * kPi;
    while (a < -kPi) a += 2.0f * kPi;
    return a;
}
float heading(const Point3D& v) { return std::atan2(v.x, v.z); }
Point3D flat(const Point3D& p) { return Point3D(p.x, 0.0f, p.z); }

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
        int16_t lx = 0;
        uint8_t gas = 0;
        if (human)
            steer(*human, lx, gas);
        else
            next_ = -1;
        if (lines_.empty() ? (lx != 0 || gas != 0) : (lines_.back().lx != lx || lines_.back().gas != gas)) {
            platform::input::setPadState(0, 0, 0, gas, lx, 0, 0, 0);
            lines_.push_back(PadLine{frame, lx, gas});
        }
    }
    const std::vector<PadLine>& lines() const { return lines_; }

private:
    void steer(RaceTrackDriver& human, int16_t& lx, uint8_t& gas) {
        std::vector<Point3D> a, b;
        KestruneGameScene::getInstance()->getRaceTrackManager()->getGatePoints(a, b);
        if (a.empty() || a.size() != b.size()) return;
        const int n = static_cast<int>(a.size());
        const matrix_t pose = human.getRaceChassisPose();
        const Point3D at = flat(pose.getTrans());
        const Point3D forward = flat(pose.getForward());
        auto mid = [&](int i) { return flat((a[size_t(i)] + b[size_t(i)]) * 0.5f); };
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
            const Point3D along = mid((next_ + 1) % n) - mid(next_);
            if ((mid(next_) - at).mag() >= kGateReach && (at - mid(next_)).dot(along) <= 0.0f) break;
            next_ = (next_ + 1) % n;
        }
        // The aim: the first gate at least kLookAhead away, on from the next one.
        int aim = next_;
        for (int guard = 0; guard < n && (mid(aim) - at).mag() < kLookAhead; ++guard) aim = (aim + 1) % n;
        const float error = wrapAngle(heading(mid(aim) - at) - heading(forward));
        const float stick = std::clamp(error * kSteerGain, -1.0f, 1.0f);
        lx = static_cast<int16_t>(std::lround(stick * kStickSteps) * 32767 / kStickSteps);
        gas = std::fabs(error) > kSharpTurn ? kTurnGas : kFullGas;
    }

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
    out << "# From here on pad 0 drives the player's car, as the script maker's driver did: left stick X, right "
           "trigger.\n";
    for (const PadLine& line : lines)
        out << "frame " << line.frame << "\npad 0 state 0 0 " << int(line.gas) << ' ' << line.lx << " 0 0 0\n";
    if (!out) {
        std::fprintf(stderr, "%s cannot be written\n", argv[2]);
        return 1;
    }
    std::printf("%zu pad states from frame %d to %d\n", lines.size(), lines.front().frame, lines.back().frame);
    return 0;
}
