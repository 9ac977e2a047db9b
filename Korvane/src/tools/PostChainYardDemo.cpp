// The yard drawn through the game's deferred pipeline and its whole post
// chain on the GL device, once with every effect on and once with each effect
// off in turn. Clear weather, the lamps' point lights and a hemisphere, a
// cylinder, a shadowed spot light with its visible cone and a light probe of
// the program's own, and two quads of its own: a glowing particle (stage 23)
// and a refractive one (stage 31); the camera moves low across the yard
// towards the hills, with a depth-of-field strength and a motion-blur
// strength. Each run replays the same flight from the same start and keeps its
// last frame as a PNG: every effect on, then each effect off in turn, then the
// program's quads left out. The log lists the chain, where the quads lie and,
// per run, how much of the picture changed against the run with every effect
// on. A last run takes the game's own chain from its post-effect file and
// holds its picture's edges and brightness against the runs without the
// motion blur and without the bloom.
//
// Usage: PostChainYardDemo <work folder> [--golden <file>] [--size <width>x<height>]
#include <d3d9_platform.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Physic/PhysicEngine.h"
#include "Renderer/EffectRegistry.h"
#include "Graphics/tools/RefractiveQuadTechnique.h"
#include "Graphics/CellObjectStreamer.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/LightProbe.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/SpotLight.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/Technique.h"
#include "Renderer/Texture2.h"
#include "Scene/AbstractEntity.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/techniques/environment/SkyDomeTechnique.h"
#include "Graphics/gfx/techniques/post/BloomPostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"
#include "Graphics/gfx/techniques/post/DepthOfField.h"
#include "Graphics/gfx/techniques/post/FogPostEffect.h"
#include "Graphics/gfx/techniques/post/MotionBlurPostEffect.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"
#include "Graphics/gfx/techniques/post/SMAAPostEffects.h"
#include "Graphics/gfx/techniques/post/SSAmbientOcclusionPostEffect.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/DemoOutput.h"
#include "Graphics/tools/WorldFrame.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "LevelFileLoad.h"
#include "Asset/ms3d/M3DScene.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "d3dximage/PngPicture.h"

namespace fs = std::filesystem;

