// A headless deferred frame: a floor and three boxes drawn into the G-buffer,
// lit by the sun through its three shadow cascades and by two point lights
// read from a static-light file, fogged, and written as a PNG of the
// presented back buffer.
//
//   DeferredDemo <output.png> [render thread: 0 or 1] [work folder]
//
// Exits non-zero when the device, the effects or the image fail.
#include <d3d9_platform.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Core/FileIO/DefaultIOInterface.h"
#include "Core/FileIO/IOEngine.h"
#include "Core/Kernel/Thread.h"
#include "Core/Kernel/Win32ThreadOS.h"
#include "Core/Renderer/AbstractPrimitives.h"
#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/EffectRegistry.h"
#include "Core/Renderer/EffectTools.h"
#include "Core/Renderer/GeoChunk.h"
#include "Core/Renderer/RendererDX9/src/RendererXBox.h"
#include "Core/Renderer/Shader.h"
#include "Core/Renderer/ShaderCompilation.h"
#include "Engine/ApplicationSettings.h"
#include "Engine/GraphicsEngine.h"
#include "Engine/Scene3D.h"
#include "Engine/cameras/AbstractCamera.h"
#include "Engine/cameras/CameraEngine.h"
#include "Engine/environment/Environment.h"
#include "Engine/gfx/DeferredLightingEngine.h"
#include "Engine/gfx/PerformanceSettings.h"
#include "Engine/gfx/LightScene.h"
#include "Engine/gfx/PostEffect.h"
#include "Engine/gfx/PostEffectEngine.h"
#include "Engine/gfx/techniques/post/DefaultPostEffect.h"
#include "Engine/gfx/techniques/post/DeferredLightEffects.h"
#include "Engine/gfx/techniques/post/FogPostEffect.h"
#include "Engine/gfx/techniques/post/LinearDepthPostEffect.h"
#include "Engine/tools/DeferredDemoScene.h"

namespace fs = std::filesystem;

