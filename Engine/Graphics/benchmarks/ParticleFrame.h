// The engine's side of the particle benchmark: a 1280 x 720 GL renderer, the
// soft and the glowing particle effects as the game registers them, the
// sprites in a few static vertex buffers, each batch a range of one, the scene depth in a
// target of its own, and a frame that queues every batch through its effect,
// runs the two particle stages and presents. It also hands the plain peer
// what the peer draws with: the GLSL of the two shader passes as the device
// builds them, and the registers and sampler stages the effect file gave.
#pragma once

#include <d3d9_platform.h>
#include <d3dx9effect.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/ShaderAccessXBox.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/particles/ParticleEffects.h"
#include "Graphics/gfx/techniques/particles/ParticleTechniques.h"
#include "ParticleScene.h"

namespace particle_frame {

// The effect registers of one parameter.
struct Registers {
    unsigned first = 0;
    unsigned count = 0;
};

// One shader pass as the peer builds it.
struct Pass {
    // GLSL source text, filled from pass 0 of a technique.
    std::string vertex, fragment;
};

// What the peer takes from the engine's effect file.
struct PeerInputs {
    // Holds only strings and numbers, so a copy stays usable after the engine's device is gone.
    // The benchmark relies on that when it starts the peer later.
    Pass soft, glow;
    Registers model_view, projection, ambient, diffuse, target_size, depth_params;
    unsigned particle_stage = 0, depth_stage = 0;
};

// Owns a whole engine set-up for its lifetime. It changes process-wide state, namely the device
// kind, an environment variable, the IO engine, the effect registry and the post effect statics,
// and the destructor undoes or clears it. Keep one instance alive at a time: a second would share
// that state and lose it when the first is destroyed. Check ok() before drawing.
class ParticleFrame {
public:
    static constexpr TechniqueStage kSoftStage = TS_PARTICLES;
    static constexpr TechniqueStage kGlowStage = TS_GLOW_PARTICLE_STAGE;

    // A failed start does not throw, so the object still exists and its destructor cleans up
    // whatever was reached. The reason is then in failure().
    ParticleFrame() { ok_ = start(); }

