// A headless run of the yard asset definitions: each definition is read,
// written through the binary record and back to XML (which must equal the
// file), its render resource is loaded and placed in the mesh scene, its
// collision meshes are cooked into (or loaded from) their cache files, the
// crate is dropped on the ground for 300 frames and the frame is drawn on the
// GL device and written as a PNG. It prints what each step found; a second
// run over the same work folder takes the cached meshes.
//
// Usage: YardAssetDemo <work folder> <output.png>
#include <d3d9_platform.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetDefinitionFile.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DFileLoader.h"
#include "Asset/ms3d/M3DMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "Asset/ms3d/StreamedM3DFileLoader.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/ManagedTexture2.h"
#include "RendererDX9/RendererXBox.h"
#include "Renderer/Texture2.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/tools/DemoSun.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/WorldFrame.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "d3dximage/PngPicture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr int kPhysicsFrames = 300;
constexpr float kFrameMilliseconds = 1000.0f / 60.0f;
constexpr int kSubsteps = 4;
// The presented frames: the device shows the last one drawn.
constexpr int kDrawnFrames = 3;
constexpr float kFieldOfView = 55.0f;
constexpr float kYawDegrees = 30.0f;
constexpr float kPi = 3.14159265f;
// Collision meshes are cooked with the physics' own hull limit and no extra skin.
constexpr int32_t kHullVertexLimit = 0;
constexpr float kSkinWidth = 0.0f;

const Point3D kEye(1.2f, 3.4f, 7.0f);
const Point3D kLookAt(0.0f, 1.2f, -1.0f);
const Point3D kSunTravel(-0.45f, -0.8f, -0.35f);
const Point3D kSunColour(1.0f, 0.95f, 0.85f);
const Point3D kAmbient(0.35f, 0.37f, 0.42f);
// A light haze far off: the fog of the post chain would otherwise take its defaults.
const Point3D kFogColour(0.62f, 0.68f, 0.76f);
constexpr float kFogDensity = 0.015f;
constexpr float kFogStart = 20.0f;
constexpr float kFogMax = 0.4f;

struct Placement {
    const char* definition;  // media-relative
    const char* texture;     // media-relative
    Point3D position;
    float yaw_degrees;
};

const Placement kPlacements[] = {
    {"assets/yard/ground.xml", "assets/yard/ground.png", Point3D(0.0f, 0.0f, 0.0f), 0.0f},
    {"assets/yard/rock.xml", "assets/yard/yard_rock.png", Point3D(-2.6f, 0.0f, -1.2f), 15.0f},
    {"assets/yard/lamp_post.xml", "assets/yard/lamp_post.png", Point3D(2.8f, 0.0f, -2.4f), 0.0f},
    // Dropped from 2 m above its resting height.
    {"assets/yard/crate.xml", "assets/yard/crate.png", Point3D(0.4f, 2.5f, 0.6f), kYawDegrees},
};
constexpr size_t kCrate = 3;

// The loading log, gathered to tell cooked from cached meshes.
std::vector<std::string>& logLines() {
    static std::vector<std::string> lines;
    return lines;
}
void gatherLog(const std::string& entry, const std::string&, Log::Logtype, const char*, const char*, int,
               const std::string&, unsigned int) {
    logLines().push_back(entry);
}
bool logHas(const std::string& text) {
    for (const std::string& line : logLines()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

matrix_t placed(const Point3D& position, float yawDegrees) {
    const float a = yawDegrees * kPi / 180.0f;
    matrix_t m;
    m.setSideways(Point3D(std::cos(a), 0.0f, -std::sin(a)));
    m.setUpward(Point3D(0.0f, 1.0f, 0.0f));
    m.setForward(Point3D(std::sin(a), 0.0f, std::cos(a)));
    m.setTrans(position);
    return m;
}

// Two decimals, and never "-0.00".
std::string cm(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", std::fabs(v) < 0.005f ? 0.0f : v);
    return text;
}

// Whole degrees.
std::string degrees(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", std::fabs(v) < 0.5f ? 0.0f : v);
    return text;
}

int fail(const std::string& what) {
    std::printf("FAILED: %s\n", what.c_str());
    return 1;
}

fs::path newestFrame(const fs::path& folder) {
    fs::path newest;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".png" && (newest.empty() || entry.path().filename() > newest.filename()))
            newest = entry.path();
    }
    return newest;
}

// The cooked mesh copies in the folder and their last write times.
std::map<std::string, fs::file_time_type> cookedCopies(const fs::path& folder) {
    std::map<std::string, fs::file_time_type> copies;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        copies[entry.path().filename().string()] = entry.last_write_time(ec);
    }
    return copies;
}