namespace {

using namespace deferred_demo;

// The render thread shows a frame one frame late; a few frames settle both modes.
constexpr int kFrames = 4;
constexpr const char* kEffectFile = "DeferredDemoScene";
// The key under which the effect is registered and looked up again by drawBoxes; both sides have
// to use the same name.
constexpr const char* kSceneEffectName = "DeferredDemoSceneEffect";
constexpr const char* kLightsFile = "demo_lights.bin";
// Entity stage of the boxes: one of the scene's colour stages.
constexpr int kSceneStage = 5;

// Draws the boxes with one technique of the demo's effect file. The
// G-buffer technique fills the deferred colour pass; the depth technique
// writes the sun cascades' depth until the asset depth techniques draw them.
class BoxTechnique : public Technique {
public:
    // The flag chooses between the two sets of shader variables for the technique's whole life.
    // The name is kept as a pointer, so it must outlive the object, as a string literal does.
    BoxTechnique(const char* shaderTechnique, bool depth)
        : Technique(QS_LOW, 0, TS_TERRAIN), shader_technique_(shaderTechnique), depth_(depth) {}
    void Init() override {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        if (renderer) {
            shader_ = createShaderFromFile(renderer, "korvanemedia:/shader/", kEffectFile, shader_technique_, {}, false,
                                           AbstractPrimitives::positionOnlyLayout());
        }
        // A shader without passes counts as not loaded. A null shader_ is then the one sign of
        // failure that the other methods test.
        if (shader_ && shader_->getPassCount() <= 0) shader_ = nullptr;
        if (!shader_) {
            std::fprintf(stderr, "the demo's technique %s could not be loaded\n", shader_technique_);
            return;
        }
        mvp_ = shader_->createVariable("ModelViewProjectionMatrix", matrix_t());
        min_ = shader_->createVariable("BoundMinPos", Point3D());
        max_ = shader_->createVariable("BoundMaxPos", Point3D(1, 1, 1));
        // Only one group of variables is created, and the other group's pointers stay null. Any
        // use of them has to be guarded by the same depth_ test.
        if (depth_) {
            bias_offset_ = shader_->createVariable("DepthBiasOffset", EffectTools::kDefaultDepthPassConstantA);
            bias_slope_ = shader_->createVariable("DepthBiasWMult", EffectTools::kDefaultDepthPassConstantB);
        } else {
            albedo_ = shader_->createVariable("Albedo", Point4D(1, 1, 1, 1));
            camera_ = shader_->createVariable("CameraPosition", Point4D(0, 0, 0, 1));
        }
    }
    void Begin() override {
        if (!shader_) return;
        // Bias values belong to the depth job and can differ from one to the next, so they are
        // read again at every Begin, before the pass opens.
        if (depth_ && Effect::Tools()) {
            // The constants of the depth job being drawn.
            bias_offset_->set(Effect::Tools()->getDepthPassConstantA());
            bias_slope_->set(Effect::Tools()->getDepthPassConstantB());
        }
        shader_->begin(false, 0);
    }
    void FillBuffer(const GeoChunk*, const EffectParams& params) override {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
        // The box number travels through the command as a float, which holds small whole numbers
        // exactly. It is checked against the table before use.
        const int index = static_cast<int>(params.Get(EffectParams::FLOAT_PARAM_0));
        if (!shader_ || !primitives || !primitives->getUnitBoxChunk() || index < 0 ||
            index >= static_cast<int>(std::size(kBoxes)))
            return;
        const Box& box = kBoxes[index];
        // A missing matrix leaves the variable at its previous value; the box is still drawn.
        if (const matrix_t* m = renderer->getWorldViewProjectionMatrix()) mvp_->set(*m);
        min_->set(box.min);
        max_->set(box.max);
        if (!depth_) {
            if (const matrix_t* c = renderer->getCameraMatrix()) {
                camera_->set(Point4D(c->getTrans().x, c->getTrans().y, c->getTrans().z, 1));
            }
            albedo_->set(Point4D(box.albedo.x, box.albedo.y, box.albedo.z, 1));
        }
        // The pass is already open when the values for this box are set, so they have to be
        // committed before the draw, or the box could be drawn with those of the one before.
        shader_->commitChanges();
        primitives->getUnitBoxChunk()->draw();
    }
    void End() override {
        // Mirrors Begin, which opens no pass without a shader.
        if (shader_) shader_->end();
    }
    bool IsSupportedByHardware() override { return true; }

private:
    const char* shader_technique_;
    bool depth_;
    ref_ptr<Shader> shader_;
    ShaderVariable<matrix_t>* mvp_ = nullptr;
    ShaderVariable<Point3D>* min_ = nullptr;
    ShaderVariable<Point3D>* max_ = nullptr;
    ShaderVariable<Point4D>* albedo_ = nullptr;
    ShaderVariable<Point4D>* camera_ = nullptr;
    ShaderVariable<float>* bias_offset_ = nullptr;
    ShaderVariable<float>* bias_slope_ = nullptr;
};

class DemoSceneEffect : public Effect {
public:
    DemoSceneEffect() : Effect(0) {}
    // The effect has no state of its own, so a new one serves as a clone.
    Effect* Clone() override { return new DemoSceneEffect(); }
    const char* GetName() const override { return kSceneEffectName; }
    void DefineTechniques() override {
        // The effect type given here decides which technique draws. The entity issues the same
        // commands in both passes, and the current type leads them to the G-buffer or the depth
        // shader.
        AddTechnique(new BoxTechnique("GBufferBox", false), "GBufferBoxTechnique", TT_DEFERRED);
        AddTechnique(new BoxTechnique("DepthBox", true), "DepthBoxTechnique", TT_SHADOW_DEPTH);
    }
};

class DemoScene : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(DemoScene)
    DemoScene() : AbstractEntity("deferred_demo_scene", kSceneStage) {}
    void Init(const char*) override {}
    void Render() override {
        // Render may be called during passes of other types; the boxes have a colour technique for
        // the deferred one only.
        if (Effect::getEffectType() == Effect::TT_DEFERRED) drawBoxes();
    }
    // Every box casts the sun's shadow, the floor included.
    void RenderDepth() override {
        if (Effect::getEffectType() == Effect::TT_SHADOW_DEPTH) drawBoxes();
    }

private:
    static void drawBoxes() {
        // When the effect is not registered, nothing is drawn and no error is raised.
        Effect* effect = gfx::GetEffect(kSceneEffectName);
        if (!effect) return;
        for (size_t i = 0; i < std::size(kBoxes); ++i) {
            EffectParams params = EffectParams::createEmptyEffectParams();
            params.Set(EffectParams::FLOAT_PARAM_0, static_cast<float>(i));
            // No geometry is passed, because FillBuffer ignores that argument and stretches the
            // unit box between the bounds of the numbered box.
            effect->addDrawCommand(nullptr, params);
        }
    }
};

// A camera at the eye looking at the point; the camera looks down its negated forward row.
matrix_t cameraPose(const Point3D& eye, const Point3D& at) {
    // Points away from the target. With the eye at (0, 0, 5) looking at the origin, back is (0, 0,
    // 1), side is (1, 0, 0) and up is (0, 1, 0).
    Point3D back = eye - at;
    back.normalize();
    // The eye may not be at the target or straight above or below it, as there would be no
    // direction to normalize.
    Point3D side = Point3D(0, 1, 0).cross(back);
    side.normalize();
    // Needs no normalizing, being the cross product of two perpendicular unit vectors.
    const Point3D up = back.cross(side);
    matrix_t m;
    m.setSideways(side);
    m.setUpward(up);
    m.setForward(back);
    m.setTrans(eye);
    return m;
}

