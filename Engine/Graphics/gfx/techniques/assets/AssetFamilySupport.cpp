/*
 * Reads material, per-draw and engine values for the asset techniques, and builds merged copies of
 * the meshes they draw. Most of the reads fall back to a neutral value when a singleton, parameter
 * or texture is absent, so their callers need no checks of their own. For the copies,
 * WeldedChunks::copyOf decides whether a chunk qualifies, weld reads its locked buffers,
 * weldCorners merges equal corners and upload puts the result into new static buffers.
 * Whole-vertex copies then pass through collapseShortEdges once for each collapse length. The
 * outcome, even a refusal, stays cached under the buffer addresses and index range until
 * forgetUnused or clear removes it.
 */
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/Shader.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/techniques/assets/AssetShaderSupport.h"

namespace asset_family {

namespace {
constexpr float kMaxColourByte = 255.0f;

// Names of the materials whose colour has been reported, so each is reported once.
bool firstReport(const std::string& material) {
    // Both statics are shared by every caller in the process, so the mutex guards the set while it
    // is searched and changed. The set only grows: a name once reported stays reported until the
    // process ends.
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(lock);
    return reported.insert(material).second;
}

// The channel, or nothing when it cannot stand as a colour byte.
std::optional<float> colourByte(MaterialConfig& material, const std::string& key) {
    // Looks in the float map directly instead of calling getParam, so that a missing key can be
    // told apart from a stored 0.
    const auto& floats = material.getFloatParams();
    auto it = floats.find(key);
    if (it == floats.end()) return std::nullopt;
    const float v = it->second;
    // NaN compares false with both bounds and would pass without the isfinite test. The bounds
    // themselves, 0 and 255, are accepted.
    if (!std::isfinite(v) || v < 0.0f || v > kMaxColourByte) return std::nullopt;
    return v;
}
}  // namespace

// Each channel is judged alone, so one bad value does not spoil the others. With prefix_r = 255,
// no prefix_g, prefix_b = 300 and a scale of 1/255 the result is (1, 0, 0), and the warning names
// prefix_g because only the first flawed key is remembered.
Point3D checkedMaterialColour(MaterialConfig& material, const std::string& prefix, float scale) {
    float channels[3] = {0.0f, 0.0f, 0.0f};
    const char* const suffixes[3] = {"_r", "_g", "_b"};
    std::string flawed;
    for (int i = 0; i < 3; ++i) {
        const std::string key = prefix + suffixes[i];
        if (std::optional<float> v = colourByte(material, key)) {
            channels[i] = *v;
        } else if (flawed.empty()) {
            flawed = key;
        }
    }
    // The order of the tests matters: firstReport records the name as it answers, so asking it for
    // a material without a flaw would use up that material's single warning.
    if (!flawed.empty() && firstReport(material.getMaterialName())) {
        LOG_WARNING(Log::GFX, "the material \"" + material.getMaterialName() +
                                  "\" has no colour value 0 to 255 for \"" + flawed + "\"; 0 is used");
    }
    return Point3D(channels[0], channels[1], channels[2]) * scale;
}

// The zero set beforehand is the default. The result of getParam is not looked at.
float materialFloat(const MaterialConfig& material, const std::string& key) {
    float value = 0.0f;
    material.getParam(key, value);
    return value;
}

// Unlike checkedMaterialColour this applies no range check: a channel of 510 with a scale of 1/255
// comes out as 2, and negative values pass through as well.
Point3D materialColour(const MaterialConfig& material, const std::string& prefix, float scale) {
    return Point3D(materialFloat(material, prefix + "_r"), materialFloat(material, prefix + "_g"),
                   materialFloat(material, prefix + "_b")) *
           scale;
}

void setExtFirst(ShaderVariable<Point4D>* ext, float first) {
    if (!ext) return;
    // The variable is read back first because set replaces all four components; writing only the
    // first would otherwise wipe y, z and w.
    const Point4D* value = ext->get();
    ext->set(value ? Point4D(first, value->y, value->z, value->w) : Point4D(first, 0, 0, 0));
}

ref_ptr<Texture> loadNoiseVolume(const char* name, const char* family) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return {};
    TextureLoadDesc desc;
    desc.volume = true;
    // Kept as stored: block compression bands the smooth noise, and a compressed volume is not
    // sampled on every device.
    desc.uncompressed = true;
    ref_ptr<Texture> texture = resources->loadTexture(IO_MEDIA_PREFIX + name, desc);
    if (!texture) {
        LOG_WARNING(Log::GFX, std::string("the ") + family + " noise volume \"" + name + "\" could not be loaded");
    }
    return texture;
}

