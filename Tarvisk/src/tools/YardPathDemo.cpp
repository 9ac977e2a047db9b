// A headless run of the yard's AI paths and the players' foundations: the
// track is loaded through the resource engine and into the AI path map, its
// paths and node boxes are drawn from above on the GL device into a PNG, 20
// positions ask for their nearest point on the loop, a path event message
// closes the loop and opens the shortcut, the local description is saved,
// saved again (backing up the first) and read back, and a driver sends 60
// frames of vehicle updates to a second peer over the loopback. It prints
// what each step found; with --golden the printout is compared with a file.
//
// Usage: YardPathDemo <work folder> <output.png> [--golden <file>]
#include <d3d9_platform.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "Physic/demo/GoldenLog.h"
#include "FileIO/DefaultIOInterface.h"
#include "Graphics/tools/DemoOutput.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "Renderer/AbstractPrimitives.h"
#include "RendererDX9/RendererXBox.h"
#include "EngineCore/GameEngine.h"
#include "Scene/MessageEngine.h"
#include "Scene/Path3DLoader.h"
#include "Scene/Path3DManager.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/VehicleUpdateMessage.h"
#include "Tarvisk/players/ai/AiControllerManager.h"
#include "Tarvisk/players/ai/AiPathMap.h"
#include "Tarvisk/players/ai/PathEventMessage.h"
#include "d3dximage/PngPicture.h"

namespace fs = std::filesystem;