// Called before the graphics engine is initialized, so the effects are already registered when it
// starts.
void registerEffects() {
    gfx::Register(new DirectionalLightingEffect());
    gfx::Register(new SpotLightEffect());
    gfx::Register(new SpotLightShadowEffect());
    gfx::Register(new PointLightEffect());
    gfx::Register(new CameraPointLightEffect());
    gfx::Register(new AmbientLightEffect());
    gfx::Register(new SpotLightConeEffect());
    gfx::Register(new HemisphereLightEffect());
    gfx::Register(new AmbientBlobLightEffect());
    gfx::Register(new ShadowDebugLightingEffect());
    gfx::Register(new CylinderLightEffect());
    gfx::Register(new AmbientBlobCylinderLightEffect());
    gfx::Register(new VolumePointLightEffect());
    gfx::Register(new LightProbeLightEffect());
    gfx::Register(new DefaultPostEffect());
    gfx::Register(new LinearDepthPostEffect());
    gfx::Register(new FogPostEffect());
    gfx::Register(new DemoSceneEffect());
}

// The two point lights, written to a static-light file and read back as the game loads them.
bool loadLights(std::vector<Light*>& out) {
    // Holds the references that keep the lights alive; the raw list handed to the writer only
    // borrows them.
    std::vector<ref_ptr<PointLight>> written;
    std::vector<Light*> raw;
    for (const Point& p : kPointLights) {
        written.push_back(new PointLight(p.position, p.radius, p.colour, false));
        raw.push_back(written.back().get());
    }
    const std::string path = "demo:/" + std::string(kLightsFile);
    if (!LightScene::saveStaticLights(path, raw)) {
        std::fprintf(stderr, "the light file could not be written\n");
        return false;
    }
    // The count has to match too, so a file that loads but has lost or gained a light is treated
    // as a failure.
    if (!LightScene::loadStaticLights(path, out) || out.size() != std::size(kPointLights)) {
        std::fprintf(stderr, "the light file could not be read back\n");
        return false;
    }
    return true;
}

fs::path newestFrame(const fs::path& folder) {
    fs::path newest;
    std::error_code ec;
    // The error code keeps a missing or unreadable folder from throwing; the result is then an
    // empty path, which main reports.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        // The newest frame is the one with the greatest file name, not the latest time. Names are
        // compared as text, so numbers in them must have equal width: 10.png sorts before 9.png.
        if (entry.path().extension() == ".png" && (newest.empty() || entry.path().filename() > newest.filename()))
            newest = entry.path();
    }
    return newest;
}

}  // namespace