// Both parameters are set on every call. An empty "MaterialId" is replaced by the diffuse id here,
// while an empty "SecondMaterialId" goes to deferredMaterialId as it is.
void mapDeferredMaterialIds(const MaterialConfig& material, EffectParams& params) {
    std::string id;
    material.getParam("MaterialId", id);
    params.Set(EffectParams::FLOAT_PARAM_0, id.empty() ? asset_shader::diffuseMaterialId() : deferredMaterialId(id));
    std::string second;
    material.getParam("SecondMaterialId", second);
    params.Set(EffectParams::FLOAT_PARAM_1, deferredMaterialId(second));
}

float floatOr(const EffectParams& params, EffectParams::EFloatParam which, float fallback) {
    return params.IsSet(which) ? params.Get(which) : fallback;
}

Point3D vectorOr(const EffectParams& params, EffectParams::EPoint3DParam which, const Point3D& fallback) {
    return params.IsSet(which) ? params.Get(which) : fallback;
}

// The bound target comes first because a pass may draw into a texture whose size differs from the
// screen. A caller that divides by the result has to allow for (0, 0).
Point2D colourTargetSize() {
    if (const RenderTargetXBox* target = RenderTargetXBox::getBoundTarget(0)) {
        return Point2D(static_cast<float>(target->getDesc().width), static_cast<float>(target->getDesc().height));
    }
    if (const AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
        return Point2D(static_cast<float>(renderer->getScreenWidth()), static_cast<float>(renderer->getScreenHeight()));
    }
    return Point2D(0.0f, 0.0f);
}

ref_ptr<Texture> environmentCubeMap() {
    return Effect::Tools() ? Effect::Tools()->getEnvironmentCubeMap() : ref_ptr<Texture>();
}

ref_ptr<Texture> nextOrCurrentCubeMap() {
    ref_ptr<Texture> next = Effect::Tools() ? Effect::Tools()->getNextEnvironmentCubeMap() : ref_ptr<Texture>();
    // Falling back to the current map gives a shader that blends two maps the same map twice, so
    // the blend weight then makes no difference.
    return next ? next : environmentCubeMap();
}

float environmentBlend() { return Effect::Tools() ? Effect::Tools()->getEnvironmentBlend() : 1.0f; }

ref_ptr<Texture> effectTargetTexture() {
    ref_ptr<AbstractRenderTarget> target =
        Effect::Tools() ? Effect::Tools()->getEffectRenderTarget() : ref_ptr<AbstractRenderTarget>();
    return target ? ref_ptr<Texture>(target->getTexture(0).get()) : ref_ptr<Texture>();
}

int currentJobIndex() { return Effect::Tools() ? Effect::Tools()->getCurrentJobIndex() : 0; }

// The job index doubles as the viewport index, so it is checked against the viewport range before
// the lookup. The pointer returned carries no reference; use it at once rather than storing it.
AbstractCamera* currentJobCamera() {
    CameraEngine* cameras = graphics_host::cameras();
    const int job = currentJobIndex();
    if (!cameras || job < 0 || job >= GraphicsEngine::kMaxViewports) return nullptr;
    return cameras->GetViewportCamera(job).get();
}

RenderjobEngine* renderjobEngine() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    // The cast also gives null when the engine held is of another type, so null does not prove
    // that there is none.
    return graphics ? dynamic_cast<RenderjobEngine*>(graphics->getRenderjobEngine()) : nullptr;
}

