// A headless run of the yard level: the engine starts on the GL device, the
// level file is loaded through the level loader, and a scripted camera flies
// across the yard for 300 frames while the cell streaming loads and updates
// the instances and physics settles the crates. Every 30 frames it reports,
// per instance, what is loaded, its flags and its pose, with its lights,
// children and particle effects; frames 100, 200 and
// 300 are written as PNG files. Then the lamps' pools are drawn from above,
// once lit and once with the lamps dark, with the light, the view and the
// lamps reported, so that the pools can be checked against the point-light
// formula. At the end the scene is saved as an asset list
// (which must equal the level's own) and as a level asset file, which is read
// back into the scene and saved again as a list.
//
// Usage: YardLevelDemo <work folder>
#include <d3d9_platform.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "KeptComponentData.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/CollisionMesh.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/AttachedComponents.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/tools/DemoSun.h"
#include "Graphics/CellObjectStreamer.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/DemoOutput.h"
#include "Graphics/tools/WorldFrame.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleSystemEngine.h"

namespace fs = std::filesystem;

namespace {

using demo_output::fixed;
using demo_output::keepFrame;
using demo_output::newestFrame;
using demo_output::point;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFrames = 300;
constexpr int kReportEvery = 30;
constexpr int kPictureEvery = 100;
constexpr float kFrameMilliseconds = 1000.0f / 60.0f;
constexpr int kSubsteps = 4;
constexpr float kFieldOfView = 55.0f;
const char* const kLevel = "levels/yard/yard.cfg";

// The camera's flight: from the south-west corner, high, to the north-east, low, looking at the yard's middle.
const Point3D kFlightStart(-14.0f, 9.0f, 14.0f);
const Point3D kFlightEnd(12.0f, 4.0f, -6.0f);
const Point3D kLookAt(0.0f, 0.5f, 0.0f);
const Point3D kSunTravel(-0.45f, -0.8f, -0.35f);
const Point3D kSunColour(0.8f, 0.76f, 0.68f);
const Point3D kAmbient(0.25f, 0.27f, 0.3f);
// The view of the lamps' pools: high over the middle between the two lamps, looking down at it a little tilted.
const Point3D kPoolEye(-0.875f, 15.0f, 2.5f);
const Point3D kPoolAt(-0.875f, 0.0f, -2.5f);
// Frames drawn before each pool picture is kept, so that nothing of the previous state is left in it.
constexpr int kPoolSettleFrames = 2;

int fail(const std::string& what) {
    std::printf("FAILED: %s\n", what.c_str());
    return 1;
}

void report(int frame, AssetInstanceScene& scene) {
    // Collected again each time: children placed on their parents' meshes enter the scene as their cells load.
    std::vector<ref_ptr<AssetInstance>> instances;
    scene.getAllAssets(instances);
    std::printf("frame %d\n", frame);
    for (const ref_ptr<AssetInstance>& instance : instances) {
        const matrix_t& pose = instance->getPose();
        std::printf("  %s %s: render %s, physics %s, flags 0x%04x, at %s, up %s\n", instance->getGUID().c_str(),
                    instance->getBaseFileName().c_str(), instance->getRenderInstance() ? "loaded" : "none",
                    instance->getCollisionMesh() ? "loaded" : "none", instance->getFlags(),
                    point(pose.getTrans()).c_str(), point(pose.getUpward()).c_str());
        for (const ref_ptr<AssetComponent>& component : instance->getAllComponents()) {
            auto* light = dynamic_cast<AttachedLocalLight*>(component.get());
            if (!light || !light->light_) continue;
            std::printf("    light on mesh %d at %s\n", light->mesh_index_,
                        point(light->light_->getPosition()).c_str());
        }
        for (const ref_ptr<AssetComponent>& component : instance->getAllComponents()) {
            auto* effect = dynamic_cast<AttachedParticleEffect*>(component.get());
            if (!effect || !effect->effect_type_) continue;
            const bool idle = effect->attachment_type_ == AssetParticleDef::ATTACHMENT_IDLE;
            std::printf("    %s effect on mesh %d (%s), %s, life %d ms, fade %d ms\n", idle ? "idle" : "other",
                        effect->mesh_index_, effect->pivot_mesh_.c_str(),
                        effect->effect_type_->getLoop() ? "looping" : "once", effect->effect_type_->getLife(),
                        effect->effect_type_->getFadeTime());
        }
        if (const std::vector<AttachedAssetInstance>* children = instance->getAttachedAssetInstances()) {
            for (const AttachedAssetInstance& child : *children) {
                if (!child.instance_) continue;
                const matrix_t& at = child.instance_->getPose();
                std::printf("    child %s on mesh %d at %s, up %s\n", child.instance_->getBaseFileName().c_str(),
                            child.pivot_mesh_, point(at.getTrans()).c_str(), point(at.getUpward()).c_str());
            }
        }
    }
}

// The dynamic instances whose bodies move follow them, as the game's physics sync does; a body at rest since it
// was placed leaves its instance exactly where the list put it.
void followBodies(const std::vector<ref_ptr<AssetInstance>>& instances) {
    for (const ref_ptr<AssetInstance>& instance : instances) {
        if (!instance->isDynamicPhysic() || !instance->getCollisionMesh()) continue;
        physx::PxRigidActor* actor = instance->getCollisionMesh()->getActor(0);
        physx::PxRigidDynamic* body = actor ? actor->is<physx::PxRigidDynamic>() : nullptr;
        if (!body || body->isSleeping()) continue;
        matrix_t pose;
        if (instance->getCollisionMesh()->getMeshPose(pose, 0))
            instance->setPose(pose, AssetInstance::kPoseKeepAttached);
    }
}

void drawFrames(GraphicsEngine* graphics, int count) {
    for (int i = 0; i < count; ++i) {
        world_frame::draw(graphics);
    }
}

std::vector<AttachedLocalLight*> lampLights(const std::vector<ref_ptr<AssetInstance>>& instances) {
    std::vector<AttachedLocalLight*> lights;
    for (const ref_ptr<AssetInstance>& instance : instances) {
        for (const ref_ptr<AssetComponent>& component : instance->getAllComponents()) {
            auto* light = dynamic_cast<AttachedLocalLight*>(component.get());
            if (light && light->light_) lights.push_back(light);
        }
    }
    return lights;
}

// The pools seen from above, lit and with the lamps dark (their colour black, so the light lists stay as they
// are): the picture test reads the ground's own colour from the dark picture.
bool drawPools(const fs::path& work, GraphicsEngine* graphics, AbstractCamera& camera,
               const std::vector<ref_ptr<AssetInstance>>& instances) {
    camera.SetCameraMatrix(deferred_demo::cameraPose(kPoolEye, kPoolAt));
    camera.CalculateFrustumFromProjectionMatrix();
    drawFrames(graphics, kPoolSettleFrames);
    if (!keepFrame(work / "frames", work / "yard_pools_lit.png")) return false;
    std::printf("pools: eye %s, looking at %s\n", point(kPoolEye).c_str(), point(kPoolAt).c_str());
    if (const Environment* environment = Environment::Instance()) {
        std::printf("  sun from %s, colour %s, ambient %s\n",
                    point(environment->GetSunLightDirectionDynamic() * -1.0f).c_str(),
                    point(environment->GetDiffuseColor()).c_str(),
                    point(environment->GetAmbientColor() * environment->GetAmbientColorTint()).c_str());
    }
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (const matrix_t* vp = renderer ? renderer->getViewProjectionMatrix() : nullptr) {
        std::string row;
        for (int i = 0; i < 16; ++i) {
            char number[32];
            std::snprintf(number, sizeof number, " %.6f", std::fabs(vp->m[i]) < 5e-7f ? 0.0f : vp->m[i]);
            row += number;
        }
        std::printf("  view-projection%s\n", row.c_str());
    }
    const std::vector<AttachedLocalLight*> lights = lampLights(instances);
    std::vector<Point3D> colours;
    for (AttachedLocalLight* light : lights) {
        colours.push_back(light->light_->getColor());
        std::printf("  lamp at %s, radius %s, colour %s\n", point(light->light_->getPosition()).c_str(),
                    fixed(light->light_->getFarDistance()).c_str(), point(light->light_->getColorIntensity()).c_str());
        light->light_->setColor(Point3D(0.0f, 0.0f, 0.0f));
    }
    drawFrames(graphics, kPoolSettleFrames);
    const bool kept = keepFrame(work / "frames", work / "yard_pools_dark.png");
    for (size_t i = 0; i < lights.size(); ++i) lights[i]->light_->setColor(colours[i]);
    if (kept) std::printf("pools written, lit and dark\n");
    return kept;
}

std::string readText(const std::string& path) {
    std::string text;
    IOEngine* io = IOEngine::getInstance();
    if (!io || io->readEntireFileBlocking(path, text) != IOSTATUS_OK) return std::string();
    return text;
}

int run(const fs::path& work) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    demo_engine::HeadlessEngine headless([] { Korvane::unloadLevel(); });
    if (const std::string failure = headless.start(work, TARVISK_SOURCE_DIR, kWidth, kHeight); !failure.empty()) {
        return fail(failure);
    }
    GameEngine* engine = headless.engine();
    GraphicsEngine* graphics = engine->getGraphicsEngine();
    PhysicEngine* physics = engine->getPhysicEngine();
    engine->addEntityIfMissing<M3DScene>("M3DScene");
    // The particle engine reads the effects the assets carry, as the game's own entity list makes it.
    if (!ParticleSystemEngine::ensureParticleEngine()) return fail("no particle engine");

