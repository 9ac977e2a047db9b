// Bakes the yard's static lighting: the engine starts headless on the GL
// device, the yard level is loaded through the level loader and its cells are
// streamed in around the middle, then the lighting cooker bakes the ambient
// occlusion and sun visibility of every instance drawn with a static-lighting
// effect, against the yard's own meshes, for the yard's afternoon sun. The
// baked colours are saved as the level's asset lighting file. Two pictures of
// a rock follow: one with the baked light and one with the cooker's default
// (full) light, under a grey sun and a grey ambient light, so that the baked
// light's shading can be read from their ratio. The report lists each baked
// instance with the spread of its two terms.
//
// The same program, media and sample settings always give the same bytes;
// the level's committed lighting file is this program's output.
//
// Usage: YardLightingBake <work folder> [<lighting file to write>]
// The engine log goes to its outputs when YARD_BAKE_LOG is set.
#include <d3d9_platform.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/AssetLightingFile.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/lighting/LightingCooker.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/CellObjectStreamer.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/DemoOutput.h"
#include "Graphics/tools/WorldFrame.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "LevelFileLoad.h"

namespace fs = std::filesystem;

namespace {

using demo_output::keepFrame;
using demo_output::point;

constexpr int kWidth = 480;
constexpr int kHeight = 360;
constexpr float kFieldOfView = 50.0f;
const char* const kLevel = "levels/yard/yard.cfg";
// The cells around the yard's middle, streamed in before the bake.
const Point3D kMiddle(0.0f, 1.0f, 0.0f);
constexpr int kStreamFrames = 3;
// The yard's afternoon sun, as its level program lights it: the direction its light travels.
const Point3D kSunTravel(-0.45f, -0.8f, -0.35f);
// Rays start this far off the surface along its normal, so a vertex does not hide behind its own triangles.
constexpr float kRayNormalOffset = 0.02f;
constexpr int kOcclusionSamples = 100;
constexpr int kSunSamples = 1;
// The view of the first rock, from the south-east and a little above, where the sun's side and the shaded side
// both show; and the grey light of the two pictures.
const Point3D kRockEye(-0.4f, 1.6f, 1.2f);
const Point3D kRockAt(-2.5f, 0.35f, -1.25f);
const Point3D kGreySun(0.7f, 0.7f, 0.7f);
const Point3D kGreyAmbient(0.35f, 0.35f, 0.35f);
constexpr int kPictureFrames = 2;

int fail(const std::string& what) {
    std::printf("FAILED: %s\n", what.c_str());
    return 1;
}

void drawFrames(GraphicsEngine* graphics, int count) {
    for (int i = 0; i < count; ++i) {
        world_frame::draw(graphics);
    }
}

// The level instances of an instance's render instance, when it is of the mesh kind.
std::vector<ref_ptr<M3DInstance>> levelsOf(const AssetInstance& instance) {
    auto* m3d = dynamic_cast<AssetRenderInstanceM3D*>(instance.getRenderInstance());
    return m3d ? m3d->getLodInstances() : std::vector<ref_ptr<M3DInstance>>();
}

// Each baked instance: its levels' vertex counts and the range and mean of its two baked terms, in bytes.
void reportBaked(const std::vector<ref_ptr<AssetInstance>>& instances) {
    for (const ref_ptr<AssetInstance>& instance : instances) {
        if (!AssetLightingFile::hasStaticLighting(instance.get())) continue;
        const std::vector<ref_ptr<M3DInstance>> levels = levelsOf(*instance);
        for (size_t level = 0; level < levels.size(); ++level) {
            VertexBuffer* buffer = levels[level] ? levels[level]->getStaticLightingBuffer().get() : nullptr;
            if (!buffer) continue;
            const int count = buffer->GetNumVertices();
            const auto* bytes = static_cast<const uint8_t*>(buffer->LockVertices("undefined"));
            int low[2] = {255, 255}, high[2] = {0, 0};
            long sum[2] = {0, 0};
            for (int v = 0; bytes && v < count; ++v) {
                for (int term = 0; term < 2; ++term) {
                    const int value = bytes[4 * v + 1 + term];
                    low[term] = std::min(low[term], value);
                    high[term] = std::max(high[term], value);
                    sum[term] += value;
                }
            }
            buffer->UnlockVertices();
            if (!bytes || count <= 0) continue;
            std::printf("  %s %s level %zu: %d vertices, occlusion %d to %d (mean %ld), sun %d to %d (mean %ld)\n",
                        instance->getGUID().c_str(), instance->getBaseFileName().c_str(), level, count, low[0], high[0],
                        sum[0] / count, low[1], high[1], sum[1] / count);
        }
    }
}

int run(const fs::path& work, const fs::path& output) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    demo_engine::HeadlessEngine headless([] { Korvane::unloadLevel(); });
    if (const std::string failure = headless.start(work, TARVISK_SOURCE_DIR, kWidth, kHeight); !failure.empty()) {
        return fail(failure);
    }
    GameEngine* engine = headless.engine();
    GraphicsEngine* graphics = engine->getGraphicsEngine();
    engine->addEntityIfMissing<M3DScene>("M3DScene");