// ---- welded copies ----

namespace {

// The model reader's pool: the copies live where the meshes do.
constexpr int kWeldMemoryPool = 2;
constexpr int kWeldPositionBytes = 3 * static_cast<int>(sizeof(float));
constexpr uint32_t kWeldLargestShortIndex = 0xFFFF;

// The byte offset of stream 0's position in the layout, or -1 when it is not three floats of stream 0.
int weldPositionOffset(const VertexDescription& layout) {
    // The offset is the sum of the sizes of the stream 0 elements before the position, which takes
    // them as packed in list order. A 12-byte normal ahead of the position gives 12. Elements of
    // other streams are skipped because their bytes are not part of this vertex.
    int offset = 0;
    for (const VertexElement* e : layout.getElements()) {
        if (!e || e->getStream() != 0) continue;
        if (e->getComponent() == VertexElement::COMPONENT_POSITION) {
            return e->getFormat() == VertexElement::FORMAT_FLOAT3 ? offset : -1;
        }
        offset += e->getByteSize();
    }
    return -1;
}

}  // namespace

// Vertices are numbered by first appearance. If six vertices have the keys A, B, C, A, C, D and
// the indices run 0 to 5, sources becomes {0, 1, 2, 5} and indices {0, 1, 2, 0, 2, 3}. Keys
// compare as raw bytes, so 0.0 and -0.0 stay apart.
bool weldCorners(const unsigned char* vertices, int vertexCount, int stride, int keyOffset, int keyBytes,
                 const void* indices, int indexBytes, unsigned first, unsigned end, WeldedCorners& out) {
    out.sources.clear();
    out.indices.clear();
    if (!vertices || !indices || vertexCount <= 0 || keyOffset < 0 || keyBytes <= 0 || stride < keyOffset + keyBytes ||
        (indexBytes != 2 && indexBytes != 4) || end <= first || (end - first) % 3 != 0) {
        return false;
    }
    // The keys are views into the caller's vertex memory, not copies, so that memory must stay
    // readable until the function returns.
    std::unordered_map<std::string_view, uint32_t> seen;
    seen.reserve(end - first);
    out.indices.reserve(end - first);
    for (unsigned i = first; i < end; ++i) {
        const uint32_t index =
            indexBytes == 2 ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
        // Tested before the key's address is formed, since a larger index would read beyond the
        // vertices. The partial result is cleared so that no caller draws half a mesh.
        if (index >= static_cast<uint32_t>(vertexCount)) {
            out.sources.clear();
            out.indices.clear();
            return false;
        }
        const std::string_view key(
            reinterpret_cast<const char*>(vertices) + static_cast<size_t>(index) * stride + keyOffset,
            static_cast<size_t>(keyBytes));
        // The number offered is the slot the next source will fill. For a key already present
        // emplace changes nothing, and the iterator leads to the earlier number.
        const auto [at, fresh] = seen.emplace(key, static_cast<uint32_t>(out.sources.size()));
        if (fresh) out.sources.push_back(index);
        out.indices.push_back(at->second);
    }
    return true;
}