namespace {

using demo_output::keepFrame;
using demo_output::say;

int g_width = 1280;
int g_height = 720;
constexpr int kFrames = 8;
constexpr float kFieldOfView = 60.0f;
const char* const kLevel = "levels/yard/yard.cfg";

// Low over the yard, moving sideways so the picture smears along x: the blur
// runs only for a camera that moves more than 0.15 units a frame.
const Point3D kEyeStart(-2.0f, 2.2f, 8.0f);
const Point3D kEyeStep(0.3f, 0.0f, 0.0f);
const Point3D kLookAhead(0.0f, -1.2f, -20.0f);
constexpr float kDepthOfFieldStrength = 1.0f;
constexpr float kMotionBlurStrength = 1.0f;
// A thin haze: the far hills fade, the yard keeps its colours.
const Point3D kFogColour(0.62f, 0.68f, 0.76f);
constexpr float kFogDensity = 0.012f;
constexpr float kFogStart = 15.0f;
constexpr float kFogMax = 0.8f;

// The program's quads, in fractions of the screen: a glowing square right of the middle, and a refractive
// rectangle low on the left showing the picture a little further right.
const float kGlowQuad[4] = {0.70f, 0.40f, 0.74f, 0.47f};
const Point3D kGlowColour(1.0f, 0.85f, 0.5f);
const float kRefractiveQuad[4] = {0.08f, 0.55f, 0.36f, 0.85f};
constexpr float kRefractiveShift = 0.04f;
// Each run switches one effect of the chain off, or leaves one of the program's own parts out; the first
// changes nothing.
enum class LeftOut { Nothing, Quads };
struct Run {
    const char* name;
    const char* effect;
    LeftOut left_out;
};
const Run kRuns[] = {
    {"all", nullptr, LeftOut::Nothing},
    {"fog_off", FogPostEffect::kName, LeftOut::Nothing},
    {"dof_off", DepthOfField::kName, LeftOut::Nothing},
    {"motion_blur_off", MotionBlurPostEffect::kName, LeftOut::Nothing},
    {"ssao_off", SSAmbientOcclusionPostEffect::kName, LeftOut::Nothing},
    {"smaa_off", AntiAliasingPostEffect::kName, LeftOut::Nothing},
    {"bloom_off", BloomPostEffect::kName, LeftOut::Nothing},
    {"quads_off", nullptr, LeftOut::Quads},
};
// The game's own chain: each effect on or off as the game's post-effect file has it. Its picture keeps the edges
// of the run with the motion blur off (against its contrast) and the brightness of the run with the bloom off.
constexpr const char* kGameChainFile = "posteffect.cfg";
constexpr double kGameMeanBound = 4.0;   // of 255
constexpr double kGameEdgesBound = 0.9;  // of the motion blur off run's edge strength per unit of contrast
int fail(const std::string& what) {
    say("FAILED: %s", what.c_str());
    return 1;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Picture load(const fs::path& path) {
    Picture p;
    d3dximage::PngPicture picture = d3dximage::readPng(path, 3);
    p.width = picture.width;
    p.height = picture.height;
    p.rgb = std::move(picture.pixels);
    return p;
}

// The share of pixels of which a channel moved by more than 8 of 255, and the mean change per channel.
void compare(const Picture& a, const Picture& b, double& changed, double& mean) {
    changed = 0.0;
    mean = 0.0;
    const size_t pixels = a.rgb.size() / 3;
    if (pixels == 0 || a.rgb.size() != b.rgb.size()) return;
    size_t moved = 0;
    double sum = 0.0;
    for (size_t i = 0; i < pixels; ++i) {
        int most = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(static_cast<int>(a.rgb[3 * i + c]) - static_cast<int>(b.rgb[3 * i + c]));
            most = std::max(most, d);
            sum += d;
        }
        if (most > 8) ++moved;
    }
    changed = static_cast<double>(moved) / static_cast<double>(pixels);
    mean = sum / (3.0 * static_cast<double>(pixels));
}

// A picture's luminance: its mean, its spread (the standard deviation) and its edge strength (the mean absolute
// step to the next pixel across and down), all of 255.
struct Luma {
    double mean = 0.0, spread = 0.0, edges = 0.0;
};

Luma luma(const Picture& p) {
    Luma l;
    if (p.width < 2 || p.height < 2 || p.rgb.size() != static_cast<size_t>(p.width) * p.height * 3) return l;
    const auto at = [&p](int x, int y) {
        const unsigned char* c = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
        return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    };
    const double n = static_cast<double>(p.width) * p.height;
    double sum = 0.0, squares = 0.0, steps = 0.0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const double v = at(x, y);
            sum += v;
            squares += v * v;
            if (x + 1 < p.width && y + 1 < p.height) steps += std::fabs(at(x + 1, y) - v) + std::fabs(at(x, y + 1) - v);
        }
    }
    l.mean = sum / n;
    l.spread = std::sqrt(std::max(0.0, squares / n - l.mean * l.mean));
    l.edges = steps / (static_cast<double>(p.width - 1) * (p.height - 1));
    return l;
}

// Which effects the game's post-effect file switches off; false when it does not load.
bool gameChainOff(std::vector<std::string>& off) {
    Settings file;
    if (!file.load(IO_MEDIA_PREFIX + kGameChainFile)) return false;
    for (int i = 0;; ++i) {
        Settings entry;
        if (!file.getIndexedSetting("PostEffect", i, entry)) break;
        std::string name;
        bool enabled = false;
        entry.get("Name", name);
        entry.get("Enabled", enabled);
        if (!enabled) off.push_back(name);
    }
    return true;
}

// A light's pose at a point, shining towards another: a light shines along its pose's forward axis, where a
// camera's pose keeps the way it looks behind it.
matrix_t lightPose(const Point3D& at, const Point3D& towards) {
    Point3D forward = towards - at;
    forward.normalize();
    // Any axis not along the light's serves to complete the frame.
    const Point3D helper = std::fabs(forward.y) > 0.9f ? Point3D(0, 0, 1) : Point3D(0, 1, 0);
    Point3D side = helper.cross(forward);
    side.normalize();
    matrix_t pose;
    pose.setSideways(side);
    pose.setUpward(forward.cross(side));
    pose.setForward(forward);
    pose.setTrans(at);
    return pose;
}

