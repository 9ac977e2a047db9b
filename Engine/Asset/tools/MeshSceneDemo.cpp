// A headless run of the mesh path: a skinned two-mesh model with a mesh and a
// bone animation and three bones is cooked into a package, loaded back
// through the resource engine, placed 100 times and once as a level-of-detail
// group in the mesh scene, culled for a camera, hit by a ray and written out
// again. It prints what each step found; the written file must equal the one
// that went into the package.
//
// Usage: MeshSceneDemo <work folder>
#include <d3d9_platform.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FileIO/FilePackager.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/MaterialManager.h"
#include "RendererDX9/RendererXBox.h"
#include "Renderer/Technique.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/PositionCamera.h"

#include "Asset/ms3d/CookedM3D.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DFileLoader.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DInstanceLoded.h"
#include "Asset/ms3d/M3DScene.h"
#include "Asset/ms3d/M3DVertexLayouts.h"
#include "Scene/FrameClock.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kEntryName = "media:/meshes/rig.m3d";
constexpr const char* kMaterialName = "rig_skin.mcfg";
constexpr const char* kEffectName = "MeshSceneDemoEffect";
constexpr uint64_t kStampAllOnes = ~0ull;
constexpr int kRows = 10;
constexpr int kColumns = 10;
constexpr float kSpacing = 12.0f;
constexpr int kBones = 3;
// Seconds into the animations when the animated instance is next updated:
// key 3 of the wheel's bob.
constexpr double kAnimationTime = 0.105;

// Counts the draws the scene's instances recorded.
class CountingTechnique : public Technique {
public:
    CountingTechnique() : Technique(QS_ALL, 0, TS_TEXTURE_JOBS) { setRegisteredName("MeshSceneDemoTechnique"); }
    void Init() override {}
    void Begin() override {}
    void FillBuffer(const GeoChunk*, const EffectParams&) override { ++draws; }
    void End() override {}
    bool IsSupportedByHardware() override { return true; }
    int draws = 0;
};

class DemoEffect : public Effect {
public:
    DemoEffect() : Effect(0) {}
    Effect* Clone() override { return new DemoEffect(); }
    const char* GetName() const override { return kEffectName; }
    void DefineTechniques() override {}
};

// One skinned vertex: position, normal, tangent, two half-float texture
// coordinates, four blend weights and four bone indices (64 bytes).
struct SkinnedVertex {
    float position[3];
    float normal[3];
    float tangent[4];
    uint16_t tex_coord[2];
    float weights[4];
    uint8_t bones[4];
};
static_assert(sizeof(SkinnedVertex) == 64, "the skinned layout is 64 bytes");

// A box as 24 vertices (four per face, so each face has its own normal) and
// 36 indices, every vertex bound to one bone.
void appendBox(const Point3D& lo, const Point3D& hi, uint8_t bone, std::vector<SkinnedVertex>& vertices,
               std::vector<uint16_t>& indices) {
    struct Face {
        int axis;
        float sign;
    } faces[] = {{0, -1}, {0, 1}, {1, -1}, {1, 1}, {2, -1}, {2, 1}};
    for (const Face& f : faces) {
        const int u = (f.axis + 1) % 3, v = (f.axis + 2) % 3;
        const uint16_t first = static_cast<uint16_t>(vertices.size());
        for (int corner = 0; corner < 4; ++corner) {
            SkinnedVertex sv{};
            float p[3];
            p[f.axis] = f.sign < 0 ? lo[f.axis] : hi[f.axis];
            p[u] = (corner == 1 || corner == 2) ? hi[u] : lo[u];
            p[v] = (corner >= 2) ? hi[v] : lo[v];
            std::memcpy(sv.position, p, sizeof p);
            sv.normal[f.axis] = f.sign;
            sv.tangent[u] = 1.0f;
            sv.tangent[3] = 1.0f;
            sv.weights[0] = 1.0f;
            sv.bones[0] = bone;
            vertices.push_back(sv);
        }
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        for (uint16_t q : quad) indices.push_back(static_cast<uint16_t>(first + q));
    }
}

