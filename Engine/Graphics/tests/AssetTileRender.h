// Renders one technique of an asset effect on a box or a sphere through the
// graphics engine's frame on the headless GPU device and hands back the
// presented pixels: a tile for the asset technique tests and the contact
// sheet. A session owns one graphics engine (forward or deferred); each tile
// is one frame of it with a camera on the shape, the sun and ambient light of
// the environment, and whatever lights the caller put into the light scene.
#pragma once

#include <d3d9_platform.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Point3D.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Kernel/matrix_t.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectParams.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Texture2.h"
#include "RendererDX9/RendererXBox.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "Scene/AbstractEntity.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/Environment.h"
#include "RendererDX9/ImageLoaderDX.h"
#include "Graphics/gfx/techniques/post/DefaultPostEffect.h"
#include "Graphics/gfx/techniques/lights/LightEffects.h"
#include "Graphics/gfx/techniques/post/FogPostEffect.h"
#include "Graphics/gfx/techniques/post/LinearDepthPostEffect.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/WorldFrame.h"
#include "d3dximage/PngPicture.h"

namespace asset_tiles {

namespace fs = std::filesystem;

enum class Shape { Box, Sphere };

// The frame every tile is drawn in.
struct TileView {
    static constexpr int kSize = 96;
    static constexpr float kFieldOfView = 40.0f;
    static constexpr float kNear = 0.5f;
    static constexpr float kFar = 20.0f;
    Point3D eye{0.0f, 1.2f, 3.4f};
    Point3D look_at{0.0f, 0.0f, 0.0f};
};

// What a tile is lit by, set on the environment before each tile.
struct TileLighting {
    Point3D sun_travel{-0.4f, -1.0f, -0.6f};
    Point3D sun_colour{0.7f, 0.65f, 0.6f};
    Point3D ambient{0.25f, 0.25f, 0.3f};
};

struct TileRequest {
    Technique* technique = nullptr;
    Shape shape = Shape::Sphere;
    // When given, drawn in place of the shape (a chunk the caller made on the session's renderer).
    const GeoChunk* chunk = nullptr;
    // Sent with the draw; matrix-array parameter 0 is filled with the model matrix when unset.
    EffectParams params;
    matrix_t model;
    // When given, one draw per matrix (in this order, same chunk and parameters) instead of one at model.
    std::vector<matrix_t> instances;
    // When given, a ground drawn under the tile's draw at model (a registered technique of an earlier stage).
    Technique* ground = nullptr;
    const GeoChunk* ground_chunk = nullptr;
    EffectParams ground_params;
};

struct TileImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    Point3D at(int x, int y) const {
        const uint8_t* p = &rgba[4 * (static_cast<size_t>(y) * width + x)];
        return Point3D(p[0], p[1], p[2]) / 255.0f;
    }
};

// Position, TexCoord 0, TexCoord 1 and Normal: the layout of the engine's meshes.
struct MeshVertex {
    float x, y, z;
    float u0, v0;
    float u1, v1;
    float nx, ny, nz;
};

// A chunk points at its buffers without holding them: the mesh holds all three.
struct Mesh {
    ref_ptr<GeoChunk> chunk;
    ref_ptr<VertexBuffer> vertices;
    ref_ptr<IndexBuffer> indices;
    explicit operator bool() const { return chunk && vertices && indices; }
};

inline Mesh makeChunk(AbstractRenderer* renderer, const std::vector<MeshVertex>& vertices,
                      const std::vector<uint16_t>& indices, const char* name) {
    ref_ptr<VertexBuffer> vb(renderer->createVertexBuffer(VertexBuffer::USAGE_STATIC, name, false, 2));
    ref_ptr<IndexBuffer> ib(renderer->createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, 2, name));
    if (!vb || !ib) return {};
    vb->setVertexDescription(AbstractPrimitives::meshVertexLayout());
    vb->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLES);
    vb->Allocate(static_cast<unsigned>(vertices.size()));
    if (void* p = vb->LockVertices("asset tile")) std::memcpy(p, vertices.data(), vertices.size() * sizeof(MeshVertex));
    vb->UnlockVertices();
    vb->Upload(false);
    ib->Allocate(static_cast<unsigned>(indices.size()));
    if (void* p = ib->LockIndices()) std::memcpy(p, indices.data(), indices.size() * sizeof(uint16_t));
    ib->UnlockIndices();
    ref_ptr<GeoChunk> chunk(new GeoChunk());
    chunk->setVertices(vb.get(), 0);
    chunk->setIndices(ib.get());
    chunk->setRange(0, static_cast<unsigned>(indices.size()));
    return Mesh{chunk, vb, ib};
}