    if (const std::string failed = level_file::load(kLevel); !failed.empty()) return fail(failed);
    ref_ptr<AssetEntity> assets = engine->getEntityAs<AssetEntity>("AssetEntity");
    if (!assets) return fail("no asset module");
    AssetInstanceScene& scene = *assets->getDefaultInstanceScene();

    Point3D travel = kSunTravel;
    travel.normalize();
    const Point3D toSun = travel * -1.0f;
    Environment* environment = engine->getEnvironment();
    if (environment) {
        environment->SetSunLightDirectionDynamic(travel);
        environment->SetSunLightDirectionStatic(travel);
    }
    ref_ptr<AbstractCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
    camera->setPerspective(kFieldOfView, static_cast<float>(kWidth) / kHeight, 0.1f, 200.0f);
    engine->getCamera()->SetViewportCamera(0, camera);
    camera->SetCameraMatrix(deferred_demo::cameraPose(kRockEye, kRockAt));
    camera->CalculateFrustumFromProjectionMatrix();
    for (int i = 0; i < kStreamFrames; ++i) {
        if (CellObjectStreamer* streamer = engine->getCellObjectStreamer()) streamer->Update(kMiddle);
        drawFrames(graphics, 1);
    }

    std::vector<ref_ptr<AssetInstance>> instances;
    scene.getAllAssets(instances);
    int lit = 0;
    for (const ref_ptr<AssetInstance>& instance : instances) {
        if (AssetLightingFile::needStaticLighting(instance.get())) ++lit;
    }
    std::printf("level %s: %zu instances, %d drawn with a static-lighting effect\n", kLevel, instances.size(), lit);
    if (lit == 0) return fail("no instance to bake");

    LightingCooker::createInstance();
    LightingCooker* cooker = LightingCooker::getInstance();
    cooker->setQuality(LightingCooker::LQ_MEDIUM);
    cooker->setShadowSettings(toSun, 2.0f, 1.0f, true, 0.0f);
    LightingCooker::setOcclusionSettings(kOcclusionSamples, kSunSamples, kRayNormalOffset, 0.0f, 0.0f, 0.0f,
                                         LightingCooker::kDefaultLightBounceFactor);
    std::printf("baking for the sun toward %s, %d occlusion rays a vertex, normal offset %.3f\n", point(toSun).c_str(),
                kOcclusionSamples, kRayNormalOffset);
    if (!cooker->buildStaticLightingSceneBuffers(false)) return fail("the bake");
    reportBaked(instances);

    const std::string saved = IO_USERDATA_PREFIX + "yard_assets.list.lighting";
    if (!AssetLightingFile::saveAssetLighting(&scene, saved)) return fail("writing the lighting file");
    const fs::path written = work / "userdata" / "yard_assets.list.lighting";
    std::printf("lighting file written: %ju bytes\n", static_cast<uintmax_t>(fs::file_size(written, ignored)));
    if (!output.empty()) {
        std::error_code error;
        fs::copy_file(written, output, fs::copy_options::overwrite_existing, error);
        if (error) return fail("copying the lighting file to " + output.string() + ": " + error.message());
    }

    // The rock under a grey light, baked and then with the cooker's full default light.
    if (environment) {
        environment->SetDiffuseColor(kGreySun);
        environment->SetAmbientColor(kGreyAmbient);
        environment->setAmbientColorTint(Point3D(1.0f, 1.0f, 1.0f));
    }
    drawFrames(graphics, kPictureFrames);
    if (!keepFrame(work / "frames", work / "yard_rock_baked.png")) return fail("the picture of the baked rock");
    cooker->buildDefaultStaticLightingBuffers();
    drawFrames(graphics, kPictureFrames);
    if (!keepFrame(work / "frames", work / "yard_rock_unbaked.png")) return fail("the picture of the unbaked rock");
    std::printf("rock pictures written, baked and unbaked\n");

    camera = nullptr;
    engine->getCamera()->SetViewportCamera(0, ref_ptr<AbstractCamera>());
    instances.clear();
    LightingCooker::deleteInstance();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: YardLightingBake <work folder> [<lighting file to write>]\n");
        return 2;
    }
    if (!std::getenv("YARD_BAKE_LOG")) Log::getInstance().setOutputTargets(0);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return run(fs::absolute(argv[1]), argc == 3 ? fs::absolute(argv[2]) : fs::path());
}
