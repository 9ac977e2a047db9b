// The particle engine's emitter shapes, headless on the GL device: one effect
// file per shape (point, box, cone, sphere, line, trail, lightning) written
// through the effect type's writer, read back, and run for 4 s at 30 frames a
// second by the engine on its particle thread, each frame drawn through the
// particle techniques from a camera looking at the emitter. The trail's
// emitter circles in the view, the others stand still. Every frame logs the
// shape's live particles, those born in the frame and those the fill wrote;
// every half second keeps its picture.
//
// Usage: ParticleShapesDemo <work folder> [--golden <file>]
// Its pictures go to <work folder>/frames/<shape>_<frame>.png, its effect
// files to <work folder>/effects/<shape>.pfx.
#include <d3d9_platform.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Frustum.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/environment/Environment.h"
#include "RendererDX9/ImageLoaderDX.h"
#include "Graphics/gfx/techniques/particles/ParticleEffects.h"
#include "Graphics/gfx/techniques/particles/ParticleTextures.h"
#include "Graphics/tools/DemoOutput.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "ParticleModule/ParticleSystemInstance.h"

namespace {

using demo_output::say;
namespace fs = std::filesystem;

constexpr int kWidth = 256;
constexpr int kHeight = 192;
constexpr int kFrames = 120;  // 4 s
constexpr int kPictureEvery = 15;
constexpr float kStepMs = 1000.0f / 30.0f;
constexpr float kFovY = 60.0f;
constexpr float kNear = 0.5f;
constexpr float kFar = 60.0f;
// The camera stands back from the emitter at the origin, a little above it, looking along +z.
const Point3D kEye(0.0f, 2.0f, -10.0f);
// The trail's emitter goes round once in 2 s on a circle of this radius about (0, 2, 0), in the view's plane.
constexpr float kTrailRadius = 3.0f;
constexpr float kTrailTurnMs = 2000.0f;
// Cells of the stage atlas (eight by eight): the soft puff and the thin streak.
constexpr int32_t kPuffCell = 0;
constexpr int32_t kStreakCell = 25;

using Points = std::vector<FixedCurve::ControlPoint>;

void setCurve(ParticleSystemType& s, int32_t curve, float min, float max, const Points& points = {}) {
    FixedCurve& c = s.curve(curve);
    c.setRange(min, max);
    c.setRandom(0.0f);
    c.set(points);
}

void colours(ParticleSystemType& s, const Point3D& a, const Point3D& b, const Point3D& c) {
    const Point3D keys[3] = {a, b, c};
    float* out[3] = {s.Color1, s.Color2, s.Color3};
    for (int k = 0; k < 3; ++k) {
        out[k][0] = keys[k].x, out[k][1] = keys[k].y, out[k][2] = keys[k].z, out[k][3] = 1.0f;
    }
}

// A puff system of the shape: emitted at the rate, living about a second and a half, pushed out of the shape
// and a little up, fading in and out. Nothing drifts with wind or noise, so every run draws the same.
ref_ptr<ParticleSystemType> puffs(const std::string& name, int32_t shape, const Point3D& dimensions, float rate,
                                  const Point3D& tint) {
    ref_ptr<ParticleSystemType> s(new ParticleSystemType());
    s->Name = name;
    s->EmitterType_ = shape;
    s->EmitterDimensions = dimensions;
    s->EmitterBounds = Point3D(20, 20, 20);
    s->NumParticles = 400;
    s->LifeMin = 1200;
    s->LifeMax = 1800;
    s->Color2Time = 400;
    s->TextureStage = 1;
    s->ShaderEffect = 0;
    s->CullDistance = 100.0f;
    s->TextureAnimationColStart = s->TextureAnimationColEnd = kPuffCell;
    s->RotationInitialMin = 0.0f;
    s->RotationInitialMax = 359.0f;
    colours(*s, tint, tint * 0.8f, tint * 0.45f);
    setCurve(*s, ParticleSystemType::RateCurve, rate, rate);
    setCurve(*s, ParticleSystemType::DirectionSpeedCurve, 0.0f, 2.0f, {{0, 1.0f}, {0, 0.4f}});
    // A curve without points holds its minimum.
    setCurve(*s, ParticleSystemType::UpSpeedCurve, 0.6f, 0.6f);
    setCurve(*s, ParticleSystemType::WindCurve, 0.0f, 0.0f);
    setCurve(*s, ParticleSystemType::NoiseAmplitudeCurve, 0.0f, 0.0f);
    setCurve(*s, ParticleSystemType::VortexCurve, 0.0f, 0.0f);
    setCurve(*s, ParticleSystemType::SizeCurve, 0.15f, 0.45f, {{0, 0.4f}, {0, 1.0f}});
    setCurve(*s, ParticleSystemType::AlphaCurve, 0.0f, 0.9f, {{0, 0.0f}, {0, 1.0f}, {0, 0.0f}});
    return s;
}

struct Shape {
    const char* name;
    ref_ptr<ParticleSystemType> system;
    bool moves;
};

std::vector<Shape> shapes() {
    std::vector<Shape> out;
    out.push_back({"point",
                   puffs("point", ParticleSystemType::ET_POINT, Point3D(0, 0, 0), 40.0f, Point3D(1.0f, 0.95f, 0.8f)),
                   false});
    out.push_back(
        {"box", puffs("box", ParticleSystemType::ET_BOX, Point3D(4.0f, 2.0f, 2.0f), 60.0f, Point3D(0.6f, 0.9f, 1.0f)),
         false});
    {
        ref_ptr<ParticleSystemType> cone =
            puffs("cone", ParticleSystemType::ET_CONE, Point3D(0.3f, 0.9f, 0.0f), 50.0f, Point3D(0.85f, 0.85f, 0.85f));
        setCurve(*cone, ParticleSystemType::UpSpeedCurve, 2.2f, 2.2f);
        out.push_back({"cone", cone, false});
    }
    out.push_back(
        {"sphere",
         puffs("sphere", ParticleSystemType::ET_SPHERE, Point3D(1.5f, 0, 0), 60.0f, Point3D(1.0f, 0.6f, 0.3f)), false});
    {
        // Five units across the view, starting left of the emitter.
        ref_ptr<ParticleSystemType> line =
            puffs("line", ParticleSystemType::ET_LINE, Point3D(5.0f, 0.0f, 0.0f), 50.0f, Point3D(0.5f, 1.0f, 0.5f));
        line->EmitterLocalPosition = Point3D(-2.5f, 0.0f, 0.0f);
        out.push_back({"line", line, false});
    }
    {
        // One puff every quarter unit the emitter moves: about 38 a second on its circle.
        ref_ptr<ParticleSystemType> trail =
            puffs("trail", ParticleSystemType::ET_TRAIL, Point3D(0.25f, 0, 0), 0.0f, Point3D(1.0f, 0.85f, 0.4f));
        setCurve(*trail, ParticleSystemType::DirectionSpeedCurve, 0.0f, 0.0f);
        setCurve(*trail, ParticleSystemType::UpSpeedCurve, 0.3f, 0.3f);
        out.push_back({"trail", trail, true});
    }
    {
        // Bolts of 8 segments, 4 units up from the emitter, kinked by up to 0.35 units at each joint; 10 bolts a
        // second, each segment a streak lasting 150 ms.
        ref_ptr<ParticleSystemType> bolt = puffs("lightning", ParticleSystemType::ET_LIGHTNING,
                                                 Point3D(4.0f, 8.0f, 0.35f), 80.0f, Point3D(0.7f, 0.8f, 1.0f));
        bolt->LifeMin = bolt->LifeMax = 150;
        bolt->Color2Time = 50;
        bolt->Orientation = AbstractParticleUpdaterOld::ORIENT_STRETCHED;
        bolt->TextureAnimationColStart = bolt->TextureAnimationColEnd = kStreakCell;
        colours(*bolt, Point3D(1.0f, 1.0f, 1.0f), Point3D(0.7f, 0.8f, 1.0f), Point3D(0.3f, 0.4f, 1.0f));
        setCurve(*bolt, ParticleSystemType::DirectionSpeedCurve, 0.0f, 0.0f);
        setCurve(*bolt, ParticleSystemType::UpSpeedCurve, 0.0f, 0.0f);
        setCurve(*bolt, ParticleSystemType::SizeCurve, 0.3f, 0.3f);
        setCurve(*bolt, ParticleSystemType::WidthCurve, 0.1f, 0.1f);
        setCurve(*bolt, ParticleSystemType::AlphaCurve, 0.0f, 1.0f, {{0, 1.0f}, {0, 0.0f}});
        out.push_back({"lightning", bolt, false});
    }
    return out;
}

matrix_t at(const Point3D& p) {
    matrix_t m;
    m.setTrans(p);
    return m;
}

// The view from kEye along +z, in the row layout the renderer takes.
matrix_t view() {
    matrix_t v;
    v.set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -kEye.x, -kEye.y, -kEye.z, 1);
    return v;
}

