// A frame of the yard, its instances laid out many times over, on the GL
// device at 1280 by 720: drawn through asset instances (placed from an asset
// list, loaded by their cells and updated as the cell streaming updates them)
// against the same M3D instances filed straight in the mesh scene. The asset
// layer's own work per frame should stay within a fifth of the frame.
// Argument 0 draws the bare M3D instances, 1 the asset instances.
#include <benchmark/benchmark.h>

#include <d3d9_platform.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetDefinitionFile.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/MountainAssetListFile.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/WorldFrame.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The yard's list is laid out this many times a side, this far apart.
constexpr int kCopiesPerSide = 6;
constexpr float kCopySpacing = 14.0f;
constexpr float kFieldOfView = 55.0f;
const char* const kYardList = "levels/yard/yard_assets.list";

enum Mode { kStraightM3D = 0, kAssetInstances = 1 };

struct Fixture {
    std::filesystem::path root;
    GameEngine* engine = nullptr;
    GraphicsEngine* graphics = nullptr;
    ref_ptr<AbstractCamera> camera;
    ref_ptr<M3DScene> mesh_scene;
    // Straight M3D instances: one render resource a type, one render instance a placement.
    std::map<std::string, std::unique_ptr<AssetRenderResourceM3D>> resources;
    std::vector<std::unique_ptr<AssetRenderInstance>> renders;
    std::vector<AssetRenderResourceM3D*> owners;
    // Asset instances.
    std::vector<ref_ptr<AssetInstance>> instances;
    std::string failure;

    explicit Fixture(Mode mode) {
        Log::getInstance().setOutputTargets(0);
        std::random_device rd;
        root = std::filesystem::temp_directory_path() / ("tarvisk_assetframe_" + std::to_string(rd()));
        std::filesystem::create_directories(root / "pmedia" / "physic");
        std::filesystem::create_directories(root / "pmedia" / "meshes");
        std::filesystem::create_directories(root / "userdata");
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
        engine = GameEngine::createInstance();
        deferred_demo::registerFrameEffects();
        gfx::Register(new AssetDefaultEffect());
        ApplicationSettings settings;
        settings.media_path_ = std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/";
        settings.korvane_media_path_ = std::string(TARVISK_SOURCE_DIR) + "/Korvane/media/";
        settings.pmedia_path_ = (root / "pmedia").string() + "/";
        settings.userdata_path_ = (root / "userdata").string() + "/";
        settings.resolution_width_ = kWidth;
        settings.resolution_height_ = kHeight;
        settings.use_render_thread_ = false;
        engine->Initialize(settings);
        graphics = engine->getGraphicsEngine();
        if (platform::d3d9::deviceKind(static_cast<RendererXBox*>(graphics->getRenderer())->getDevice()) !=
            platform::d3d9::DeviceKind::Gl) {
            failure = "no GL device: " + platform::d3d9::glStartFailure();
            return;
        }
        PhysicEngine* physics = engine->getPhysicEngine();
        if (!physics || !physics->createScene("", "")) {
            failure = "no physics scene";
            return;
        }
        engine->addEntityIfMissing<M3DScene>("M3DScene");
        engine->addEntityIfMissing<AssetEntity>("AssetEntity");
        mesh_scene = engine->getEntityAs<M3DScene>("M3DScene");
        if (!mesh_scene) {
            failure = "no mesh scene";
            return;
        }
        ref_ptr<MountainAssetListFile> list = laidOut();
        if (!list) return;
        if (mode == kAssetInstances)
            placeAssets(list);
        else
            placeStraight(*list);
        camera = new PositionCamera(Point3D(0.0f, 0.0f, 0.0f));
        camera->setPerspective(kFieldOfView, static_cast<float>(kWidth) / kHeight, 0.3f, 300.0f);
        const float middle = 0.5f * kCopySpacing * (kCopiesPerSide - 1);
        camera->SetCameraMatrix(
            deferred_demo::cameraPose(Point3D(middle, 30.0f, middle + 45.0f), Point3D(middle, 0.0f, middle)));
        camera->CalculateFrustumFromProjectionMatrix();
        engine->getCamera()->SetViewportCamera(0, camera);
    }

