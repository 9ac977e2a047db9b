// The sky of a 1280 x 720 frame on the GL device: the sky dome, the yard's
// generated clouds at height 1300 (puffs, then sheets) under a little bad
// weather, the sun's mask (the scene depth reduced to 128 x 128, the sun
// against it, the mask blurred) and the yard's sea under the camera (its
// full forward water, with the yard's water maps, reading the scene depth,
// the sun mask and a sky texture), seen from the ground toward the sun, drawn
// through the engine's techniques into a scene target and copied to the
// back buffer, against a plain GL program drawing the same vertices with the
// same GLSL into targets of the same sizes and copying out the same way.
// The peer takes each draw's vertices and indices from the device's record
// of the engine's frame, each pass's GLSL from the effect file and its
// register values from the engine's effect after the draw, so both draw the
// same buffers with the same programs. Neither is timed unless both draw
// the same number of primitives, the same picture and the same sun mask
// (within 2/255 on 99 % of pixels). With TARVISK_BENCH_FRAMES_DIR set, the
// frames and masks are written there as PNGs.
#include <benchmark/benchmark.h>

#include <d3d9_gl.h>
#include <d3d9_platform.h>
#include <d3dx9effect.h>
#include <stb/stb_image_write.h>
#include <stdlib.h>
#include <win32/win32_crt.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "BenchSupport/FrameAgreement.h"
#include "RecordedGlStates.h"
#include "BenchSupport/PlainGl.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/ManagedTexture2.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/ShaderAccessXBox.h"
#include "RendererDX9/Texture2XBox.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/environment/CloudEntity.h"
#include "Graphics/environment/CloudManager.h"
#include "Graphics/environment/CloudRenderer.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SeaWaterLevel.h"
#include "Graphics/environment/SkyDome.h"
#include "Graphics/gfx/techniques/environment/CloudTechniques.h"
#include "Graphics/gfx/techniques/environment/SeaWaterTechniques.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/environment/SkyDomeTechnique.h"
#include "Graphics/gfx/techniques/environment/SunTechnique.h"
#include "PlainGlEffectPass.h"
#include "d3dximage/PngPicture.h"

