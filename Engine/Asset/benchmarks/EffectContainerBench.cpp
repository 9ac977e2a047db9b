// A thousand cars of four mesh instances each (body, glass, two wheel sets of
// one three-mesh base) as instance effect containers in the mesh scene,
// against the same 4,000 instances filed singly: each frame the scene updates
// its dynamic objects and culls them for one camera that sees all of them,
// and every visible object queues its draws with one effect. The direct pair
// walks the objects itself (update, then createRenderCommands) without the
// scene's grid. Neither side is timed unless both queue the same draws of the
// same meshes in a frame. The containers are painted and carry their effect;
// the single instances are given the same effect once as their own.
#include <benchmark/benchmark.h>

#include <d3d9_platform.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Scene/FrameClock.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DInstanceEffectContainer.h"
#include "Asset/ms3d/M3DScene.h"
#include "Asset/ms3d/M3DVertexLayouts.h"
#include "Kernel/Log.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/IndexBuffer.h"
#include "RendererDX9/RendererXBox.h"
#include "Renderer/Technique.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/tools/DeferredDemoDrawing.h"

namespace {

constexpr int kCars = 1000;
constexpr int kInstancesPerCar = 4;
constexpr int kCarsPerRow = 40;
constexpr float kCarSpacing = 6.0f;
constexpr int kMeshesPerBase = 3;
constexpr int kTrianglesPerMesh = 12;
constexpr double kFrameTime = 1.0;
constexpr float kEffectContainerFieldOfView = 70.0f;
// Where each of a car's four instances sits on it.
const Point3D kInstanceOffsets[kInstancesPerCar] = {Point3D(0, 0.8f, 0), Point3D(0, 1.4f, -0.3f),
                                                    Point3D(0, 0.35f, 1.4f), Point3D(0, 0.35f, -1.4f)};

// A technique that keeps what it is given until the frame is over; nothing is drawn.
class QueueTechnique : public Technique {
public:
    QueueTechnique() : Technique(QS_ALL, 0, TS_TEXTURE_JOBS) { setRegisteredName("EffectContainerBenchTechnique"); }
    void Init() override {}
    void Begin() override {}
    void FillBuffer(const GeoChunk*, const EffectParams&) override {}
    void End() override {}
    bool IsSupportedByHardware() override { return true; }
};

class CarEffect : public Effect {
public:
    CarEffect() : Effect(0) {}
    Effect* Clone() override { return new CarEffect(); }
    const char* GetName() const override { return "EffectContainerBenchEffect"; }
    void DefineTechniques() override {}
};

enum Layout { kContainers, kSingles };

// The reference device, one mesh base and the cars laid out in rows, in the mesh scene one way or the other.
class CarField {
public:
    explicit CarField(Layout layout) : layout_(layout) {
        Log::getInstance().setOutputTargets(0);
        gfx::Shutdown();
        Effect::setEffectType(Effect::TT_FORWARD);
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
        platform::d3d9::setAdapterConfig(platform::d3d9::defaultAdapterConfig());
        renderer_ = std::make_unique<RendererXBox>();
        if (!renderer_->initialize(64, 64, nullptr, false, 256, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false,
                                   false)) {
            failure_ = "the reference renderer does not start";
            return;
        }
        effect_ = new CarEffect();
        effect_->overwriteSupportedTechnique(&technique_, Effect::TT_FORWARD);
        if (!makeBase()) return;
        scene_ = new M3DScene();
        for (int car = 0; car < kCars; ++car) placeCar(car);
        // High over the field's near edge, looking down on the middle; it sees every car.
        camera_ = new PositionCamera(Point3D(0.0f, 0.0f, 0.0f));
        camera_->setPerspective(kEffectContainerFieldOfView, 16.0f / 9.0f, 0.5f, 5000.0f);
        camera_->SetCameraMatrix(deferred_demo::cameraPose(Point3D(0.0f, 190.0f, -110.0f), Point3D(0.0f, 0.0f, 0.0f)));
        camera_->CalculateFrustumFromProjectionMatrix();
        ok_ = true;
    }
    ~CarField() {
        containers_.clear();
        singles_.clear();
        scene_ = nullptr;
        camera_ = nullptr;
        base_ = nullptr;
        technique_.clearDrawCommands();
        effect_ = nullptr;
        gfx::Shutdown();
        renderer_.reset();
        platform::d3d9::clearDeviceKind();
    }
    CarField(const CarField&) = delete;
    CarField& operator=(const CarField&) = delete;

    bool ok() const { return ok_; }
    const std::string& failure() const { return failure_; }