bool writePicture(const ref_ptr<AbstractRenderTarget>& target, const fs::path& path) {
    IDirect3DSurface9* surface = static_cast<RenderTargetXBox*>(target.get())->getColorBuffer(0);
    std::vector<unsigned char> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const DWORD c = platform::d3d9::surfacePixel(surface, static_cast<UINT>(x), static_cast<UINT>(y));
            unsigned char* o = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
            o[0] = static_cast<unsigned char>((c >> 16) & 0xFF);
            o[1] = static_cast<unsigned char>((c >> 8) & 0xFF);
            o[2] = static_cast<unsigned char>(c & 0xFF);
            o[3] = 255;
        }
    }
    return stbi_write_png(path.c_str(), kWidth, kHeight, 4, rgba.data(), kWidth * 4) != 0;
}

// Live particles of the effect's systems that the last step aged for the first time: those born in the frame.
int bornThisFrame(ParticleSystemEngine& engine, const ParticleEffectInstance& effect) {
    int born = 0;
    for (const ref_ptr<ParticleSystemInstance>& system : effect.getParticleSystems()) {
        engine.forEachParticleOf(system->getUpdater(), [&](const Particle& p) { born += p.age <= kStepMs ? 1 : 0; });
    }
    return born;
}

int runShape(const Shape& shape, const fs::path& work, RendererXBox& renderer,
             const ref_ptr<AbstractRenderTarget>& target) {
    const std::string file = (work / "effects" / (std::string(shape.name) + ".pfx")).string();
    {
        ref_ptr<ParticleEffectType> written(new ParticleEffectType());
        written->setLife(10000);
        written->setLoop(true);
        written->addParticleSystemType(shape.system);
        if (!written->writeFile(file)) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
    }
    ref_ptr<ParticleEffectType> type(new ParticleEffectType());
    if (!type->readFile(file) || type->getParticleSystemTypes().size() != 1) {
        std::fprintf(stderr, "cannot read %s back\n", file.c_str());
        return 1;
    }
    auto engine = std::make_unique<ParticleSystemEngine>();
    engine->Init();
    const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    engine->setFrustums(
        {Frustum(kEye, Point3D(0, 0, 1), Point3D(1, 0, 0), Point3D(0, 1, 0), kFovY, aspect, kNear, kFar)});
    // Without a camera engine the particles take the camera from here: the sort's eye and the view the
    // stretched quads face.
    AbstractParticleUpdaterOld::camera_position_ = kEye;
    AbstractParticleUpdaterOld::camera_dir_ = Point3D(0, 0, 1);
    AbstractParticleUpdaterOld::camera_up_ = Point3D(0, 1, 0);
    AbstractParticleUpdaterOld::camera_side_ = Point3D(1, 0, 0);
    AbstractParticleUpdaterOld::wind_vector_ = Point3D(0, 0, 0);
    ref_ptr<EntityNodeInstance> made = type->createInstance(at(Point3D(0, 0.5f, 0)), nullptr, nullptr);
    ref_ptr<ParticleEffectInstance> effect(static_cast<ParticleEffectInstance*>(made.get()));
    const Point3D centre(0.0f, 2.0f, 0.0f);
    int peak = 0;
    for (int frame = 1; frame <= kFrames; ++frame) {
        if (shape.moves) {
            const float a = 6.2831853f * static_cast<float>(frame) * kStepMs / kTrailTurnMs;
            effect->setGlobalPose(at(centre + Point3D(std::cos(a), std::sin(a), 0.0f) * kTrailRadius));
        }
        effect->frameMove(kStepMs, true, true, true);
        engine->frameMoveLegacyParticles(kStepMs);

        renderer.resetView();
        renderer.setViewMatrix(view());
        renderer.setPerspective(kFovY, aspect, kNear, kFar);
        renderer.beginScene();
        target->bind(false);
        target->clearColor(0.10f, 0.12f, 0.16f, 1.0f);
        // As the post-particle pass does: the engine's commands, then the particle stages.
        engine->createRenderCommands();
        gfx::ExecuteDrawCommands(TS_GLOW_PARTICLE_STAGE, TS_REFRACTIVE_PARTICLE_STAGE, false);
        target->unbind(false);
        renderer.endScene(false);

        const int active = engine->getNumActiveParticles();
        peak = std::max(peak, active);
        say("%s frame %d active %d emitted %d rendered %d", shape.name, frame, active, bornThisFrame(*engine, *effect),
            engine->getNumRenderedParticles());
        if (frame % kPictureEvery == 0) {
            char name[64];
            std::snprintf(name, sizeof name, "%s_%03d.png", shape.name, frame);
            if (!writePicture(target, work / "frames" / name)) {
                std::fprintf(stderr, "cannot write the picture %s\n", name);
                return 1;
            }
        }
    }
    say("%s peak %d", shape.name, peak);
    effect = ref_ptr<ParticleEffectInstance>();
    made = ref_ptr<EntityNodeInstance>();
    engine.reset();
    return peak > 0 ? 0 : 1;
}