// Sets up the process-wide services first, runs the engine in a scope of its own, takes the
// services down again and then fetches the image. It returns 2 for wrong usage, 3 without a GL
// device and 1 for other failures.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: DeferredDemo <output.png> [render thread 0|1] [work folder]\n");
        return 2;
    }
    // Made absolute so that a bare file name also has a parent folder. With out.png in /tmp, the
    // default work folder becomes /tmp/out_work.
    const fs::path output = fs::absolute(argv[1]);
    const bool renderThread = argc > 2 && std::string(argv[2]) == "1";
    const fs::path work = argc > 3 ? fs::path(argv[3]) : output.parent_path() / (output.stem().string() + "_work");
    std::error_code ignored;
    // The whole work folder is deleted, one named on the command line included, so it must not
    // hold anything worth keeping. A frame left from an earlier run could otherwise be taken for
    // the newest one.
    fs::remove_all(work, ignored);
    fs::create_directories(work / "frames");
    fs::create_directories(work / "cache");
    // Has to be set before the device presents its first frame, since the presented images are
    // later looked for in this folder.
    setenv("PLATFORM_D3D9_FRAMES_DIR", (work / "frames").c_str(), 1);

    // Registered by address, so it must outlive every thread of the engine; the pointer is cleared
    // at the end of main.
    Win32ThreadOS threads;
    Thread::setThreadOSInterface(&threads);
    IOEngine::createInstance();
    ref_ptr<IODirectInterface> plain = new DefaultIOInterface(IOEngine::getInstance(), 3);
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc("korvanemedia:/", std::string(TARVISK_SOURCE_DIR) + "/Korvane/media/", plain, '/'));
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc("pmedia:/", (work / "cache").string() + "/", plain, '/'));
    // The light file is written to and read from the work folder through this prefix.
    IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("demo:/", work.string() + "/", plain, '/'));
    // Chosen before the engine creates its device. The kind that was really obtained is checked
    // after initialization.
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);

    int result = 0;
    {
        // The scope makes the engine objects go away before the file system and thread interface
        // they use are taken down below.
        Environment environment;
        Point3D sunTravel = kSunTravel;
        sunTravel.normalize();
        environment.SetSunLightDirectionDynamic(sunTravel);
        environment.SetSunLightDirectionStatic(sunTravel);
        environment.SetDiffuseColor(kSunColour);
        environment.setDeferredSunLightEnabled(true);

        GraphicsEngine graphics;
        CameraEngine cameras(GraphicsEngine::kMaxViewports);
        graphics.getScene3D()->setCameraEngine(&cameras);
        registerEffects();
        ApplicationSettings settings;
        settings.resolution_width_ = kWidth;
        settings.resolution_height_ = kHeight;
        settings.use_game_deferred_effects_ = true;
        settings.use_render_thread_ = renderThread;
        settings.shadow_map_resolution_ = kShadowMapResolution;
        // A failure is only noted in result. The later steps are skipped by testing it, and
        // control still reaches the shutdown calls at the end of the scope.
        if (!graphics.Initialize(settings)) {
            std::fprintf(stderr, "the graphics engine could not start\n");
            result = 1;
        }
        // The demo shows the sun's shadow whatever the device's quality preset.
        graphics.getPerformanceSettings()->calculateShadows(true);
        // The result is tested first, so the renderer is asked for its device only after a
        // successful start.
        if (result == 0 &&
            platform::d3d9::deviceKind(static_cast<RendererXBox*>(graphics.getRenderer())->getDevice()) !=
                platform::d3d9::DeviceKind::Gl) {
            std::fprintf(stderr, "no GL device: %s\n", platform::d3d9::glStartFailure().c_str());
            result = 3;
        }
        std::vector<Light*> lights;
        if (result == 0 && !loadLights(lights)) result = 1;
        for (Light* light : lights) LightScene::getInstance()->addLight(ref_ptr<Light>(light), false);
        if (result == 0) {
            auto* post = static_cast<PostEffectEngine*>(graphics.getPostEffectEngine());
            // The default chain may hold the fog already; it is applied once.
            bool chained = false;
            for (PostEffect* effect : post->getPostEffects()) {
                chained = chained || (effect && std::string(effect->GetName()) == FogPostEffect::kName);
            }
            if (!chained) post->registerPostEffect(FogPostEffect::kName, true, QS_MEDIUM, PostEffectEngine::kAppend);
            post->enablePostEffect(FogPostEffect::kName);
            if (PostEffect* fog = post->getPostEffect(FogPostEffect::kName)) {
                fog->getEffectParams().Set(FogPostEffect::kColor, kFogColour);
                fog->getEffectParams().Set(FogPostEffect::kDensity, kFogDensity);
                fog->getEffectParams().Set(FogPostEffect::kStart, kFogStart);
                fog->getEffectParams().Set(FogPostEffect::kMaxAmount, kFogMax);
            }
            ref_ptr<AbstractCamera> camera(new AbstractCamera("deferred_demo_camera"));
            // The cast makes the aspect ratio a float division; whole numbers would drop the
            // fraction.
            camera->setPerspective(kFieldOfView, static_cast<float>(kWidth) / kHeight, kNear, kFar);
            camera->SetCameraMatrix(cameraPose(kEye, kLookAt));
            // The accessor returns a reference, so this assignment puts the camera into the first
            // viewport.
            cameras.GetViewportCamera(0) = camera;
            graphics.addEntity(ref_ptr<AbstractEntity>(new DemoScene()));
            for (int frame = 0; frame < kFrames; ++frame) {
                // The four calls make up one frame and keep this order: both move steps, then
                // drawing, then finishing the frame.
                graphics.FrameMoveNoPhysic();
                graphics.FrameMove();
                graphics.Render();
                graphics.FinishRender();
            }
        }
        // Entities are let go while the engine is still running, before its own shutdown.
        graphics.shutdownEntities();
        graphics.Shutdown();
    }
    gfx::Shutdown();
    platform::d3d9::clearDeviceKind();
    IOEngine::deleteInstance();
    Thread::setThreadOSInterface(nullptr);
    // Returns only after everything has been taken down, so a failed run cleans up like a good
    // one.
    if (result != 0) return result;

    const fs::path frame = newestFrame(work / "frames");
    if (frame.empty()) {
        std::fprintf(stderr, "no frame was presented\n");
        return 1;
    }
    // The error code is used again here. copy_file clears it on success, so an earlier failure to
    // empty the work folder does not count against the copy.
    fs::copy_file(frame, output, fs::copy_options::overwrite_existing, ignored);
    if (ignored) {
        std::fprintf(stderr, "the image could not be written to %s\n", output.c_str());
        return 1;
    }
    std::printf("%s\n", output.c_str());
    return 0;
}
