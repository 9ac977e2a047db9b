// A contact sheet of the asset effects: every registered asset effect, at the
// medium and the low quality, draws a box and a sphere with each technique it
// keeps, in that technique's pass and stage, one tile each, through the
// engine's frame on the headless GPU device. The G-buffer and deferred
// reflection techniques are drawn in a deferred frame, the others in a
// forward one. The tiles go into one PNG; a text file beside it lists them.
//
// The sheet makes the inputs the families need to show what they do: an
// environment cube of six colours that the metal mirrors by its material's
// "cubemap_amount", a box bent by two bones (in registers or a bone texture), a spectator atlas whose numbered frames each move that box their
// own distance, a sphere with a morph target in its second stream, a box with
// baked light for the static-lit effects, a box with a colour per face in its
// vertices for the vertex-colour effects, and a colour block with a
// three-zone mask for the vehicle paint. These go to the colour passes; the
// shadow and environment passes draw the plain shapes. A current terrain of
// two materials and a normal map stands under every tile: the terrain-asset
// and terrain-material effects draw with it and the dirty avatars take their
// dirt from it. An effect that offers nothing (the void and icon effects) gets
// one empty tile.
//
// The terrain effects draw a ground square in each pass they keep a technique
// for, at both qualities: the blending forms a square of the blending vertex
// whose weights run from the first material on the left to the second on the
// right, the others the compact chunk square. The decal effects draw a quad
// decal of one colour on that ground, the ground drawn first by the terrain's
// blending technique of the frame.
//
//   AssetContactSheet <output.png> [work folder] [--advance-clocks <ms>]
//
// With --advance-clocks the sheet is drawn as if one frame of that many
// milliseconds had passed before it, so the clocked tiles (vehicle vibration,
// tree wind, the dirty avatars' glow, the idle crowd) move and no other.
//
// Each line of <output>.txt: column row effect pass quality stage shape key
// and the two depth-pass constants the frame left for the depth techniques
// (fields separated by tabs). Exits non-zero when the device, the effects or
// the image fail.
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "Renderer/EffectTools.h"
#include "Renderer/MaterialConfig.h"
#include "RendererDX9/TextureCubeXBox.h"
#include "Renderer/TextureCube.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/DecalObject.h"
#include "Graphics/gfx/TerrainVertexDescription.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/SpectatorListener.h"
#include "Graphics/TerrainRenderMaterial.h"
#include "Graphics/gfx/StaticLitObject.h"
#include "Graphics/gfx/techniques/assets/AssetTreeTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetVehicleTechniques.h"
#include "Graphics/gfx/techniques/assets/AvatarFamilyTechniques.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"
#include "Graphics/gfx/techniques/assets/AvatarDrawRecords.h"
#include "Graphics/gfx/techniques/assets/AvatarMaterialBlock.h"
#include "Graphics/tests/AssetTileRender.h"
#include "Korvane/Korvane.h"
#include "Korvane/PlaceholderEffect.h"
#include "Korvane/tools/AssetContactSheetInputs.h"

namespace fs = std::filesystem;