    ~ParticleFrame() {
        // Everything that refers to the device has to go before renderer_ is reset. Left to the
        // implicit member destruction, the batches, textures and depth target would be released
        // only after this body, when the renderer no longer exists.
        batches_.clear();
        for (auto& t : textures_) t = nullptr;
        // The effect tools and the post effect static hold their own references to the depth
        // target and its texture, so clearing depth_ alone would not let them go.
        if (Effect::Tools()) Effect::Tools()->setEffectRenderTarget(ref_ptr<AbstractRenderTarget>());
        PostEffectEngine::last_screen_depth_ = ref_ptr<Texture2>();
        depth_ = nullptr;
        gfx::Shutdown();
        environment_.reset();
        renderer_.reset();
        platform::d3d9::clearDeviceKind();
        unsetenv(kRecordLimit);
        IOEngine::deleteInstance();
        graphics_.reset();
        // With an error code remove_all reports failure instead of throwing, which must not happen
        // in a destructor. The folder name is empty when no temporary folder was made.
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    ParticleFrame(const ParticleFrame&) = delete;
    ParticleFrame& operator=(const ParticleFrame&) = delete;

    bool ok() const { return ok_; }
    const std::string& failure() const { return failure_; }
    const PeerInputs& peerInputs() const { return peer_; }
    // Dereferences the renderer, so it needs a frame whose ok() is true.
    IDirect3DDevice9* device() const { return renderer_->getDevice(); }

    // One frame: every batch queued through its effect, the two particle stages run, the frame presented (the
    // headless present flushes).
    void frame() { drawFrame(true); }

    // One frame read back as 8-bit RGBA, top row first; empty when the device gives no image.
    std::vector<std::uint8_t> captureFrame() {
        // Passing false holds the present back until the back buffer has been copied. The Present
        // call at the end then completes the frame.
        drawFrame(false);
        std::vector<std::uint8_t> rgba;
        IDirect3DDevice9* device = renderer_->getDevice();
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* copy = nullptr;
        // Each step needs the one before it, and the chain stops at the first failure. Both
        // pointers start as null, so the releases below free just what was obtained and the caller
        // gets an empty vector. Direct3D 9 requires the copy to be in system memory and to match
        // the back buffer in size and format.
        if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) &&
            SUCCEEDED(device->CreateOffscreenPlainSurface(particle_scene::kWidth, particle_scene::kHeight,
                                                          D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
            SUCCEEDED(device->GetRenderTargetData(back, copy))) {
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
                rgba.resize(static_cast<size_t>(particle_scene::kWidth) * particle_scene::kHeight * 4);
                for (int y = 0; y < particle_scene::kHeight; ++y) {
                    // Rows are stepped by Pitch because a locked row may be longer than its 1280 *
                    // 4 bytes of pixels, while the output is tightly packed.
                    const auto* row = static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch;
                    for (int x = 0; x < particle_scene::kWidth; ++x) {
                        std::uint8_t* o = &rgba[static_cast<size_t>((y * particle_scene::kWidth + x) * 4)];
                        // Blue, green, red, alpha in memory.
                        o[0] = row[x * 4 + 2];
                        o[1] = row[x * 4 + 1];
                        o[2] = row[x * 4 + 0];
                        o[3] = row[x * 4 + 3];
                    }
                }
                copy->UnlockRect();
            }
        }
        // GetBackBuffer adds a reference, so the back buffer must be released as well as the copy.
        if (copy) copy->Release();
        if (back) back->Release();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        return rgba;
    }

private:
    static constexpr const char* kRecordLimit = "PLATFORM_D3D9_RECORD_LIMIT";

    // A range of vertices in a buffer that up to 50 batches share, with the texture to draw it
    // with. first and count are in vertices, not sprites.
    struct Batch {
        ref_ptr<VertexBuffer> vertices;
        int first = 0;
        int count = 0;
        EffectParams params;
        bool glow = false;
    };

    // Returns false so that a step can record its reason and leave in one statement.
    bool fail(const std::string& why) {
        failure_ = why;
        return false;
    }

    bool start() {
        using namespace particle_scene;
        Log::getInstance().setOutputTargets(0);
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/particle_frame_benchXXXXXX";
        if (!mkdtemp(pattern)) return fail("no temporary folder");
        folder_ = pattern;
        gfx::Shutdown();
        Effect::setEffectType(Effect::TT_FORWARD);
        graphics_ = std::make_unique<GraphicsEngine>();
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(IOEngine::getInstance(), 3));
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("korvanemedia:/", std::string(TARVISK_SOURCE_DIR) + "/Korvane/media/", plain, '/'));
        // Files under pmedia:/ land in the temporary folder and disappear with it in the
        // destructor.
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", folder_ + "/", plain, '/'));
        // The kind and the record limit are both set before the renderer is created, so they are
        // in place when it makes its device.
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
        // The device keeps no draw records: copying every vertex of every draw would be timed as the engine's.
        setenv(kRecordLimit, "0", 1);
        renderer_ = std::make_unique<RendererXBox>();
        if (!renderer_->initialize(kWidth, kHeight, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM,
                                   false, false, false))
            return fail("the renderer does not start");
        // A renderer that initializes does not prove that GL is behind it, so the device itself is
        // asked. Timing another kind of device would make the comparison with the peer
        // meaningless.
        if (platform::d3d9::deviceKind(renderer_->getDevice()) != platform::d3d9::DeviceKind::Gl)
            return fail("no GL device: " + platform::d3d9::glStartFailure());
        renderer_->resetView();
        renderer_->setViewMatrix(matrix_t());
        // projectionRows() builds its matrix from these same constants, so a change to the view
        // has to be made there and not in this call.
        renderer_->setPerspective(kFieldOfViewDegrees, static_cast<float>(kWidth) / kHeight, kNear, kFar);

