// The geometry services of a mesh base: morph target, read-back, ray casts
// and static lighting. Every read takes the index width and the vertex stride
// from the buffers themselves.
#include <algorithm>
#include <cstring>

#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"

#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DBaseLayouts.h"
#include "Asset/ms3d/M3DVertexLayouts.h"
#include "d3dximage/HalfFloat.h"

namespace {

// Bytes per vertex of the three layouts that meshLayoutStride recognises. Vertex v starts at v *
// stride, so in the 44-byte layout vertex 3 starts at byte 132.
constexpr int kMeshStride = 44;
constexpr int kColouredStride = 48;
constexpr int kSkinnedStride = 64;
// Byte offsets inside a vertex. The position is three floats at 0, so the normal follows at 12;
// the texture coordinate at 40 is two 16-bit half floats, which end exactly at the 44-byte stride.
constexpr int kNormalOffset = 12;
constexpr int kTexCoordOffset = 40;
constexpr int kLightingBytesPerVertex = 4;
constexpr int kTrianglePrimitive = 4;
constexpr int kMorphMemoryPool = 2;
constexpr int kLightingMemoryPool = 1;

// Goes through memcpy because a raw byte pointer promises no float alignment. The caller must
// guarantee 12 readable bytes at p.
Point3D readPoint(const uint8_t* p) {
    float v[3];
    std::memcpy(v, p, sizeof v);
    return Point3D(v[0], v[1], v[2]);
}

// The stride of a mesh layout, or 0 for any other layout.
int meshLayoutStride(const VertexDescription& d) {
    // Layouts are compared as a whole, so a stride is returned just for layouts whose field
    // offsets are known here. Callers take 0 to mean that positions cannot be read.
    if (d.equals(meshVertexDescription())) return kMeshStride;
    if (d.equals(coloredMeshVertexDescription())) return kColouredStride;
    if (d.equals(skinnedMeshVertexDescription())) return kSkinnedStride;
    return 0;
}

// The position i counts indices, not bytes. Any width other than INDEX_32 is read as 16 bits.
uint32_t readIndex(const void* data, int width, int i) {
    return width == IndexBuffer::INDEX_32 ? static_cast<const uint32_t*>(data)[i]
                                          : static_cast<const uint16_t*>(data)[i];
}

uint8_t colourByte(float c) {
    // Outside [0, 1] a colour is clamped; a NaN reads as black.
    const float clamped = c > 1.0f ? 1.0f : (c >= 0.0f ? c : 0.0f);
    // The cast truncates: 0.5 gives 127.5 and is stored as 127. Clamping has to come first, since
    // converting a float outside the range of uint8_t is undefined.
    return static_cast<uint8_t>(clamped * 255.0f);
}

}  // namespace

// ---- morph targets ----

void M3DBase::setMorphTarget(ref_ptr<M3DBase> morph) {
    // The stream is built at once when both bases are loaded; otherwise the morph is parked in
    // morph_target_base_. A null morph takes the second path too: it clears the parked reference
    // and leaves a stream built earlier in place.
    if (morph && isLoaded() && morph->isLoaded()) {
        morph->ensureLoaded();
        buildMorphTarget(morph->getVertexBuffer());
        morph_target_base_ = nullptr;
        return;
    }
    morph_target_base_ = morph;
}

// The index is ignored because there is one target at most. The result is null as long as no morph
// stream has been attached.
VertexBuffer* M3DBase::getMorphTarget(int) const {
    ensureLoaded();
    return morph_target_buffer_.get();
}

// Reports 1 even without a morph buffer, so callers still have to test getMorphTarget for null.
int M3DBase::getNumMorphTargets() const {
    ensureLoaded();
    return 1;
}