namespace {

constexpr int kSkyFrameWidth = 1280;
constexpr int kSkyFrameHeight = 720;
constexpr int kSkyFrameWarmUpFrames = 5;
constexpr int kSkyFrameTolerance = 2;
constexpr double kSkyFrameAgreeingShare = 0.99;
constexpr float kCloudHeight = 1300.0f;
constexpr float kBadWeather = 0.2f;
constexpr int kMask = SunTechnique::kMaskSize;
const Point3D kSunColour(0.9f, 0.85f, 0.7f);
const Point3D kEye(0.0f, 2.0f, 0.0f);
constexpr const char* kFramesFolder = "PLATFORM_D3D9_FRAMES_DIR";
constexpr const char* kSkyFrameRecordLimit = "PLATFORM_D3D9_RECORD_LIMIT";
constexpr float kFieldOfView = 55.0f;
constexpr float kRadiansPerDegree = 3.14159265f / 180.0f;
constexpr float kLookDistance = 3000.0f;
constexpr const char* kSeaFile = "levels/yard/sea.cfg";
// The sky texture the sea fades toward, the size of the dome's sky fog target.
constexpr int kSkyTexture = 128;

std::string sourceRoot() { return TARVISK_SOURCE_DIR; }

// Where a draw goes and what its passes read: the frame, or one of the sun
// mask's three 128 x 128 steps (the scene depth reduced, the sun against it,
// the mask blurred), each reading the one before.
enum class Step { Frame, SunDepth, SunMask, SunBlur };

// What one engine draw was: its effect pass, the registers the engine's effect
// held for it, and what the device fetched.
struct CapturedDraw {
    Step step = Step::Frame;
    std::string file, technique;
    std::map<std::string, std::string> macros;
    std::map<std::string, std::vector<float>> values;
    // Whether the pass reads the cloud atlas; whether it is the sea's.
    bool atlas = false;
    bool sea = false;
    platform::d3d9::DrawRecord record;
};

// An 8-bit RGBA picture, top row first.
struct Image {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
};

// The engine's frame as the peer needs it: its draws and the atlas's pixels.
struct SkyCapture {
    std::vector<CapturedDraw> draws;
    std::vector<uint8_t> atlas;
    int atlas_width = 0, atlas_height = 0;
    // The blurred sun mask's texels as 8-bit R, G, B, A, top row first; empty when the device keeps it otherwise.
    std::vector<uint8_t> sun_mask;
    // The sea's own textures under the names its effect samples them by: the water maps and the sky.
    std::map<std::string, Image> sea_textures;
};

// The engine's side: its renderer on the GL device, the environment, the dome,
// the cloud field and the three techniques, drawing into the back buffer.
class EngineSky {
public:
    EngineSky() {
        char pattern[] = "/tmp/sky_frame_benchXXXXXX";
        if (!mkdtemp(pattern)) return;
        folder_ = pattern;
        IOEngine::createInstance();
        plain_ = new DefaultIOInterface(IOEngine::getInstance(), 3);
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("korvanemedia:/", sourceRoot() + "/Korvane/media/", plain_, '/'));
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", folder_ + "/", plain_, '/'));
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_MEDIA_PREFIX, sourceRoot() + "/Tarvisk/media/", plain_, '/'));
        graphics_ = std::make_unique<GraphicsEngine>();
        graphics_->setRenderMode(RENDER_MODE_FORWARD);
        // With the fog post effect on, the dome draws into its sky texture for a fog pass this frame does not run;
        // off, it draws into the scene as the peer does.
        graphics_->getPerformanceSettings()->setUseFogPostEffect(false);
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
        // Records are kept only while a frame is captured; the sun's three steps are taken together.
        setenv(kSkyFrameRecordLimit, "64", 1);
        environment_ = std::make_unique<Environment>();
        // A daylight sun: it lights the clouds and gives the sun its colour.
        environment_->SetDiffuseColor(kSunColour);
        renderer_ = std::make_unique<RendererXBox>();
        if (!renderer_->initialize(kSkyFrameWidth, kSkyFrameHeight, nullptr, false, 1024,
                                   AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false, false))
            return;
        if (platform::d3d9::deviceKind(renderer_->getDevice()) != platform::d3d9::DeviceKind::Gl) return;

        Image atlas;
        if (!loadImage(CloudRenderer::kTexture, atlas)) return;
        atlasPixels_ = atlas.rgba;
        atlasWidth_ = atlas.width;
        atlasHeight_ = atlas.height;
        ref_ptr<Texture2> texture = deviceTexture(atlas, "clouds");
        if (!texture) return;
        atlas_ = new ManagedTexture2(ref_ptr<Texture>(texture.get()));
        params_.Set(EffectParams::TEXTURE_PARAM_0, atlas_.get());

        // The sun: its effect, looked up by the dome. The frame is drawn into a
        // scene target, as the game's post chain holds it while the sun is drawn;
        // the sun reads its depth, all of it the far plane as the sky leaves it.
        gfx::Register(new SunEffect());
        gfx::Init();
        dome_ = new Sky::SkyDome();
        dome_->initEffects();
        RenderTargetDesc sceneDesc("sky_scene");
        sceneDesc.width = kSkyFrameWidth;
        sceneDesc.height = kSkyFrameHeight;
        sceneDesc.has_depth = true;
        scene_ = renderer_->createRenderTarget();
        if (!scene_ || !scene_->create(sceneDesc)) return;
        Effect* sun = gfx::GetEffect(SunEffect::kName);
        sun_ = sun ? dynamic_cast<SunTechnique*>(sun->getSupportedTechnique(Effect::TT_FORWARD)) : nullptr;
        if (!sun_) return;
        CloudEntity::setGeneratorState(5);
        CloudEntity::setPuffCounter(0);
        crt_srand(1);
        clouds_ = new CloudEntity();
        clouds_->Init("");
        clouds_->generateClouds(kCloudHeight);
        environment_->setBadWeatherFactor(kBadWeather);
        clouds_->getManager()->updateWeather();
        camera_ = new PositionCamera(Point3D(0.0f, 0.0f, 0.0f));
        camera_->setPerspective(kFieldOfView, static_cast<float>(kSkyFrameWidth) / kSkyFrameHeight, 0.5f, 20000.0f);
        // Toward the sun where the environment starts it, tilted up only so far that the horizon lies a third of
        // the way up the picture: the sun and the clouds above it, the sea below.
        const Point3D sunAt = environment_->GetSunPositionDynamic();
        Point3D level(sunAt.x, 0.0f, sunAt.z);
        level.normalize();
        const float pitch = std::atan(std::tan(kFieldOfView * 0.5f * kRadiansPerDegree) / 3.0f);
        const Point3D at =
            kEye + (level * std::cos(pitch) + Point3D(0.0f, 1.0f, 0.0f) * std::sin(pitch)) * kLookDistance;
        camera_->LookAt(kEye, at);
        camera_->CalculateFrustumFromProjectionMatrix();
        Effect::setEffectType(Effect::TT_FORWARD);
        clouds_->getManager()->updateFromCamera(camera_.get());
        if (!clouds_->getManager()->getVertexBuffer()) return;

        sky_ = std::make_unique<SkyDomeTechnique>();
        puffs_ = std::make_unique<Cloud2DTechnique>();
        layers_ = std::make_unique<CloudLayerTechnique>();
        sky_->Init();
        puffs_->Init();
        layers_->Init();
        if (!makeSea(at)) return;
        ok_ = sky_->getShader() && puffs_->getShader() && layers_->getShader() && water_->getShader();
    }
    ~EngineSky() {
        PostEffectEngine::last_screen_depth_ = nullptr;
        SunTechnique::sun_mask_texture_ = nullptr;
        scene_ = nullptr;
        sky_.reset();
        puffs_.reset();
        layers_.reset();
        water_.reset();
        sea_ = nullptr;
        normal_ = foam_ = nullptr;
        sky_texture_ = nullptr;
        clouds_ = nullptr;
        dome_ = nullptr;
        atlas_ = nullptr;
        // The registered effects' shaders go while their renderer is there.
        gfx::Shutdown();
        renderer_.reset();
        environment_.reset();
        graphics_.reset();
        platform::d3d9::clearDeviceKind();
        unsetenv(kSkyFrameRecordLimit);
        IOEngine::deleteInstance();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    EngineSky(const EngineSky&) = delete;
    EngineSky& operator=(const EngineSky&) = delete;

    bool ok() const { return ok_; }
    const std::vector<uint8_t>& atlasPixels() const { return atlasPixels_; }
    const std::map<std::string, Image>& seaTextures() const { return sea_images_; }
    int atlasWidth() const { return atlasWidth_; }
    int atlasHeight() const { return atlasHeight_; }

    // One frame drawn and presented; with a capture, what each draw was.
    void frame(std::vector<CapturedDraw>* capture = nullptr) {
        IDirect3DDevice9* device = renderer_->getDevice();
        if (capture) platform::d3d9::keepDrawRecords(device, true);
        renderer_->beginScene();
        renderer_->resetView();
        renderer_->setCameraMatrix(&camera_->GetCameraMatrix());
        renderer_->setPerspective(kFieldOfView, static_cast<float>(kSkyFrameWidth) / kSkyFrameHeight, 0.5f, 20000.0f);
        scene_->bind(true);
        scene_->clearColor(0.0f, 0.0f, 0.0f, 1.0f);
        scene_->clearDepth();
        sky_->Begin();
        if (sky_->isBegun()) dome_->getVertexBuffer()->drawRange(0, Sky::SkyDome::kVertexCount);
        sky_->End();
        if (capture) take(*sky_, false, *capture);
        CloudManager& manager = *clouds_->getManager();
        // Puffs first, then the sheets, as the manager draws them.
        drawClouds(*puffs_, manager.getLayerVertexCount(), manager.getCloudVertexEnd());
        if (capture) take(*puffs_, true, *capture);
        drawClouds(*layers_, 0, manager.getLayerVertexCount());
        if (capture) take(*layers_, true, *capture);
        PostEffectEngine::last_screen_depth_ = scene_->getDepthTexture();
        // The camera's update gives the sun its size, as the scene's would each frame.
        dome_->UpdateFromCamera(camera_.get());
        dome_->RenderSun();
        if (capture) take(*sun_, false, *capture, {"DownSampleDepth", "SunMask", "BlurMask"});
        // The sea last, as after the game's fog pass: over the sky, reading the scene depth and the sun mask.
        sea_->UpdateFromCamera(camera_.get());
        EffectParams water = sea_->getDrawParams();
        water.Set(EffectParams::TEXTURE_PARAM_0, normal_.get());
        water.Set(EffectParams::TEXTURE_PARAM_6, foam_.get());
        water_->Begin();
        water_->FillBuffer(sea_->getWaterChunk(), water);
        water_->End();
        if (capture) take(*water_, false, *capture, {}, true);
        PostEffectEngine::last_screen_depth_ = nullptr;
        scene_->unbind(true);
        // The scene goes to the back buffer that is presented.
        IDirect3DSurface9* back = nullptr;
        if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) && back) {
            device->StretchRect(static_cast<RenderTargetXBox*>(scene_.get())->getColorBuffer(0), nullptr, back, nullptr,
                                D3DTEXF_NONE);
            back->Release();
        }
        renderer_->endScene(true);
        if (capture) platform::d3d9::keepDrawRecords(device, false);
    }

    // One presented frame read back as 8-bit RGBA, top row first; empty on failure.
    std::vector<uint8_t> captureFrame(std::vector<CapturedDraw>& draws) {
        std::vector<uint8_t> rgba;
        const std::filesystem::path frames = std::filesystem::path(folder_) / "frames";
        std::error_code ignored;
        std::filesystem::remove_all(frames, ignored);
        if (!std::filesystem::create_directories(frames, ignored)) return rgba;
        setenv(kFramesFolder, frames.c_str(), 1);
        frame(&draws);
        unsetenv(kFramesFolder);
        std::filesystem::path newest;
        for (const auto& entry : std::filesystem::directory_iterator(frames, ignored)) {
            if (entry.path().extension() == ".png" && (newest.empty() || entry.path().filename() > newest.filename()))
                newest = entry.path();
        }
        if (newest.empty()) return rgba;
        d3dximage::PngPicture picture = d3dximage::readPng(newest, 4);
        if (picture.width == kSkyFrameWidth && picture.height == kSkyFrameHeight) rgba = std::move(picture.pixels);
        return rgba;
    }

    // The blurred sun mask of the last frame as 8-bit R, G, B, A, read from
    // the device's surface; empty unless the device keeps it in 32-bit colour.
    std::vector<uint8_t> sunMask() const {
        std::vector<uint8_t> rgba;
        auto* mask = dynamic_cast<Texture2XBox*>(SunTechnique::sun_mask_texture_.get());
        IDirect3DTexture9* texture = mask ? mask->getD3DTexture() : nullptr;
        D3DSURFACE_DESC desc{};
        if (!texture || FAILED(texture->GetLevelDesc(0, &desc)) ||
            (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) || desc.Width != kMask ||
            desc.Height != kMask)
            return rgba;
        IDirect3DSurface9* surface = nullptr;
        if (FAILED(texture->GetSurfaceLevel(0, &surface)) || !surface) return rgba;
        rgba.resize(static_cast<size_t>(kMask) * kMask * 4);
        for (UINT y = 0; y < kMask; ++y) {
            for (UINT x = 0; x < kMask; ++x) {
                const DWORD c = platform::d3d9::surfacePixel(surface, x, y);
                uint8_t* p = &rgba[(static_cast<size_t>(y) * kMask + x) * 4];
                p[0] = static_cast<uint8_t>(c >> 16);
                p[1] = static_cast<uint8_t>(c >> 8);
                p[2] = static_cast<uint8_t>(c);
                p[3] = static_cast<uint8_t>(c >> 24);
            }
        }
        surface->Release();
        return rgba;
    }