// One placed asset: its definition, render resource and instance, collision
// bases and instances.
struct Placed {
    ref_ptr<AssetDefinitionFile> definition;
    std::unique_ptr<AssetRenderResourceM3D> resource;
    std::unique_ptr<AssetRenderInstance> render;
    std::vector<ref_ptr<CollisionMeshBase>> collision_bases;
    std::vector<ref_ptr<CollisionMeshInstance>> collision;
    ref_ptr<ManagedTexture2> texture;
};

// Reads the definition and checks that the binary record and the XML writer
// give the file back.
bool readDefinition(const Placement& p, Placed& out) {
    const std::string path = IO_MEDIA_PREFIX + p.definition;
    out.definition = new AssetDefinitionFile();
    if (!out.definition->readXMLFile(path)) return false;
    std::string text;
    if (IOEngine::getInstance()->readEntireFileBlocking(path, text) != IOSTATUS_OK) return false;
    ByteWriter writer;
    out.definition->toBinary(writer);
    ByteReader reader(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    ref_ptr<AssetDefinitionFile> back(new AssetDefinitionFile());
    const bool read = back->fromBinary(reader);
    const bool equal = read && back->toXMLString() == text && out.definition->toXMLString() == text;
    size_t physicFiles = 0;
    for (const AssetDefinitionFileElementSimplePhysic& s : out.definition->getSimplePhysicElements())
        physicFiles += s.files_.size();
    std::printf(
        "definition %s \"%s\": %zu model levels, %zu physics files, %s, binary record v%d of %d bytes %s, "
        "written back as XML: %s\n",
        out.definition->getFileName().c_str(), out.definition->getNameInfo().c_str(),
        out.definition->getM3DElements().size(), physicFiles, out.definition->isDynamic() ? "dynamic" : "static",
        AssetDefinitionFile::kBinaryVersion, writer.getBufferSize(), read ? "read back" : "refused",
        equal ? "equal to the file" : "DIFFERENT");
    return equal;
}

// Loads the models of every level, lends them the asset's texture and places
// one render instance.
bool loadRender(const Placement& p, Placed& out, const matrix_t& pose, const fs::path& work) {
    const fs::path meshCache = work / "pmedia" / "meshes";
    const std::map<std::string, fs::file_time_type> copiesBefore = cookedCopies(meshCache);
    out.resource = std::make_unique<AssetRenderResourceM3D>(out.definition->getM3DElements());
    if (!out.resource->load(1.0f)) return false;
    ResourceEngine* resources = ResourceEngine::getInstance();
    ref_ptr<Texture> texture = resources->loadTexture(IO_MEDIA_PREFIX + p.texture, TextureLoadDesc());
    if (!texture) return false;
    out.texture = new ManagedTexture2();
    out.texture->setManagedTexture(texture);
    const std::vector<ref_ptr<M3DBase>>& models = out.resource->getModels();
    for (size_t level = 0; level < models.size(); ++level) {
        const ref_ptr<M3DBase>& model = models[level];
        const std::string& source = out.definition->getM3DElements()[level].model_path_;
        // A copy written (or rewritten) by this load was cooked now; an untouched one was read.
        const std::string copyPrefix = fs::path(source).filename().string() + ".";
        bool cooked = false, copied = false;
        for (const auto& [name, time] : cookedCopies(meshCache)) {
            if (name.rfind(copyPrefix, 0) != 0) continue;
            copied = true;
            const auto before = copiesBefore.find(name);
            cooked = cooked || before == copiesBefore.end() || before->second != time;
        }
        std::string names;
        for (int i = 0; i < model->getNumMeshes(); ++i) {
            M3DMesh* mesh = model->getMesh(i);
            mesh->texture(EffectParams::TEXTURE_PARAM_0) = out.texture;
            mesh->getGeoChunk()->getEffectParams().Set(EffectParams::TEXTURE_PARAM_0, out.texture.get());
            names += (i ? ", \"" : "\"") + mesh->getName() + "\"";
        }
        std::printf("  model %s: %s, %d meshes (%s), %d vertices, %d triangles\n", source.c_str(),
                    !copied  ? "NOT COOKED"
                    : cooked ? "imported and cooked"
                             : "cooked copy loaded from cache",
                    model->getNumMeshes(), names.empty() ? "unnamed" : names.c_str(),
                    model->getVertexBuffer()->GetNumVertices(), model->getIndexBuffer()->GetNumIndices() / 3);
    }
    out.render.reset(out.resource->createRenderInstance(pose, !out.definition->isDynamic(), false));
    auto* m3d = dynamic_cast<AssetRenderInstanceM3D*>(out.render.get());
    if (!m3d) return false;
    for (int level = 0; level < m3d->getNumLods(); ++level) {
        const ref_ptr<M3DInstance>& lod = m3d->getLodInstances()[static_cast<size_t>(level)];
        std::printf("  level %d: %d meshes, drawn from %s to %s\n", level, m3d->getNumMeshes(level),
                    cm(lod->getLODDistanceNear()).c_str(), cm(lod->getLODDistanceFar()).c_str());
    }
    return true;
}

// Cooks or loads the collision meshes of every physics file and makes their actors.
bool loadCollision(Placed& out, const matrix_t& pose) {
    for (const AssetDefinitionFileElementSimplePhysic& physic : out.definition->getSimplePhysicElements()) {
        for (const AssetDefinitionFileElementPhysicFile& file : physic.files_) {
            if (!IOEngine::isContainedRelativeName(file.name_)) return false;
            const std::string model = IO_MEDIA_PREFIX + file.name_;
            const std::string cache = getCollisionCachePath(model, physic.scale_factor_, file.convex_);
            logLines().clear();
            ref_ptr<CollisionMeshBase> base = getCachedCollisionMeshBase(model, physic.scale_factor_, file.convex_,
                                                                         kHullVertexLimit, kSkinWidth, true);
            if (!base) return false;
            const char* how = logHas("cooked from") ? "cooked" : logHas(" loaded") ? "loaded from cache" : "unknown";
            std::string kinds;
            for (const CollisionMeshEntry& e : base->getMeshes()) {
                const bool hull = e.geometry && e.geometry->getType() == physx::PxGeometryType::eCONVEXMESH;
                kinds += std::string(kinds.empty() ? "" : ", ") + (hull ? "hull" : "triangles");
            }
            std::printf("  cache %s: %s, %zu meshes (%s)\n", cache.substr(IO_PMEDIA_PREFIX.size()).c_str(), how,
                        base->getMeshes().size(), kinds.c_str());
            ref_ptr<CollisionMeshInstance> instance(
                new CollisionMeshInstance(base, physic.dynamic_ ? PHYT_Dynamic : PHYT_Static));
            if (!instance->initializeActors(0, 0, base->getMaterial(), &pose, physic.dynamic_, physic.density_, 0.0f,
                                            nullptr)) {
                return false;
            }
            out.collision_bases.push_back(base);
            out.collision.push_back(instance);
        }
    }
    return !out.collision.empty();
}

int run(const fs::path& work, const fs::path& output) {
    std::error_code ignored;
    fs::remove_all(work / "frames", ignored);
    std::optional<demo_engine::HeadlessEngine> headless(std::in_place);
    if (const std::string failure = headless->start(work, TARVISK_SOURCE_DIR, kWidth, kHeight); !failure.empty()) {
        return fail(failure);
    }
    GameEngine* engine = headless->engine();
    GraphicsEngine* graphics = engine->getGraphicsEngine();
    PhysicEngine* physics = engine->getPhysicEngine();
    // The mesh scene and the asset entity as the application start and the level loader make them.
    engine->addEntityIfMissing<M3DScene>("M3DScene");
    engine->addEntityIfMissing<AssetEntity>("AssetEntity");
    ref_ptr<M3DScene> scene = engine->getEntityAs<M3DScene>("M3DScene");
    if (!scene) return fail("no mesh scene");

    demo_sun::lightBySun(engine->getEnvironment(), kSunTravel, kSunColour, kAmbient);

    if (auto* post = static_cast<PostEffectEngine*>(graphics->getPostEffectEngine())) {
        if (PostEffect* fog = post->getPostEffect(FogPostEffect::kName)) {
            fog->getEffectParams().Set(FogPostEffect::kColor, kFogColour);
            fog->getEffectParams().Set(FogPostEffect::kDensity, kFogDensity);
            fog->getEffectParams().Set(FogPostEffect::kStart, kFogStart);
            fog->getEffectParams().Set(FogPostEffect::kMaxAmount, kFogMax);
        }
    }

    std::vector<Placed> placed_assets(std::size(kPlacements));
    for (size_t i = 0; i < std::size(kPlacements); ++i) {
        const Placement& p = kPlacements[i];
        Placed& a = placed_assets[i];
        const matrix_t pose = placed(p.position, p.yaw_degrees);
        if (!readDefinition(p, a)) return fail(std::string("the definition ") + p.definition);
        if (!loadRender(p, a, pose, work)) return fail(std::string("the render resource of ") + p.definition);
        if (!loadCollision(a, pose)) return fail(std::string("the collision meshes of ") + p.definition);
    }
    std::printf("mesh scene: %zu static, %zu dynamic objects\n", scene->getStaticInstances().size(),
                scene->getDynamicInstances().size());

    // The crate falls onto the ground and comes to rest.
    Placed& crate = placed_assets[kCrate];
    // New bodies start asleep until something moves them; the drop is that something.
    physx::PxRigidActor* body = crate.collision.front()->getActor(0);
    physx::PxRigidDynamic* falling = body ? body->is<physx::PxRigidDynamic>() : nullptr;
    if (!falling) return fail("the crate has no moving body");
    falling->wakeUp();
    for (int frame = 0; frame < kPhysicsFrames; ++frame) {
        physics->Simulate(kFrameMilliseconds, kSubsteps);
        physics->FetchResults();
    }
    matrix_t rest;
    if (!crate.collision.front()->getMeshPose(rest, 0)) return fail("the crate has no actor");
    crate.render->setMatrix(rest, true, true);
    const Point3D at = rest.getTrans(), up = rest.getUpward(), side = rest.getSideways();
    const float yaw = std::atan2(-side.z, side.x) * 180.0f / kPi;
    std::printf("crate after %d frames: at (%s, %s, %s), up (%s, %s, %s), turned %s degrees about the vertical\n",
                kPhysicsFrames, cm(at.x).c_str(), cm(at.y).c_str(), cm(at.z).c_str(), cm(up.x).c_str(),
                cm(up.y).c_str(), cm(up.z).c_str(), degrees(yaw).c_str());

    // Where the objects' middles fall in the picture, worked out here from the
    // camera's lens alone, so the picture can be checked at those pixels.
    struct Sample {
        const char* name;
        Point3D world;
    };
    const Sample samples[] = {
        {"ground", Point3D(-1.5f, 0.0f, 3.0f)},
        {"rock", kPlacements[1].position + Point3D(0.0f, 0.45f, 0.0f)},
        {"lamp", kPlacements[2].position + Point3D(0.0f, 4.22f, 0.0f)},
        {"crate", at},
    };
    const matrix_t view = deferred_demo::cameraPose(kEye, kLookAt);
    const float focal = 1.0f / std::tan(kFieldOfView * 0.5f * kPi / 180.0f);
    for (const Sample& sample : samples) {
        const Point3D d = sample.world - kEye;
        const float depth = -d.dot(view.getForward());
        const float x = d.dot(view.getSideways()) * focal / (depth * (static_cast<float>(kWidth) / kHeight));
        const float y = d.dot(view.getUpward()) * focal / depth;
        std::printf("pixel of the %s: %d %d\n", sample.name, static_cast<int>((x + 1.0f) * 0.5f * kWidth),
                    static_cast<int>((1.0f - y) * 0.5f * kHeight));
    }

    // The frame, seen from above and in front.
    ref_ptr<AbstractCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
    camera->setPerspective(kFieldOfView, static_cast<float>(kWidth) / kHeight, 0.3f, 300.0f);
    camera->SetCameraMatrix(deferred_demo::cameraPose(kEye, kLookAt));
    camera->CalculateFrustumFromProjectionMatrix();
    engine->getCamera()->SetViewportCamera(0, camera);
    for (int frame = 0; frame < kDrawnFrames; ++frame) {
        world_frame::draw(graphics);
    }
    std::printf("drawn: %d static and %d dynamic objects in the last frame\n", scene->getNumRendererdStaticInstances(),
                scene->getNumRendererdDynamicInstances());

    // Torn down in the order the engine tears its parts down.
    for (Placed& a : placed_assets) {
        a.collision.clear();
        a.collision_bases.clear();
        if (a.render) a.resource->releaseRenderInstance(a.render.get());
        a.render.reset();
        if (a.resource) a.resource->unload();
        a.resource.reset();
        a.texture = nullptr;
    }
    placed_assets.clear();
    scene = nullptr;
    camera = nullptr;
    headless.reset();

    const fs::path frame = newestFrame(work / "frames");
    if (frame.empty()) return fail("no frame was presented");
    // The frame's colours, opaque: the back buffer's alpha is no part of the picture.
    d3dximage::PngPicture picture = d3dximage::readPng(frame, 4);
    if (picture.empty()) return fail("the presented frame does not read");
    for (size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 255;
    const int written =
        stbi_write_png(output.c_str(), picture.width, picture.height, 4, picture.data(), picture.width * 4);
    if (!written) return fail("the image could not be written");
    std::printf("frame written\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: YardAssetDemo <work folder> <output.png>\n");
        return 2;
    }
    Log::getInstance().setOutputTargets(0);
    Log::getInstance().activateRuntimeOutput(Log::LOADING);
    Log::getInstance().setExternalLogFunc(gatherLog);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int result = run(fs::absolute(argv[1]), fs::absolute(argv[2]));
    Log::getInstance().setExternalLogFunc(nullptr);
    return result;
}