        // The particle light, in full sun.
        environment_ = std::make_unique<Environment>();
        environment_->setOverwriteParticleColors(true);
        environment_->setOverwriteParticleAmbientColor(Point3D(kAmbient[0], kAmbient[1], kAmbient[2]));
        environment_->setOverwriteParticleDiffuseColor(Point3D(kDiffuse[0], kDiffuse[1], kDiffuse[2]));
        // The environment hands its local illumination out for the terrain to fill in.
        const_cast<GlobalIlluminationObject&>(environment_->GetLocalIllumination()).shadow_ = 1.0f;
        PostEffectEngine::use_post_particles_ = 1;

        // Both effects are registered before Init and before they are looked up by name below.
        gfx::Register(new Particle2DEffect());
        gfx::Register(new ParticleSoftGlowEffect());
        gfx::Init();
        soft_ = gfx::GetEffect("Particle2DEffect");
        glow_ = gfx::GetEffect("ParticleSoftGlowEffect");
        if (!soft_ || !glow_) return fail("the particle effects are not registered");
        // dynamic_cast gives null both for a missing technique and for one of another class, so a
        // single check afterwards covers the two cases.
        soft_technique_ = dynamic_cast<ParticleShaderTechnique*>(soft_->getSupportedTechnique(Effect::TT_FORWARD));
        glow_technique_ = dynamic_cast<ParticleShaderTechnique*>(glow_->getSupportedTechnique(Effect::TT_FORWARD));
        if (!soft_technique_ || !glow_technique_ || !soft_technique_->getShader() || !glow_technique_->getShader())
            return fail("the particle shaders do not load");
        // drawFrame runs just these two stages. A technique at any other stage would have its
        // batches queued but never drawn.
        if (soft_technique_->getTechniqueStage() != kSoftStage || glow_technique_->getTechniqueStage() != kGlowStage)
            return fail("the particle techniques are not at their stages");

        // The scene's depth, and the frame's size as the scene's target gives it.
        RenderTargetDesc desc("scene depth");
        desc.width = kWidth;
        desc.height = kHeight;
        depth_ = renderer_->createRenderTarget();
        if (!depth_->create(desc)) return fail("no scene depth target");
        depth_->bind(false);
        // The target gets one flat value and no geometry. 254/255 decodes to 0.1 * 1000 / (1000 -
        // 0.99608 * 999.9), about 24.9 units, while the sprites lie between 8 and 30, so some are
        // in front of it and some behind.
        depth_->clearColor(kSceneDepth, kSceneDepth, kSceneDepth, 1.0f);
        depth_->unbind(false);
        PostEffectEngine::last_screen_depth_ = depth_->getTexture(0);
        gfx::GetNumEffects();  // the registry holds the effect tools
        if (!Effect::Tools()) return fail("no effect tools");
        Effect::Tools()->setEffectRenderTarget(depth_);