private:
    static bool loadImage(const std::string& name, Image& image) {
        d3dximage::PngPicture picture = d3dximage::readPng(sourceRoot() + "/Tarvisk/media/" + name, 4);
        if (picture.empty()) return false;
        image.rgba = std::move(picture.pixels);
        image.width = picture.width;
        image.height = picture.height;
        return true;
    }

    // A device texture of one level holding the picture.
    ref_ptr<Texture2> deviceTexture(const Image& image, const char* name) {
        // The device keeps 32-bit colour as blue, green, red, alpha.
        std::vector<uint8_t> bgra(image.rgba.size());
        for (size_t i = 0; i < bgra.size(); i += 4) {
            bgra[i] = image.rgba[i + 2];
            bgra[i + 1] = image.rgba[i + 1];
            bgra[i + 2] = image.rgba[i];
            bgra[i + 3] = image.rgba[i + 3];
        }
        TextureDesc::Level levels[TextureDesc::kMaxLevels];
        levels[0].row_pitch = image.width * 4;
        levels[0].data = bgra.data();
        levels[0].size = static_cast<int32_t>(bgra.size());
        return renderer_->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT, Texture::TARGET_2D,
                                        static_cast<unsigned>(image.width), static_cast<unsigned>(image.height), levels,
                                        1, name, false);
    }

    // A water map of the yard's sea as a managed texture, its pixels kept for the peer under its stage's name.
    ref_ptr<ManagedTexture2> waterMap(const std::string& name, const char* stage) {
        Image image;
        if (!loadImage(name, image)) return ref_ptr<ManagedTexture2>();
        ref_ptr<Texture2> texture = deviceTexture(image, stage);
        if (!texture) return ref_ptr<ManagedTexture2>();
        sea_images_[stage] = std::move(image);
        return ref_ptr<ManagedTexture2>(new ManagedTexture2(ref_ptr<Texture>(texture.get())));
    }

    // What the dome leaves in its sky texture when the fog is on: the sky behind each texel of the view. Here
    // the environment's sky colour along the view's middle column, row by row.
    bool makeSkyTexture(const Point3D& at) {
        Image sky;
        sky.width = sky.height = kSkyTexture;
        sky.rgba.resize(static_cast<size_t>(kSkyTexture) * kSkyTexture * 4);
        Point3D forward = at - kEye;
        forward.normalize();
        // The view's up: the world's up with the forward part taken out.
        Point3D up = Point3D(0.0f, 1.0f, 0.0f) - forward * forward.y;
        up.normalize();
        const float halfHeight = std::tan(kFieldOfView * 0.5f * kRadiansPerDegree);
        for (int row = 0; row < kSkyTexture; ++row) {
            const float ndc = 1.0f - 2.0f * (static_cast<float>(row) + 0.5f) / kSkyTexture;
            Point3D view = forward + up * (ndc * halfHeight);
            view.normalize();
            // Below the horizon the sea fades toward the haze just above it.
            const float theta = std::min(std::acos(std::clamp(view.y, -1.0f, 1.0f)), Environment::kLowestLightTheta);
            float phi = std::atan2(view.z, view.x);
            if (phi < 0.0f) phi += 6.28318531f;
            const RGB_float c = environment_->GetSkyColor(theta, phi);
            const uint8_t texel[4] = {toByte(c.r), toByte(c.g), toByte(c.b), 255};
            for (int column = 0; column < kSkyTexture; ++column)
                std::copy_n(texel, 4, &sky.rgba[(static_cast<size_t>(row) * kSkyTexture + column) * 4]);
        }
        sky_texture_ = deviceTexture(sky, "sky");
        if (!sky_texture_) return false;
        sea_images_["fogtex"] = std::move(sky);
        // The dome's technique clears its sky texture when it starts; this one is handed over after.
        dome_->setSkyTexture(ref_ptr<Texture>(sky_texture_.get()));
        return true;
    }
    static uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

    // The yard's sea with its settings file and water maps, and its full forward water technique.
    bool makeSea(const Point3D& at) {
        sea_ = new SeaWaterLevel();
        sea_->Init("");
        if (!sea_->loadFromSettingsFile(kSeaFile)) return false;
        normal_ = waterMap("terrain/water/water_normal.png", "normal_texture");
        foam_ = waterMap("terrain/water/foam.png", "foam");
        if (!normal_ || !foam_ || !sea_->getWaterChunk() || !makeSkyTexture(at)) return false;
        water_ = std::make_unique<SeaWaterLevelTechnique>();
        water_->Init();
        return true;
    }

    void drawClouds(CloudTechnique& technique, int first, int end) {
        if (first >= end) return;
        technique.Begin();
        technique.FillBuffer(nullptr, params_);
        if (technique.isBegun())
            clouds_->getManager()->getVertexBuffer()->drawRange(static_cast<unsigned>(first),
                                                                static_cast<unsigned>(end));
        technique.End();
    }

    // The draws since the last take, each with the register values the technique's effect holds now. A
    // technique of several passes names them in the order it draws them, the sun's mask steps in turn.
    void take(AbstractShaderTechnique& technique, bool atlas, std::vector<CapturedDraw>& out,
              const std::vector<const char*>& passes = {}, bool sea = false) {
        Shader* shader = technique.getShader().get();
        auto* access = dynamic_cast<ShaderAccessXBox*>(renderer_->getShaderAccess());
        ID3DXEffect* effect =
            access && shader ? access->getEffects().findEffect(shader->getEffectFile(), shader->getMacros()) : nullptr;
        size_t n = 0;
        for (platform::d3d9::DrawRecord& r : platform::d3d9::takeDrawRecords(renderer_->getDevice())) {
            CapturedDraw d;
            d.file = nativePath(shader ? shader->getEffectFile() : std::string());
            d.technique = shader ? shader->getTechniqueName() : std::string();
            if (!passes.empty()) {
                // More draws than steps leave the technique unknown: the peer refuses it.
                d.technique = n < passes.size() ? passes[n] : "";
                d.step = n == 0 ? Step::SunDepth : (n == 1 ? Step::SunMask : Step::SunBlur);
            }
            ++n;
            d.macros = shader ? shader->getMacros() : std::map<std::string, std::string>();
            d.atlas = atlas;
            d.sea = sea;
            d.record = std::move(r);
            platform::fx::EffectDescription description;
            std::string why;
            const platform::fx::Macros macros(d.macros.begin(), d.macros.end());
            if (effect && platform::fx::compileFile(d.file, macros, description, why)) {
                for (const platform::fx::Parameter& p : description.parameters) {
                    if (p.type == platform::fx::ParamType::Sampler || p.type == platform::fx::ParamType::Texture)
                        continue;
                    std::vector<float> values(p.valueCount());
                    D3DXHANDLE h = effect->GetParameterByName(nullptr, p.name.c_str());
                    if (h && SUCCEEDED(effect->GetFloatArray(h, values.data(), p.valueCount())))
                        d.values[p.name] = values;
                }
            }
            out.push_back(std::move(d));
        }
    }

    static std::string nativePath(const std::string& path) {
        const std::string prefix = "korvanemedia:/";
        if (path.compare(0, prefix.size(), prefix) != 0) return path;
        return sourceRoot() + "/Korvane/media/" + path.substr(prefix.size());
    }

    std::string folder_;
    ref_ptr<IODirectInterface> plain_;
    std::unique_ptr<GraphicsEngine> graphics_;
    std::unique_ptr<Environment> environment_;
    std::unique_ptr<RendererXBox> renderer_;
    std::vector<uint8_t> atlasPixels_;
    int atlasWidth_ = 0, atlasHeight_ = 0;
    ref_ptr<ManagedTexture2> atlas_;
    EffectParams params_;
    ref_ptr<Sky::SkyDome> dome_;
    ref_ptr<CloudEntity> clouds_;
    ref_ptr<PositionCamera> camera_;
    // Made after the renderer and gone before it.
    std::unique_ptr<SkyDomeTechnique> sky_;
    std::unique_ptr<Cloud2DTechnique> puffs_;
    std::unique_ptr<CloudLayerTechnique> layers_;
    ref_ptr<AbstractRenderTarget> scene_;
    SunTechnique* sun_ = nullptr;
    ref_ptr<SeaWaterLevel> sea_;
    std::unique_ptr<SeaWaterLevelTechnique> water_;
    ref_ptr<ManagedTexture2> normal_, foam_;
    ref_ptr<Texture2> sky_texture_;
    std::map<std::string, Image> sea_images_;
    bool ok_ = false;
};