namespace {

using demo_output::newestFrame;
using demo_output::out;
using demo_output::say;

constexpr const char* kTrack = "media:/levels/yard/track.pth";
constexpr int kSize = 512;
constexpr int kDrawnFrames = 3;  // the batch queued in one frame is drawn in the next
// Straight down from high enough that the 40-unit yard fills most of the picture.
constexpr float kEyeHeight = 45.0f;
constexpr float kFieldOfView = 60.0f;
constexpr float kNear = 1.0f;
constexpr float kFar = 100.0f;
constexpr int kQueries = 20;
constexpr float kQueryRadius = 17.0f;  // a ring just inside the loop's corners
constexpr int kUpdateFrames = 60;
constexpr int64_t kFrameMs = 16;  // about 60 frames a second
constexpr uint64_t kDriverPeer = 1;
constexpr uint64_t kWatcherPeer = 2;
constexpr float kPi = 3.14159265f;

// Three decimals, and never "-0.000".
float tidy(float v) { return std::fabs(v) < 0.0005f ? 0.0f : v; }

matrix_t lookDown() {
    matrix_t v;
    v.set(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, kEyeHeight, 1);
    return v;
}

// The track through the resource engine, then into the map.
bool loadTrack(AiPathMap& map) {
    ResourceEngine* resources = GameEngine::getGameEngine()->getResourceEngine();
    resources->addLoader(new Path3DLoader());
    ref_ptr<Path3DManager> manager = resources->loadAs<Path3DManager>(kTrack, false);
    if (!manager) return false;
    say("resource %s: %zu paths", kTrack, manager->getPathNames().size());
    if (!map.loadTrackFile(kTrack)) return false;
    for (const auto& path : map.getAllPaths()) {
        say("path %d \"%s\": %d points, length %.3f, %s, next paths %zu", path->getIndex(), path->getName().c_str(),
            path->getPath()->getNumControlPoints(), path->getPath()->getLength(),
            path->getData()->enabled_ ? "open" : "closed", path->getData()->next_paths_.size());
    }
    say("node tree: %d nodes", map.getNodeTree()->getCount());
    return true;
}

// Whether something was drawn within two pixels of where the ground point
// falls in the picture, worked out from the camera's lens alone.
bool drawnNear(const uint8_t* pixels, const Point3D& ground) {
    const float halfWidth = kEyeHeight * std::tan(kFieldOfView * 0.5f * kPi / 180.0f);
    const int px = int((ground.x / halfWidth + 1.0f) * 0.5f * kSize);
    const int py = int((1.0f - ground.z / halfWidth) * 0.5f * kSize);
    const uint8_t* background = pixels;  // the corner shows only the clear colour
    for (int y = std::max(0, py - 2); y <= std::min(kSize - 1, py + 2); ++y)
        for (int x = std::max(0, px - 2); x <= std::min(kSize - 1, px + 2); ++x)
            if (std::memcmp(pixels + 4 * (y * kSize + x), background, 3) != 0) return true;
    return false;
}

// Counts the control points of each path that show in the picture.
bool checkPicture(const AiPathMap& map, const fs::path& png) {
    const d3dximage::PngPicture picture = d3dximage::readPng(png, 4);
    const uint8_t* pixels = picture.data();
    if (picture.empty() || picture.width != kSize || picture.height != kSize) {
        say("FAILED: the picture does not read");
        return false;
    }
    bool all = true;
    for (const auto& path : map.getAllPaths()) {
        const int n = path->getPath()->getNumControlPoints();
        int shown = 0;
        for (int i = 0; i < n; ++i) shown += drawnNear(pixels, path->getPath()->getControlPoint(i));
        say("picture: %d of %d points of \"%s\" drawn", shown, n, path->getName().c_str());
        all = all && shown == n;
    }
    // Between the loop and the shortcut no line is drawn: the picture is not merely filled.
    const bool clearInside = !drawnNear(pixels, Point3D(-6.0f, 0.0f, -6.0f));
    say("picture: the ground inside the loop %s", clearInside ? "is clear" : "IS COVERED");
    return all && clearInside;
}

// The paths and the node boxes from above, written as a PNG.
bool drawFromAbove(const AiPathMap& map, const fs::path& work, const fs::path& png) {
    const fs::path frames = work / "frames";
    std::error_code ec;
    fs::remove_all(frames, ec);
    fs::create_directories(frames);
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
    bool drawn = false;
    {
        RendererXBox renderer;
        if (!renderer.initialize(kSize, kSize, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false,
                                 false, false) ||
            platform::d3d9::deviceKind(renderer.getDevice()) != platform::d3d9::DeviceKind::Gl) {
            say("FAILED: no GL device: %s", platform::d3d9::glStartFailure().c_str());
            platform::d3d9::clearDeviceKind();
            return false;
        }
        AbstractPrimitives* primitives = renderer.getPrimitivesRenderer();
        setenv("PLATFORM_D3D9_FRAMES_DIR", frames.c_str(), 1);
        for (int frame = 0; frame < kDrawnFrames; ++frame) {
            renderer.beginScene();
            renderer.clearColorAndDepth(0.08f, 0.08f, 0.1f, 1.0f, 1.0f);
            renderer.resetView();
            renderer.setViewMatrix(lookDown());
            renderer.setPerspective(kFieldOfView, 1.0f, kNear, kFar);
            for (const auto& path : map.getAllPaths()) path->getPath()->drawDebug(primitives);
            map.getNodeTree()->debugDraw(primitives);
            primitives->drawPrimitives();
            renderer.endScene(true);
            primitives->onFrameEnd();
            renderer.processDeferredDeletes();
        }
        unsetenv("PLATFORM_D3D9_FRAMES_DIR");
        const fs::path last = newestFrame(frames);
        drawn = !last.empty() && fs::copy_file(last, png, fs::copy_options::overwrite_existing, ec) && !ec;
    }
    platform::d3d9::clearDeviceKind();
    fs::remove_all(frames, ec);
    say("frame from above: %s", drawn ? "written" : "MISSING");
    return drawn && checkPicture(map, png);
}

// Positions on a ring round the yard's middle, each with its nearest point on the loop.
void askNearestPoints(const AiPathMap& map) {
    const ref_ptr<Path>& loop = map.getAiPathFromName("loop")->getPath();
    for (int i = 0; i < kQueries; ++i) {
        const float a = 2.0f * kPi * float(i) / float(kQueries);
        const Point3D p(kQueryRadius * std::cos(a), 0.0f, kQueryRadius * std::sin(a));
        Point3D direction;
        const Point3D q = loop->getClosestPointOnSpline(p, 0.0f, direction);
        const float way = loop->getAbsoluteWayFromPoint3D(p, 0.0f, 0.0f);
        std::vector<AiNodeData*> nodes;
        map.getNodesAtPosition(p, nodes);
        say("query %2d at (%.3f, %.3f): nearest (%.3f, %.3f) at way %.3f, %zu nodes cover it", i, tidy(p.x), tidy(p.z),
            tidy(q.x), tidy(q.z), tidy(way), nodes.size());
    }
}

void sayOpen(AiPathMap& map, const char* when) {
    say("%s: loop %s, shortcut %s", when, map.getAiPathFromName("loop")->isOpen(0) ? "open" : "closed",
        map.getAiPathFromName("shortcut")->isOpen(0) ? "open" : "closed");
}

std::vector<uint8_t> recordOf(const GamePlayerDescription& d) {
    ByteWriter writer;
    KestrunePlayerManager::writePlayerSave(d, writer);
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}

class LocalDriver : public GamePlayer {
public:
    explicit LocalDriver(const GamePlayerDescription& d) : GamePlayer(d) {}
    void update(float) override {}
};

// The local player's description through the save file twice, then read back.
bool saveAndReload() {
    GamePlayerDescription d;
    d.player_name = "Yard Driver";
    d.player_class = GamePlayerDescription::PC_DRIVER;
    d.controller_type = GamePlayerDescription::CT_HUMAN;
    d.score_xp = 1250;
    d.score_money = 300;
    d.score_credits = 45;
    d.color = Point3D(0.9f, 0.4f, 0.1f);
    ref_ptr<KestrunePlayerManager> players(new KestrunePlayerManager());
    ref_ptr<GamePlayer> local(new LocalDriver(d));
    players->addPlayer(local);
    const std::string save = KestrunePlayerManager::kPlayerSaveFile;
    const bool first = players->saveLocalPlayerDescriptionToFile(save);
    const std::string backup = save + KestrunePlayerManager::kBackupSuffix;
    say("first save: %s, backup %s", first ? "written" : "FAILED", fs::exists(backup) ? "present" : "absent");
    local->getEditablePlayerDesc().score_xp = 1400;
    d.score_xp = 1400;
    const bool second = players->saveLocalPlayerDescriptionToFile(save);
    GamePlayerDescription older;
    const bool backedUp = KestrunePlayerManager::loadPlayerDescriptionFromFile(older, backup);
    say("second save: %s, backup %s with xp %u", second ? "written" : "FAILED", backedUp ? "readable" : "MISSING",
        backedUp ? older.score_xp : 0u);
    GamePlayerDescription back;
    const bool read = KestrunePlayerManager::loadPlayerDescriptionFromFile(back, save);
    const std::vector<uint8_t> a = recordOf(d), b = recordOf(back);
    size_t differing = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) differing += a[i] != b[i];
    say("reloaded \"%s\": %s, %zu of %zu record bytes differ, xp %u", back.player_name.c_str(),
        read ? "read" : "FAILED", differing, a.size(), back.score_xp);
    return first && second && backedUp && read && differing == 0;
}