        for (int k = 0; k < kTextureKinds; ++k) {
            const std::vector<std::uint8_t> texels = textureTexels(static_cast<TextureKind>(k));
            TextureDesc::Level level;
            // The level only points at the texels, which live until the end of this loop pass, so
            // the texture has to be created within it. A level is 64 * 64 * 4 = 16,384 bytes with
            // rows of 256.
            level.data = texels.data();
            level.size = static_cast<int32_t>(texels.size());
            level.row_pitch = kTextureSide * 4;
            textures_[k] =
                renderer_->createTexture(Texture::FORMAT_RGBA8, Texture::DATA_TYPE_DEFAULT, Texture::TARGET_2D,
                                         kTextureSide, kTextureSide, &level, 1, "particle texture", false);
            if (!textures_[k]) return fail("no particle texture");
        }
        // As the particle engine keeps them: a few large buffers, each batch a range of one. The quad indices
        // reach 43,690 quads, so the soft sprites take two buffers.
        const std::vector<float> vertices = spriteVertices();
        const int batches = kSoftBatches + kGlowBatches;
        // Kept across passes, so a batch that does not open a new buffer joins the current one.
        // Batches 0 to 49 and 50 to 99 fill two buffers and the ten glow batches a third.
        ref_ptr<VertexBuffer> vb;
        for (int b = 0; b < batches; ++b) {
            const bool glow = b >= kSoftBatches;
            // The position among batches of the same kind. It restarts at 0 for batch 100, which
            // forces a new buffer there, so soft and glowing sprites never share one.
            const int inKind = glow ? b - kSoftBatches : b;
            const int perBatch = glow ? kGlowPerBatch : kSoftPerBatch;
            if (inKind % kBatchesPerBuffer == 0) {
                const int kindBatches = glow ? kGlowBatches : kSoftBatches;
                // The minimum trims a last buffer that is not full: a soft buffer holds 50 * 500 =
                // 25,000 sprites, the glow one 10 * 500 = 5,000.
                const int sprites = std::min(kBatchesPerBuffer, kindBatches - inKind) * perBatch;
                // Index of the buffer's first sprite in spriteVertices(), which lists the soft
                // ones first. Batch 50 starts at 25,000 and batch 100 at 50,000.
                const size_t first = static_cast<size_t>(glow ? kSoftBatches * kSoftPerBatch : 0) +
                                     static_cast<size_t>(inKind) * perBatch;
                vb = renderer_->createVertexBuffer(VertexBuffer::USAGE_STATIC, "particle sprites", false, 2);
                vb->setVertexDescription(&particleVertexDescription());
                vb->SetPrimitive(VertexBuffer::PRIMITIVE_QUADS);
                if (!vb->Allocate(static_cast<unsigned>(sprites * kVerticesPerSprite)))
                    return fail("no particle vertex buffer");
                auto* out = static_cast<float*>(vb->LockVertices("particle sprites"));
                if (!out) return fail("the particle vertex buffer does not lock");
                // The floats are copied unconverted, so the vertex description must have the
                // layout that spriteVertices() writes, 11 floats a vertex. A soft buffer takes
                // 25,000 * 4 * 11 = 1,100,000 of them.
                const size_t floats = static_cast<size_t>(sprites) * kVerticesPerSprite * kFloatsPerVertex;
                const float* from = vertices.data() + first * kVerticesPerSprite * kFloatsPerVertex;
                std::copy(from, from + floats, out);
                vb->UnlockVertices();
                vb->Upload(false);
            }
            Batch batch;
            batch.vertices = vb;
            // Counted from the start of the shared buffer. Batch 73 is number 23 in the second
            // one, so it starts at vertex 23 * 500 * 4 = 46,000 and runs for 2,000.
            batch.first = (inKind % kBatchesPerBuffer) * perBatch * kVerticesPerSprite;
            batch.count = perBatch * kVerticesPerSprite;
            // Only the raw pointer is passed, so textures_ has to keep the texture alive while the
            // batches are in use. The destructor clears the batches first.
            batch.params.Set(EffectParams::VOID_PARAM_1, textures_[glow ? kSpark : softTexture(b)].get());
            batch.glow = glow;
            batches_.push_back(std::move(batch));
        }
        // Comes last because it reads the handles of the shaders loaded above.
        return gatherPeerInputs();
    }

    void drawFrame(bool present) {
        using namespace particle_scene;
        renderer_->beginSceneAndClear(kBackground[0], kBackground[1], kBackground[2], 1.0f);
        // Queuing draws nothing yet: the batches wait for the stage calls below. The range is
        // given as first and end vertex, not as a count, so batch 73 passes 46,000 and 48,000.
        for (const Batch& b : batches_) {
            (b.glow ? glow_ : soft_)
                ->addDrawCommandLegacyVBParams(b.vertices.get(), b.first, b.first + b.count, b.params);
        }
        // The same stage as both start and end runs that stage alone. The glow follows the soft
        // sprites, an order the peer has to match for the frames to agree.
        gfx::ExecuteDrawCommands(kSoftStage, kSoftStage, false);
        gfx::ExecuteDrawCommands(kGlowStage, kGlowStage, false);
        renderer_->endScene(present);
    }

    bool gatherPeerInputs() {
        auto* soft = static_cast<ShaderAccessXBox::ShaderHandle*>(soft_technique_->getShader()->getHandle());
        auto* glow = static_cast<ShaderAccessXBox::ShaderHandle*>(glow_technique_->getShader()->getHandle());
        // The registers and sampler stages below are looked up once and serve both passes, which
        // holds only while both techniques come from one effect.
        if (!soft || !glow || !soft->effect || soft->effect != glow->effect)
            return fail("the soft and glowing particles do not share their effect file");
        ID3DXEffect* effect = soft->effect;
        if (FAILED(platform::d3d9::getEffectPassSources(effect, soft->technique, 0, &peer_.soft.vertex,
                                                        &peer_.soft.fragment)) ||
            FAILED(platform::d3d9::getEffectPassSources(effect, glow->technique, 0, &peer_.glow.vertex,
                                                        &peer_.glow.fragment)))
            return fail("the particle passes give no GLSL");
        // Pairs each parameter name in the effect file with the field that receives its registers.
        // Renaming a parameter there makes the start fail with the name that was not found.
        const std::pair<const char*, Registers*> numeric[] = {
            {"ModelViewMatrix", &peer_.model_view},   {"ProjectionMatrix", &peer_.projection},
            {"ambient_color", &peer_.ambient},        {"diffuse_color", &peer_.diffuse},
            {"RendertargetSize", &peer_.target_size}, {"LinearDepthParams", &peer_.depth_params}};
        for (const auto& [name, registers] : numeric) {
            UINT first = 0, count = 0;
            if (FAILED(platform::d3d9::getEffectParameterRegisters(effect, effect->GetParameterByName(nullptr, name),
                                                                   &first, &count)))
                return fail(std::string("the particle effect has no parameter ") + name);
            *registers = Registers{first, count};
        }
        // Read into locals so that peer_ changes only when both samplers are found.
        UINT particle = 0, depth = 0;
        if (FAILED(platform::d3d9::getEffectSamplerStage(effect, effect->GetParameterByName(nullptr, "ParticleMap"),
                                                         &particle)) ||
            FAILED(
                platform::d3d9::getEffectSamplerStage(effect, effect->GetParameterByName(nullptr, "DepthMap"), &depth)))
            return fail("the particle effect has no particle or depth sampler");
        peer_.particle_stage = particle;
        peer_.depth_stage = depth;
        return true;
    }

    std::string folder_;
    std::string failure_;
    std::unique_ptr<GraphicsEngine> graphics_;
    std::unique_ptr<RendererXBox> renderer_;
    std::unique_ptr<Environment> environment_;
    // These four are plain pointers obtained through the effect registry. They must not be used
    // after gfx::Shutdown().
    Effect* soft_ = nullptr;
    Effect* glow_ = nullptr;
    ParticleShaderTechnique* soft_technique_ = nullptr;
    ParticleShaderTechnique* glow_technique_ = nullptr;
    ref_ptr<AbstractRenderTarget> depth_;
    // Indexed by TextureKind, so the order of that enum decides which texture a batch gets.
    ref_ptr<Texture2> textures_[particle_scene::kTextureKinds];
    std::vector<Batch> batches_;
    PeerInputs peer_;
    bool ok_ = false;
};

}  // namespace particle_frame