// The plain GL side: every captured draw as a program of the pass's GLSL,
// static buffers of the vertices and indices the device fetched, and the
// render states the draw had, into a colour and depth target of the frame's size.
class PlainGlSky {
public:
    explicit PlainGlSky(const SkyCapture& capture) {
        if (!context_.current()) return;
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        glGenTextures(1, &colour_);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSkyFrameWidth, kSkyFrameHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        depth_ = texture(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, kSkyFrameWidth, kSkyFrameHeight, nullptr);
        glGenFramebuffers(1, &target_);
        glBindFramebuffer(GL_FRAMEBUFFER, target_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            error_ = "the peer's target is incomplete";
            return;
        }
        glGenTextures(1, &atlas_);
        glBindTexture(GL_TEXTURE_2D, atlas_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, capture.atlas_width, capture.atlas_height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, capture.atlas.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        for (const auto& [stage, image] : capture.sea_textures)
            sea_textures_[stage] =
                texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, image.width, image.height, image.rgba.data());
        glGenQueries(1, &primitives_);
        if (!sunTargets(capture)) return;
        for (const CapturedDraw& d : capture.draws) {
            if (!add(d)) return;
        }
        ok_ = true;
    }
    ~PlainGlSky() {
        if (!context_.current()) return;
        for (Draw& d : draws_) {
            glDeleteVertexArrays(1, &d.array);
            glDeleteBuffers(static_cast<GLsizei>(d.buffers.size()), d.buffers.data());
            glDeleteBuffers(1, &d.indices);
        }
        draws_.clear();
        passes_.clear();
        glDeleteQueries(1, &primitives_);
        glDeleteFramebuffers(1, &sun_depth_target_);
        glDeleteFramebuffers(2, mask_target_);
        glDeleteTextures(1, &sun_depth_);
        glDeleteTextures(2, mask_);
        glDeleteTextures(1, &atlas_);
        for (const auto& [stage, t] : sea_textures_) glDeleteTextures(1, &t);
        glDeleteFramebuffers(1, &target_);
        glDeleteTextures(1, &depth_);
        glDeleteFramebuffers(1, &presented_target_);
        glDeleteTextures(1, &presented_);
        glDeleteTextures(1, &colour_);
    }
    PlainGlSky(const PlainGlSky&) = delete;
    PlainGlSky& operator=(const PlainGlSky&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    // One frame, flushed as the headless present flushes.
    void frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, target_);
        glViewport(0, 0, kSkyFrameWidth, kSkyFrameHeight);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        GLuint bound = target_;
        for (Draw& d : draws_) {
            if (d.target != bound) {
                glBindFramebuffer(GL_FRAMEBUFFER, d.target);
                bound = d.target;
            }
            glViewport(d.viewport[0], d.viewport[1], d.viewport[2], d.viewport[3]);
            if (d.clear) {
                // Each step of the mask starts from a cleared target, as the engine's does.
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
                glClear(GL_COLOR_BUFFER_BIT);
            }
            states(d.states);
            d.pass->use(d.textures, d.viewport);
            glBindVertexArray(d.array);
            glDrawElements(d.mode, d.count, GL_UNSIGNED_INT, nullptr);
        }
        glBindVertexArray(0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, presented_target_);
        glBlitFramebuffer(0, 0, kSkyFrameWidth, kSkyFrameHeight, 0, 0, kSkyFrameWidth, kSkyFrameHeight,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFlush();
    }
    void finish() { glFinish(); }

