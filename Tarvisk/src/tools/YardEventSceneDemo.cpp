// Runs the yard's event scene without a window: the scene file is read as
// the level's, its container merged as the event intro merges it, and one
// car drives three laps of the yard's loop. Every firing is printed as
// "frame <n> <trigger> actuator <id> -> <targets>", and the trigger volumes
// are drawn from above into a PNG, in the firing colour where a car entered.
//
// usage: YardEventSceneDemo <media folder> <png>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "EngineCore/events/CamEvent.h"
#include "Korvane/components/ContactAssetNode.h"
#include "Korvane/gameplay/ParticleEvent.h"
#include "Korvane/gameplay/WaypointEvent.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeConnection.h"
#include "Scene/EventNodeScene.h"
#include "Scene/FrameClock.h"
#include "Scene/MapMarkerEvent.h"
#include "Scene/NodeContainer.h"
#include "Scene/TriggerAABB.h"
#include "Scene/TriggerPoly.h"
#include "Scene/TriggerSphere.h"
#include "Scene/TriggerSpline.h"
#include "Scene/tests/PlacedActuator.h"

namespace {

// Both the step the clock reports and the time that moves the car come from this value, so car and
// scene advance by the same 33 ms each frame.
constexpr float kFrameMs = 33.0f;
constexpr int kImage = 512;
// The picture spans the yard from -32 to 32 on x and z.
constexpr float kSpan = 32.0f;

// Reports the same step however long a frame really takes, so the frame numbers printed do not
// depend on the machine's speed.
class Clock : public FrameClock {
public:
    FrameContext currentFrame() const override {
        FrameContext f;
        f.time_step_ms = kFrameMs;
        return f;
    }
};

// A car on the yard's loop: the rounded square of the race track, driven at 12 units a second.
class LoopCar : public PlacedActuator {
public:
    LoopCar() : PlacedActuator(Point3D(0, 0, 0), ACTUATOR_CHANNEL_PLAYER, Point3D(2.0f, 1.0f, 2.0f)) {}
    void drive(float seconds) {
        // The loop's corners of radius 4 about (+-11, +-11), its straights at +-15.
        const float side = 22.0f, corner = 6.2831853f * 4.0f / 4.0f, lap = 4.0f * (side + corner);
        // The place depends on the time alone, not on the previous call, so any moment can be
        // asked for in any order. A lap is 4 * (22 + 6.283), about 113.1 units, or 9.43 s.
        float d = std::fmod(seconds * 12.0f, lap);
        // Start on the south straight just before the finish line, heading east.
        const Point3D centres[4] = {Point3D(11, 0, -11), Point3D(11, 0, 11), Point3D(-11, 0, 11), Point3D(-11, 0, -11)};
        const Point3D starts[4] = {Point3D(-11, 0, -15), Point3D(15, 0, -11), Point3D(11, 0, 15), Point3D(-15, 0, 11)};
        const Point3D headings[4] = {Point3D(1, 0, 0), Point3D(0, 0, 1), Point3D(-1, 0, 0), Point3D(0, 0, -1)};
        // Walks the loop as four pairs of straight and corner, taking each length off d until the
        // rest falls inside one. At 2 s d is 24: past the 22 of the first straight, 2 units into
        // the first corner.
        for (int s = 0; s < 4; ++s) {
            if (d <= side) {
                park(starts[s] + headings[s] * d);
                return;
            }
            d -= side;
            if (d <= corner) {
                const float a = d / 4.0f;
                // The vector from the corner's centre to the end of the straight, 4 long and at
                // right angles to the heading. Turning it by d / 4 radians gives the arc: with d
                // at 2 the angle is 0.5 and the car stands near (12.92, -14.51). A full quarter
                // turn ends on the next straight's start.
                const Point3D from = (starts[s] + headings[s] * side) - centres[s];
                park(centres[s] + from * std::cos(a) + headings[s] * (4.0f * std::sin(a)));
                return;
            }
            d -= corner;
        }
    }
    // Standing on the ground.
    void park(const Point3D& at) { place(at + Point3D(0, 0.5f, 0)); }
};

struct Picture {
    std::vector<uint8_t> rgba = std::vector<uint8_t>(kImage * kImage * 4, 0);
    Picture() {
        for (int i = 0; i < kImage * kImage; ++i) {
            rgba[static_cast<size_t>(i) * 4 + 0] = 48;
            rgba[static_cast<size_t>(i) * 4 + 1] = 56;
            rgba[static_cast<size_t>(i) * 4 + 2] = 40;
            rgba[static_cast<size_t>(i) * 4 + 3] = 255;
        }
    }
    // A pixel covers 0.125 units, so 0 maps to 256 and 15 to 376. The far edge, 32, maps to 512,
    // one past the last pixel, and blend drops it.
    static int toPixel(float v) { return static_cast<int>((v + kSpan) / (2.0f * kSpan) * kImage); }
    static float toWorld(int p) { return (static_cast<float>(p) + 0.5f) / kImage * 2.0f * kSpan - kSpan; }
    // World z grows upwards in the picture while rows are stored from the top, hence the flipped
    // row. Only the three colours are mixed; the pixel's own alpha stays 255. Overlapping volumes
    // mix in the order they are drawn.
    void blend(int x, int y, const uint8_t colour[3], float alpha) {
        if (x < 0 || y < 0 || x >= kImage || y >= kImage) return;
        uint8_t* p = &rgba[(static_cast<size_t>(kImage - 1 - y) * kImage + static_cast<size_t>(x)) * 4];
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] * (1.0f - alpha) + colour[c] * alpha);
    }
    // Every pixel whose centre the test holds.
    template <class Inside>
    void fill(Inside inside, const uint8_t colour[3], float alpha) {
        for (int y = 0; y < kImage; ++y)
            for (int x = 0; x < kImage; ++x)
                if (inside(Point3D(toWorld(x), 0.0f, toWorld(y)))) blend(x, y, colour, alpha);
    }
};