int run(const fs::path& work) {
    // Only the folders of its own are cleared: the work folder is the caller's.
    std::error_code ec;
    for (const char* folder : {"frames", "effects", "shader_cache"}) {
        fs::remove_all(work / folder, ec);
        fs::create_directories(work / folder, ec);
    }
    const std::string root = TARVISK_SOURCE_DIR;
    IOEngine::createInstance();
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(IOEngine::getInstance(), 3));
    IOEngine::getInstance()->setFallbackMapping(IOInterfaceMappingDesc("", "", plain, 0));
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc("korvanemedia:/", root + "/Korvane/media/", plain, '/'));
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc("pmedia:/", (work / "shader_cache").string() + "/", plain, '/'));
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc("media:/", root + "/Tarvisk/media/", plain, '/'));
    int result = 0;
    {
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
        RendererXBox renderer;
        const bool started = renderer.initialize(kWidth, kHeight, nullptr, false, 1024,
                                                 AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false, false);
        if (!started || platform::d3d9::deviceKind(renderer.getDevice()) != platform::d3d9::DeviceKind::Gl) {
            std::fprintf(stderr, "no GL device\n");
            result = 1;
        } else {
            ResourceEngine::setImportTexturesEnabled(true);
            auto resources = std::make_unique<ResourceEngine>();
            resources->addLoader(new ImageLoaderDX());
            // The puffs are lit by the environment's particle colours: here they add up to 1.
            auto environment = std::make_unique<Environment>();
            environment->setOverwriteParticleColors(true);
            environment->setOverwriteParticleAmbientColor(Point3D(0.5f, 0.5f, 0.5f));
            environment->setOverwriteParticleDiffuseColor(Point3D(0.5f, 0.5f, 0.5f));
            const_cast<GlobalIlluminationObject&>(environment->GetLocalIllumination()).shadow_ = 1.0f;
            gfx::Register(new Particle2DEffect());
            gfx::Init();
            RenderTargetDesc desc("particle_shapes");
            desc.width = kWidth;
            desc.height = kHeight;
            ref_ptr<AbstractRenderTarget> target = renderer.createRenderTarget();
            if (!target->create(desc)) {
                std::fprintf(stderr, "cannot make the picture's target\n");
                result = 1;
            }
            for (const Shape& shape : shapes()) {
                if (result == 0) result = runShape(shape, work, renderer, target);
            }
            target = ref_ptr<AbstractRenderTarget>();
            gfx::Shutdown();
            particle_textures::forgetFailures();
            resources.reset();
            environment.reset();
        }
        platform::d3d9::clearDeviceKind();
    }
    IOEngine::deleteInstance();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // Counts may differ by a particle or two where a build rounds a lifetime the other way.
    return demo_output::runDemo(argc, argv, "ParticleShapesDemo", 2.0, run);
}