// A box from -half to half on each axis, flat faces.
inline void boxGeometry(float half, std::vector<MeshVertex>& v, std::vector<uint16_t>& idx) {
    v.clear();
    idx.clear();
    const Point3D normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Point3D& n : normals) {
        // Two directions across the face.
        const Point3D a = std::fabs(n.y) > 0.5f ? Point3D(1, 0, 0) : Point3D(0, 1, 0);
        const Point3D b = n.cross(a);
        const uint16_t base = static_cast<uint16_t>(v.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            const Point3D p = (n + a * c[0] + b * c[1]) * half;
            v.push_back({p.x, p.y, p.z, (c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f, 0, 0, n.x, n.y, n.z});
        }
        const uint16_t face[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                  base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)};
        idx.insert(idx.end(), face, face + 6);
    }
}

inline Mesh makeBox(AbstractRenderer* renderer, float half) {
    std::vector<MeshVertex> v;
    std::vector<uint16_t> idx;
    boxGeometry(half, v, idx);
    return makeChunk(renderer, v, idx, "asset tile box");
}

// A unit-direction sphere of n rings and n segments, scaled by the radius.
inline void sphereGeometry(float radius, unsigned n, std::vector<MeshVertex>& v, std::vector<uint16_t>& idx) {
    constexpr float kPi = 3.14159265f;
    v.clear();
    idx.clear();
    for (unsigned r = 0; r <= n; ++r) {
        for (unsigned s = 0; s <= n; ++s) {
            const float theta = static_cast<float>(r) * kPi / static_cast<float>(n);
            const float phi = static_cast<float>(s) * 2.0f * kPi / static_cast<float>(n);
            const Point3D d(std::sin(phi) * std::sin(theta), std::cos(theta), std::cos(phi) * std::sin(theta));
            v.push_back({d.x * radius, d.y * radius, d.z * radius, static_cast<float>(s) / static_cast<float>(n),
                         static_cast<float>(r) / static_cast<float>(n), 0, 0, d.x, d.y, d.z});
        }
    }
    for (unsigned r = 0; r < n; ++r) {
        for (unsigned s = 0; s < n; ++s) {
            const uint16_t i0 = static_cast<uint16_t>(r * (n + 1) + s), i1 = static_cast<uint16_t>(i0 + 1);
            const uint16_t i2 = static_cast<uint16_t>(i0 + n + 1), i3 = static_cast<uint16_t>(i2 + 1);
            const uint16_t quad[6] = {i0, i2, i1, i1, i2, i3};
            idx.insert(idx.end(), quad, quad + 6);
        }
    }
}

inline Mesh makeSphere(AbstractRenderer* renderer, float radius, unsigned n) {
    std::vector<MeshVertex> v;
    std::vector<uint16_t> idx;
    sphereGeometry(radius, n, v, idx);
    return makeChunk(renderer, v, idx, "asset tile sphere");
}

// The rings and segments of the session's sphere.
inline constexpr unsigned kSphereDetail = 48;

// The second stream of a morph chunk: the target's position and normal.
struct MorphTargetVertex {
    float x, y, z, nx, ny, nz;
};

inline const VertexDescription* morphTargetLayout() {
    static const VertexElement position("Position", 1, VertexElement::COMPONENT_POSITION2, VertexElement::FORMAT_FLOAT3,
                                        1);
    static const VertexElement normal("Normal", 1, VertexElement::COMPONENT_NORMAL2, VertexElement::FORMAT_FLOAT3, 1);
    static const VertexDescription d = [] {
        VertexDescription v;
        v.addElement(&position);
        v.addElement(&normal);
        return v;
    }();
    return &d;
}

// A chunk of two streams: the mesh layout first, the morph target's positions and normals second.
struct MorphMesh {
    ref_ptr<GeoChunk> chunk;
    ref_ptr<VertexBuffer> base;
    ref_ptr<VertexBuffer> target;
    ref_ptr<IndexBuffer> indices;
    explicit operator bool() const { return chunk && base && target && indices; }
};