    // The primitives one frame hands GL, counted by GL itself.
    uint64_t countPrimitives() {
        glBeginQuery(GL_PRIMITIVES_GENERATED, primitives_);
        frame();
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint64 n = 0;
        glGetQueryObjectui64v(primitives_, GL_QUERY_RESULT, &n);
        return n;
    }

    // The last blurred sun mask as 8-bit RGBA, top row first.
    std::vector<uint8_t> readMask() {
        std::vector<uint8_t> rgba(static_cast<size_t>(kMask) * kMask * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mask_target_[1]);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kMask, kMask, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    // The last frame as 8-bit RGBA; its rows run top first, as the programs draw them.
    std::vector<uint8_t> readFrame() {
        std::vector<uint8_t> rgba(static_cast<size_t>(kSkyFrameWidth) * kSkyFrameHeight * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, presented_target_);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSkyFrameWidth, kSkyFrameHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

private:
    struct Draw {
        GLuint target = 0;
        bool clear = false;
        GLint viewport[4] = {0, 0, kSkyFrameWidth, kSkyFrameHeight};
        PlainGlEffectPass* pass = nullptr;
        std::map<int, GLuint> textures;
        std::array<DWORD, 256> states{};
        GLuint array = 0, indices = 0;
        std::vector<GLuint> buffers;
        GLenum mode = GL_TRIANGLES;
        GLsizei count = 0;
    };

    static GLuint texture(GLenum internal, GLenum format, GLenum type, int width, int height, const void* data) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), width, height, 0, format, type, data);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        return t;
    }
    static GLuint framebuffer(GLuint colour) { return plainGlFramebuffer({colour}); }
    // The sun's targets as the engine makes them: the mask in 32-bit colour
    // where the engine's is, else ten bits a channel.
    bool sunTargets(const SkyCapture& capture) {
        presented_ = texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kSkyFrameWidth, kSkyFrameHeight, nullptr);
        presented_target_ = framebuffer(presented_);
        sun_depth_ = texture(GL_R32F, GL_RED, GL_FLOAT, kMask, kMask, nullptr);
        const GLenum maskFormat = capture.sun_mask.empty() ? GL_RGB10_A2 : GL_RGBA8;
        for (GLuint& m : mask_) m = texture(maskFormat, GL_RGBA, GL_UNSIGNED_BYTE, kMask, kMask, nullptr);
        sun_depth_target_ = framebuffer(sun_depth_);
        mask_target_[0] = framebuffer(mask_[0]);
        mask_target_[1] = framebuffer(mask_[1]);
        if (presented_target_ && sun_depth_target_ && mask_target_[0] && mask_target_[1]) return true;
        error_ = "the peer's sun targets are incomplete";
        return false;
    }

    PlainGlEffectPass* passFor(const CapturedDraw& d) {
        const std::string key = d.file + "|" + d.technique;
        auto found = passes_.find(key);
        if (found != passes_.end()) return found->second.get();
        auto pass = std::make_unique<PlainGlEffectPass>(d.file, d.macros, d.technique);
        if (!pass->ok()) {
            error_ = pass->error();
            return nullptr;
        }
        return (passes_[key] = std::move(pass)).get();
    }

    bool add(const CapturedDraw& c) {
        const platform::d3d9::DrawRecord& r = c.record;
        Draw d;
        d.pass = passFor(c);
        if (!d.pass) return false;
        for (const auto& [name, values] : c.values) d.pass->set(name, values);
        if (c.values.empty()) {
            error_ = "the engine's effect for " + c.technique + " gave no register values";
            return false;
        }
        d.states = r.renderStates;
        switch (r.primitiveType) {
        case D3DPT_TRIANGLELIST: d.mode = GL_TRIANGLES; break;
        case D3DPT_TRIANGLESTRIP: d.mode = GL_TRIANGLE_STRIP; break;
        case D3DPT_TRIANGLEFAN: d.mode = GL_TRIANGLE_FAN; break;
        case D3DPT_LINELIST: d.mode = GL_LINES; break;
        default: error_ = "a draw of a primitive type the peer does not draw"; return false;
        }
        // The vertices each number names, once, and the numbers as indices into them.
        std::vector<UINT> unique(r.vertexNumbers);
        std::sort(unique.begin(), unique.end());
        unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
        std::vector<uint32_t> indices(r.vertexNumbers.size());
        std::vector<size_t> first(unique.size(), SIZE_MAX);
        for (size_t i = 0; i < r.vertexNumbers.size(); ++i) {
            const size_t at = static_cast<size_t>(std::lower_bound(unique.begin(), unique.end(), r.vertexNumbers[i]) -
                                                  unique.begin());
            indices[i] = static_cast<uint32_t>(at);
            if (first[at] == SIZE_MAX) first[at] = i;
        }
        glGenVertexArrays(1, &d.array);
        glBindVertexArray(d.array);
        std::map<WORD, GLuint> streams;
        for (size_t s = 0; s < r.vertices.size() && s < r.strides.size(); ++s) {
            const size_t stride = r.strides[s];
            if (stride == 0 || r.vertices[s].size() != stride * r.vertexNumbers.size()) {
                error_ = "the device's record of a draw has no whole vertices";
                return false;
            }
            std::vector<uint8_t> bytes(stride * unique.size());
            for (size_t u = 0; u < unique.size(); ++u)
                std::copy_n(r.vertices[s].begin() + static_cast<std::ptrdiff_t>(first[u] * stride), stride,
                            bytes.begin() + static_cast<std::ptrdiff_t>(u * stride));
            GLuint b = 0;
            glGenBuffers(1, &b);
            glBindBuffer(GL_ARRAY_BUFFER, b);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
            d.buffers.push_back(b);
            streams[static_cast<WORD>(s)] = b;
        }
        for (const D3DVERTEXELEMENT9& e : r.declaration) {
            const int location = platform::d3d9::vertexAttributeLocation(e.Usage, e.UsageIndex);
            const auto stream = streams.find(e.Stream);
            if (location < 0 || stream == streams.end()) continue;
            GLint size = 0;
            GLenum type = GL_FLOAT;
            GLboolean normalised = GL_FALSE;
            switch (e.Type) {
            case D3DDECLTYPE_FLOAT1: size = 1; break;
            case D3DDECLTYPE_FLOAT2: size = 2; break;
            case D3DDECLTYPE_FLOAT3: size = 3; break;
            case D3DDECLTYPE_FLOAT4: size = 4; break;
            case D3DDECLTYPE_D3DCOLOR:
                size = GL_BGRA;
                type = GL_UNSIGNED_BYTE;
                normalised = GL_TRUE;
                break;
            case D3DDECLTYPE_UBYTE4N:
                size = 4;
                type = GL_UNSIGNED_BYTE;
                normalised = GL_TRUE;
                break;
            default: error_ = "a vertex element type the peer does not read"; return false;
            }
            glBindBuffer(GL_ARRAY_BUFFER, stream->second);
            glVertexAttribPointer(static_cast<GLuint>(location), size, type, normalised,
                                  static_cast<GLsizei>(r.strides[e.Stream]), reinterpret_cast<void*>(e.Offset));
            glEnableVertexAttribArray(static_cast<GLuint>(location));
        }
        glGenBuffers(1, &d.indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
        glBindVertexArray(0);
        d.count = static_cast<GLsizei>(indices.size());
        GLuint depthMap = 0;
        d.target = target_;
        switch (c.step) {
        case Step::Frame: break;
        case Step::SunDepth:
            d.target = sun_depth_target_;
            depthMap = depth_;
            break;
        case Step::SunMask:
            d.target = mask_target_[0];
            depthMap = sun_depth_;
            break;
        case Step::SunBlur:
            d.target = mask_target_[1];
            depthMap = mask_[0];
            break;
        }
        d.clear = c.step != Step::Frame;
        d.viewport[0] = static_cast<GLint>(r.viewport.X);
        d.viewport[1] = static_cast<GLint>(r.viewport.Y);
        d.viewport[2] = static_cast<GLint>(r.viewport.Width);
        d.viewport[3] = static_cast<GLint>(r.viewport.Height);
        for (const platform::fx::Parameter& p : d.pass->description().parameters) {
            if (p.type != platform::fx::ParamType::Sampler) continue;
            if (c.atlas && p.texture == "Texture0") d.textures[p.stage] = atlas_;
            if (depthMap && p.texture == "DepthMap") d.textures[p.stage] = depthMap;
            if (!c.sea) continue;
            // The sea reads the frame's own depth and the blurred sun mask; what the engine left unset stays unbound.
            if (p.texture == "depthtex") d.textures[p.stage] = depth_;
            if (p.texture == "sun_mask_tex") d.textures[p.stage] = mask_[1];
            if (const auto own = sea_textures_.find(p.texture); own != sea_textures_.end())
                d.textures[p.stage] = own->second;
        }
        draws_.push_back(std::move(d));
        return true;
    }

    static GLenum blend(DWORD b) { return recorded_gl::blend(b); }
    static GLenum compare(DWORD f) { return recorded_gl::compare(f); }
    static void states(const std::array<DWORD, 256>& rs) {
        if (rs[D3DRS_ZENABLE]) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(compare(rs[D3DRS_ZFUNC]));
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        if (rs[D3DRS_CULLMODE] == D3DCULL_NONE) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK);
        }
        if (rs[D3DRS_ALPHABLENDENABLE]) {
            glEnable(GL_BLEND);
            if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
                glBlendFuncSeparate(blend(rs[D3DRS_SRCBLEND]), blend(rs[D3DRS_DESTBLEND]),
                                    blend(rs[D3DRS_SRCBLENDALPHA]), blend(rs[D3DRS_DESTBLENDALPHA]));
            } else {
                glBlendFunc(blend(rs[D3DRS_SRCBLEND]), blend(rs[D3DRS_DESTBLEND]));
            }
        } else {
            glDisable(GL_BLEND);
        }
        const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
        glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    }

    PlainGlContext context_;
    std::string error_;
    std::map<std::string, std::unique_ptr<PlainGlEffectPass>> passes_;
    std::vector<Draw> draws_;
    GLuint colour_ = 0, depth_ = 0, target_ = 0, atlas_ = 0, primitives_ = 0;
    std::map<std::string, GLuint> sea_textures_;
    // The scene depth the sun reads, its reduction and the sharp and blurred masks, with their framebuffers.
    // The picture presented: the scene copied out, as the engine copies it to its back buffer.
    GLuint presented_ = 0, presented_target_ = 0;
    GLuint sun_depth_ = 0, mask_[2] = {}, sun_depth_target_ = 0, mask_target_[2] = {};
    bool ok_ = false;
};