// Counts the vehicle updates a peer receives.
struct UpdateCounter : UserNetworkListener {
    int received = 0;
    float last_x = 0.0f;
    void onNetworkMessage(NetworkMessage* message) override {
        if (auto* update = dynamic_cast<VehicleUpdateMessage*>(message)) {
            ++received;
            last_x = update->getPayload().pose.m[12];
        }
    }
};

// A car driving along the loop sends its state every frame; the interval lets a few through.
bool sendUpdates(const AiPathMap& map) {
    LoopbackTransport transport;
    int64_t now = 0;
    NetworkEntity driver(&transport, kDriverPeer);
    NetworkEntity watcher(&transport, kWatcherPeer);
    driver.setClock([&now] { return now; });
    watcher.registerMessageType(new VehicleUpdateMessage(), true);
    UpdateCounter counter;
    watcher.addUserListener(&counter);
    const ref_ptr<Path>& loop = map.getAiPathFromName("loop")->getPath();
    int sent = 0;
    float x = 0.0f;
    for (int frame = 0; frame < kUpdateFrames; ++frame, now += kFrameMs) {
        VehicleUpdatePayload payload;
        const Point3D at = loop->getPositionAtAbsoluteWay(float(frame) * 0.5f);
        payload.pose.m[12] = at.x;
        payload.pose.m[13] = at.y;
        payload.pose.m[14] = at.z;
        payload.player_id.guid_ = kDriverPeer;
        payload.time_stamp = double(now) / 1000.0;
        if (VehicleUpdateMessage(payload).send()) {
            ++sent;
            x = at.x;
        }
        watcher.FrameMove();
    }
    say("vehicle updates: %d frames, %d sent, %d throttled, %d received, last x %.3f (sent %.3f)", kUpdateFrames, sent,
        kUpdateFrames - sent, counter.received, tidy(counter.last_x), tidy(x));
    return sent > 0 && counter.received == sent;
}

int run(const fs::path& work, const fs::path& png) {
    fs::create_directories(work / "userdata");
    std::error_code ec;
    fs::remove(work / "userdata" / "player_save.bin", ec);
    fs::remove(work / "userdata" / "player_save.bin.backup", ec);
    // The demonstration's files are relative to the working folder.
    fs::current_path(work);
    GameEngine::createInstance();
    struct Teardown {
        ~Teardown() { GameEngine::deleteInstance(); }
    } teardown;
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(IOEngine::getInstance(), 3));
    // The game's media, the engine's (the line shaders) and a cache folder of the run's own.
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc("media:/", std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/", plain, '/'));
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc("korvanemedia:/", std::string(TARVISK_SOURCE_DIR) + "/Korvane/media/", plain, '/'));
    fs::create_directories(work / "pmedia");
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc("pmedia:/", (work / "pmedia").string() + "/", plain, '/'));
    // The save lands where the game maps "userdata:/": here the work folder's own.
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc("userdata:/", (work / "userdata").string() + "/", plain, '/'));

    AiControllerManager ai;
    AiPathMap& map = *ai.getAiPathMap();
    if (!loadTrack(map)) return say("FAILED: the track does not load"), 1;
    bool ok = drawFromAbove(map, work, png);
    askNearestPoints(map);
    sayOpen(map, "before the path event");
    GameEngine::getGameEngine()->getMessageEngine()->sendMessage(new PathEventMessage({"loop"}, {"shortcut"}), true);
    sayOpen(map, "after the path event");
    ok = saveAndReload() && ok;
    ok = sendUpdates(map) && ok;
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--golden") == 0)) {
        std::fprintf(stderr, "usage: YardPathDemo <work folder> <output.png> [--golden <file>]\n");
        return 2;
    }
    Log::getInstance().setOutputTargets(0);
    const fs::path golden = argc == 5 ? fs::absolute(argv[4]) : fs::path();
    const int result = run(fs::absolute(argv[1]), fs::absolute(argv[2]));
    if (result != 0 || golden.empty()) return result;
    return golden_log::compareWithGolden(out().str(), golden.string(), 1e-4);
}
