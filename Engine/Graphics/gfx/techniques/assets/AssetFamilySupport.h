// Small reads the asset technique families share beyond the base: material
// values with their defaults, per-draw values with their fallbacks, the size
// of the bound colour target, the environment cube maps, the render-job
// engine's reflection state and the viewport camera of the current job; and
// the welded copies of the chunks they draw.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Point2D.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectParams.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/Texture.h"
#include "Renderer/VertexBuffer.h"

class AbstractCamera;
class MaterialConfig;
class RenderjobEngine;
class ShaderTextureStage;
template <typename T>
class ShaderVariable;

namespace asset_family {

// Material colours are given from 0 to 255.
constexpr float kColourByteScale = 1.0f / 255.0f;
// Flag value 8: the material maps its own colour values.
constexpr EffectParams::EFlagParam kMaterialColourFlag = EffectParams::FLAG_3;

// A float parameter of the material, 0 when it has none.
float materialFloat(const MaterialConfig& material, const std::string& key);
// (key_r, key_g, key_b) of the material, each 0 to 255, times scale. A channel missing, given as text, NaN,
// negative or past 255 reads as 0; the first such channel of a material is logged, once per material name.
Point3D checkedMaterialColour(MaterialConfig& material, const std::string& prefix, float scale);
// (key_r, key_g, key_b) of the material, each 0 when absent, times scale.
Point3D materialColour(const MaterialConfig& material, const std::string& prefix, float scale);

// The material's G-buffer ids into float parameters 0 ("MaterialId", plain diffuse when it names none) and 1
// ("SecondMaterialId").
void mapDeferredMaterialIds(const MaterialConfig& material, EffectParams& params);

float floatOr(const EffectParams& params, EffectParams::EFloatParam which, float fallback);
// "ext_material_params" with a new first component, the others kept (0 where it held none); nothing without
// the variable.
void setExtFirst(ShaderVariable<Point4D>* ext, float first);
Point3D vectorOr(const EffectParams& params, EffectParams::EPoint3DParam which, const Point3D& fallback);

// Width and height in pixels of the target bound on colour slot 0; the
// renderer's screen without one, (0, 0) without a renderer.
Point2D colourTargetSize();

// A noise volume of the media, kept uncompressed; empty, with a warning naming the family it is for
// ("vehicle", "avatar"), where it cannot be loaded.
ref_ptr<Texture> loadNoiseVolume(const char* name, const char* family);

ref_ptr<Texture> environmentCubeMap();
// The cube map being blended in, or the current one when nothing is blending.
ref_ptr<Texture> nextOrCurrentCubeMap();
float environmentBlend();
// Colour texture 0 of the scene's effect render target, empty without one.
ref_ptr<Texture> effectTargetTexture();
int currentJobIndex();
// The camera of the current job's viewport, null without a camera engine or camera.
AbstractCamera* currentJobCamera();
// The graphics engine's render-job engine, null before one exists.
RenderjobEngine* renderjobEngine();

// ---- welded copies ----
//
// A mesh with hard edges stores one vertex per corner: a car body of 2 900
// triangles holds 8 700 vertices for about 1 500 places. The rasteriser
// shades every vertex of a draw's index range on the thread that issues it,
// so a draw may go through a copy in which corners that would be shaded alike
// are one vertex: the same triangles in the same order through the same
// values, so the same picture.

enum class WeldKind {
    // For programs that read the position alone (the depth passes): corners at one place share a vertex, and the
    // copy holds positions only.
    kPositions,
    // Corners whose whole vertices are equal share one; the copy keeps the layout.
    kWholeVertices,
};

struct WeldedCorners {
    // The vertex of the source each vertex of the copy is made from, in the order the triangles first reach them.
    std::vector<uint32_t> sources;
    // One per index of the range, into sources.
    std::vector<uint32_t> indices;
};

// The corners of the indices [first, end) (of indexBytes, 2 or 4, each) into vertices of stride bytes: corners
// whose keyBytes at keyOffset are equal bit for bit share one vertex. False, with out empty, when an index names
// no vertex or the arguments describe no triangle list.
bool weldCorners(const unsigned char* vertices, int vertexCount, int stride, int keyOffset, int keyBytes,
                 const void* indices, int indexBytes, unsigned first, unsigned end, WeldedCorners& out);

// In a welded copy (bytes: one vertex of stride bytes per welded.sources, three floats of position at
// positionOffset), the edges shorter than length are collapsed, shortest first: of the two places an edge joins,
// one takes the other's position. A place moves at most once and only to one that never moves, so no corner moves
// by length or more; each corner keeps its other values. The triangles left with two corners at one place are
// dropped, and so are the vertices no triangle then uses. Returns the number of triangles dropped.
size_t collapseShortEdges(WeldedCorners& welded, std::vector<unsigned char>& bytes, int stride, int positionOffset,
                          float length);

// The welded copies of the chunks a technique draws, made at a chunk's first draw and kept while its buffers live.
class WeldedChunks {
public:
    // With collapse lengths (shortest first), each whole-vertex copy also has coarser forms, one a length, with its
    // shorter edges collapsed (collapseShortEdges); a length that would drop no triangle gives no form.
    explicit WeldedChunks(WeldKind kind, std::vector<float> collapses = {})
        : kind_(kind), collapses_(std::move(collapses)) {}