// Attaches source, or a stream extracted from it, as vertex stream 1 of every mesh. It works once:
// as soon as morph_target_buffer_ is set, later calls return false and change nothing.
bool M3DBase::buildMorphTarget(VertexBuffer* source) {
    ensureLoaded();
    if (morph_target_buffer_ || !source || !vertex_buffer_) return false;
    const int count = vertex_buffer_->GetNumVertices();
    // Each base vertex needs a partner in stream 1, so a shorter source is refused. Surplus
    // vertices in a longer one are ignored.
    if (source->GetNumVertices() < count) return false;
    const VertexDescription& layout = source->GetVertexDescription();
    if (layout.equals(morphStreamVertexDescription())) {
        // The source already has the stream's format and is shared instead of copied, so later
        // writes to it show up in this base as well.
        morph_target_buffer_ = source;
    } else if (layout.equals(meshVertexDescription()) || layout.equals(coloredMeshVertexDescription())) {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        if (!renderer) return false;
        ref_ptr<VertexBuffer> buffer(
            renderer->createVertexBuffer(static_cast<VertexBuffer::EUsage>(0), "M3DMorph", false, kMorphMemoryPool));
        if (!buffer) return false;
        buffer->setVertexDescription(&morphStreamVertexDescription());
        buffer->Allocate(static_cast<unsigned>(count));
        buffer->SetPrimitive(kTrianglePrimitive);
        const int stride = layout.getStride();
        const uint8_t* from = static_cast<const uint8_t*>(source->LockVertices("undefined"));
        uint8_t* to = static_cast<uint8_t*>(buffer->LockVertices("M3DMorph"));
        if (from && to) {
            // Both accepted layouts begin with position and normal, 12 bytes each, which is
            // exactly one morph vertex. With a stride of 44, vertex 2 is copied from byte 88 to
            // byte 48.
            for (int k = 0; k < count; ++k) std::memcpy(to + k * 24, from + static_cast<size_t>(k) * stride, 24);
        }
        // Both buffers are unlocked before the null test, so a failed lock on one does not leave
        // the other locked. On that path morph_target_buffer_ is still unset and a later call can
        // try again.
        buffer->UnlockVertices();
        source->UnlockVertices();
        if (!from || !to) return false;
        buffer->Upload(false);
        morph_target_buffer_ = buffer;
    } else {
        return false;
    }
    // The stream and the declaration have to change together: the declaration is what describes
    // the second position and normal to the renderer. One mesh with FLAG_3 is enough to select the
    // coloured variant for the shared vertex buffer.
    for (ref_ptr<M3DMesh>& m : meshes_) m->setVertexStream(1, morph_target_buffer_.get());
    vertex_buffer_->setDeclarationLayout(anyMeshFlag(EffectParams::FLAG_3) ? &coloredMorphDeclarationVertexDescription()
                                                                           : &morphDeclarationVertexDescription());
    return true;
}

// ---- read-back ----

void M3DBase::getTriangles(uint32_t meshIndex, const matrix_t& transform, std::vector<IndexedTriangle>& out) const {
    // Appends the triangles of one mesh, transformed, and keeps what out already holds. An unknown
    // mesh, a missing buffer or an empty range adds nothing.
    ensureLoaded();
    if (meshIndex >= meshes_.size()) return;
    const GeoChunk& chunk = *meshes_[meshIndex]->getGeoChunk();
    IndexBuffer* ib = chunk.getIndices();
    VertexBuffer* vb = chunk.getVertices(0);
    if (!ib || !vb) return;
    // The range as the buffer can serve it; the chunk itself is left alone.
    const int start = std::max(0, chunk.getRangeStart());
    const int end = std::min(chunk.getRangeEnd(), ib->GetNumIndices());
    if (end <= start) return;
    const size_t first = out.size();
    // Only whole triangles count: a range from 0 to 10 gives 3 triangles and leaves out index 9.
    const int count = (end - start) / 3;
    out.resize(first + static_cast<size_t>(count));
    // The index is three times the triangle's place in the whole of out, not within this mesh.
    // With 5 triangles already present, the first new one gets 15.
    for (int t = 0; t < count; ++t) out[first + t].index = static_cast<int32_t>(3 * (first + t));
    const int stride = meshLayoutStride(vb->GetVertexDescription());
    const int width = ib->GetType();
    // The new entries are already appended here, so an unknown layout or index width returns
    // triangles that have their index but no corners filled in. The count therefore depends on the
    // index range alone.
    if (stride == 0 || (width != IndexBuffer::INDEX_16 && width != IndexBuffer::INDEX_32)) return;
    const uint32_t vertexCount = static_cast<uint32_t>(vb->GetNumVertices());
    if (vertexCount == 0) return;
    const void* indices = ib->LockIndices();
    const uint8_t* vertices = static_cast<const uint8_t*>(vb->LockVertices("undefined"));
    if (indices && vertices) {
        for (int t = 0; t < count; ++t) {
            Point3D p[3];
            for (int c = 0; c < 3; ++c) {
                uint32_t v = readIndex(indices, width, start + 3 * t + c);
                // An index past the end is pinned to the last vertex, which keeps the read in
                // bounds and the triangle count unchanged: with 100 vertices, index 250 reads
                // vertex 99. The earlier test for zero vertices keeps this subtraction from
                // wrapping.
                if (v >= vertexCount) v = vertexCount - 1;
                p[c] = transform * readPoint(vertices + static_cast<size_t>(v) * stride);
            }
            IndexedTriangle& tri = out[first + t];
            tri.p0 = p[0];
            tri.p1 = p[1];
            tri.p2 = p[2];
        }
    }
    vb->UnlockVertices();
    ib->UnlockIndices();
}