// Draws a one-colour texture over a rectangle of the bound target.
void fillRectangle(Shader& shader, Texture* colour, const float rect[4]) {
    AbstractRenderTarget* target = postchain::boundDestination();
    if (!target || !colour) return;
    const ViewportDesc saved = target->getViewport();
    target->setViewport(ViewportDesc{rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1], 0.0f, 1.0f});
    ShaderTextureStage* stage = shader.getTextureStage("screentex");
    postchain::drawPass(shader, [&] { postchain::assign(stage, colour); });
    target->setViewport(saved);
}

// A glowing particle of the program's own: a bright square drawn into the effect target at the glowing
// particles' stage, which the post-particle pass blurs into its glow.
class GlowQuadTechnique : public Technique {
public:
    GlowQuadTechnique() : Technique(QS_MEDIUM, 10, static_cast<TechniqueStage>(23)) { num_passes_ = 1; }
    void Init() override {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        shader_ = DefaultPostTechnique::createPostShader(renderer, DefaultPostTechnique::kBlitTechnique);
        if (!renderer) return;
        // One texel of the glow's colour; the device keeps blue, green, red, alpha in memory order.
        auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        uint8_t texel[4] = {byte(kGlowColour.z), byte(kGlowColour.y), byte(kGlowColour.x), 255};
        TextureDesc::Level levels[TextureDesc::kMaxLevels];
        levels[0].row_pitch = 4;
        levels[0].data = texel;
        levels[0].size = 4;
        colour_ = renderer->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT, Texture::TARGET_2D,
                                          1, 1, levels, 1, "glow quad colour", false);
    }
    void Begin() override {}
    void FillBuffer(const GeoChunk*, const EffectParams&) override {
        if (shader_) fillRectangle(*shader_, colour_.get(), kGlowQuad);
    }
    void End() override {}
    bool IsSupportedByHardware() override { return true; }

private:
    ref_ptr<Shader> shader_;
    ref_ptr<Texture2> colour_;
};

constexpr const char* kGlowQuadKey = "yard_glow_quad_23";
constexpr const char* kRefractiveQuadKey = "yard_refractive_quad_31";

class ProgramQuadsEffect : public Effect {
public:
    ProgramQuadsEffect() : Effect(1u) {}
    Effect* Clone() override { return new ProgramQuadsEffect(); }
    const char* GetName() const override { return "yard_program_quads"; }
    void DefineTechniques() override {
        AddTechnique(new GlowQuadTechnique(), kGlowQuadKey, TT_FORWARD);
        AddTechnique(new refractive_quad::RefractiveQuadTechnique(kRefractiveQuad, kRefractiveShift),
                     kRefractiveQuadKey, TT_DEFERRED);
    }
};

// Queues the program's quads in the colour pass of the view, as the particles are queued.
class QuadsEntity : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(QuadsEntity)
    QuadsEntity() : AbstractEntity("post_chain_yard_quads", static_cast<ERenderStage>(6)) {}
    void Init(const char*) override {}
    void Render() override {
        if (!shown_ || Effect::getEffectType() != Effect::TT_DEFERRED) return;
        for (const char* key : {kGlowQuadKey, kRefractiveQuadKey})
            if (Technique* technique = gfx::GetTechnique(key)) technique->addDrawCommand(chunk_.get(), EffectParams());
    }
    bool shown_ = true;

private:
    // The quads' techniques draw their own rectangles: the chunk only carries the command.
    ref_ptr<GeoChunk> chunk_{new GeoChunk()};
};

// Where the quads lie in the picture.
void sayPlaces() {
    say("glowing quad: pixels (%.1f, %.1f) to (%.1f, %.1f)", kGlowQuad[0] * g_width, kGlowQuad[1] * g_height,
        kGlowQuad[2] * g_width, kGlowQuad[3] * g_height);
    say("refractive quad: pixels (%.1f, %.1f) to (%.1f, %.1f), showing the picture %.1f pixels further right",
        kRefractiveQuad[0] * g_width, kRefractiveQuad[1] * g_height, kRefractiveQuad[2] * g_width,
        kRefractiveQuad[3] * g_height, kRefractiveShift * g_width);
}