    // The yard's list, its instances copied over a square of yards.
    ref_ptr<MountainAssetListFile> laidOut() {
        MountainAssetListFile yard;
        if (!yard.load(IO_MEDIA_PREFIX + kYardList)) {
            failure = "the yard's asset list does not read";
            return nullptr;
        }
        ref_ptr<MountainAssetListFile> out(new MountainAssetListFile());
        for (const auto& [path, descs] : yard.getAssetDescs()) {
            std::vector<AssetInstanceDesc> copies;
            for (int row = 0; row < kCopiesPerSide; ++row) {
                for (int column = 0; column < kCopiesPerSide; ++column) {
                    for (AssetInstanceDesc desc : descs) {
                        // Appended piece by piece: GCC 12 at -O3 warns falsely about "-" + a temporary.
                        desc.guid_ += '-';
                        desc.guid_ += std::to_string(row);
                        desc.guid_ += '-';
                        desc.guid_ += std::to_string(column);
                        const Point3D t = desc.pose_.getTrans();
                        desc.pose_.setTrans(t.x + column * kCopySpacing, t.y, t.z + row * kCopySpacing);
                        copies.push_back(desc);
                    }
                }
            }
            out->addEntry(path, yard.getComponentNames(path), copies);
        }
        // Read back from its text, the list carries the version it was written in, as a loaded one does.
        if (!out->parse(out->serialize())) {
            failure = "the laid-out list does not read back";
            return nullptr;
        }
        return out;
    }

    void placeAssets(ref_ptr<MountainAssetListFile>& list) {
        ref_ptr<AssetEntity> assets = engine->getEntityAs<AssetEntity>("AssetEntity");
        AssetInstanceScene* scene = assets ? assets->getDefaultInstanceScene() : nullptr;
        if (!scene || !scene->loadMountainAssetListFile(list, true, false, instances)) {
            failure = "the asset list places nothing";
            return;
        }
        for (const ref_ptr<AssetInstance>& instance : instances) {
            const Point3D t = instance->getPose().getTrans();
            instance->cellEnter(scene, Point2D(t.x, t.z));
        }
    }

    void placeStraight(const MountainAssetListFile& list) {
        for (const auto& [path, descs] : list.getAssetDescs()) {
            ref_ptr<AssetDefinitionFile> definition(new AssetDefinitionFile());
            if (!definition->readXMLFile(IO_MEDIA_PREFIX + path)) {
                failure = "the definition " + path + " does not read";
                return;
            }
            auto resource = std::make_unique<AssetRenderResourceM3D>(definition->getM3DElements());
            if (!resource->load(1.0f)) {
                failure = "the models of " + path + " do not load";
                return;
            }
            for (const AssetInstanceDesc& desc : descs) {
                renders.emplace_back(resource->createRenderInstance(desc.pose_, !definition->isDynamic(), false));
                owners.push_back(resource.get());
            }
            resources[path] = std::move(resource);
        }
    }

    // The per-frame work the cell streaming gives the instances that ask for it, then the frame.
    void frame() {
        for (const ref_ptr<AssetInstance>& instance : instances) {
            if (instance->needPerFrameUpdate()) instance->updateInCell(instance->getPose().getTrans());
        }
        world_frame::draw(graphics);
    }

    ~Fixture() {
        if (engine && engine->getCamera()) engine->getCamera()->SetViewportCamera(0, ref_ptr<AbstractCamera>());
        camera = nullptr;
        mesh_scene = nullptr;
        instances.clear();
        for (size_t i = 0; i < renders.size(); ++i) owners[i]->releaseRenderInstance(renders[i].get());
        renders.clear();
        for (auto& [path, resource] : resources) resource->unload();
        resources.clear();
        GameEngine::deleteInstance();
        gfx::Shutdown();
        platform::d3d9::clearDeviceKind();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

void BM_YardFrame(benchmark::State& state) {
    Fixture fixture(static_cast<Mode>(state.range(0)));
    if (!fixture.failure.empty()) {
        state.SkipWithError(fixture.failure.c_str());
        return;
    }
    // The first frames compile the shaders and fill the caches.
    for (int i = 0; i < 3; ++i) fixture.frame();
    for (auto _ : state) fixture.frame();
    state.counters["instances"] =
        static_cast<double>(state.range(0) == kAssetInstances ? fixture.instances.size() : fixture.renders.size());
    // Both ways must draw the same objects for the times to compare.
    state.counters["drawn"] = static_cast<double>(fixture.mesh_scene->getNumRendererdStaticInstances() +
                                                  fixture.mesh_scene->getNumRendererdDynamicInstances());
}
BENCHMARK(BM_YardFrame)->Arg(kStraightM3D)->Arg(kAssetInstances)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