template <typename T>
bool fillVertices(VertexBuffer* vb, const std::vector<T>& data) {
    vb->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLES);
    if (!vb->Allocate(static_cast<unsigned>(data.size()))) return false;
    void* p = vb->LockVertices("asset tile");
    if (!p) return false;
    std::memcpy(p, data.data(), data.size() * sizeof(T));
    vb->UnlockVertices();
    vb->Upload(false);
    return true;
}

inline MorphMesh makeMorphChunk(AbstractRenderer* renderer, const std::vector<MeshVertex>& base,
                                const std::vector<MorphTargetVertex>& target, const std::vector<uint16_t>& idx) {
    MorphMesh m;
    m.base = renderer->createVertexBuffer(VertexBuffer::USAGE_STATIC, "asset morph base", false, 2);
    m.target = renderer->createVertexBuffer(VertexBuffer::USAGE_STATIC, "asset morph target", false, 2);
    m.indices = renderer->createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, 2, "asset morph");
    if (!m.base || !m.target || !m.indices) return {};
    m.base->setVertexDescriptions("asset morph tile", {AbstractPrimitives::meshVertexLayout(), morphTargetLayout()});
    m.target->setVertexDescription(morphTargetLayout());
    if (!fillVertices(m.base.get(), base) || !fillVertices(m.target.get(), target)) return {};
    m.indices->Allocate(static_cast<unsigned>(idx.size()));
    if (void* p = m.indices->LockIndices()) std::memcpy(p, idx.data(), idx.size() * sizeof(uint16_t));
    m.indices->UnlockIndices();
    m.chunk = new GeoChunk();
    m.chunk->setVertices(m.base.get(), 0);
    m.chunk->setVertices(m.target.get(), 1);
    m.chunk->setIndices(m.indices.get());
    m.chunk->setRange(0, static_cast<unsigned>(idx.size()));
    return m;
}

using deferred_demo::cameraPose;

// The technique of the effect that a pass of the type draws with at the quality: among the effect's
// candidates of that type and quality, the one of highest priority; null when it keeps none.
inline Technique* techniqueOf(const Effect* effect, Effect::TechniqueType type, ETechniqueQualityType quality) {
    if (!effect) return nullptr;
    Technique* best = nullptr;
    for (Technique* t : effect->getCandidates(type)) {
        if (t && t->GetQuality() == quality && (!best || t->GetPriority() > best->GetPriority())) best = t;
    }
    return best;
}

// Queues the current tile's draw in the colour pass of the view.
class TileEntity : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(TileEntity)
    // A colour-pass stage of the scene.
    static constexpr int kStage = 5;
    TileEntity() : AbstractEntity("asset_tile_entity", static_cast<ERenderStage>(kStage)) {}
    void Init(const char*) override {}
    void Render() override {
        if (!technique_ || Effect::getEffectType() != colour_pass_) return;
        if (ground_ && ground_chunk_) ground_->addDrawCommand(ground_chunk_, ground_params_);
        for (const EffectParams& params : draws_) technique_->addDrawCommand(chunk_, params);
    }

    Effect::TechniqueType colour_pass_ = Effect::TT_FORWARD;
    Technique* technique_ = nullptr;
    const GeoChunk* chunk_ = nullptr;
    std::vector<EffectParams> draws_;
    Technique* ground_ = nullptr;
    const GeoChunk* ground_chunk_ = nullptr;
    EffectParams ground_params_;
};