    // The scene's frame: its dynamic objects updated, then culled for the camera, which queues the visible draws.
    void sceneFrame() {
        scene_->FrameMoveNoPhysic(FrameClock::frame());
        scene_->UpdateFromCamera(camera_.get());
        technique_.clearDrawCommands();
    }

    // The objects walked straight: each updated, then asked for its draws at the camera's distance.
    void directFrame() {
        const Point3D eye = camera_->getPosition();
        if (layout_ == kContainers) {
            for (const auto& c : containers_) {
                c->update(kFrameTime, "EffectContainerBench");
                c->createRenderCommands(distanceTo(c->getBound(), eye), 0.0f);
            }
        } else {
            for (const auto& i : singles_) {
                i->update(kFrameTime, "EffectContainerBench");
                i->createRenderCommands(distanceTo(i->getBound(), eye), 0.0f);
            }
        }
        technique_.clearDrawCommands();
    }

    // The draws one frame queues: how many, and a sum over the meshes' first indices that tells which meshes.
    struct Queued {
        uint32_t draws = 0;
        uint64_t meshes = 0;
        bool operator==(const Queued& o) const { return draws == o.draws && meshes == o.meshes; }
    };
    Queued queuedBy(bool throughScene) {
        technique_.clearDrawCommands();
        if (throughScene) {
            scene_->FrameMoveNoPhysic(FrameClock::frame());
            scene_->UpdateFromCamera(camera_.get());
        } else {
            const Point3D eye = camera_->getPosition();
            for (const auto& c : containers_) {
                c->update(kFrameTime, "EffectContainerBench");
                c->createRenderCommands(distanceTo(c->getBound(), eye), 0.0f);
            }
            for (const auto& i : singles_) {
                i->update(kFrameTime, "EffectContainerBench");
                i->createRenderCommands(distanceTo(i->getBound(), eye), 0.0f);
            }
        }
        Queued q;
        DrawCommandChunk chunk;
        technique_.pullDrawCommands(chunk);
        if (!chunk.commands) return q;
        q.draws = chunk.commands->size();
        for (uint32_t d = 0; d < q.draws; ++d) {
            const GeoChunk* g = (*chunk.commands)[d].chunk;
            if (g) q.meshes += static_cast<uint64_t>(g->getRangeStart()) + 1;
        }
        return q;
    }

private:
    // The distance the scene would hand the object: the nearest point's, scaled as the scene scales it for one
    // viewport.
    float distanceTo(const AABB& box, const Point3D& eye) const {
        const float m = scene_->getCullDistanceMutliplier();
        const float scale = m * m * M3DScene::distanceFactor(kEffectContainerFieldOfView, 1, Effect::TT_FORWARD);
        return std::sqrt(box.ClosestPointOnAABB(eye).dist2(eye)) / scale;
    }

    // Three meshes of twelve triangles, the second and third beside the first.
    bool makeBase() {
        const VertexDescription& layout = meshVertexDescription();
        const uint32_t vertices = kMeshesPerBase * kTrianglesPerMesh * 3;
        ref_ptr<VertexBuffer> vb(renderer_->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "car", false, 2));
        vb->setVertexDescription(&layout);
        ref_ptr<IndexBuffer> ib(
            renderer_->createIndexBuffer(IndexBuffer::USAGE_DYNAMIC, IndexBuffer::INDEX_32, 2, "car"));
        if (!vb->Allocate(vertices) || !ib->Allocate(vertices)) {
            failure_ = "no buffers for the car's meshes";
            return false;
        }
        auto* bytes = static_cast<uint8_t*>(vb->LockVertices("car"));
        auto* indices = static_cast<uint32_t*>(ib->LockIndices());
        if (!bytes || !indices) {
            failure_ = "the car's buffers do not lock";
            return false;
        }
        std::memset(bytes, 0, static_cast<size_t>(vertices) * layout.getStride());
        base_ = new M3DBase();
        AABB all;
        uint32_t v = 0;
        for (int m = 0; m < kMeshesPerBase; ++m) {
            M3DMeshDesc desc;
            desc.name = "car mesh " + std::to_string(m);
            desc.first_index = v;
            desc.index_count = kTrianglesPerMesh * 3;
            for (int t = 0; t < kTrianglesPerMesh; ++t) {
                for (int corner = 0; corner < 3; ++corner) {
                    const Point3D p(static_cast<float>(m) * 0.5f - 0.5f + 0.1f * corner, 0.05f * t,
                                    static_cast<float>(corner == 2) - 0.5f);
                    std::memcpy(bytes + static_cast<size_t>(v) * layout.getStride(), &p.x, 12);
                    desc.bounds.ExpandBy(p);
                    indices[v] = v;
                    ++v;
                }
            }
            all.ExpandBy(desc.bounds);
            base_->addMesh(desc);
        }
        vb->UnlockVertices();
        ib->UnlockIndices();
        base_->setGeometry(vb, ib);
        base_->setBounds(all);
        return true;
    }