namespace {

using namespace asset_tiles;

constexpr int kColumns = 16;
const Point3D kAlbedo(0.8f, 0.55f, 0.3f);
const ETechniqueQualityType kQualities[] = {QS_MEDIUM, QS_LOW};
const Shape kShapes[] = {Shape::Box, Shape::Sphere};

bool isAssetEffect(const Effect* effect) {
    if (!effect || dynamic_cast<const PlaceholderEffect*>(effect)) return false;
    const std::string name = effect->GetName();
    for (const char* prefix : {"Asset", "Avatar", "ImpactDecal"}) {
        if (name.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

bool isDecalEffect(const Effect* effect) {
    return effect && !dynamic_cast<const PlaceholderEffect*>(effect) &&
           std::string(effect->GetName()).rfind("TerrainDecal", 0) == 0;
}

// The terrain effects that draw ground chunks; the shadow blur draws its own screen pass.
bool isTerrainEffect(const Effect* effect) {
    if (!effect || dynamic_cast<const PlaceholderEffect*>(effect) || isDecalEffect(effect)) return false;
    const std::string name = effect->GetName();
    return name.rfind("Terrain", 0) == 0 && name != "TerrainShadowBlur";
}

bool drawnDeferred(Effect::TechniqueType type) {
    return type == Effect::TT_DEFERRED || type == Effect::TT_DEFERRED_REFLECTION;
}

struct Tile {
    std::string effect;
    int pass;
    int quality;
    int stage;
    std::string shape;
    std::string key;
    TileImage image;
    float depth_a = 0.0f;
    float depth_b = 0.0f;
};

// The vertex-colour effects draw a box whose faces carry their own vertex colours, by the face's outward axis:
// +x, -x, +y, -y, +z, -z; red, green, blue bytes.
const uint8_t kFaceColours[6][3] = {{230, 40, 40},  {40, 230, 40},  {40, 90, 230},
                                    {230, 230, 40}, {230, 130, 40}, {40, 230, 230}};

bool vertexColoured(const std::string& effect) { return effect.rfind("AssetVertexColor", 0) == 0; }

// The engine's mesh layout with a colour of four bytes (blue, green, red, alpha) after the normal, one stream.
struct ColouredVertex {
    MeshVertex mesh;
    uint8_t bgra[4];
};

const VertexDescription* colouredLayout() {
    static const VertexElement colour("Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_COLOR, 0);
    static const VertexDescription layout = [] {
        VertexDescription d = *AbstractPrimitives::meshVertexLayout();
        d.addElement(&colour);
        return d;
    }();
    return &layout;
}

int faceOf(const MeshVertex& v) {
    if (v.nx > 0.5f) return 0;
    if (v.nx < -0.5f) return 1;
    if (v.ny > 0.5f) return 2;
    if (v.ny < -0.5f) return 3;
    return v.nz > 0.5f ? 4 : 5;
}

bool startsWith(const std::string& name, const char* prefix) { return name.rfind(prefix, 0) == 0; }

// The six-colour environment cube, one colour a face; null when the device refuses it.
ref_ptr<Texture> makeSixColourCube(AbstractRenderer* renderer) {
    constexpr UINT kEdge = 4;
    IDirect3DDevice9* device = renderer ? static_cast<RendererXBox*>(renderer)->getDevice() : nullptr;
    IDirect3DCubeTexture9* native = nullptr;
    if (!device ||
        FAILED(device->CreateCubeTexture(kEdge, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &native,
                                         nullptr)) ||
        !native) {
        return {};
    }
    // The device's faces in its own order: +x, -x, +y, -y, +z, -z, as the colour table.
    for (int face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked{};
        const auto d3dFace = static_cast<D3DCUBEMAP_FACES>(face);
        if (FAILED(native->LockRect(d3dFace, 0, &locked, nullptr, 0))) {
            native->Release();
            return {};
        }
        const uint8_t* c = sheet_inputs::kCubeFaceColours[face];
        for (UINT y = 0; y < kEdge; ++y) {
            auto* row = static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
            for (UINT x = 0; x < kEdge; ++x) {
                const uint8_t texel[4] = {c[2], c[1], c[0], 255};
                std::memcpy(row + 4 * x, texel, 4);
            }
        }
        native->UnlockRect(d3dFace, 0);
    }
    ref_ptr<TextureCube> cube(new TextureCubeXBox(Texture::TARGET_CUBE));
    cube->setImage(reinterpret_cast<uintptr_t>(native));
    return ref_ptr<Texture>(cube.get());
}

// The mesh layout with four blend weights and four bone indices after it, one stream.
struct SkinnedVertex {
    MeshVertex mesh;
    float weights[4];
    uint8_t bones[4];
};

const VertexDescription* skinnedLayout() {
    static const VertexElement weights("BLENDWEIGHT", 0, VertexElement::COMPONENT_BLENDWEIGHT,
                                       VertexElement::FORMAT_FLOAT4, 0);
    static const VertexElement bones("BLENDINDICES", 0, VertexElement::COMPONENT_BLENDINDICES,
                                     VertexElement::FORMAT_UBYTE4, 0);
    static const VertexDescription layout = [] {
        VertexDescription d = *AbstractPrimitives::meshVertexLayout();
        d.addElement(&weights);
        d.addElement(&bones);
        return d;
    }();
    return &layout;
}

// A one-stream chunk of the vertices in the layout.
template <typename Vertex>
Mesh makeLaidOutChunk(AbstractRenderer* renderer, const VertexDescription* layout, const std::vector<Vertex>& vertices,
                      const std::vector<uint16_t>& indices, const char* name) {
    ref_ptr<VertexBuffer> vb(renderer->createVertexBuffer(VertexBuffer::USAGE_STATIC, name, false, 2));
    ref_ptr<IndexBuffer> ib(renderer->createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, 2, name));
    if (!vb || !ib) return {};
    vb->setVertexDescription(layout);
    if (!fillVertices(vb.get(), vertices)) return {};
    ib->Allocate(static_cast<unsigned>(indices.size()));
    void* into = ib->LockIndices();
    if (!into) return {};
    std::memcpy(into, indices.data(), indices.size() * sizeof(uint16_t));
    ib->UnlockIndices();
    Mesh mesh;
    mesh.chunk = new GeoChunk();
    mesh.chunk->setVertices(vb.get(), 0);
    mesh.chunk->setIndices(ib.get());
    mesh.chunk->setRange(0, static_cast<unsigned>(indices.size()));
    mesh.vertices = vb;
    mesh.indices = ib;
    return mesh;
}

// The tile box (half size 0.75) with its faces' colours.
Mesh makeColouredBox(AbstractRenderer* renderer) {
    std::vector<MeshVertex> plain;
    std::vector<uint16_t> indices;
    boxGeometry(0.75f, plain, indices);
    std::vector<ColouredVertex> vertices;
    for (const MeshVertex& v : plain) {
        const uint8_t* c = kFaceColours[faceOf(v)];
        vertices.push_back({v, {c[2], c[1], c[0], 255}});
    }
    return makeLaidOutChunk(renderer, colouredLayout(), vertices, indices, "sheet coloured box");
}

// The tile box whose upper vertices follow bone 1 and the rest bone 0.
Mesh makeSkinnedBox(AbstractRenderer* renderer) {
    std::vector<MeshVertex> plain;
    std::vector<uint16_t> indices;
    boxGeometry(0.75f, plain, indices);
    std::vector<SkinnedVertex> vertices;
    for (const MeshVertex& v : plain) {
        vertices.push_back({v, {1, 0, 0, 0}, {static_cast<uint8_t>(sheet_inputs::boneOf(v)), 0, 0, 0}});
    }
    return makeLaidOutChunk(renderer, skinnedLayout(), vertices, indices, "sheet skinned box");
}

// The bones of the skinned box: the identity, then the turn about z.
const matrix_t* skinBones() {
    static const matrix_t bones[sheet_inputs::kBones] = {
        matrix_t::IDENTITY, MatrixRotateZ(sheet_inputs::kBendDegrees * 3.14159265f / 180.0f)};
    return bones;
}

// The tile sphere with its scaled target in the second stream.
MorphMesh makeMorphSphere(AbstractRenderer* renderer) {
    std::vector<MeshVertex> base;
    std::vector<uint16_t> indices;
    sphereGeometry(1.0f, kSphereDetail, base, indices);
    const float* k = sheet_inputs::kMorphScale;
    std::vector<MorphTargetVertex> target;
    for (const MeshVertex& v : base) {
        // An ellipsoid's normal is the sphere's divided by the scale.
        Point3D n(v.nx / k[0], v.ny / k[1], v.nz / k[2]);
        n.normalize();
        target.push_back({v.x * k[0], v.y * k[1], v.z * k[2], n.x, n.y, n.z});
    }
    return makeMorphChunk(renderer, base, target, indices);
}

// A texture of float texels (four floats each, row by row), as the bone textures hold their matrices.
ref_ptr<ManagedTexture2> makeFloatTexture(AbstractRenderer* renderer, unsigned width, unsigned height,
                                          const std::vector<float>& texels, const char* name) {
    constexpr unsigned kFloatsPerTexel = 4;
    if (!renderer || texels.size() != static_cast<size_t>(width) * height * kFloatsPerTexel) return {};
    TextureDesc::Level levels[TextureDesc::kMaxLevels];
    levels[0].row_pitch = static_cast<int32_t>(width * kFloatsPerTexel * sizeof(float));
    levels[0].data = const_cast<float*>(texels.data());
    levels[0].size = static_cast<int32_t>(texels.size() * sizeof(float));
    ref_ptr<Texture2> texture = renderer->createTexture(Texture::FORMAT_RGBA32F, Texture::DATA_TYPE_DEFAULT,
                                                        Texture::TARGET_2D, width, height, levels, 1, name, false);
    if (!texture) return {};
    return ref_ptr<ManagedTexture2>(new ManagedTexture2(ref_ptr<Texture>(texture.get())));
}

// A bone matrix as the shaders read it from a texture: its four columns, one texel each.
void appendColumns(std::vector<float>& texels, const float (&columns)[4][4]) {
    for (const auto& column : columns) texels.insert(texels.end(), column, column + 4);
}

constexpr unsigned kTexelsPerBone = 4;

// The numbered spectator atlas: one row a frame, in each row both bones of the skinned box, every one a move along x
// by the frame's shift.
ref_ptr<ManagedTexture2> makeNumberedAtlas(AbstractRenderer* renderer) {
    std::vector<float> texels;
    for (int frame = 0; frame < sheet_inputs::kAtlasFrames; ++frame) {
        for (int bone = 0; bone < sheet_inputs::kBones; ++bone) {
            appendColumns(texels,
                          {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {sheet_inputs::frameShift(frame), 0, 0, 1}});
        }
    }
    return makeFloatTexture(renderer, kTexelsPerBone * sheet_inputs::kBones, sheet_inputs::kAtlasFrames, texels,
                            "sheet numbered atlas");
}

// The bone texture of the skinned box: one row, the identity and the turn about z.
ref_ptr<ManagedTexture2> makeBoneTexture(AbstractRenderer* renderer) {
    const float angle = sheet_inputs::kBendDegrees * 3.14159265f / 180.0f;
    const float c = std::cos(angle), s = std::sin(angle);
    std::vector<float> texels;
    appendColumns(texels, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    appendColumns(texels, {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    return makeFloatTexture(renderer, kTexelsPerBone * sheet_inputs::kBones, 1, texels, "sheet bone texture");
}

// The baked light of a static-lit mesh: four bytes a vertex in the second stream, read as a colour.
const VertexDescription* bakedLightLayout() {
    static const VertexElement colour("Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_COLOR, 1);
    static const VertexDescription layout = [] {
        VertexDescription d;
        d.addElement(&colour);
        return d;
    }();
    return &layout;
}

// A mesh instance with baked lighting, as the static-light techniques find it in void parameter 0.
class BakedInstance : public StaticLitObject {
public:
    LitObjectHandle* getLitObjectHandle() const override { return nullptr; }
    ref_ptr<VertexBuffer> getStaticLightingBuffer() const override { return light_; }
    ref_ptr<VertexBuffer> light_;
};

// The tile box that draws a second stream of baked light, and that light.
struct StaticLitBox {
    Mesh box;
    BakedInstance instance;
    explicit operator bool() const { return box && instance.light_; }
};

void makeStaticLitBox(AbstractRenderer* renderer, StaticLitBox& out) {
    std::vector<MeshVertex> plain;
    std::vector<uint16_t> indices;
    boxGeometry(0.75f, plain, indices);
    out.box = makeChunk(renderer, plain, indices, "sheet static-lit box");
    if (!out.box) return;
    out.box.vertices->setVertexDescriptions("sheet static-lit box",
                                            {AbstractPrimitives::meshVertexLayout(), bakedLightLayout()});
    const uint8_t* c = sheet_inputs::kBakedLight;
    const std::vector<std::array<uint8_t, 4>> light(plain.size(), {c[0], c[1], c[2], c[3]});
    out.instance.light_ = renderer->createVertexBuffer(VertexBuffer::USAGE_STATIC, "sheet baked light", false, 2);
    if (!out.instance.light_) return;
    out.instance.light_->setVertexDescription(bakedLightLayout());
    if (!fillVertices(out.instance.light_.get(), light)) out.instance.light_ = nullptr;
}

// The ground under every tile: two render materials and a normal map, nothing more.
class SheetTerrain : public AbstractTerrain {
public:
    SheetTerrain() : AbstractTerrain("sheet_terrain") {}
    ENTITY_TYPE_OPERATIONS(SheetTerrain)
    void Init(const char*) override {}
    void Render() override {}
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    ref_ptr<Texture> getNormalMap() const override { return normal_map_; }
    ref_ptr<TerrainRenderMaterial> getMaterial(int n) const override {
        return n >= 0 && n < sheet_inputs::kTerrainMaterials ? materials_[n] : ref_ptr<TerrainRenderMaterial>();
    }
    std::vector<ref_ptr<TerrainRenderMaterial>> materials() const { return {materials_[0], materials_[1]}; }
    explicit operator bool() const { return normal_map_ && materials_[0] && materials_[1]; }

    ref_ptr<Texture> normal_map_;
    ref_ptr<TerrainRenderMaterial> materials_[sheet_inputs::kTerrainMaterials];
};

// A material of the sheet's terrain: its texture of one colour, its multiplier and scalar.
ref_ptr<TerrainRenderMaterial> makeTerrainMaterial(TileSession& session, int n) {
    const float* c = sheet_inputs::kTerrainTextures[n];
    ref_ptr<ManagedTexture2> texture = session.solidTexture(Point3D(c[0], c[1], c[2]));
    if (!texture || !texture->getTexture()) return {};
    ref_ptr<TerrainRenderMaterial> material(new TerrainRenderMaterial());
    material->diffuse_texture_ = texture->getTexture();
    for (int i = 0; i < 4; ++i) material->mult_color_[i] = sheet_inputs::kTerrainMultipliers[n][i];
    material->color_mult_1_ = sheet_inputs::kTerrainScalars[n];
    return material;
}

void makeTerrain(TileSession& session, SheetTerrain& terrain) {
    for (int n = 0; n < sheet_inputs::kTerrainMaterials; ++n) terrain.materials_[n] = makeTerrainMaterial(session, n);
    const float* t = sheet_inputs::kTerrainNormalTexel;
    ref_ptr<ManagedTexture2> normal = session.solidTexture(Point3D(t[0], t[1], t[2]));
    if (normal) terrain.normal_map_ = normal->getTexture();
}

// The sheet's clocks as one earlier frame of the length left them. The sheet's own frames come after it (they read
// frame 0 and no frame time without a game engine), so every clock keeps what this gave it.
void advanceClocks(float ms) {
    constexpr uint32_t kEarlierFrame = 1;
    AssetVehicleTechnique::clock_.forFrame(kEarlierFrame, ms);
    AssetVehicleLowTechnique::clock_.forFrame(kEarlierFrame, ms);
    TreeWind::advance(kEarlierFrame, ms);
    for (AvatarGlowSwing* swing :
         {&AvatarDirtyBodyDeferredTechnique::swing_, &AvatarDirtyShinyBodyDeferredTechnique::swing_,
          &AvatarDirtyHeadDeferredTechnique::swing_}) {
        swing->glow(sheet_inputs::kDirtAmount, kEarlierFrame, ms);
    }
    SpectatorListener::update(ms);
}

// The ground square of the terrain tiles: x and z from -kGroundHalf to kGroundHalf at kGroundHeight, above 0 so
// that the height job's tile shows a height.
constexpr float kGroundHalf = 2.0f;
constexpr float kGroundHeight = sheet_inputs::kGroundHeight;

// The blending chunk vertex: position, normal, texture coordinate and four material weights.
struct BlendingVertex {
    float x, y, z, nx, ny, nz, u, v;
    uint8_t weights[4];
};

const std::vector<uint16_t> kQuadIndices = {0, 2, 1, 1, 2, 3};

// The ground square of the blending vertex, the first material's weight on the left edge, the second's on the right.
Mesh makeBlendingGround(AbstractRenderer* renderer) {
    std::vector<BlendingVertex> vertices;
    for (float z : {-kGroundHalf, kGroundHalf}) {
        for (float x : {-kGroundHalf, kGroundHalf}) {
            const bool left = x < 0.0f;
            vertices.push_back({x,
                                kGroundHeight,
                                z,
                                0,
                                1,
                                0,
                                (x / kGroundHalf + 1) * 0.5f,
                                (z / kGroundHalf + 1) * 0.5f,
                                {static_cast<uint8_t>(left ? 255 : 0), static_cast<uint8_t>(left ? 0 : 255), 0, 0}});
        }
    }
    // Corners in the order the quad's indices take them: (-x, -z), (+x, -z), (-x, +z), (+x, +z).
    return makeLaidOutChunk(renderer, TerrainMaterialBlendingTechnique::chunkVertexLayout(), vertices, kQuadIndices,
                            "sheet blending ground");
}

// The compact chunk vertex: the height, the parent level's height, the vertex's number on the 67 x 67 grid.
struct CompactVertex {
    float height, parent_height;
    int16_t number, unused;
};

// The four corners of the chunk's 65 x 65 cover at the ground's height, placed by the chunk rectangle the draw gives.
Mesh makeCompactGround(AbstractRenderer* renderer) {
    constexpr int kGrid = 67;
    std::vector<CompactVertex> vertices;
    for (int row : {0, 64}) {
        for (int column : {0, 64}) {
            vertices.push_back({kGroundHeight, kGroundHeight, static_cast<int16_t>((row + 1) * kGrid + column + 1), 0});
        }
    }
    return makeLaidOutChunk(renderer, terrainVertexDescription(true), vertices, kQuadIndices, "sheet compact ground");
}

// A ground draw's parameters: the chunk rectangle, the terrain's normal map, the colour and height textures the
// cache would give (the albedo and black) over the same rectangle.
EffectParams groundParams(const SheetTerrain& terrain, const ref_ptr<ManagedTexture2>& albedo,
                          const ref_ptr<ManagedTexture2>& black) {
    EffectParams params;
    params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(-kGroundHalf, -kGroundHalf, 2 * kGroundHalf));
    params.Set(EffectParams::FLOAT_PARAM_3, 2 * kGroundHalf);
    params.Set(EffectParams::VOID_PARAM_1, static_cast<void*>(terrain.normal_map_.get()));
    params.Set(EffectParams::TEXTURE_PARAM_4, albedo.get());
    params.Set(EffectParams::TEXTURE_PARAM_5, black.get());
    params.Set(EffectParams::POINT3D_PARAM_0, Point3D(-kGroundHalf, -kGroundHalf, 2 * kGroundHalf));
    params.Set(EffectParams::FLOAT_PARAM_2, 2 * kGroundHalf);
    params.Set(EffectParams::FLOAT_PARAM_5, 1.0f);
    return params;
}

// The quad decal of the decal tiles, a little above the ground so the two never fight over depth.
constexpr float kDecalHalf = 1.0f;
constexpr float kDecalLift = kGroundHeight + 0.01f;

std::unique_ptr<DecalObject> makeGroundDecal(const ref_ptr<ManagedTexture2>& colour,
                                             const ref_ptr<ManagedTexture2>& normal) {
    std::unique_ptr<DecalObject> decal(DecalObject::createEmptyDecal());
    DecalDataDescription& d = decal->getDescription();
    d.type_ = DecalDataDescription::DECAL_QUAD;
    d.alignment_ = 2;
    d.control_points_ = {{-kDecalHalf, kDecalLift, -kDecalHalf, 1},
                         {kDecalHalf, kDecalLift, -kDecalHalf, 1},
                         {-kDecalHalf, kDecalLift, kDecalHalf, 1},
                         {kDecalHalf, kDecalLift, kDecalHalf, 1}};
    if (!d.bakeGeometry() || !decal->buildBuffers(nullptr, nullptr, false)) return {};
    decal->setTexture(0, colour);
    decal->setTexture(1, normal);
    return decal;
}

// What the sheet makes once a session for the family inputs.
struct SheetInputs {
    ref_ptr<ManagedTexture2> albedo;
    ref_ptr<ManagedTexture2> paint_albedo;
    ref_ptr<ManagedTexture2> paint_mask;
    ref_ptr<ManagedTexture2> black;
    ref_ptr<Texture> cube;
    Mesh coloured_box;
    Mesh skinned_box;
    MorphMesh morph_sphere;
    std::unique_ptr<StaticLitBox> static_lit_box = std::make_unique<StaticLitBox>();
    ref_ptr<ManagedTexture2> atlas;
    ref_ptr<ManagedTexture2> bone_texture;
    // The avatar chunks' colour block, with the tone set a head carries.
    std::unique_ptr<AvatarMaterialBlock> avatar_block = std::make_unique<AvatarMaterialBlock>();
    AvatarToneSet tones;
    std::unique_ptr<SheetTerrain> terrain = std::make_unique<SheetTerrain>();
    Mesh blending_ground;
    Mesh compact_ground;
    ref_ptr<ManagedTexture2> decal_colour;
    ref_ptr<ManagedTexture2> flat_normal;
    std::unique_ptr<DecalObject> decal;
    // The first input that could not be made, null when all were.
    const char* missing() const {
        if (!albedo || !paint_albedo || !black) return "the colour textures";
        if (!paint_mask) return "the paint mask";
        if (!cube) return "the six-colour cube";
        if (!coloured_box) return "the vertex-coloured box";
        if (!skinned_box) return "the skinned box";
        if (!morph_sphere) return "the morph sphere";
        if (!*static_lit_box) return "the static-lit box";
        if (!atlas) return "the spectator atlas";
        if (!bone_texture) return "the bone texture";
        if (!*terrain) return "the terrain";
        if (!blending_ground || !compact_ground) return "the ground squares";
        if (!decal) return "the ground decal";
        return nullptr;
    }
};

SheetInputs makeInputs(TileSession& session) {
    SheetInputs in;
    in.albedo = session.solidTexture(kAlbedo);
    const float* a = sheet_inputs::kPaintAlbedo;
    in.paint_albedo = session.solidTexture(Point3D(a[0], a[1], a[2]));
    // Four texels a zone, so the filter blends zones only next to their borders.
    constexpr unsigned kTexelsPerZone = 4;
    std::vector<Point3D> mask;
    for (int zone = 0; zone < sheet_inputs::kPaintZones; ++zone) {
        for (unsigned i = 0; i < kTexelsPerZone; ++i) {
            mask.emplace_back(zone == 0 ? 1.0f : 0.0f, zone == 1 ? 1.0f : 0.0f, zone == 2 ? 1.0f : 0.0f);
        }
    }
    in.paint_mask = session.textureOf(kTexelsPerZone * sheet_inputs::kPaintZones, 1, mask);
    in.black = session.solidTexture(Point3D(0, 0, 0));
    in.cube = makeSixColourCube(session.renderer());
    in.coloured_box = makeColouredBox(session.renderer());
    in.skinned_box = makeSkinnedBox(session.renderer());
    in.morph_sphere = makeMorphSphere(session.renderer());
    makeStaticLitBox(session.renderer(), *in.static_lit_box);
    in.atlas = makeNumberedAtlas(session.renderer());
    in.bone_texture = makeBoneTexture(session.renderer());
    const float* skin = sheet_inputs::kSkinTone;
    in.tones.tones_[AvatarToneSet::SKIN_TONE] = Point4D(skin[0], skin[1], skin[2], 1.0f);
    makeTerrain(session, *in.terrain);
    in.blending_ground = makeBlendingGround(session.renderer());
    in.compact_ground = makeCompactGround(session.renderer());
    const float* decal = sheet_inputs::kDecalColour;
    in.decal_colour = session.solidTexture(Point3D(decal[0], decal[1], decal[2]));
    in.flat_normal = session.solidTexture(Point3D(0.5f, 0.5f, 1.0f));
    if (in.decal_colour && in.flat_normal) in.decal = makeGroundDecal(in.decal_colour, in.flat_normal);
    return in;
}

bool skinnedByRegisters(const std::string& effect) { return effect == "AssetMetalSkinningRegEffect"; }
bool skinnedByTexture(const std::string& effect) { return effect == "AssetMetalSkinningTexEffect"; }
bool crowd(const std::string& effect) { return startsWith(effect, "AssetMetalSkinnedAtlas"); }
bool morphed(const std::string& effect) { return effect.find("Morph") != std::string::npos; }
bool staticLit(const std::string& effect) {
    return startsWith(effect, "AssetMetalStatic") || effect == "AssetDefaultStaticLightEffect" ||
           startsWith(effect, "AssetTerrainStatic") || startsWith(effect, "AssetTerrainMaterialStatic");
}
bool dirtyAvatar(const std::string& effect) { return startsWith(effect, "AvatarDirty"); }

// The chunk and parameters of one tile of the effect. The made meshes go to the colour passes only: the shadow
// and environment passes draw the plain shapes, whose single stream every technique of theirs reads.
void prepareTile(const std::string& effect, Effect::TechniqueType pass, Technique* technique, Shape shape,
                 const SheetInputs& in, TileRequest& request) {
    request.technique = technique;
    request.shape = shape;
    request.params.Set(EffectParams::TEXTURE_PARAM_0, in.albedo.get());
    if (shape == Shape::Box && vertexColoured(effect)) request.chunk = in.coloured_box.chunk.get();
    if (pass != Effect::TT_FORWARD && pass != Effect::TT_DEFERRED) return;
    if (startsWith(effect, "AssetMetal")) {
        // The plain metals mirror part of the cube; the bent and morphed ones show their lit shape alone.
        MaterialConfig material;
        const bool shapeShown = skinnedByRegisters(effect) || skinnedByTexture(effect) || crowd(effect) ||
                                morphed(effect) || staticLit(effect);
        material.setParam("cubemap_amount", shapeShown ? sheet_inputs::kNoCubeMap : sheet_inputs::kMetalCubeMapAmount);
        technique->MapMaterialToEffectParams(&material, &request.params);
    }
    if (shape == Shape::Box && skinnedByRegisters(effect)) {
        request.chunk = in.skinned_box.chunk.get();
        request.params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{skinBones(), sheet_inputs::kBones});
    }
    if (shape == Shape::Box && skinnedByTexture(effect)) {
        request.chunk = in.skinned_box.chunk.get();
        request.params.Set(EffectParams::TEXTURE_PARAM_7, in.bone_texture.get());
    }
    if (shape == Shape::Box && crowd(effect)) {
        // Animation 1 at the shown frame; the idle crowd plays the same atlas at its clock's frame.
        request.chunk = in.skinned_box.chunk.get();
        request.params.Set(EffectParams::FLOAT_PARAM_2,
                           SpectatorListener::createAnimFrameUniform(1, static_cast<float>(sheet_inputs::kShownFrame)));
    }
    if (startsWith(effect, "Avatar")) {
        request.params.Set(EffectParams::VOID_PARAM_1, in.avatar_block.get());
        avatar_records::setFaceTones(request.params, in.tones);
    }
    if (dirtyAvatar(effect)) {
        const float* glow = sheet_inputs::kGlowColour;
        request.params.Set(EffectParams::FLOAT_PARAM_2, sheet_inputs::kDirtAmount);
        request.params.Set(EffectParams::POINT3D_PARAM_2, Point3D(glow[0], glow[1], glow[2]));
    }
    if (shape == Shape::Box && staticLit(effect)) {
        request.chunk = in.static_lit_box->box.chunk.get();
        request.params.Set(EffectParams::VOID_PARAM_0,
                           static_cast<void*>(static_cast<LitObject*>(&in.static_lit_box->instance)));
    }
    if (shape == Shape::Sphere && morphed(effect)) {
        request.chunk = in.morph_sphere.chunk.get();
        request.params.Set(EffectParams::FLOAT_PARAM_4, sheet_inputs::kMorphValue);
    }
    if (startsWith(effect, "AssetVehicle")) {
        // No specular map: the paint alone, lit.
        request.params.Set(EffectParams::TEXTURE_PARAM_0, in.paint_albedo.get());
        request.params.Set(EffectParams::TEXTURE_PARAM_2, in.black.get());
        request.params.Set(EffectParams::TEXTURE_PARAM_4, in.paint_mask.get());
        request.params.Set(EffectParams::VOID_PARAM_1, const_cast<float*>(sheet_inputs::kPaintBlock));
        if (pass == Effect::TT_DEFERRED) {
            // The G-buffer paint takes its share of the environment from the material: none, the paint alone.
            MaterialConfig material;
            material.setParam("cubemap_amount", sheet_inputs::kNoCubeMap);
            technique->MapMaterialToEffectParams(&material, &request.params);
        }
        if (shape == Shape::Sphere) request.params.Set(EffectParams::FLOAT_PARAM_0, sheet_inputs::kVibrationAmount);
    }
}

bool offersNothing(const Effect* effect) {
    for (int type = 0; type < Effect::kNumTechniqueTypes; ++type) {
        for (Technique* t : effect->getCandidates(static_cast<Effect::TechniqueType>(type))) {
            if (t) return false;
        }
    }
    return true;
}

void registerEverything() {
    Korvane::registerAllEffects();
    Korvane::registerGameDeferredEffects();
}

// Each technique of the effect that a pass of the session's kind draws, once however many qualities name it:
// draw(pass, type, quality, technique) with its quality selected (which loads it when nothing has yet) and the
// effect set back to medium; false as soon as a draw is.
template <typename Draw>
bool forEachTechnique(Effect* effect, bool deferred, Draw draw) {
    for (int type = 0; type < Effect::kNumTechniqueTypes; ++type) {
        const auto pass = static_cast<Effect::TechniqueType>(type);
        if (drawnDeferred(pass) != deferred) continue;
        std::set<Technique*> drawn;
        for (ETechniqueQualityType quality : kQualities) {
            Technique* technique = techniqueOf(effect, pass, quality);
            if (!technique || drawn.count(technique)) continue;
            drawn.insert(technique);
            effect->SetQuality(quality, pass);
            effect->SetQuality(QS_MEDIUM, pass);
            if (!draw(pass, type, quality, technique)) return false;
        }
    }
    return true;
}

// One tile of the request, listed with the frame's depth constants; false when no frame came.
bool renderTile(TileSession& session, const TileRequest& request, Tile tile, std::vector<Tile>& tiles) {
    if (!session.render(request, tile.image)) {
        std::fprintf(stderr, "no frame for %s / %s\n", tile.effect.c_str(), tile.key.c_str());
        return false;
    }
    if (EffectTools* tools = Effect::Tools()) {
        tile.depth_a = tools->getDepthPassConstantA();
        tile.depth_b = tools->getDepthPassConstantB();
    }
    tiles.push_back(std::move(tile));
    return true;
}

// The terrain effects' ground tiles and the decal effects' tiles on that ground, for the session's passes.
bool drawGroundTiles(TileSession& session, bool deferred, const SheetInputs& inputs, std::vector<Tile>& tiles) {
    const EffectParams ground = groundParams(*inputs.terrain, inputs.albedo, inputs.black);
    // The ground under the decals: the terrain's blending technique of the frame's colour pass.
    const Effect::TechniqueType groundPass = deferred ? Effect::TT_DEFERRED : Effect::TT_FORWARD;
    Effect* blending = nullptr;
    for (Effect* effect : gfx::GetEffects()) {
        if (effect && std::string(effect->GetName()) == TerrainMaterialBlendingEffect::kName) blending = effect;
    }
    Technique* groundTechnique = blending ? techniqueOf(blending, groundPass, QS_MEDIUM) : nullptr;
    if (!groundTechnique) {
        std::fprintf(stderr, "the terrain's blending effect keeps no technique for the decals' ground\n");
        return false;
    }
    blending->SetQuality(QS_MEDIUM, groundPass);
    for (Effect* effect : gfx::GetEffects()) {
        const bool terrain = isTerrainEffect(effect), decal = isDecalEffect(effect);
        if (!terrain && !decal) continue;
        const bool drew = forEachTechnique(
            effect, deferred,
            [&](Effect::TechniqueType, int type, ETechniqueQualityType quality, Technique* technique) {
                TileRequest request;
                request.technique = technique;
                if (terrain) {
                    // The blending forms read the blending vertex, every other the compact one.
                    const bool blends = dynamic_cast<TerrainMaterialBlendingTechnique*>(technique) != nullptr;
                    request.chunk = blends ? inputs.blending_ground.chunk.get() : inputs.compact_ground.chunk.get();
                    request.params = ground;
                } else {
                    request.chunk = inputs.decal->getChunk().get();
                    request.params = inputs.decal->getChunk()->getEffectParams();
                    request.params.Set(EffectParams::FLOAT_PARAM_4, 1.0f);
                    request.params.Set(EffectParams::FLOAT_PARAM_5, 1.0f);
                    request.ground = groundTechnique;
                    request.ground_chunk = inputs.blending_ground.chunk.get();
                    request.ground_params = ground;
                }
                Tile tile{effect->GetName(),
                          type,
                          static_cast<int>(quality),
                          technique->getTechniqueStage(),
                          terrain ? "ground" : "decal",
                          technique->getRegisteredName(),
                          {}};
                return renderTile(session, request, std::move(tile), tiles);
            });
        if (!drew) return false;
    }
    return true;
}

// Draws every kept technique of the session's passes.
bool drawSession(bool deferred, const fs::path& work, std::vector<Tile>& tiles) {
    TileSession session(deferred, work, registerEverything, TARVISK_SOURCE_DIR);
    if (!session.ok()) {
        std::fprintf(stderr, "the %s frame could not start: %s\n", deferred ? "deferred" : "forward",
                     session.failure().c_str());
        return false;
    }
    // The tiles are measured against the light formulas: the chain's tone stage stays out of them.
    if (PerformanceSettings* performance = session.graphics()->getPerformanceSettings())
        performance->setUseBloomEffect(false);
    const SheetInputs inputs = makeInputs(session);
    if (const char* missing = inputs.missing()) {
        std::fprintf(stderr, "%s could not be made\n", missing);
        return false;
    }
    // The crowd's animations: the idle one and animation 1, both the numbered atlas.
    const TextureAnimation numbered{inputs.atlas, static_cast<float>(sheet_inputs::kAtlasFrames)};
    SpectatorListener::effect_animation_container_ = {numbered, numbered};
    // The ground and the material set its blending made current, for the terrain effects and the dirt.
    AbstractTerrain::current_terrain_ = inputs.terrain.get();
    TerrainMaterialBlendingTechnique::setCurrentMaterials(inputs.terrain->materials());
    for (Effect* effect : gfx::GetEffects()) {
        if (!isAssetEffect(effect)) continue;
        const bool drew = forEachTechnique(
            effect, deferred,
            [&](Effect::TechniqueType pass, int type, ETechniqueQualityType quality, Technique* technique) {
                for (Shape shape : kShapes) {
                    TileRequest request;
                    prepareTile(effect->GetName(), pass, technique, shape, inputs, request);
                    Tile tile{effect->GetName(),
                              type,
                              static_cast<int>(quality),
                              technique->getTechniqueStage(),
                              shape == Shape::Box ? "box" : "sphere",
                              technique->getRegisteredName(),
                              {}};
                    // The environment every metal mirrors, now and as the one it fades from.
                    if (EffectTools* tools = Effect::Tools()) {
                        tools->setEnvironmentCubeMap(inputs.cube);
                        tools->setNextEnvironmentCubeMap(inputs.cube);
                        tools->setEnvironmentBlend(1.0f);
                    }
                    if (!renderTile(session, request, std::move(tile), tiles)) return false;
                }
                return true;
            });
        if (!drew) return false;
    }
    if (!drawGroundTiles(session, deferred, inputs, tiles)) return false;
    // An effect that kept no technique in either frame (the deferred one comes last) gets one tile of the
    // background, drawn with nothing.
    for (Effect* effect : gfx::GetEffects()) {
        const bool sheetEffect = isAssetEffect(effect) || isTerrainEffect(effect) || isDecalEffect(effect);
        if (!deferred || !sheetEffect || !offersNothing(effect)) continue;
        const std::string name = effect->GetName();
        if (std::any_of(tiles.begin(), tiles.end(), [&](const Tile& t) { return t.effect == name; })) continue;
        Tile tile{name, 0, static_cast<int>(QS_MEDIUM), 0, "box", "none", {}};
        if (!session.renderNothing(tile.image)) return false;
        tiles.push_back(std::move(tile));
    }
    SpectatorListener::effect_animation_container_.clear();
    TerrainMaterialBlendingTechnique::clearCurrentMaterials();
    AbstractTerrain::current_terrain_ = nullptr;
    if (EffectTools* tools = Effect::Tools()) {
        tools->setEnvironmentCubeMap(ref_ptr<Texture>());
        tools->setNextEnvironmentCubeMap(ref_ptr<Texture>());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> paths;
    float clockMs = 0.0f;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg != sheet_inputs::kAdvanceClocksOption) {
            paths.push_back(arg);
            continue;
        }
        char* end = nullptr;
        clockMs = i + 1 < argc ? std::strtof(argv[++i], &end) : -1.0f;
        if (!end || *end != '\0' || !std::isfinite(clockMs) || clockMs < 0.0f) {
            std::fprintf(stderr, "%s takes a number of milliseconds, 0 or more\n", sheet_inputs::kAdvanceClocksOption);
            return 2;
        }
    }
    if (paths.empty() || paths.size() > 2) {
        std::fprintf(stderr, "usage: AssetContactSheet <output.png> [work folder] [%s <ms>]\n",
                     sheet_inputs::kAdvanceClocksOption);
        return 2;
    }
    const fs::path output = fs::absolute(paths[0]);
    const fs::path work =
        paths.size() > 1 ? fs::path(paths[1]) : output.parent_path() / (output.stem().string() + "_work");
    if (clockMs > 0.0f) advanceClocks(clockMs);
    std::vector<Tile> tiles;
    for (bool deferred : {false, true}) {
        if (!drawSession(deferred, work / (deferred ? "deferred" : "forward"), tiles)) return 1;
    }
    if (tiles.empty()) {
        std::fprintf(stderr, "no asset effect kept a technique\n");
        return 1;
    }
    const int size = TileView::kSize;
    const int rows = (static_cast<int>(tiles.size()) + kColumns - 1) / kColumns;
    std::vector<uint8_t> sheet(static_cast<size_t>(kColumns) * size * rows * size * 4, 0);
    std::ofstream list(output.parent_path() / (output.stem().string() + ".txt"));
    list.imbue(std::locale::classic());
    for (size_t i = 0; i < tiles.size(); ++i) {
        const Tile& t = tiles[i];
        const int column = static_cast<int>(i) % kColumns, row = static_cast<int>(i) / kColumns;
        for (int y = 0; y < size && y < t.image.height; ++y) {
            for (int x = 0; x < size && x < t.image.width; ++x) {
                const size_t from = 4 * (static_cast<size_t>(y) * t.image.width + x);
                const size_t to = 4 * ((static_cast<size_t>(row) * size + y) * kColumns * size + column * size + x);
                for (int c = 0; c < 4; ++c) sheet[to + c] = t.image.rgba[from + c];
            }
        }
        list << column << '\t' << row << '\t' << t.effect << '\t' << t.pass << '\t' << t.quality << '\t' << t.stage
             << '\t' << t.shape << '\t' << t.key << '\t' << t.depth_a << '\t' << t.depth_b << '\n';
    }
    list.close();
    if (!list || !stbi_write_png(output.c_str(), kColumns * size, rows * size, 4, sheet.data(), kColumns * size * 4)) {
        std::fprintf(stderr, "the sheet could not be written to %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: %zu tiles\n", output.c_str(), tiles.size());
    return 0;
}