size_t collapseShortEdges(WeldedCorners& welded, std::vector<unsigned char>& bytes, int stride, int positionOffset,
                          float length) {
    const size_t count = welded.sources.size();
    // Written as a negated comparison so that a NaN length is refused along with zero and negative
    // ones.
    if (!(length > 0.0f) || stride <= 0 || positionOffset < 0 || stride < positionOffset + kWeldPositionBytes ||
        bytes.size() < count * static_cast<size_t>(stride) || welded.indices.size() % 3 != 0) {
        return 0;
    }
    auto position = [&](size_t vertex) {
        // Copied out with memcpy because a position inside a byte array need not be aligned for
        // float.
        float p[3];
        std::memcpy(p, bytes.data() + vertex * stride + positionOffset, sizeof p);
        return Point3D(p[0], p[1], p[2]);
    };
    // The places: vertices whose positions are equal bit for bit.
    std::unordered_map<std::string_view, uint32_t> seen;
    // Several welded vertices can share one position and differ in other values, such as the
    // normal. Edges are therefore collapsed between places, not vertices: moving one vertex of a
    // place without the rest would tear the surface open.
    std::vector<uint32_t> place(count);
    std::vector<Point3D> where;
    for (size_t v = 0; v < count; ++v) {
        const std::string_view key(reinterpret_cast<const char*>(bytes.data()) + v * stride + positionOffset,
                                   static_cast<size_t>(kWeldPositionBytes));
        const auto [at, fresh] = seen.emplace(key, static_cast<uint32_t>(where.size()));
        if (fresh) where.push_back(position(v));
        place[v] = at->second;
    }
    struct Edge {
        float length;
        uint32_t a, b;
    };
    std::vector<Edge> edges;
    const size_t corners = welded.indices.size();
    for (size_t t = 0; t < corners; t += 3) {
        for (int k = 0; k < 3; ++k) {
            // The pairs are corners 0-1, 1-2 and 2-0. An edge shared by two triangles is listed
            // twice, which is harmless: once the first entry has moved an end, the second is
            // skipped below.
            const uint32_t a = place[welded.indices[t + k]], b = place[welded.indices[t + (k + 1) % 3]];
            if (a == b) continue;
            const float l = (where[a] - where[b]).mag();
            if (l < length) edges.push_back({l, std::min(a, b), std::max(a, b)});
        }
    }
    // Shortest first, ties in the order of the places, so a copy comes out the same every time.
    std::sort(edges.begin(), edges.end(),
              [](const Edge& x, const Edge& y) { return std::tie(x.length, x.a, x.b) < std::tie(y.length, y.a, y.b); });
    // into[k] is the place that k ends up at, itself at first. kept marks a place that another has
    // joined and that therefore must not move.
    std::vector<uint32_t> into(where.size());
    for (uint32_t k = 0; k < into.size(); ++k) into[k] = k;
    std::vector<bool> kept(where.size(), false);
    for (const Edge& e : edges) {
        // A place that has moved takes no further part. With edges 0-1 of length 1.0 and 1-2 of
        // length 1.5, place 1 moves to 0 first; the second edge then finds place 1 gone and leaves
        // place 2 where it is. When both ends are kept, neither branch below runs and the edge
        // survives.
        if (into[e.a] != e.a || into[e.b] != e.b) continue;
        // The place that another has already joined stays; else the edge's second end moves.
        if (!kept[e.b]) {
            into[e.b] = e.a;
            kept[e.a] = true;
        } else if (!kept[e.a]) {
            into[e.a] = e.b;
            kept[e.b] = true;
        }
    }
    std::vector<uint32_t> indices;
    indices.reserve(corners);
    for (size_t t = 0; t < corners; t += 3) {
        const uint32_t* c = welded.indices.data() + t;
        // Compared by final place, not by vertex number, so two different vertices at one position
        // also count as a collapsed corner pair.
        const uint32_t a = into[place[c[0]]], b = into[place[c[1]]], d = into[place[c[2]]];
        if (a == b || b == d || a == d) continue;
        indices.insert(indices.end(), c, c + 3);
    }
    const size_t dropped = (corners - indices.size()) / 3;
    // Every collapsed edge came from a triangle that now has two corners at one place, so no
    // dropped triangle means that no place moved. The inputs can be left untouched.
    if (dropped == 0) return 0;
    // The vertices still used, in the order the triangles reach them, with their moved positions.
    std::vector<uint32_t> renumber(count, UINT32_MAX);
    std::vector<uint32_t> sources;
    std::vector<unsigned char> kept_bytes;
    for (uint32_t& index : indices) {
        if (renumber[index] == UINT32_MAX) {
            renumber[index] = static_cast<uint32_t>(sources.size());
            // Carried over from the old list, so sources still names vertices of the original
            // buffer and not of the intermediate copy.
            sources.push_back(welded.sources[index]);
            const unsigned char* from = bytes.data() + static_cast<size_t>(index) * stride;
            kept_bytes.insert(kept_bytes.end(), from, from + stride);
            // Only the position is overwritten in the copied vertex; its other bytes stay as they
            // were.
            const Point3D& to = where[into[place[index]]];
            const float p[3] = {to.x, to.y, to.z};
            std::memcpy(kept_bytes.data() + (sources.size() - 1) * stride + positionOffset, p, sizeof p);
        }
        index = renumber[index];
    }
    // The inputs are replaced only here, because the loops above still read the old sources and
    // bytes, and the keys of seen point into bytes.
    welded.sources = std::move(sources);
    welded.indices = std::move(indices);
    bytes = std::move(kept_bytes);
    return dropped;
}