// Where the hemisphere and the spot are aimed: the ground under each.
const Point3D kHemisphereAim(0.5f, 0.0f, 0.75f);
const Point3D kSpotAim(3.5f, 0.0f, 1.5f);

// How much the hemisphere and the spot light the upward-facing ground where they are aimed, by their formulas:
// the hemisphere lights only what lies in front of its direction, the spot only inside its cone.
void sayAimedLighting(const HemisphereLight& hemisphere, const Point3D& hemisphereAim, const SpotLight& spot,
                      const Point3D& spotAim) {
    const Point3D up(0.0f, 1.0f, 0.0f);
    const bool inFront = (hemisphereAim - hemisphere.getPosition()).dot(hemisphere.getDirection()) >= 0.0f;
    const float hemisphereLight = inFront ? hemisphere.getLighting(hemisphereAim, up).x : 0.0f;
    Point3D fromSpot = spotAim - spot.getPosition();
    fromSpot.normalize();
    const Point3D angles = spot.getAngleVector();
    const float cone = std::clamp((fromSpot.dot(spot.getDirection()) - angles.y) * angles.z, 0.0f, 1.0f);
    say("the hemisphere lights the ground it is aimed at by %.2f (red)", hemisphereLight);
    say("the spot lights the ground it is aimed at by %.2f (red)", spot.getLighting(spotAim, up).x * cone);
}

// The program's own lights beside the lamps the level brings.
void addLights(std::vector<ref_ptr<Light>>& lights) {
    LightScene* scene = LightScene::getInstance();
    if (!scene) return;
    // A warm hemisphere over the crates, a cool cylinder along the west rock.
    ref_ptr<HemisphereLight> hemisphere(new HemisphereLight(lightPose(Point3D(0.5f, 3.0f, 0.75f), kHemisphereAim), 4.0f,
                                                            Point3D(0.9f, 0.7f, 0.4f), false, Light::AXIS_FORWARD));
    lights.push_back(hemisphere.get());
    lights.push_back(new CylinderLight(lightPose(Point3D(-2.5f, 0.8f, -3.0f), Point3D(-2.5f, 0.8f, 0.5f)), 2.5f, 3.5f,
                                       Point3D(0.3f, 0.5f, 0.9f), false, Light::AXIS_FORWARD, 1.0f, 0.0f));
    // A shadowed spot from above the east rock, its cone shown.
    ref_ptr<SpotLight> spot(new SpotLight(lightPose(Point3D(3.5f, 5.0f, 3.5f), kSpotAim), 9.0f,
                                          Point3D(1.0f, 0.95f, 0.8f), 20.0f, 30.0f, true, true, true, 0.5f, 0.6f, false,
                                          "", Light::AXIS_FORWARD));
    lights.push_back(spot.get());
    // A probe of the sky's blue over the yard's middle: a constant irradiance.
    Point4D irradiance[LightProbe::kNumVectors];
    irradiance[0] = Point4D(0.0f, 0.0f, 0.0f, 0.08f);
    irradiance[1] = Point4D(0.0f, 0.0f, 0.0f, 0.10f);
    irradiance[2] = Point4D(0.0f, 0.0f, 0.0f, 0.14f);
    lights.push_back(new LightProbe(Point3D(0.0f, 1.0f, 2.0f), 6.0f, irradiance));
    for (const ref_ptr<Light>& light : lights) scene->addLight(light, false);
    sayAimedLighting(*hemisphere, kHemisphereAim, *spot, kSpotAim);
}

// The chain as the game runs it, with the ambient occlusion after the linear depth it reads.
bool setUpChain(PostEffectEngine& post) {
    if (!post.getPostEffect(SSAmbientOcclusionPostEffect::kName)) return false;
    if (post.getInsertStage(SSAmbientOcclusionPostEffect::kName) == 0) {
        post.registerPostEffect(SSAmbientOcclusionPostEffect::kName, true, QS_MEDIUM,
                                post.getInsertStage("LinearDepthPostEffect") + 1);
    }
    if (PostEffect* fog = post.getPostEffect(FogPostEffect::kName)) {
        fog->getEffectParams().Set(FogPostEffect::kColor, kFogColour);
        fog->getEffectParams().Set(FogPostEffect::kDensity, kFogDensity);
        fog->getEffectParams().Set(FogPostEffect::kStart, kFogStart);
        fog->getEffectParams().Set(FogPostEffect::kMaxAmount, kFogMax);
    }
    return true;
}