void M3DBase::getTriangles(std::vector<IndexedTriangle>& out, const std::vector<matrix_t>& transforms,
                           const std::function<bool(const M3DMesh*)>& filter) const {
    ensureLoaded();
    // Mesh i is paired with transforms[i], and meshes without a transform are left out. As each
    // call appends, the triangle indices run on across meshes. An empty filter accepts every mesh.
    for (size_t i = 0; i < meshes_.size() && i < transforms.size(); ++i) {
        if (filter && !filter(meshes_[i].get())) continue;
        getTriangles(static_cast<uint32_t>(i), transforms[i], out);
    }
}

M3DBoundNodeTriangleClass* M3DBase::buildTriangleTree(const std::vector<matrix_t>& transforms,
                                                      M3DBoundNodeTriangleClass* tree) const {
    std::vector<IndexedTriangle> triangles;
    getTriangles(triangles, transforms, nullptr);
    // Nothing here keeps a newly made tree, so the caller has to hold on to the returned pointer.
    // A tree that is passed in gets the triangles added and is returned itself.
    if (!tree) tree = new M3DBoundNodeTriangleClass(nullptr);
    tree->addContentContainer(triangles);
    return tree;
}

void M3DBase::getVertices(int meshIndex, const matrix_t& transform, std::vector<Vertex>& vertices,
                          std::vector<int>& indices) const {
    ensureLoaded();
    if (meshIndex < 0 || meshIndex >= getNumMeshes()) return;
    const M3DMesh& mesh = *meshes_[meshIndex];
    const GeoChunk& chunk = *mesh.getGeoChunk();
    IndexBuffer* ib = chunk.getIndices();
    VertexBuffer* vb = chunk.getVertices(0);
    if (!ib || !vb) return;
    const int start = std::max(0, chunk.getRangeStart());
    const int end = std::min(chunk.getRangeEnd(), ib->GetNumIndices());
    if (end <= start) return;
    // The range starts inverted, so a mesh that reports no indices leaves lo above hi and is
    // turned away below.
    uint32_t lo = 0xFFFFFFFFu;
    uint32_t hi = 0;
    mesh.getMinMaxVertexIndex(lo, hi);
    const uint32_t vertexCount = static_cast<uint32_t>(vb->GetNumVertices());
    // The vertex range comes from the indices, bounded by the buffer.
    if (lo > hi || hi >= vertexCount) return;
    const size_t before = vertices.size();
    const size_t beforeIndices = indices.size();
    // The whole span is appended, including vertices that no index uses: lo 10 and hi 13 add four.
    vertices.resize(before + (hi - lo + 1));
    indices.resize(beforeIndices + static_cast<size_t>(end - start));
    const int stride = meshLayoutStride(vb->GetVertexDescription());
    // Both vectors have grown by now, so any other layout returns with the new entries unfilled.
    // The two accepted layouts share the offsets used below.
    if (stride != kMeshStride && stride != kColouredStride) return;
    const int width = ib->GetType();
    const void* ix = ib->LockIndices();
    const uint8_t* vx = static_cast<const uint8_t*>(vb->LockVertices("undefined"));
    if (ix && vx) {
        for (uint32_t v = lo; v <= hi; ++v) {
            const uint8_t* src = vx + static_cast<size_t>(v) * stride;
            Vertex& out = vertices[before + (v - lo)];
            out.position = transform * readPoint(src);
            out.normal = transform.transformNormal(readPoint(src + kNormalOffset));
            uint16_t uv[2];
            std::memcpy(uv, src + kTexCoordOffset, sizeof uv);
            out.tex_coord[0] = d3dximage::halfToFloat(uv[0]);
            out.tex_coord[1] = d3dximage::halfToFloat(uv[1]);
        }
        for (int i = start; i < end; ++i) {
            // Indices are rebased to the place where their vertex was appended. With 100 vertices
            // there before and lo 10, index 12 becomes 100 + 12 - 10 = 102.
            indices[beforeIndices + (i - start)] =
                static_cast<int>(before) + static_cast<int>(readIndex(ix, width, i)) - static_cast<int>(lo);
        }
    }
    vb->UnlockVertices();
    ib->UnlockIndices();
}