    // The chunk to draw instead of this one, or null when it is drawn as it is: a second stream (a morph target,
    // baked light), no indices, dynamic or double-buffered vertices, not a triangle list, a position that is not three floats of
    // stream 0, buffers that cannot be read, or no fewer vertices than the chunk's index range shades.
    GeoChunk* copyOf(const GeoChunk& chunk);
    // Of the chunk's copy, the form of the longest collapse length no longer than allowed, else the copy itself;
    // null as copyOf. Every form is made with the copy, at the chunk's first draw.
    GeoChunk* copyOf(const GeoChunk& chunk, float allowed);
    // Lets go of the copies whose chunk buffers only this cache still holds.
    void forgetUnused();
    void clear() { copies_.clear(); }
    size_t size() const { return copies_.size(); }
    // The largest distance of a position of the chunk's copy from its model's origin; 0 without a copy.
    float reachOf(const GeoChunk& chunk) const;

private:
    struct Key {
        const VertexBuffer* vertices;
        const IndexBuffer* indices;
        int start;
        int end;
        bool operator<(const Key& o) const;
    };
    struct Copy {
        // The originals are held so that no new buffer can take their addresses while the key lives.
        ref_ptr<VertexBuffer> source_vertices;
        ref_ptr<IndexBuffer> source_indices;
        ref_ptr<VertexBuffer> vertices;
        ref_ptr<IndexBuffer> indices;
        ref_ptr<GeoChunk> chunk;
        float reach = 0.0f;
        // One a collapse length; a form without a chunk drops nothing.
        struct Form {
            ref_ptr<VertexBuffer> vertices;
            ref_ptr<IndexBuffer> indices;
            ref_ptr<GeoChunk> chunk;
        };
        std::vector<Form> coarser;
    };
    bool weld(VertexBuffer& vertices, IndexBuffer& indices, unsigned first, unsigned end, WeldedCorners& out,
              std::vector<unsigned char>& bytes) const;

    // Buffers of the layout holding welded's vertices (bytes) in its order, and the chunk drawing them.
    static bool upload(AbstractRenderer& renderer, const VertexDescription* layout, const WeldedCorners& welded,
                       const std::vector<unsigned char>& bytes, ref_ptr<VertexBuffer>& vertices,
                       ref_ptr<IndexBuffer>& indices, ref_ptr<GeoChunk>& chunk);

    WeldKind kind_;
    std::vector<float> collapses_;
    std::map<Key, Copy> copies_;
};

}  // namespace asset_family