bool WeldedChunks::Key::operator<(const Key& o) const {
    // The range takes part in the order, so chunks that draw different parts of the same buffers
    // get separate entries.
    return std::tie(vertices, indices, start, end) < std::tie(o.vertices, o.indices, o.start, o.end);
}

// Reads the buffers through their locks (the meshes keep no copy of their own); bytes gets the copy's vertices.
bool WeldedChunks::weld(VertexBuffer& vertices, IndexBuffer& indices, unsigned first, unsigned end, WeldedCorners& out,
                        std::vector<unsigned char>& bytes) const {
    // A sealed buffer has given its bytes to the device and no longer locks.
    if (vertices.isLocked() || indices.isLocked() || vertices.isSealed()) return false;
    const VertexDescription& layout = vertices.GetVertexDescription();
    const int position = weldPositionOffset(layout);
    const int stride = layout.getStride();
    const int count = vertices.GetNumVertices();
    if (position < 0 || stride < position + kWeldPositionBytes || count <= 0) return false;
    // The range is checked before locking because weldCorners knows the vertex count but not the
    // number of indices.
    if (end > static_cast<unsigned>(indices.GetNumIndices())) return false;
    const bool positions = kind_ == WeldKind::kPositions;
    // The key also decides what is copied out below: 12 bytes a vertex for positions, the full
    // stride for whole vertices.
    const int keyOffset = positions ? position : 0;
    const int keyBytes = positions ? kWeldPositionBytes : stride;
    // A lock that gives nothing still counts as taken: each is always given back.
    const void* indexData = indices.LockIndices();
    const auto* vertexData = static_cast<const unsigned char*>(vertices.LockVertices("weld"));
    // The value of the index type is passed on as the byte width of an index; weldCorners refuses
    // anything but 2 and 4.
    bool made = indexData && vertexData &&
                weldCorners(vertexData, count, stride, keyOffset, keyBytes, indexData,
                            static_cast<int>(indices.GetType()), first, end, out);
    if (made) {
        bytes.resize(out.sources.size() * static_cast<size_t>(keyBytes));
        for (size_t k = 0; k < out.sources.size(); ++k) {
            std::memcpy(bytes.data() + k * keyBytes,
                        vertexData + static_cast<size_t>(out.sources[k]) * stride + keyOffset,
                        static_cast<size_t>(keyBytes));
        }
    }
    // Unlocked only after the copy loop, which still reads through vertexData.
    vertices.UnlockVertices();
    indices.UnlockIndices();
    return made;
}