// ---- ray casts ----

bool M3DBase::raycastMeshClosest(uint32_t meshIndex, const Ray& ray, Point3D& hit, Point3D& normal) {
    // Does not check meshIndex; both callers do so first. The tree is built on the first cast and
    // stored in the mesh for later ones, so vertices changed afterwards are not seen by it. The
    // triangles pass through a default-constructed matrix_t, and the ray must be given in that
    // same space.
    M3DMesh& mesh = *meshes_[meshIndex];
    if (!mesh.getTriangleTree()) {
        std::vector<IndexedTriangle> triangles;
        getTriangles(meshIndex, matrix_t(), triangles);
        M3DBoundNodeTriangleClass* tree = new M3DBoundNodeTriangleClass(nullptr);
        tree->addContentContainer(triangles);
        mesh.setTriangleTree(tree);
    }
    return mesh.getTriangleTree()->raycast(ray, hit, normal);
}

bool M3DBase::raycastMesh(uint32_t meshIndex, const Ray& ray, Point3D& hit, Point3D& normal) {
    ensureLoaded();
    if (meshIndex >= meshes_.size()) return false;
    return raycastMeshClosest(meshIndex, ray, hit, normal);
}

bool M3DBase::raycastMesh(uint32_t meshIndex, const Ray& ray) {
    ensureLoaded();
    if (meshIndex >= meshes_.size()) return false;
    // With a tree present, the yes-or-no cast is enough. Without one, the closest-hit path runs
    // once to build the tree, and its hit and normal are dropped.
    if (M3DBoundNodeTriangleClass* tree = meshes_[meshIndex]->getTriangleTree()) return tree->raycast(ray);
    Point3D hit, normal;
    return raycastMeshClosest(meshIndex, ray, hit, normal);
}

// ---- static lighting ----

ref_ptr<VertexBuffer> M3DBase::lockedLightingBuffer(uint8_t*& colours) {
    // Shared first half of both buildStaticLightingBuffer overloads. On success the buffer comes
    // back still locked with colours pointing at its bytes, so the caller must fill, unlock and
    // upload it in that order. On null there is nothing to unlock.
    ensureLoaded();
    // Morph target and lighting colours both occupy the second vertex stream, so a base with a
    // morph buffer gets no lighting.
    if (meshes_.empty() || morph_target_buffer_) return nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return nullptr;
    ref_ptr<VertexBuffer> buffer(
        renderer->createVertexBuffer(VertexBuffer::EUsage(2), "M3DLighting", false, kLightingMemoryPool));
    if (!buffer) return nullptr;
    buffer->setVertexDescription(&lightingStreamVertexDescription());
    // The size comes from the summary, not from the vertex buffer, so callers must fill by this
    // same count.
    buffer->Allocate(summary_->num_vertices);
    buffer->SetPrimitive(kTrianglePrimitive);
    colours = static_cast<uint8_t*>(buffer->LockVertices("M3DLighting"));
    if (!colours) {
        buffer->UnlockVertices();
        return nullptr;
    }
    return buffer;
}