void skyFrameWriteFrame(const char* folder, const char* name, const std::vector<uint8_t>& rgba,
                        int width = kSkyFrameWidth, int height = kSkyFrameHeight) {
    if (!folder || !*folder || rgba.size() != static_cast<size_t>(width) * height * 4) return;
    const std::string path = std::string(folder) + "/" + name;
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4))
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

// The engine's frame after the warm-up, captured; the picture too when asked.
// The engine is gone when this returns, so that the peer's GL context is the
// only one the thread holds.
std::string captureEngine(SkyCapture& capture, std::vector<uint8_t>* picture) {
    EngineSky engine;
    if (!engine.ok()) return "the sky frame could not start on the GL device";
    for (int i = 0; i < kSkyFrameWarmUpFrames; ++i) engine.frame();
    if (picture) {
        *picture = engine.captureFrame(capture.draws);
        if (picture->empty()) return "the engine's sky frame could not be read back";
    } else {
        engine.frame(&capture.draws);
    }
    if (capture.draws.empty()) return "the device recorded no draw of the engine's sky frame";
    capture.sun_mask = engine.sunMask();
    capture.atlas = engine.atlasPixels();
    capture.atlas_width = engine.atlasWidth();
    capture.atlas_height = engine.atlasHeight();
    capture.sea_textures = engine.seaTextures();
    return std::string();
}