ref_ptr<M3DBase> buildModel(RendererXBox& renderer) {
    std::vector<SkinnedVertex> vertices;
    std::vector<uint16_t> indices;
    appendBox(Point3D(-2, 0, -1), Point3D(2, 3, 1), 0, vertices, indices);              // body
    appendBox(Point3D(-0.5f, 0, -0.5f), Point3D(0.5f, 1, 0.5f), 2, vertices, indices);  // wheel

    const VertexDescription& layout = skinnedMeshVertexDescription();
    ref_ptr<VertexBuffer> vb(renderer.createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "demo rig", false, 2));
    vb->setVertexDescription(&layout);
    if (!vb->Allocate(static_cast<unsigned>(vertices.size()))) return nullptr;
    std::memcpy(vb->LockVertices("demo rig"), vertices.data(), vertices.size() * sizeof(SkinnedVertex));
    vb->UnlockVertices();
    ref_ptr<IndexBuffer> ib(renderer.createIndexBuffer(IndexBuffer::USAGE_DYNAMIC, IndexBuffer::INDEX_16, 2, "rig"));
    if (!ib->Allocate(static_cast<unsigned>(indices.size()))) return nullptr;
    std::memcpy(ib->LockIndices(), indices.data(), indices.size() * sizeof(uint16_t));
    ib->UnlockIndices();

    ref_ptr<M3DBase> base(new M3DBase());
    base->setGeometry(vb, ib);
    M3DMeshDesc body;
    body.name = "Body";
    body.material = kMaterialName;
    body.first_index = 0;
    body.index_count = 36;
    body.bounds = AABB(Point3D(-2, 0, -1), Point3D(2, 3, 1));
    M3DMeshDesc wheel;
    wheel.name = "Wheel";
    wheel.material = kMaterialName;
    wheel.first_index = 36;
    wheel.index_count = 36;
    wheel.pose.setTrans(Point3D(2.5f, 0, 0));
    wheel.bounds = AABB(Point3D(-0.5f, 0, -0.5f), Point3D(0.5f, 1, 0.5f));
    base->addMesh(body);
    base->addMesh(wheel);
    base->setBounds(AABB(Point3D(-2, 0, -1), Point3D(3, 3, 1)));
    base->setScale(1.0f);

    // The wheel bobs over six keys; the body stands.
    ref_ptr<M3DAnimation> bob(new M3DAnimation());
    bob->tracks_.resize(2);
    for (int k = 0; k < 6; ++k) {
        bob->tracks_[0].positions.emplace_back(0, 0, 0);
        bob->tracks_[0].rotations.emplace_back(0, 0, 0, 1);
        bob->tracks_[1].positions.emplace_back(2.5f, 0.1f * k, 0);
        bob->tracks_[1].rotations.emplace_back(0, 0, 0, 1);
    }
    base->addAnimation(bob);
    ref_ptr<M3DAnimation> bend(new M3DAnimation());
    bend->tracks_.resize(kBones);
    for (int b = 0; b < kBones; ++b) {
        for (int k = 0; k < 4; ++k) {
            bend->tracks_[b].positions.emplace_back(0, static_cast<float>(b), 0);
            bend->tracks_[b].rotations.emplace_back(0.05f * k * b, 0, 0, 1);
        }
    }
    base->addBoneAnimation(bend);
    ref_ptr<M3DSkeleton> skeleton(new M3DSkeleton());
    skeleton->name_ = "Rig";
    skeleton->resize(kBones);
    const char* names[kBones] = {"root", "spine", "head"};
    for (int b = 0; b < kBones; ++b) {
        skeleton->bone_names_[b] = names[b];
        skeleton->parents_[b] = b - 1;
        skeleton->bone_transforms_[b].translation[1] = static_cast<float>(b);
    }
    base->setSkeleton(skeleton);
    return base;
}

std::vector<uint8_t> cookToBytes(const M3DBase& base) {
    ByteWriter writer;
    if (!writeCookedM3D(base, writer, kStampAllOnes, 0, nullptr)) return {};
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}