bool WeldedChunks::upload(AbstractRenderer& renderer, const VertexDescription* layout, const WeldedCorners& welded,
                          const std::vector<unsigned char>& bytes, ref_ptr<VertexBuffer>& vertices,
                          ref_ptr<IndexBuffer>& indices, ref_ptr<GeoChunk>& chunk) {
    const size_t count = welded.sources.size();
    // Reached with no vertices when a collapse has dropped every triangle; that form then stays
    // without a chunk.
    if (count == 0) return false;
    ref_ptr<VertexBuffer> v(renderer.createVertexBuffer(VertexBuffer::USAGE_STATIC, "welded", false, kWeldMemoryPool));
    // The largest index is count - 1, so 65536 vertices still fit 16-bit indices and 65537 need
    // 32-bit ones.
    const IndexBuffer::EType width = count - 1 > kWeldLargestShortIndex ? IndexBuffer::INDEX_32 : IndexBuffer::INDEX_16;
    ref_ptr<IndexBuffer> i(renderer.createIndexBuffer(IndexBuffer::USAGE_STATIC, width, kWeldMemoryPool, "welded"));
    if (!v || !i) return false;
    // The layout is set before Allocate, which is told only the number of vertices. It must
    // describe the same stride that bytes was packed with, as the copy below writes bytes.size()
    // bytes.
    v->setVertexDescription(layout);
    v->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLES);
    if (!v->Allocate(static_cast<unsigned>(count)) || !i->Allocate(static_cast<unsigned>(welded.indices.size()))) {
        return false;
    }
    void* to = v->LockVertices("welded");
    void* order = i->LockIndices();
    if (to) std::memcpy(to, bytes.data(), bytes.size());
    if (order) {
        if (width == IndexBuffer::INDEX_32) {
            std::memcpy(order, welded.indices.data(), welded.indices.size() * sizeof(uint32_t));
        } else {
            auto* shorts = static_cast<uint16_t*>(order);
            for (size_t k = 0; k < welded.indices.size(); ++k) shorts[k] = static_cast<uint16_t>(welded.indices[k]);
        }
    }
    v->UnlockVertices();
    i->UnlockIndices();
    // Tested after both unlocks, so a failed lock of one buffer does not leave the other locked.
    if (!to || !order) return false;
    v->Upload(false);
    i->Upload(false);
    ref_ptr<GeoChunk> drawn = new GeoChunk();
    drawn->setVertices(v.get(), 0);
    drawn->setIndices(i.get());
    drawn->setRange(0, static_cast<unsigned>(welded.indices.size()));
    // The outputs are assigned last, so on any failure the caller's references keep what they
    // held.
    vertices = v;
    indices = i;
    chunk = drawn;
    return true;
}

GeoChunk* WeldedChunks::copyOf(const GeoChunk& chunk) {
    VertexBuffer* vertices = chunk.getVertices(0);
    IndexBuffer* indices = chunk.getIndices();
    // Copies carry stream 0 only, so a chunk with a second stream would lose data that its draw
    // needs.
    if (!vertices || !indices || chunk.getVertices(1)) return nullptr;
    // A buffer refilled as it is drawn would leave its copy behind (and a double-buffered one turns over when
    // locked).
    if (vertices->GetUsage() == VertexBuffer::USAGE_DYNAMIC || vertices->isDoubleBuffered() ||
        indices->GetUsage() == IndexBuffer::USAGE_DYNAMIC) {
        return nullptr;
    }
    if (vertices->GetPrimitive() != VertexBuffer::PRIMITIVE_TRIANGLES) return nullptr;
    const int start = chunk.getRangeStart(), end = chunk.getRangeEnd();
    if (end <= start || start < 0) return nullptr;
    const Key key{vertices, indices, start, end};
    auto found = copies_.find(key);
    // Null here means that an earlier call found the chunk not worth copying or not possible to
    // copy.
    if (found != copies_.end()) return found->second.chunk.get();

    // A chunk that cannot be copied, or gains nothing, keeps an entry without a copy: it is looked at once.
    Copy& copy = copies_[key];
    // These references also give forgetUnused its measure: a count of 1 means that only this entry
    // holds the buffer.
    copy.source_vertices = vertices;
    copy.source_indices = indices;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    WeldedCorners welded;
    std::vector<unsigned char> bytes;
    if (!renderer ||
        !weld(*vertices, *indices, static_cast<unsigned>(start), static_cast<unsigned>(end), welded, bytes)) {
        return nullptr;
    }
    // The chunk's draw shades every vertex between its smallest and largest index, at least its corner count.
    const size_t count = welded.sources.size();
    // Two triangles forming a quad have a range of 6; welded to 4 vertices they gain, but with all
    // 6 corners distinct the copy would save nothing.
    if (count >= static_cast<size_t>(end - start)) return nullptr;
    // Has to match what weld packed into bytes: bare positions for one kind, the source's own
    // layout for the other.
    const VertexDescription* layout =
        kind_ == WeldKind::kPositions ? AbstractPrimitives::positionOnlyLayout() : &vertices->GetVertexDescription();
    if (!upload(*renderer, layout, welded, bytes, copy.vertices, copy.indices, copy.chunk)) return nullptr;
    const int stride = kind_ == WeldKind::kPositions ? kWeldPositionBytes : layout->getStride();
    // The offset cannot be -1 here, since weld has already refused a layout without a usable
    // position.
    const int at = kind_ == WeldKind::kPositions ? 0 : weldPositionOffset(*layout);
    for (size_t k = 0; k < count; ++k) {
        float p[3];
        std::memcpy(p, bytes.data() + k * stride + at, sizeof p);
        // Measured on the finest copy, yet it holds for the coarser forms too: a collapse moves a
        // place only onto another existing place.
        copy.reach = std::max(copy.reach, Point3D(p[0], p[1], p[2]).mag());
    }
    if (kind_ == WeldKind::kWholeVertices) {
        // One slot for each length, even where no form results, so that index k means the same
        // length in coarser and collapses_.
        copy.coarser.resize(collapses_.size());
        for (size_t k = 0; k < collapses_.size(); ++k) {
            // Each form starts again from the uncollapsed copy, as collapseShortEdges changes its
            // arguments in place. Starting from the previous form would let the moves add up past
            // the length.
            WeldedCorners collapsed = welded;
            std::vector<unsigned char> moved = bytes;
            Copy::Form& form = copy.coarser[k];
            if (collapseShortEdges(collapsed, moved, stride, at, collapses_[k]) > 0) {
                // The result can be ignored: a failed upload leaves form.chunk empty, and the
                // lookup by allowed length passes over such forms.
                upload(*renderer, layout, collapsed, moved, form.vertices, form.indices, form.chunk);
            }
        }
    }
    return copy.chunk.get();
}