// Both frames drawn once and compared; an empty text when they do the same work, else why not.
const std::string& skyFramePairDisagreement() {
    static const std::string answer = []() -> std::string {
        SkyCapture capture;
        std::vector<uint8_t> engineFrame;
        if (std::string why = captureEngine(capture, &engineFrame); !why.empty()) return why;
        uint64_t enginePrimitives = 0;
        std::string perDraw;
        for (const CapturedDraw& d : capture.draws) {
            enginePrimitives += d.record.primitiveCount;
            perDraw += " " + d.technique + " " + std::to_string(d.record.primitiveCount);
        }
        std::vector<uint8_t> peerFrame, peerMask;
        uint64_t peerPrimitives = 0;
        {
            PlainGlSky peer(capture);
            if (!peer.ok()) return "the plain GL peer could not start: " + peer.error();
            peerPrimitives = peer.countPrimitives();
            peer.finish();
            peerFrame = peer.readFrame();
            peerMask = peer.readMask();
        }
        const char* folder = std::getenv("TARVISK_BENCH_FRAMES_DIR");
        skyFrameWriteFrame(folder, "sky_engine.png", engineFrame);
        skyFrameWriteFrame(folder, "sky_plain_gl.png", peerFrame);
        skyFrameWriteFrame(folder, "sun_mask_engine.png", capture.sun_mask, kMask, kMask);
        skyFrameWriteFrame(folder, "sun_mask_plain_gl.png", peerMask, kMask, kMask);
        const FrameAgreement agreement = compareFrames(engineFrame, peerFrame, kSkyFrameTolerance);
        std::fprintf(stderr, "sky frame: %zu draws (%s), %llu primitives by the engine, %llu by the peer; %s\n",
                     capture.draws.size(), perDraw.c_str() + 1, static_cast<unsigned long long>(enginePrimitives),
                     static_cast<unsigned long long>(peerPrimitives), agreement.describe(kSkyFrameTolerance).c_str());
        if (enginePrimitives != peerPrimitives) {
            return "the peer draws " + std::to_string(peerPrimitives) + " primitives, the engine " +
                   std::to_string(enginePrimitives);
        }
        if (!agreement.within(kSkyFrameAgreeingShare))
            return "the plain GL peer draws another picture: " + agreement.describe(kSkyFrameTolerance);
        if (!capture.sun_mask.empty()) {
            const FrameAgreement mask = compareFrames(capture.sun_mask, peerMask, kSkyFrameTolerance);
            std::fprintf(stderr, "sun mask: %s\n", mask.describe(kSkyFrameTolerance).c_str());
            if (!mask.within(kSkyFrameAgreeingShare))
                return "the plain GL peer draws another sun mask: " + mask.describe(kSkyFrameTolerance);
        } else {
            std::fprintf(stderr, "sun mask: the engine keeps it in ten bits a channel; compared by primitives only\n");
        }
        return std::string();
    }();
    return answer;
}

void BM_SkyFrameEngine1280x720(benchmark::State& state) {
    if (!skyFramePairDisagreement().empty()) {
        state.SkipWithError(skyFramePairDisagreement().c_str());
        return;
    }
    EngineSky engine;
    if (!engine.ok()) {
        state.SkipWithError("the sky frame could not start on the GL device");
        return;
    }
    for (int i = 0; i < kSkyFrameWarmUpFrames; ++i) engine.frame();
    for (auto _ : state) engine.frame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SkyFrameEngine1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SkyFramePlainGl1280x720(benchmark::State& state) {
    if (!skyFramePairDisagreement().empty()) {
        state.SkipWithError(skyFramePairDisagreement().c_str());
        return;
    }
    // The peer is built from a fresh engine's capture, then runs alone.
    SkyCapture capture;
    if (std::string why = captureEngine(capture, nullptr); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    auto peer = std::make_unique<PlainGlSky>(capture);
    if (!peer->ok()) {
        state.SkipWithError(peer->error().c_str());
        return;
    }
    for (int i = 0; i < kSkyFrameWarmUpFrames; ++i) peer->frame();
    peer->finish();
    for (auto _ : state) peer->frame();
    peer->finish();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SkyFramePlainGl1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