class TileSession {
public:
    // Registers the post and light effects of the frame, then the caller's, and starts a graphics engine of
    // the mode on the GPU device; ok() tells whether it runs there.
    TileSession(bool deferred, const fs::path& work, const std::function<void()>& registerEffects,
                const std::string& mediaRoot, platform::d3d9::DeviceKind device = platform::d3d9::DeviceKind::Gl)
        : deferred_(deferred), work_(work) {
        std::error_code ignored;
        fs::remove_all(work_, ignored);
        fs::create_directories(work_ / "frames");
        fs::create_directories(work_ / "cache");
        setenv("PLATFORM_D3D9_FRAMES_DIR", (work_ / "frames").c_str(), 1);
        Thread::setThreadOSInterface(&threads_);
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain = new DefaultIOInterface(IOEngine::getInstance(), 3);
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("korvanemedia:/", mediaRoot + "/Korvane/media/", plain, '/'));
        // The game's media, where the techniques find their fallback textures.
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("media:/", mediaRoot + "/Tarvisk/media/", plain, '/'));
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("pmedia:/", (work_ / "cache").string() + "/", plain, '/'));
        platform::d3d9::setDeviceKind(device);
        resources_ = std::make_unique<ResourceEngine>();
        resources_->addLoader(new ImageLoaderDX());
        environment_ = std::make_unique<Environment>();
        graphics_ = std::make_unique<GraphicsEngine>();
        cameras_ = std::make_unique<CameraEngine>(GraphicsEngine::kMaxViewports);
        graphics_->getScene3D()->setCameraEngine(cameras_.get());
        deferred_demo::registerFrameEffects();
        if (registerEffects) registerEffects();
        ApplicationSettings settings;
        settings.resolution_width_ = TileView::kSize;
        settings.resolution_height_ = TileView::kSize;
        settings.use_game_deferred_effects_ = deferred;
        settings.use_render_thread_ = false;
        if (!graphics_->Initialize(settings)) return;
        if (platform::d3d9::deviceKind(static_cast<RendererXBox*>(graphics_->getRenderer())->getDevice()) != device) {
            failure_ = "not on the asked device: " + platform::d3d9::glStartFailure();
            return;
        }
        AbstractRenderer* renderer = graphics_->getRenderer();
        box_ = makeBox(renderer, 0.75f);
        sphere_ = makeSphere(renderer, 1.0f, kSphereDetail);
        camera_ = new PositionCamera(Point3D(0.0f, 0.0f, 0.0f));
        camera_->setPerspective(TileView::kFieldOfView, 1.0f, TileView::kNear, TileView::kFar);
        camera_->SetCameraMatrix(cameraPose(view_.eye, view_.look_at));
        camera_->CalculateFrustumFromProjectionMatrix();
        cameras_->SetViewportCamera(0, camera_);
        entity_ = new TileEntity();
        entity_->colour_pass_ = deferred ? Effect::TT_DEFERRED : Effect::TT_FORWARD;
        graphics_->addEntity(ref_ptr<AbstractEntity>(entity_.get()));
        running_ = box_ && sphere_;
        if (!running_) failure_ = "the tile meshes could not be made";
    }

    ~TileSession() {
        if (graphics_) {
            graphics_->shutdownEntities();
            graphics_->Shutdown();
        }
        entity_ = nullptr;
        textures_.clear();
        resources_.reset();
        camera_ = nullptr;
        box_ = Mesh();
        sphere_ = Mesh();
        graphics_.reset();
        cameras_.reset();
        environment_.reset();
        gfx::Shutdown();
        Effect::setEffectType(Effect::TT_FORWARD);
        platform::d3d9::clearDeviceKind();
        IOEngine::deleteInstance();
        Thread::setThreadOSInterface(nullptr);
        unsetenv("PLATFORM_D3D9_FRAMES_DIR");
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }
    TileSession(const TileSession&) = delete;
    TileSession& operator=(const TileSession&) = delete;

    bool ok() const { return running_; }
    const std::string& failure() const { return failure_; }
    bool isDeferred() const { return deferred_; }
    GraphicsEngine* graphics() const { return graphics_.get(); }
    AbstractRenderer* renderer() const { return graphics_ ? graphics_->getRenderer() : nullptr; }
    const TileView& view() const { return view_; }
    TileLighting& lighting() { return lighting_; }
    const GeoChunk* chunkOf(Shape shape) const { return shape == Shape::Box ? box_.chunk.get() : sphere_.chunk.get(); }

    // A 4 x 4 texture of one colour (components 0 to 1), resident from the start.
    ref_ptr<ManagedTexture2> solidTexture(const Point3D& colour, float alpha = 1.0f, unsigned width = 4,
                                          unsigned height = 4) {
        return textureOf(width, height, std::vector<Point3D>(static_cast<size_t>(width) * height, colour), alpha);
    }

    // A texture of the texels (components 0 to 1, row by row from the top), resident from the start.
    ref_ptr<ManagedTexture2> textureOf(unsigned width, unsigned height, const std::vector<Point3D>& colours,
                                       float alpha = 1.0f) {
        AbstractRenderer* renderer = graphics_ ? graphics_->getRenderer() : nullptr;
        if (!renderer || colours.size() != static_cast<size_t>(width) * height) return {};
        auto byte = [](float v) {
            return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
        };
        // The device's 32-bit colour format keeps blue, green, red, alpha in memory order.
        std::vector<uint8_t> texels;
        texels.reserve(colours.size() * 4);
        for (const Point3D& c : colours) {
            for (uint8_t b : {byte(c.z), byte(c.y), byte(c.x), byte(alpha)}) texels.push_back(b);
        }
        TextureDesc::Level level;
        level.row_pitch = static_cast<int32_t>(width * 4);
        level.data = texels.data();
        level.size = static_cast<int32_t>(texels.size());
        TextureDesc::Level levels[TextureDesc::kMaxLevels];
        levels[0] = level;
        ref_ptr<Texture2> texture =
            renderer->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT, Texture::TARGET_2D,
                                    width, height, levels, 1, "asset tile colour", false);
        if (!texture) return {};
        ref_ptr<ManagedTexture2> managed(new ManagedTexture2(ref_ptr<Texture>(texture.get())));
        textures_.push_back(managed);
        return managed;
    }

    // The sun as the environment gives it to the techniques: the unit direction toward the sun.
    Point3D toSun() const {
        Point3D d = lighting_.sun_travel;
        d.normalize();
        return d * -1.0f;
    }

    // Draws one tile; false with out untouched when the session does not run or no frame was presented.
    bool render(const TileRequest& request, TileImage& out) {
        if (!running_ || !request.technique) return false;
        Point3D travel = lighting_.sun_travel;
        travel.normalize();
        environment_->SetSunLightDirectionDynamic(travel);
        environment_->SetDiffuseColor(lighting_.sun_colour);
        environment_->SetAmbientColor(lighting_.ambient);
        environment_->setAmbientColorTint(Point3D(1, 1, 1));
        // No sky light rides on the deferred sun: a G-buffer tile is lit by the sun alone.
        environment_->getSkyGradient().setAmbientColMult(0.0f);
        environment_->getSkyGradient().setAmbientColSideMult(0.0f);
        environment_->setDeferredSunLightEnabled(true);
        models_ = request.instances.empty() ? std::vector<matrix_t>{request.model} : request.instances;
        entity_->technique_ = request.technique;
        entity_->chunk_ = request.chunk ? request.chunk : chunkOf(request.shape);
        entity_->draws_.clear();
        for (const matrix_t& model : models_) {
            EffectParams params = request.params;
            if (!params.IsSet(EffectParams::MATRIX4_ARRAY_PARAM_0)) {
                params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
            }
            entity_->draws_.push_back(params);
        }
        entity_->ground_ = request.ground;
        entity_->ground_chunk_ = request.ground_chunk;
        entity_->ground_params_ = request.ground_params;
        if (!entity_->ground_params_.IsSet(EffectParams::MATRIX4_ARRAY_PARAM_0)) {
            entity_->ground_params_.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&request.model, 1});
        }
        return frame(out);
    }

    // A frame in which nothing is drawn: the background of every tile.
    bool renderNothing(TileImage& out) {
        if (!running_) return false;
        entity_->technique_ = nullptr;
        entity_->draws_.clear();
        return frame(out);
    }