    void placeCar(int car) {
        const float x = (static_cast<float>(car % kCarsPerRow) - kCarsPerRow * 0.5f) * kCarSpacing;
        const float z = (static_cast<float>(car / kCarsPerRow) - kCars / kCarsPerRow * 0.5f) * kCarSpacing;
        ref_ptr<M3DInstanceEffectContainer> container;
        if (layout_ == kContainers) {
            container = new M3DInstanceEffectContainer();
            container->setEffect(effect_.get());
        }
        for (const Point3D& offset : kInstanceOffsets) {
            ref_ptr<M3DInstance> instance(new M3DInstance(base_));
            matrix_t pose;
            pose.setTrans(Point3D(x, 0.0f, z) + offset);
            instance->setPose(pose);
            if (container) {
                container->addInstance(instance);
            } else {
                instance->setEffectOverride(effect_.get());
                scene_->addInstanceDynamic(instance);
                singles_.push_back(instance);
            }
        }
        if (!container) return;
        container->setColorSettings(Point3D(255.0f, 128.0f, 0.0f), Point3D(20.0f, 20.0f, 20.0f),
                                    Point3D(200.0f, 200.0f, 210.0f));
        scene_->addInstanceDynamic(ref_ptr<M3DSceneObject>(container.get()));
        containers_.push_back(container);
    }

    Layout layout_;
    std::unique_ptr<RendererXBox> renderer_;
    QueueTechnique technique_;
    ref_ptr<Effect> effect_;
    ref_ptr<M3DBase> base_;
    ref_ptr<M3DScene> scene_;
    ref_ptr<AbstractCamera> camera_;
    std::vector<ref_ptr<M3DInstanceEffectContainer>> containers_;
    std::vector<ref_ptr<M3DInstance>> singles_;
    std::string failure_;
    bool ok_ = false;
};

constexpr uint32_t kDrawsPerFrame = kCars * kInstancesPerCar * kMeshesPerBase;

// Both layouts must queue every mesh of every instance, through the scene and straight; empty when they do.
const std::string& disagreement() {
    static const std::string why = [] {
        CarField::Queued queued[2][2];
        for (const Layout layout : {kContainers, kSingles}) {
            CarField field(layout);
            if (!field.ok()) return field.failure();
            // The first frame files the objects in the scene's grid.
            field.sceneFrame();
            queued[layout][0] = field.queuedBy(true);
            queued[layout][1] = field.queuedBy(false);
        }
        for (int way = 0; way < 2; ++way) {
            const char* name = way == 0 ? "through the scene" : "straight";
            if (!(queued[kContainers][way] == queued[kSingles][way]) || queued[kSingles][way].draws != kDrawsPerFrame) {
                return std::string(name) + ": the containers queue " + std::to_string(queued[kContainers][way].draws) +
                       " draws and the single instances " + std::to_string(queued[kSingles][way].draws) + " (of " +
                       std::to_string(kDrawsPerFrame) + "), or of other meshes";
            }
        }
        return std::string();
    }();
    return why;
}

void run(benchmark::State& state, Layout layout, bool throughScene) {
    if (!disagreement().empty()) {
        state.SkipWithError(disagreement().c_str());
        return;
    }
    CarField field(layout);
    if (!field.ok()) {
        state.SkipWithError(field.failure().c_str());
        return;
    }
    field.sceneFrame();
    for (auto _ : state) {
        if (throughScene) {
            field.sceneFrame();
        } else {
            field.directFrame();
        }
    }
    state.counters["draws_per_frame"] = kDrawsPerFrame;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCars * kInstancesPerCar);
}

void BM_EffectContainersInTheScene(benchmark::State& state) { run(state, kContainers, true); }
void BM_SingleInstancesInTheScene(benchmark::State& state) { run(state, kSingles, true); }
void BM_EffectContainersStraight(benchmark::State& state) { run(state, kContainers, false); }
void BM_SingleInstancesStraight(benchmark::State& state) { run(state, kSingles, false); }

BENCHMARK(BM_EffectContainersInTheScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SingleInstancesInTheScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectContainersStraight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SingleInstancesStraight)->Unit(benchmark::kMicrosecond);

}  // namespace