bool writeNative(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<uint8_t> readNative(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

matrix_t placed(float x, float z) {
    matrix_t m;
    m.setTrans(Point3D(x, 0, z));
    return m;
}

void printPoint(const char* label, const Point3D& p) { std::printf("%s (%.3f, %.3f, %.3f)", label, p.x, p.y, p.z); }

int fail(const std::string& what) {
    std::printf("FAILED: %s\n", what.c_str());
    return 1;
}

// The effects, the engine and the device go on every way out; everything
// made after the guard is gone by then.
struct Teardown {
    std::unique_ptr<RendererXBox> device;
    void now() {
        gfx::Shutdown();
        GameEngine::deleteInstance();
        device.reset();
    }
    ~Teardown() { now(); }
};

int run(const fs::path& work) {
    // The engine as the program starts it (with its file and resource engines).
    Teardown shutdown;
    GameEngine* engine = GameEngine::createInstance();
    if (!engine) return fail("no engine");
    // The device the engine would have made.
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
    platform::d3d9::setAdapterConfig(platform::d3d9::defaultAdapterConfig());
    shutdown.device = std::make_unique<RendererXBox>();
    RendererXBox& renderer = *shutdown.device;
    if (!renderer.initialize(64, 64, nullptr, false, 256, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false,
                             false)) {
        return fail("the reference renderer did not start");
    }

    // The model, cooked into a package under "media:/meshes/".
    ref_ptr<M3DBase> model = buildModel(renderer);
    if (!model) return fail("the model's buffers could not be made");
    const std::vector<uint8_t> original = cookToBytes(*model);
    if (original.empty()) return fail("the model did not cook");
    fs::create_directories(work / "loose" / "meshes");
    const fs::path loose = work / "loose" / "meshes" / "rig.m3d";
    const fs::path package = work / "meshes.package";
    if (!writeNative(loose, original)) return fail("the cooked mesh could not be written");
    if (!FilePackager::createPackageFile({loose.string()}, package.string(),
                                         {{(work / "loose").string() + "/", "media:/"}})) {
        return fail("the package could not be made");
    }
    std::printf("cooked: %zu bytes, 2 meshes, %d vertices of %d bytes, %d indices, %d bones, %d + %d animations\n",
                original.size(), model->getVertexBuffer()->GetNumVertices(),
                model->getVertexBuffer()->GetVertexDescription().getStride(), model->getIndexBuffer()->GetNumIndices(),
                model->getSkeleton()->getNumBones(), model->getNumAnimations(), model->getNumBoneAnimations());

    // The mesh scene is made the way the application start makes it, and
    // registers the mesh loader.
    if (!engine->addPackage(package.string(), "")) return fail("the package was not taken");
    engine->addEntityIfMissing<M3DScene>("M3DScene");
    ref_ptr<M3DScene> scene = engine->getEntityAs<M3DScene>("M3DScene");
    if (!scene) return fail("no mesh scene after start-up");

    // The material the meshes name: skinned drawing with the demo's effect.
    CountingTechnique technique;
    ref_ptr<Effect> effect(new DemoEffect());
    gfx::Register(effect.get());
    effect->overwriteSupportedTechnique(&technique, Effect::TT_FORWARD);
    ref_ptr<MaterialConfig> material(new MaterialConfig());
    material->setMaterialName(kMaterialName);
    material->setEffectName(kEffectName);
    EffectParams materialParams;
    materialParams.setFlag(EffectParams::FLAG_4, true);
    material->setMaterialEffectParams(materialParams);
    MaterialManager* materials = M3DBase::getMaterialManager();
    if (!materials) return fail("the mesh scene gave mesh bases no material manager");
    materials->setMaterial(MaterialManager::baseName(kMaterialName), material);

    ResourceLoaderParams params;
    params.flags_ = M3DFileLoader::kParamNoCache;
    ref_ptr<M3DBase> base = resAccess()->loadAs<M3DBase>(kEntryName, false, &params);
    if (!base) return fail("the mesh did not load from the package");
    std::printf("loaded %s: %s, %d meshes (%s, %s), %d vertices of %d bytes, %d indices, skeleton \"%s\" %s/%s/%s\n",
                kEntryName, base->isLoaded() ? "loaded" : "not loaded", base->getNumMeshes(),
                base->getMesh(0)->getName().c_str(), base->getMesh(1)->getName().c_str(),
                base->getVertexBuffer()->GetNumVertices(), base->getVertexBuffer()->GetVertexDescription().getStride(),
                base->getIndexBuffer()->GetNumIndices(), base->getSkeleton()->name_.c_str(),
                base->getSkeleton()->bone_names_[0].c_str(), base->getSkeleton()->bone_names_[1].c_str(),
                base->getSkeleton()->bone_names_[2].c_str());

    // 100 instances on a grid in front of the camera: the front half static,
    // the back half dynamic; the first dynamic one plays both animations.
    std::vector<ref_ptr<M3DInstance>> instances;
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            ref_ptr<M3DInstance> inst = base->createInstance();
            inst->setPose(placed((col - kColumns / 2) * kSpacing, -row * kSpacing));
            inst->setLODDistances(0.0f, 300.0f);
            if (row < kRows / 2) {
                scene->addInstanceStatic(inst);
            } else {
                scene->addInstanceDynamic(inst);
            }
            instances.push_back(inst);
        }
    }
    ref_ptr<M3DInstance> dancer = instances[kRows / 2 * kColumns];
    ref_ptr<M3DAnimation> bob = base->getLoadedAnimation(0);
    dancer->setAnimation(bob, 0.0, 1.0f, true, -1, -1, true);
    ref_ptr<M3DAnimationController> bend = base->getLoadedBoneAnimation(0)->createController(0.0, -1, -1, true);
    bend->setLoop(true);
    dancer->setBoneAnimation(bend);

    // A level-of-detail group far to the side: fine up to 40, coarse beyond.
    ref_ptr<M3DInstanceLoded> group(new M3DInstanceLoded());
    ref_ptr<M3DInstance> fine = base->createInstance(), coarse = base->createInstance();
    fine->setLODDistances(0.0f, 40.0f);
    coarse->setLODDistances(40.0f, 400.0f);
    group->addLodInstance(fine);
    group->addLodInstance(coarse);
    matrix_t far = placed(0.0f, -200.0f);
    group->setPose(far, true);
    scene->addInstanceDynamic(ref_ptr<M3DSceneObject>(group.get()));
    std::printf("scene: %zu static, %zu dynamic (one a group of %zu levels)\n", scene->getStaticInstances().size(),
                scene->getDynamicInstances().size(), group->getLevels().size());

    // One frame: upkeep, then the main view's culling and the draws it recorded.
    ref_ptr<AbstractCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
    camera->setPerspective(60.0f, 16.0f / 9.0f, 0.5f, 2000.0f);
    matrix_t view;
    view.setTrans(Point3D(0, 20, 40));
    camera->SetCameraMatrix(view);
    camera->CalculateFrustumFromProjectionMatrix();
    Effect::setEffectType(Effect::TT_FORWARD);
    // One player's view, as the render pipeline would announce it.
    if (Effect::Tools()) Effect::Tools()->setActiveViewportCount(1);
    for (const auto& inst : instances) inst->update(0.5, "MeshSceneDemo");
    for (const auto& level : group->getLevels()) level->update(0.5, "MeshSceneDemo");
    scene->FrameMoveNoPhysic(FrameClock::frame());
    scene->UpdateFromCamera(camera.get());
    int drawn = 0;
    for (const auto& inst : instances) drawn += inst->wasCulled() ? 0 : 1;
    effect->executeDrawCommands();
    std::printf(
        "cull: %zu visible objects, %d of 100 instances drawn, group levels drawn: fine %s, coarse %s, "
        "%d draws recorded\n",
        scene->getVisible().size(), drawn, fine->wasCulled() ? "no" : "yes", coarse->wasCulled() ? "no" : "yes",
        technique.draws);
    // The animated instance was drawn, so its next update advances both animations.
    dancer->update(kAnimationTime, "MeshSceneDemo");
    std::printf("animated: %d bone poses, wheel at height %.3f\n",
                dancer->getBonePoses() ? static_cast<int>(dancer->getBonePoses()->size()) : 0,
                dancer->getMeshPose(1).m[13]);
    scene->FrameMoveNoPhysic(FrameClock::frame());
    std::printf("counters: %d static and %d dynamic rendered last frame\n", scene->getNumRendererdStaticInstances(),
                scene->getNumRendererdDynamicInstances());

    // A ray from above straight down on the third static instance.
    Ray down;
    down.origin = Point3D((2 - kColumns / 2) * kSpacing + 0.5f, 50.0f, 0.25f);
    down.direction = Point3D(0, -1, 0);
    Point3D hit, normal;
    ref_ptr<M3DInstance> struck = scene->rayCastScene(down, hit, normal);
    int struckIndex = -1;
    for (size_t i = 0; i < instances.size(); ++i) {
        if (instances[i] == struck) struckIndex = static_cast<int>(i);
    }
    std::printf("ray: instance %d", struckIndex);
    printPoint(" at", hit);
    printPoint(" normal", normal);
    std::printf(", any-hit %s\n", scene->rayCastScene(down) ? "yes" : "no");

    // The base written back through the loader.
    const fs::path written = work / "written.m3d";
    const bool wrote = scene->getFileLoader()->write(base.get(), written.string(), nullptr);
    const std::vector<uint8_t> back = readNative(written);
    std::printf("written: %s, %zu bytes, same as the original: %s\n", wrote ? "ok" : "failed", back.size(),
                back == original ? "yes" : "no");

    // Torn down as the engine tears its entities down.
    scene->clearAllInstances();
    instances.clear();
    group = nullptr;
    fine = coarse = nullptr;
    struck = nullptr;
    dancer = nullptr;
    scene = nullptr;
    base = nullptr;
    model = nullptr;
    effect = nullptr;
    shutdown.now();
    std::printf("scene after shut-down: %s\n", M3DScene::getInstance() ? "still there" : "gone");
    return wrote && back == original ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MeshSceneDemo <work folder>\n");
        return 2;
    }
    Log::getInstance().setOutputTargets(0);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int result = run(fs::path(argv[1]));
    platform::d3d9::clearDeviceKind();
    return result;
}