private:
    bool frame(TileImage& out) {
        clearFrames();
        world_frame::draw(graphics_.get());
        entity_->technique_ = nullptr;
        entity_->ground_ = nullptr;
        return readNewestFrame(out);
    }

    void clearFrames() {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(work_ / "frames", ec)) fs::remove(entry.path(), ec);
    }

    bool readNewestFrame(TileImage& out) const {
        fs::path newest;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(work_ / "frames", ec)) {
            if (entry.path().extension() == ".png" && (newest.empty() || entry.path().filename() > newest.filename()))
                newest = entry.path();
        }
        if (newest.empty()) return false;
        d3dximage::PngPicture png = d3dximage::readPng(newest, 4);
        if (png.empty()) return false;
        out.width = png.width;
        out.height = png.height;
        out.rgba = std::move(png.pixels);
        return true;
    }

    bool deferred_;
    fs::path work_;
    Win32ThreadOS threads_;
    std::unique_ptr<ResourceEngine> resources_;
    std::unique_ptr<Environment> environment_;
    std::unique_ptr<GraphicsEngine> graphics_;
    std::unique_ptr<CameraEngine> cameras_;
    ref_ptr<AbstractCamera> camera_;
    ref_ptr<TileEntity> entity_;
    Mesh box_;
    Mesh sphere_;
    std::vector<ref_ptr<ManagedTexture2>> textures_;
    TileView view_;
    TileLighting lighting_;
    std::vector<matrix_t> models_;
    bool running_ = false;
    std::string failure_;
};

}  // namespace asset_tiles
