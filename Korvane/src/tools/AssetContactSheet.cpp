// A contact sheet of the asset effects: every registered asset effect, at the
// medium and the low quality, draws a box and a sphere with each technique it
// keeps, in that technique's pass and stage, one tile each, through the
// engine's frame on the headless GPU device. The G-buffer and deferred
// reflection techniques are drawn in a deferred frame, the others in a
// forward one. The vertex-colour effects draw their box with a colour per face
// in its vertices. The tiles go into one PNG; a text file beside it lists them.
//
//   AssetContactSheet <output.png> [work folder]
//
// Each line of <output>.txt: column row effect pass quality stage shape key
// and the two depth-pass constants the frame left for the depth techniques
// (fields separated by tabs). Exits non-zero when the device, the effects or
// the image fail.
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <set>
#include <string>
#include <vector>

#include "Core/Renderer/AbstractPrimitives.h"
#include "Core/Renderer/AbstractShaderTechnique.h"
#include "Core/Renderer/IndexBuffer.h"
#include "Core/Renderer/VertexBuffer.h"
#include "Core/Renderer/VertexDescription.h"
#include "Core/Renderer/VertexElement.h"
#include "Core/Renderer/EffectTools.h"
#include "Engine/tests/AssetTileRender.h"
#include "Korvane/Korvane.h"
#include "Korvane/PlaceholderEffect.h"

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

bool drawnDeferred(Effect::TechniqueType type) {
    return type == Effect::TT_DEFERRED || type == Effect::TT_DEFERRED_REFLECTION;
}

struct Tile {
    std::string effect;
    int pass;
    int quality;
    int stage;
    Shape shape;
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
    ref_ptr<VertexBuffer> vb(renderer->createVertexBuffer(VertexBuffer::USAGE_STATIC, "sheet coloured box", false, 2));
    ref_ptr<IndexBuffer> ib(
        renderer->createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, 2, "sheet coloured box"));
    if (!vb || !ib) return {};
    vb->setVertexDescription(colouredLayout());
    vb->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLES);
    vb->Allocate(static_cast<unsigned>(vertices.size()));
    void* to = vb->LockVertices("sheet coloured box");
    if (!to) return {};
    std::memcpy(to, vertices.data(), vertices.size() * sizeof(ColouredVertex));
    vb->UnlockVertices();
    vb->Upload(false);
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

void registerEverything() {
    Korvane::registerAllEffects();
    Korvane::registerGameDeferredEffects();
}

// Draws every kept technique of the session's passes.
bool drawSession(bool deferred, const fs::path& work, std::vector<Tile>& tiles) {
    TileSession session(deferred, work, registerEverything, TARVISK_SOURCE_DIR);
    if (!session.ok()) {
        std::fprintf(stderr, "the %s frame could not start: %s\n", deferred ? "deferred" : "forward",
                     session.failure().c_str());
        return false;
    }
    ref_ptr<ManagedTexture2> albedo = session.solidTexture(kAlbedo);
    const Mesh colouredBox = makeColouredBox(session.renderer());
    if (!colouredBox) {
        std::fprintf(stderr, "the vertex-coloured box could not be made\n");
        return false;
    }
    for (Effect* effect : gfx::GetEffects()) {
        if (!isAssetEffect(effect)) continue;
        for (int type = 0; type < Effect::kNumTechniqueTypes; ++type) {
            const auto pass = static_cast<Effect::TechniqueType>(type);
            if (drawnDeferred(pass) != deferred) continue;
            std::set<Technique*> drawn;
            for (ETechniqueQualityType quality : kQualities) {
                Technique* technique = techniqueOf(effect, pass, quality);
                if (!technique || drawn.count(technique)) continue;
                drawn.insert(technique);
                // The quality selects the technique and loads it when nothing has yet.
                effect->SetQuality(quality, pass);
                effect->SetQuality(QS_MEDIUM, pass);
                for (Shape shape : kShapes) {
                    TileRequest request;
                    request.technique = technique;
                    request.shape = shape;
                    if (shape == Shape::Box && vertexColoured(effect->GetName())) {
                        request.chunk = colouredBox.chunk.get();
                    }
                    request.params.Set(EffectParams::TEXTURE_PARAM_0, albedo.get());
                    Tile tile{effect->GetName(),
                              type,
                              static_cast<int>(quality),
                              technique->getTechniqueStage(),
                              shape,
                              technique->getRegisteredName(),
                              {}};
                    if (!session.render(request, tile.image)) {
                        std::fprintf(stderr, "no frame for %s / %s\n", tile.effect.c_str(), tile.key.c_str());
                        return false;
                    }
                    if (EffectTools* tools = Effect::Tools()) {
                        tile.depth_a = tools->getDepthPassConstantA();
                        tile.depth_b = tools->getDepthPassConstantB();
                    }
                    tiles.push_back(std::move(tile));
                }
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: AssetContactSheet <output.png> [work folder]\n");
        return 2;
    }
    const fs::path output = fs::absolute(argv[1]);
    const fs::path work = argc > 2 ? fs::path(argv[2]) : output.parent_path() / (output.stem().string() + "_work");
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
             << '\t' << (t.shape == Shape::Box ? "box" : "sphere") << '\t' << t.key << '\t' << t.depth_a << '\t'
             << t.depth_b << '\n';
    }
    list.close();
    if (!list || !stbi_write_png(output.c_str(), kColumns * size, rows * size, 4, sheet.data(), kColumns * size * 4)) {
        std::fprintf(stderr, "the sheet could not be written to %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: %zu tiles\n", output.c_str(), tiles.size());
    return 0;
}