    // The level, as the game loads it.
    Settings level;
    if (!level.load(IO_MEDIA_PREFIX + kLevel)) return fail(std::string("the level file ") + kLevel);
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    // The power-ups' records travel through the saves below as the game keeps them.
    engine->addEntityIfMissing<AssetEntity>("AssetEntity");
    if (ref_ptr<AssetEntity> entity = engine->getEntityAs<AssetEntity>("AssetEntity"))
        entity->ensureComponent<KeptPowerUpData>();
    if (!Korvane::loadLevel(level, description)) return fail("the level load");
    ref_ptr<AssetEntity> assets = engine->getEntityAs<AssetEntity>("AssetEntity");
    if (!assets) return fail("no asset module");
    AssetInstanceScene& scene = *assets->getDefaultInstanceScene();
    std::vector<ref_ptr<AssetInstance>> instances;
    scene.getAllAssets(instances);
    std::printf("level %s: asset list %s, %zu instances of %d types\n", kLevel, description.asset_list.c_str(),
                instances.size(), assets->getAssetBaseManager()->getNumRegisteredAssetBases());

    // A low afternoon sun, so the shapes stand apart from the ground.
    demo_sun::lightBySun(engine->getEnvironment(), kSunTravel, kSunColour, kAmbient);

    ref_ptr<AbstractCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
    camera->setPerspective(kFieldOfView, static_cast<float>(kWidth) / kHeight, 0.3f, 300.0f);
    engine->getCamera()->SetViewportCamera(0, camera);
    CellObjectStreamer* streamer = engine->getCellObjectStreamer();
    for (int frame = 1; frame <= kFrames; ++frame) {
        const float t = static_cast<float>(frame) / kFrames;
        const Point3D eye = kFlightStart + (kFlightEnd - kFlightStart) * t;
        camera->SetCameraMatrix(deferred_demo::cameraPose(eye, kLookAt));
        camera->CalculateFrustumFromProjectionMatrix();
        if (streamer) streamer->Update(eye);
        physics->Simulate(kFrameMilliseconds, kSubsteps);
        physics->FetchResults();
        followBodies(instances);
        world_frame::draw(graphics);
        if (frame % kReportEvery == 0) report(frame, scene);
        if (frame % kPictureEvery == 0) {
            const fs::path picture = work / ("yard_level_" + std::to_string(frame) + ".png");
            if (!keepFrame(work / "frames", picture)) return fail("frame " + std::to_string(frame));
            std::printf("frame %d written\n", frame);
        }
    }