void sayChain(PostEffectEngine& post) {
    say("post chain:");
    for (PostEffect* effect : post.getPostEffects()) {
        if (!effect) continue;
        say("  %s: %s", effect->GetName(), effect->isEnabled() ? "on" : "off");
    }
}

void setRunEffects(PostEffectEngine& post, const char* off) {
    for (const Run& run : kRuns) {
        if (!run.effect) continue;
        if (off && std::strcmp(off, run.effect) == 0)
            post.disablePostEffect(run.effect);
        else
            post.enablePostEffect(run.effect);
    }
    // The fog is turned off as the game turns it off, by the quality preset's switch: with it on, the sky dome
    // is drawn into its sky texture for the fog pass to lay, not into the scene. The dome's technique picks its
    // shader for the switch when it is set up again.
    const bool fog = !off || std::strcmp(off, FogPostEffect::kName) != 0;
    GameEngine* engine = GameEngine::getGameEngine();
    PerformanceSettings* settings = engine ? engine->getPerformanceSettings() : nullptr;
    if (settings && settings->useFogPostEffect() != fog) {
        settings->setUseFogPostEffect(fog);
        if (Technique* dome = gfx::GetTechnique(SkyDomeTechnique::kRegistryName)) dome->Init();
    }
}

// Every run starts from the same state: the per-viewport tables at their start values, the strengths set again,
// and the light adaptation back at its starting grey (the bloom technique's own reset), so that what one run
// saw does not change the exposure of the next.
void resetState() {
    if (Technique* bloom = gfx::GetTechnique(BloomPostEffect::kTechniqueName)) bloom->ReInit();
    DepthOfField::resetViewports();
    MotionBlurTechnique::resetViewports();
    DepthOfField::setViewportStrength(0, kDepthOfFieldStrength);
    MotionBlurTechnique::blur_strength_[0] = kMotionBlurStrength;
}

