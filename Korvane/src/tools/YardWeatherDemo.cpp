// The yard's weathers on the GL device: the level is loaded once through the
// level loader and drawn by the game's deferred pipeline; then each of its
// weather files is applied and the day is set to 6:00, 10:00, 15:00 and 19:30.
// For each it reports the sun, the sky and light colours, the clouds of every
// fade group and the sea's materials, and writes two pictures: one looking up
// beside the sun (with the pixel the sun projects to) and one from high over
// the yard toward the sea beyond the terrain's southern edge.
//
// Usage: YardWeatherDemo <work folder> [--golden <file>]
#include <d3d9_platform.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/environment/Cloud.h"
#include "Graphics/environment/CloudEntity.h"
#include "Graphics/environment/CloudManager.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SeaWaterLevel.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/DemoOutput.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "Scene/FrameClock.h"

namespace fs = std::filesystem;

namespace {

using demo_output::fixed;
using demo_output::keepFrame;
using demo_output::point;
using demo_output::say;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kFieldOfView = 55.0f;
constexpr float kNear = 0.5f;
constexpr float kFar = 5000.0f;
constexpr float kDegree = 0.017453293f;
// Frames drawn before a picture is kept. The sky's colours and the clouds settle on the first; the light
// adaptation closes a quarter of the gap to the picture's luminance each frame, so after a jump in brightness
// (a dark night, or the bright sky after the darker sea view) it takes 16 frames to come within 1 % of it.
constexpr int kFramesPerPicture = 16;
constexpr float kFrameMilliseconds = 1000.0f / 60.0f;
const char* const kLevel = "levels/yard/yard.cfg";
const char* const kWeathers[] = {"levels/yard/weather_clear.cfg", "levels/yard/weather_storm.cfg",
                                 "levels/yard/weather_skybox.cfg"};
struct DayTime {
    float hours;
    const char* name;
};
const DayTime kTimes[] = {{6.0f, "0600"}, {10.0f, "1000"}, {15.0f, "1500"}, {19.5f, "1930"}};

// High above the yard's middle, over the hills round it, for the sky.
const Point3D kSkyEye(0.0f, 120.0f, 0.0f);
// High over the yard, looking south over the hills toward the sea beyond the terrain's edge.
const Point3D kSeaEye(0.0f, 300.0f, 100.0f);
const Point3D kSeaAt(0.0f, 0.0f, 600.0f);

int fail(const std::string& what) {
    say("FAILED: %s", what.c_str());
    return 1;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The unit direction toward the sun: the dome's from the sun's angles, the box's from its sun.
Point3D towardTheSun(const Environment& environment) {
    Point3D to = environment.GetSunPositionDynamic();
    if (to.magsquared() <= 0.0f) return Point3D(0.0f, 1.0f, 0.0f);
    to.normalize();
    return to;
}

// A view beside the sun and above it, so that the sun's pixel is not the picture's middle and the
// ground's edge stays low in the frame.
Point3D lookBesideTheSun(const Point3D& sun) {
    const float elevation = std::asin(std::clamp(sun.y, -1.0f, 1.0f));
    const float azimuth = std::atan2(sun.z, sun.x) + 15.0f * kDegree;
    const float pitch = std::clamp(elevation + 10.0f * kDegree, 15.0f * kDegree, 80.0f * kDegree);
    return Point3D(std::cos(azimuth) * std::cos(pitch), std::sin(pitch), std::sin(azimuth) * std::cos(pitch));
}

void reportSun(const Environment& environment) {
    float theta = 0.0f, phi = 0.0f;
    environment.GetSunAngles(theta, phi);
    say("    sun: zenith %s deg, azimuth %s deg, %s the horizon, toward it %s, light %s",
        fixed(theta / kDegree).c_str(), fixed(phi / kDegree).c_str(), theta < 90.0f * kDegree ? "above" : "below",
        point(towardTheSun(environment)).c_str(), point(environment.GetSunLightDirectionDynamic()).c_str());
}

void reportColours(const Environment& environment) {
    RGB_float horizon;
    environment.GetHorizontColor(horizon);
    say("    sky: zenith %s, horizon %s, at the sun %s, sun-side horizon %s, mean %s",
        point(environment.GetZenithColor()).c_str(), point(Point3D(horizon.r, horizon.g, horizon.b)).c_str(),
        point(environment.GetSunSkyColor()).c_str(), point(environment.GetSunSideHorizonColor()).c_str(),
        point(environment.GetAmbientSkyColor()).c_str());
    say("    light: diffuse %s, ambient %s, flare %s, night scale %s", point(environment.GetDiffuseColor()).c_str(),
        point(environment.GetAmbientColor()).c_str(), point(environment.GetSunFlareColor()).c_str(),
        fixed(environment.getNightScale()).c_str());
}

void reportClouds() {
    CloudEntity* entity = CloudEntity::current();
    CloudManager* manager = entity ? entity->getManager() : nullptr;
    if (!manager) {
        say("    clouds: none");
        return;
    }
    struct Group {
        int puffs = 0, visible = 0;
        float visibility = 0.0f;
    };
    std::map<int, Group> groups;
    for (const Cloud* cloud : manager->getClouds()) {
        Group& group = groups[cloud->getFadeGroup()];
        ++group.puffs;
        if (cloud->isVisible()) ++group.visible;
        group.visibility += cloud->getWeatherVisibility();
    }
    say("    clouds: base %s, %zu sheets, %zu puffs drawn, %d puff vertices, %d sheet vertices",
        fixed(entity->getBaseHeight()).c_str(), manager->getLayers().size(), manager->getDrawList().size(),
        manager->getCloudVertexEnd() - manager->getLayerVertexCount(), manager->getLayerVertexCount());
    for (const auto& [id, group] : groups) {
        say("      group %d: %d puffs, %d visible, mean visibility %s", id, group.puffs, group.visible,
            fixed(group.visibility / static_cast<float>(group.puffs)).c_str());
    }
}

void reportSea() {
    const SeaWaterLevel* sea = SeaWaterLevel::current();
    if (!sea) {
        say("  sea: none");
        return;
    }
    say("  sea: level %s, deep %s, shallow %s, depth scale %s, deep depth scale %s, deep below %s",
        fixed(sea->getLevelHeight()).c_str(), point(sea->getWaterColorDeep()).c_str(),
        point(sea->getWaterColorShallow()).c_str(), fixed(sea->getDepthScale()).c_str(),
        fixed(sea->getDeepDepthScale()).c_str(), fixed(sea->getDeepMaterialDepth()).c_str());
    say("    materials: shallow \"%s\" (%d), deep \"%s\" (%d); maps \"%s\", \"%s\", \"%s\"",
        sea->getShallowWaterMaterialName().c_str(), sea->getShallowWaterMaterialId(),
        sea->getDeepWaterMaterialName().c_str(), sea->getDeepWaterMaterialId(), sea->getNormalTextureFileName().c_str(),
        sea->getFoamTextureFileName().c_str(), sea->getCausticTextureFileName().c_str());
}

// Where the sky lies a few degrees above the horizon and well up, on the picture's middle column, for the
// checks of the dome's haze band against its colour formula.
void reportDomeRows(const AbstractCamera& camera, const Point3D& look, const std::string& stem) {
    const float azimuth = std::atan2(look.z, look.x);
    for (const float degrees : {2.0f, 25.0f}) {
        const float e = degrees * kDegree;
        const Point3D direction(std::cos(azimuth) * std::cos(e), std::sin(e), std::sin(azimuth) * std::cos(e));
        const Point3D at = camera.projectToScreen(kSkyEye + direction * 100.0f);
        if (at.y < 0.0f || at.y > 1.0f) continue;
        say("    picture %s_sun: %s deg above the horizon at pixel (%s, %s)", stem.c_str(), fixed(degrees).c_str(),
            fixed(at.x * kWidth).c_str(), fixed(at.y * kHeight).c_str());
    }
}

class Painter {
public:
    Painter(const fs::path& work, GraphicsEngine& graphics, AbstractCamera& camera)
        : work_(work), graphics_(graphics), camera_(camera) {}

    // Draws the view and keeps its last frame as the named picture.
    bool picture(const Point3D& eye, const Point3D& at, const std::string& name) {
        camera_.SetCameraMatrix(deferred_demo::cameraPose(eye, at));
        camera_.CalculateFrustumFromProjectionMatrix();
        for (int frame = 0; frame < kFramesPerPicture; ++frame) {
            if (CloudEntity* clouds = CloudEntity::current()) clouds->getManager()->advance(kFrameMilliseconds);
            graphics_.FrameMoveNoPhysic(FrameClock::frame());
            graphics_.FrameMove(FrameClock::frame());
            graphics_.Render(FrameClock::frame());
            graphics_.FinishRender();
        }
        return keepFrame(work_ / "frames", work_ / (name + ".png"));
    }

private:
    fs::path work_;
    GraphicsEngine& graphics_;
    AbstractCamera& camera_;
};

int run(const fs::path& work) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    demo_engine::HeadlessEngine headless([] { Korvane::unloadLevel(); });
    headless.useDeferredPipeline(true);
    // The game's deferred set (sky, sun, clouds, sea and the fog pass that draws the last three) is registered
    // before the engine starts, as the game does: the post chain is built from the effects known at its start,
    // and without the fog pass nothing of the sea is ever drawn.
    Korvane::registerGameDeferredEffects();
    if (const std::string failure = headless.start(work, TARVISK_SOURCE_DIR, kWidth, kHeight); !failure.empty()) {
        return fail(failure);
    }
    GameEngine* engine = headless.engine();
    GraphicsEngine* graphics = engine->getGraphicsEngine();

    ref_ptr<AbstractCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
    camera->setPerspective(kFieldOfView, static_cast<float>(kWidth) / kHeight, kNear, kFar);
    camera->SetCameraMatrix(deferred_demo::cameraPose(kSkyEye, kSkyEye + Point3D(0.0f, 0.3f, 1.0f)));
    camera->CalculateFrustumFromProjectionMatrix();
    engine->getCamera()->SetViewportCamera(0, camera);

    Settings level;
    if (!level.load(IO_MEDIA_PREFIX + kLevel)) return fail(std::string("the level file ") + kLevel);
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    if (!Korvane::loadLevel(level, description)) return fail("the level load");
    Environment* environment = Environment::pInstance_;
    if (!environment) return fail("no environment");
    say("level %s", kLevel);
    reportSea();

    Painter painter(work, *graphics, *camera);
    for (const char* weather : kWeathers) {
        Korvane::loadWeatherSettings(weather, true);
        say("weather %s: %s, bad weather %s, turbidity %s, clouds at %s", weather,
            environment->GetSkyRenderMode() == Environment::SKY_BOX ? "sky box" : "sky dome",
            fixed(environment->GetBadWeatherFactor()).c_str(), fixed(environment->GetTurbidity()).c_str(),
            fixed(environment->GetCloudHeight()).c_str());
        for (const DayTime& time : kTimes) {
            environment->getWeatherRythm().setSimulatedTimeOfDay(time.hours);
            environment->Update(true);
            const std::string stem = baseName(weather) + "_" + time.name;
            say("  at %s", time.name);
            reportSun(*environment);
            reportColours(*environment);

            const Point3D sun = towardTheSun(*environment);
            const Point3D look = lookBesideTheSun(sun);
            if (!painter.picture(kSkyEye, kSkyEye + look, stem + "_sun")) return fail("the picture " + stem);
            camera->SetCameraMatrix(deferred_demo::cameraPose(kSkyEye, kSkyEye + look));
            camera->CalculateFrustumFromProjectionMatrix();
            const Point3D at = camera->projectToScreen(kSkyEye + sun * 100.0f);
            const bool inView = sun.y > 0.0f && at.x >= 0.0f && at.x <= 1.0f && at.y >= 0.0f && at.y <= 1.0f;
            if (inView) {
                say("    picture %s_sun: the sun at pixel (%s, %s)", stem.c_str(), fixed(at.x * kWidth).c_str(),
                    fixed(at.y * kHeight).c_str());
            } else {
                say("    picture %s_sun: the sun out of sight", stem.c_str());
            }
            reportDomeRows(*camera, look, stem);
            reportClouds();
            if (!painter.picture(kSeaEye, kSeaAt, stem + "_sea")) return fail("the picture " + stem);
            say("    picture %s_sea", stem.c_str());
        }
    }
    camera = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return demo_output::runDemo(argc, argv, "YardWeatherDemo", 1e-4, run); }