GeoChunk* WeldedChunks::copyOf(const GeoChunk& chunk, float allowed) {
    // Has to come first, because it creates the entry; a non-null result guarantees that the at()
    // below finds the key.
    GeoChunk* finest = copyOf(chunk);
    if (!finest) return nullptr;
    const Copy& copy =
        copies_.at(Key{chunk.getVertices(0), chunk.getIndices(), chunk.getRangeStart(), chunk.getRangeEnd()});
    // Runs from the longest length down. With lengths 0.01, 0.05 and 0.2 and 0.1 allowed, 0.2 is
    // too long and 0.05 is taken; if that form has no chunk, 0.01 is tried, then the finest copy.
    // Copies of positions have no forms and always give the finest.
    for (size_t k = copy.coarser.size(); k-- > 0;) {
        if (collapses_[k] <= allowed && copy.coarser[k].chunk) return copy.coarser[k].chunk.get();
    }
    return finest;
}

float WeldedChunks::reachOf(const GeoChunk& chunk) const {
    // Only looks the entry up and never makes one, so the reach is 0 until copyOf has seen the
    // chunk.
    const auto found =
        copies_.find(Key{chunk.getVertices(0), chunk.getIndices(), chunk.getRangeStart(), chunk.getRangeEnd()});
    return found != copies_.end() && found->second.chunk ? found->second.reach : 0.0f;
}

void WeldedChunks::forgetUnused() {
    for (auto it = copies_.begin(); it != copies_.end();) {
        const Copy& c = it->second;
        // One abandoned buffer is enough, since the chunk needed both to draw. Erasing the entry
        // releases the cache's hold on the copy, so chunk pointers from copyOf should not be kept
        // across this call.
        const bool unused = (c.source_vertices && c.source_vertices->referenceCount() == 1) ||
                            (c.source_indices && c.source_indices->referenceCount() == 1);
        it = unused ? copies_.erase(it) : std::next(it);
    }
}

}  // namespace asset_family