ref_ptr<VertexBuffer> M3DBase::buildStaticLightingBuffer(const LightingFunction& lighting,
                                                         const std::vector<matrix_t>& transforms) {
    uint8_t* colours = nullptr;
    ref_ptr<VertexBuffer> buffer = lockedLightingBuffer(colours);
    if (!buffer) return nullptr;
    const uint32_t count = summary_->num_vertices;
    if (!lighting) {
        // Without a lighting function every channel of every vertex is set to 255.
        std::memset(colours, 0xFF, static_cast<size_t>(count) * kLightingBytesPerVertex);
        buffer->UnlockVertices();
        buffer->Upload(false);
        return buffer;
    }
    // The source is read with its own stride; only the mesh layouts carry
    // positions and normals where this reads them.
    const int stride = vertex_buffer_ ? meshLayoutStride(vertex_buffer_->GetVertexDescription()) : 0;
    const uint32_t available = vertex_buffer_ ? static_cast<uint32_t>(vertex_buffer_->GetNumVertices()) : 0;
    const uint8_t* src =
        stride && vertex_buffer_ ? static_cast<const uint8_t*>(vertex_buffer_->LockVertices("undefined")) : nullptr;
    if (!src) {
        std::memset(colours, 0, static_cast<size_t>(count) * kLightingBytesPerVertex);
    } else {
        matrix_t zero;
        std::memset(zero.m, 0, sizeof zero.m);
        size_t mesh = 0;
        uint32_t lo = 0xFFFFFFFFu, hi = 0;
        meshes_[0]->getMinMaxVertexIndex(lo, hi);
        const matrix_t* current = transforms.empty() ? &zero : &transforms[0];
        for (uint32_t v = 0; v < count; ++v) {
            // Vertices are walked in buffer order, moving to the next mesh once v passes the last
            // index of the current one; this relies on meshes using consecutive vertex ranges. If
            // mesh 0 ends at 99, vertex 100 switches to mesh 1 and transforms[1]. The last mesh
            // that has a transform serves all remaining vertices.
            if (v > hi && mesh + 1 < transforms.size() && mesh + 1 < meshes_.size()) {
                ++mesh;
                // The range is inverted again before each query so that nothing of the previous
                // mesh's range is carried over.
                lo = 0xFFFFFFFFu;
                hi = 0;
                meshes_[mesh]->getMinMaxVertexIndex(lo, hi);
                current = &transforms[mesh];
            }
            uint8_t* out = colours + static_cast<size_t>(v) * kLightingBytesPerVertex;
            // The summary may count more vertices than the buffer holds; those get zero colours
            // instead of a read past the end.
            if (v >= available) {
                std::memset(out, 0, kLightingBytesPerVertex);
                continue;
            }
            const uint8_t* vertex = src + static_cast<size_t>(v) * stride;
            const Point3D position = *current * readPoint(vertex);
            const Point3D normal = current->transformNormal(readPoint(vertex + kNormalOffset));
            const Point4D c = lighting(position, normal);
            out[0] = colourByte(c.x);
            out[1] = colourByte(c.y);
            out[2] = colourByte(c.z);
            out[3] = colourByte(c.w);
        }
    }
    // Repeats the condition under which the source was locked, so lock and unlock stay paired even
    // if the lock returned null.
    if (vertex_buffer_ && stride) vertex_buffer_->UnlockVertices();
    buffer->UnlockVertices();
    buffer->Upload(false);
    if (vertex_buffer_) vertex_buffer_->setDeclarationLayout(&lightingDeclarationVertexDescription());
    static_lighting_ = true;
    return buffer;
}

ref_ptr<VertexBuffer> M3DBase::buildStaticLightingBuffer(const void* bytes, int size) {
    uint8_t* colours = nullptr;
    ref_ptr<VertexBuffer> buffer = lockedLightingBuffer(colours);
    if (!buffer) return nullptr;
    const uint32_t count = summary_->num_vertices;
    const size_t capacity = static_cast<size_t>(count) * kLightingBytesPerVertex;
    // Clearing first gives vertices beyond a short input zero colours. For 10 vertices the
    // capacity is 40 bytes, so 24 input bytes colour six vertices and leave four at zero. Longer
    // input is cut at the capacity, and a negative size counts as none.
    std::memset(colours, 0, capacity);
    const size_t n = size > 0 ? std::min(capacity, static_cast<size_t>(size)) : 0;
    if (bytes && n) std::memcpy(colours, bytes, n);
    buffer->UnlockVertices();
    buffer->Upload(false);
    if (vertex_buffer_) vertex_buffer_->setDeclarationLayout(&lightingDeclarationVertexDescription());
    static_lighting_ = true;
    return buffer;
}