int run(const fs::path& work) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    demo_engine::HeadlessEngine headless([] { Korvane::unloadLevel(); });
    headless.useDeferredPipeline(true);
    headless.useAntiAliasing(true);
    // The game's sets, before the engine builds its post chain from what is registered.
    Korvane::registerBasicEffects();
    Korvane::registerGameDeferredEffects();
    gfx::Register(new ProgramQuadsEffect());
    if (const std::string failure = headless.start(work, TARVISK_SOURCE_DIR, g_width, g_height); !failure.empty())
        return fail(failure);
    GameEngine* engine = headless.engine();
    GraphicsEngine* graphics = engine->getGraphicsEngine();
    auto* post = dynamic_cast<PostEffectEngine*>(graphics->getPostEffectEngine());
    if (!post) return fail("no post chain");
    if (!setUpChain(*post)) return fail("no ambient occlusion effect");
    // The assets' meshes and their particle effects, as the game's own entity list makes them.
    engine->addEntityIfMissing<M3DScene>("M3DScene");
    if (!ParticleSystemEngine::ensureParticleEngine()) return fail("no particle engine");

    if (const std::string failed = level_file::load(kLevel); !failed.empty()) return fail(failed);
    say("level %s at %dx%d, %d frames a run", kLevel, g_width, g_height, kFrames);
    // Clear weather: a high sun and a soft sky light.
    if (Environment* environment = engine->getEnvironment()) {
        Point3D sun(-0.35f, -0.85f, -0.4f);
        sun.normalize();
        environment->SetSunLightDirectionDynamic(sun);
        environment->SetSunLightDirectionStatic(sun);
        environment->SetDiffuseColor(Point3D(0.55f, 0.52f, 0.47f));
        environment->SetAmbientColor(Point3D(0.18f, 0.19f, 0.22f));
    }
    std::vector<ref_ptr<Light>> lights;
    addLights(lights);
    ref_ptr<QuadsEntity> quads(new QuadsEntity());
    if (!graphics->addEntity(ref_ptr<AbstractEntity>(quads.get()))) return fail("the quads' entity");
    sayChain(*post);

    ref_ptr<AbstractCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
    camera->setPerspective(kFieldOfView, static_cast<float>(g_width) / static_cast<float>(g_height), 0.3f, 600.0f);
    engine->getCamera()->SetViewportCamera(0, camera);
    PhysicEngine* physics = engine->getPhysicEngine();
    CellObjectStreamer* streamer = engine->getCellObjectStreamer();
    // Every run flies the same course from the same start.
    auto fly = [&] {
        for (int frame = 0; frame < kFrames; ++frame) {
            const Point3D eye = kEyeStart + kEyeStep * static_cast<float>(frame);
            camera->SetCameraMatrix(deferred_demo::cameraPose(eye, eye + kLookAhead));
            camera->CalculateFrustumFromProjectionMatrix();
            if (streamer) streamer->Update(eye);
            if (physics) {
                physics->Simulate(0.0f, 1);
                physics->FetchResults();
            }
            world_frame::draw(graphics);
        }
    };
    Picture reference;
    std::map<std::string, Picture> kept;
    for (const Run& run : kRuns) {
        setRunEffects(*post, run.effect);
        resetState();
        quads->shown_ = run.left_out != LeftOut::Quads;
        fly();
        quads->shown_ = true;
        const fs::path picture = work / (std::string("post_chain_") + run.name + ".png");
        if (!keepFrame(work / "frames", picture)) return fail(std::string("the frame of ") + run.name);
        const Picture taken = load(picture);
        if (taken.width != g_width || taken.height != g_height) return fail(std::string("the size of ") + run.name);
        if (!run.effect && run.left_out == LeftOut::Nothing) {
            reference = taken;
            say("%s written", picture.filename().c_str());
            sayPlaces();
            continue;
        }
        double changed = 0.0, mean = 0.0;
        compare(reference, taken, changed, mean);
        say("%s written: %.2f of the picture changed, mean change %.1f of 255", picture.filename().c_str(), changed,
            mean);
        kept[run.name] = taken;
    }
    // The game's chain, from the same start.
    std::vector<std::string> off;
    if (!gameChainOff(off)) return fail(std::string("the game's post-effect file ") + kGameChainFile);
    for (const Run& run : kRuns) {
        if (!run.effect) continue;
        if (std::find(off.begin(), off.end(), run.effect) != off.end())
            post->disablePostEffect(run.effect);
        else
            post->enablePostEffect(run.effect);
    }
    resetState();
    fly();
    const fs::path gamePicture = work / "post_chain_game.png";
    if (!keepFrame(work / "frames", gamePicture)) return fail("the frame of the game's chain");
    // Without the blur's smear, edges stand as sharp against the picture's contrast as with the blur off; without
    // the bloom's exposure, the picture is as bright as with the bloom off.
    const Luma shipped = luma(load(gamePicture)), unblurred = luma(kept["motion_blur_off"]),
               unbloomed = luma(kept["bloom_off"]);
    const auto sharpness = [](const Luma& l) { return l.spread > 0.0 ? l.edges / l.spread : 0.0; };
    const double sharp = sharpness(unblurred) > 0.0 ? sharpness(shipped) / sharpness(unblurred) : 0.0;
    say("post_chain_game.png written: edges against contrast %.2f of the motion blur off run's, mean %.1f of 255 "
        "against the bloom off run's %.1f",
        sharp, shipped.mean, unbloomed.mean);
    if (sharp < kGameEdgesBound) return fail("the game's chain blurs the still frame's edges");
    if (std::fabs(shipped.mean - unbloomed.mean) > kGameMeanBound) return fail("the game's chain shifts the picture");
    for (const ref_ptr<Light>& light : lights) LightScene::getInstance()->removeLight(light.get());
    lights.clear();
    graphics->removeEntity(quads.get());
    quads = nullptr;
    camera = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // "--size WxH" may come last; the rest is the demos' usual "<work folder> [--golden <file>]".
    if (!demo_output::takeSizeOption(argc, argv, g_width, g_height)) return 2;
    // A switched-off effect's mean change moves with whatever the yard draws (its cars, their shapes): within half a
    // grey level of 255 it is the same to the eye. Every other number within 0.02.
    return demo_output::runDemo(argc, argv, "PostChainYardDemo", 0.02, run, [](const std::vector<std::string>& words) {
        return std::find(words.begin(), words.end(), "mean") != words.end() ? 0.5 : 0.02;
    });
}