// A file that cannot be opened gives an empty string, the same as an empty file; the caller has to
// check for it.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <media folder> <png>\n", argv[0]);
        return 2;
    }
    Log::getInstance().setOutputTargets(0);
    Clock clock;
    // The clock is installed by pointer and declared outside the block below, so it outlives the
    // module that runs on it.
    FrameClock::install(&clock);
    int result = 0;
    {
        ref_ptr<EventModule> module(new EventModule());
        module->Init("");
        for (AbstractEventNode* prototype :
             std::initializer_list<AbstractEventNode*>{new ContactAssetNode(), new ParticleEvent(), new CamEvent(),
                                                       new WaypointEvent(), new MapMarkerEvent()}) {
            // An accepted prototype is left to the module; a refused one is still owned here and
            // has to be deleted.
            if (!module->registerNodeType(prototype)) delete prototype;
        }
        const std::string bytes = readFile(std::string(argv[1]) + "/levels/yard/yard_events.tscene");
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        EventNodeScene* level = module->getScene(EventModule::SCENE_LEVEL);
        // The empty check comes first, so a missing file never reaches deserialize. It shares its
        // message with a malformed one.
        if (bytes.empty() || !level->deserialize(reader)) {
            std::fprintf(stderr, "the yard's event scene does not read\n");
            return 1;
        }
        // The cast gives null both when no node has this name and when the node is of another
        // type.
        auto* container = dynamic_cast<NodeContainer*>(level->getNodeByName("YardEvents"));
        if (!container) {
            std::fprintf(stderr, "the yard's event scene holds no container YardEvents\n");
            return 1;
        }
        // The triggers watched below are gathered from the gameplay scene, not from the level
        // scene read above, so the merge has to come before that.
        container->loadAndAddScene(false);
        auto car = std::make_unique<LoopCar>();
        // The constructor leaves the car at the origin, in the middle of the loop. This puts it on
        // the south straight before the scenes begin.
        car->drive(0.0f);
        module->prepAllScenes("Gameplay");
        module->beginAllScenes("Gameplay");
        std::vector<AbstractTrigger*> triggers;
        for (AbstractEventNode* node : module->getScene(EventModule::SCENE_GAMEPLAY)->getNodesAll())
            if (auto* t = dynamic_cast<AbstractTrigger*>(node)) triggers.push_back(t);
        // Runs parallel to triggers, index for index, so neither may be reordered or resized
        // alone.
        std::vector<bool> entered(triggers.size(), false);
        // Three laps take about 28.28 s, which gives 857 whole frames. The fraction is cut off, so
        // the run stops just short of the third lap's end.
        const int frames = static_cast<int>(3.0f * 4.0f * (22.0f + 6.2831853f) / 12.0f * 1000.0f / kFrameMs);
        for (int frame = 1; frame <= frames; ++frame) {
            // The car moves before the module is updated, so the triggers are tested against this
            // frame's place. Time is computed from the frame number, which keeps rounding errors
            // from adding up.
            car->drive(static_cast<float>(frame) * kFrameMs * 0.001f);
            module->FrameMove(FrameClock::frame());
            module->FrameMoveNoPhysic(FrameClock::frame());
            for (size_t i = 0; i < triggers.size(); ++i) {
                AbstractTrigger* t = triggers[i];
                if (!t->isTriggeredThisFrame()) continue;
                // Set by any firing, on entering or leaving, and never cleared, so one firing in
                // the whole run is enough for the firing colour.
                entered[i] = true;
                std::string targets;
                for (EventNodeConnection* c : t->getOutputConnections())
                    if (c->getTargetNode()) targets += " " + c->getTargetNode()->getName();
                std::printf("frame %d %s actuator %d ->%s\n", frame, t->getName().c_str(), car->getActuatorId(),
                            targets.c_str());
            }
        }
        Picture picture;
        const uint8_t idle[3] = {90, 150, 230}, fired[3] = {250, 120, 40}, track[3] = {160, 160, 160};
        LoopCar path;
        // 4000 steps of 3 ms cover 12 s, more than one lap, so the line closes. Each step is 0.036
        // units, well under a pixel, so it has no gaps. Drawn before the volumes, it shows through
        // their partial blending.
        for (int i = 0; i < 4000; ++i) {
            path.drive(static_cast<float>(i) * 0.003f);
            const Point3D at = path.getActuatorPosition();
            picture.blend(Picture::toPixel(at.x), Picture::toPixel(at.z), track, 1.0f);
        }
        // Holds no actuator: it only carries a pixel's position into the spline's own containment
        // test.
        TriggerActuatorHolder probe(nullptr);
        for (size_t i = 0; i < triggers.size(); ++i) {
            AbstractTrigger* t = triggers[i];
            const uint8_t* colour = entered[i] ? fired : idle;
            // The trigger's type picks the test that outlines it. A trigger of none of these four
            // kinds is not drawn.
            if (auto* box = dynamic_cast<TriggerAABB*>(t)) {
                picture.fill([&](const Point3D& p) { return box->getBox().Contains(p.x, p.z); }, colour, 0.5f);
            } else if (auto* sphere = dynamic_cast<TriggerSphere*>(t)) {
                const Point3D c = sphere->getPosition();
                // Height is left out, so the disc has the sphere's full radius even when its
                // centre is above the ground.
                picture.fill([&](const Point3D& p) { return std::hypot(p.x - c.x, p.z - c.z) <= sphere->getRadius(); },
                             colour, 0.5f);
            } else if (auto* poly = dynamic_cast<TriggerPoly*>(t)) {
                picture.fill([&](const Point3D& p) { return poly->crossingsTest(p); }, colour, 0.35f);
            } else if (auto* spline = dynamic_cast<TriggerSpline*>(t)) {
                picture.fill(
                    [&](const Point3D& p) {
                        probe.position_ = p;
                        return spline->containsActuator(&probe);
                    },
                    colour, 0.5f);
            }
        }
        const std::filesystem::path png = argv[2];
        // A bare file name has an empty parent path, and then there is no folder to create.
        if (png.has_parent_path()) std::filesystem::create_directories(png.parent_path());
        // The last argument is the length of a row in bytes. A failed write only sets the exit
        // code, so the scenes are still ended below.
        if (!stbi_write_png(argv[2], kImage, kImage, 4, picture.rgba.data(), kImage * 4)) {
            std::fprintf(stderr, "%s could not be written\n", argv[2]);
            result = 1;
        }
        module->endAllScenes("Gameplay");
        // The car goes after the scenes have ended but while the module still exists; only then is
        // the module let go.
        car.reset();
        module = nullptr;
    }
    FrameClock::install(nullptr);
    return result;
}