    if (!drawPools(work, graphics, *camera, instances)) return fail("the pictures of the lamps' pools");

    // The scene saved as the level's list gives the list back; through a level asset file it comes back whole.
    const std::string source = readText(IO_MEDIA_PREFIX + description.asset_list);
    std::string errors;
    const bool listSaved = scene.saveMountainAssetListFile(IO_USERDATA_PREFIX + "yard_saved.list", errors);
    std::printf("saved as an asset list: %s\n",
                !listSaved ? "FAILED"
                           : (readText(IO_USERDATA_PREFIX + "yard_saved.list") == source ? "equal to the source"
                                                                                         : "DIFFERENT"));
    const bool levelSaved = scene.saveBinaryAssetsFile(IO_USERDATA_PREFIX + "yard.assets");
    camera = nullptr;
    engine->getCamera()->SetViewportCamera(0, ref_ptr<AbstractCamera>());
    instances.clear();
    scene.clearAllAssets();
    const bool levelRead = levelSaved && scene.loadBinaryAssetsFile(IO_USERDATA_PREFIX + "yard.assets", true);
    const bool again = levelRead && scene.saveMountainAssetListFile(IO_USERDATA_PREFIX + "yard_again.list", errors);
    std::printf(
        "saved as a level asset file and read back: %d instances, as a list %s\n",
        scene.getNumRegisteredAssetInstances(),
        again && readText(IO_USERDATA_PREFIX + "yard_again.list") == source ? "equal to the source" : "DIFFERENT");
    // The handles above go before the guard ends the engine.
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: YardLevelDemo <work folder>\n");
        return 2;
    }
    Log::getInstance().setOutputTargets(0);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return run(fs::absolute(argv[1]));
}
