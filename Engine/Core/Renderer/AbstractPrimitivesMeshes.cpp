// The batcher's built-in meshes and the fill of its line buffers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"

namespace {

constexpr float kAbstractPrimitivesMeshesTwoPi = 6.2831855f;
constexpr float kAbstractPrimitivesMeshesPi = 3.14159265f;
// Memory kind every built-in buffer is created in.
constexpr int kMemoryKind = 2;

// Vertices are copied into the buffers byte for byte, so the order and size of the fields here
// must match lineVertexLayout(). With 4-byte floats a line vertex takes 24 bytes: position 12,
// colour 4, u and v 8.
struct LineVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// Goes with meshVertexLayout() and takes 40 bytes. Meshes that have no use for the second texture
// coordinate pair leave it at zero.
struct MeshVertex {
    float x, y, z;
    float u0, v0;
    float u1, v1;
    float nx, ny, nz;
};
struct TexVertex {
    float x, y, z;
    float u, v;
};
// A position plus four one-byte flags, 16 bytes in all, read through cornerFlagLayout().
struct CornerVertex {
    float x, y, z;
    uint8_t flags[4];
};

// Six faces of two triangles each, shared by the unit box and the solid frustum. Both meshes must
// keep the same corner numbering: bit 0 of the index selects high z, bit 1 high y, and bit 2 low
// x. Corner 3, for instance, is high x, high y, high z. The cross product of a triangle's first
// two edges points into the box, so a reordered corner list would flip or tear faces.
const uint16_t kBoxIndices[36] = {0, 1, 3, 0, 3, 2, 3, 7, 6, 3, 6, 2, 1, 5, 7, 1, 7, 3,
                                  4, 6, 7, 4, 7, 5, 1, 0, 4, 1, 4, 5, 4, 0, 2, 4, 2, 6};

// Copies whole vertices, so V must have the stride of the buffer's layout and the buffer must
// already hold at least count of them. vb is used unchecked, which is why callers test their
// buffer first.
template <typename V>
void fill(VertexBuffer* vb, const V* vertices, unsigned count) {
    void* p = vb->LockVertices("AbstractPrimitives::createRenderPrimitives");
    if (p) std::memcpy(p, vertices, sizeof(V) * count);
    vb->UnlockVertices();
    vb->Upload(false);
}

}  // namespace

// Returns an empty reference when there is no renderer or the creation fails, so callers must test
// the result before filling it. A count of 0 leaves the buffer without storage; the line buffers
// start that way and get their size in copyLineVertices.
ref_ptr<VertexBuffer> AbstractPrimitives::makeVertexBuffer(VertexBuffer::EUsage usage, const char* name,
                                                           bool doubleBuffered, const VertexDescription* layout,
                                                           unsigned primitive, unsigned count) {
    if (!renderer_) return ref_ptr<VertexBuffer>();
    ref_ptr<VertexBuffer> vb(renderer_->createVertexBuffer(usage, name, doubleBuffered, kMemoryKind));
    if (!vb) return vb;
    vb->setVertexDescription(layout);
    vb->SetPrimitive(primitive);
    if (count > 0) vb->Allocate(count);
    return vb;
}

// With null indices the buffer is allocated but its contents are not written, so the caller has to
// fill it before drawing. The cones use this, because updateConeChunk computes their indices.
ref_ptr<IndexBuffer> AbstractPrimitives::makeIndexBuffer(const char* name, unsigned count, const uint16_t* indices) {
    if (!renderer_) return ref_ptr<IndexBuffer>();
    ref_ptr<IndexBuffer> ib(
        renderer_->createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, kMemoryKind, name));
    if (!ib) return ib;
    ib->Allocate(count);
    if (indices) {
        void* p = ib->LockIndices();
        if (p) std::memcpy(p, indices, sizeof(uint16_t) * count);
        ib->UnlockIndices();
    }
    return ib;
}

ref_ptr<GeoChunk> AbstractPrimitives::makeChunk(VertexBuffer* vertices, IndexBuffer* indices) {
    ref_ptr<GeoChunk> chunk(new GeoChunk());
    chunk->setVertices(vertices, 0);
    chunk->setIndices(indices);
    // The range covers the entire index buffer, so the buffer must be allocated before it is
    // handed in. Without indices no range is set here.
    if (indices) chunk->setRange(0, static_cast<unsigned>(indices->GetNumIndices()));
    return chunk;
}

// Builds the two textured quads directly and leaves the rest to the helpers. createDebugSphereData
// makes more than the sphere: the line buffers, the unit box and both cones also come from it.
void AbstractPrimitives::createRenderPrimitives() {
    // Strip order is bottom left, bottom right, top left, top right, spanning -1 to 1 on both
    // axes. v runs against y, so y = -1 gets v = 1 and y = 1 gets v = 0.
    const TexVertex quad[4] = {{-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1}, {-1, 1, 1, 0, 0}, {1, 1, 1, 1, 0}};
    fullscreen_vb_ = makeVertexBuffer(VertexBuffer::USAGE_STATIC, "FullscreenPrimitiveVertexBuffer", false,
                                      positionTexcoordLayout(), VertexBuffer::PRIMITIVE_TRIANGLE_STRIP, 4);
    if (fullscreen_vb_) fill(fullscreen_vb_.get(), quad, 4);
    // Same strip order and flipped v as above, but over 0 to 1, so a scale and an offset are
    // enough to place it as a rectangle.
    const TexVertex rect[4] = {{0, 0, 0, 0, 1}, {1, 0, 0, 1, 1}, {0, 1, 0, 0, 0}, {1, 1, 0, 1, 0}};
    rectangle_vb_ = makeVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "RectangleVertexBuffer", true,
                                     positionTexcoordLayout(), VertexBuffer::PRIMITIVE_TRIANGLE_STRIP, 4);
    if (rectangle_vb_) fill(rectangle_vb_.get(), rect, 4);
    createDebugSphereData(kSphereDetail);
    createUnitPlaneChunk();
    createPyramidChunk();
    createSolidFrustumChunk();
    createCylinderChunk();
}

// Builds a sphere of radius 1 from n bands and n columns, then the line buffers, unit box and
// cones. Without a renderer, or with n = 0, none of these are created. Indices are 16 bits wide,
// so (n + 1) * (n + 1) may not exceed 65536, which limits n to 255.
void AbstractPrimitives::createDebugSphereData(unsigned n) {
    if (!renderer_ || n == 0) return;
    const unsigned count = (n + 1) * (n + 1);
    sphere_vb_ = makeVertexBuffer(VertexBuffer::USAGE_STATIC, "Sphere", false, meshVertexLayout(),
                                  VertexBuffer::PRIMITIVE_TRIANGLES, count);
    std::vector<MeshVertex> v(count);
    for (unsigned r = 0; r <= n; ++r) {
        // The column s = n lies where s = 0 does but carries u = 1 instead of 0. Without this
        // doubled seam the last column would squeeze the whole texture in backwards.
        for (unsigned s = 0; s <= n; ++s) {
            const float theta = static_cast<float>(r) * kAbstractPrimitivesMeshesPi / static_cast<float>(n);
            const float phi = static_cast<float>(s) * kAbstractPrimitivesMeshesTwoPi / static_cast<float>(n);
            // Row 0 is the pole at y = 1 and row n the pole at y = -1. The point already has
            // length 1, so it also serves as the normal.
            Point3D p(std::sin(phi) * std::sin(theta), std::cos(theta), std::cos(phi) * std::sin(theta));
            Point3D normal = p;
            normal.normalize();
            MeshVertex& m = v[r * (n + 1) + s];
            m = MeshVertex{p.x,
                           p.y,
                           p.z,
                           static_cast<float>(s) / static_cast<float>(n),
                           static_cast<float>(r) / static_cast<float>(n),
                           0,
                           0,
                           normal.x,
                           normal.y,
                           normal.z};
        }
    }
    std::vector<uint16_t> idx;
    idx.reserve(n * (n + 1) * 6);
    unsigned i = 0;
    for (unsigned r = 0; r < n; ++r) {
        for (unsigned s = 0; s <= n; ++s, ++i) {
            // i is the vertex at row r, column s, and n + 1 + i the one a row further on. With n =
            // 4 and i = 6 the cell is 11, 6, 10 and 11, 7, 6. At the ends of a row one triangle
            // collapses onto the seam: i = 5 gives 10, 5, 9, where 9 and 5 share a position.
            const uint16_t cell[6] = {static_cast<uint16_t>(n + 1 + i), static_cast<uint16_t>(i),
                                      static_cast<uint16_t>(n + i),     static_cast<uint16_t>(n + 1 + i),
                                      static_cast<uint16_t>(i + 1),     static_cast<uint16_t>(i)};
            idx.insert(idx.end(), cell, cell + 6);
        }
    }
    if (sphere_vb_) fill(sphere_vb_.get(), v.data(), count);
    sphere_ib_ = makeIndexBuffer("", static_cast<unsigned>(idx.size()), idx.data());
    sphere_chunk_ = makeChunk(sphere_vb_.get(), sphere_ib_.get());

    // The three line buffers start with no storage, and copyLineVertices allocates it when there
    // are lines to store.
    lines_vb_ = makeVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "LinesDebugVertexBuffer", false, lineVertexLayout(),
                                 VertexBuffer::PRIMITIVE_LINES, 0);
    lines_z_inverted_vb_ = makeVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "LinesDebugVertexBuffer", false,
                                            lineVertexLayout(), VertexBuffer::PRIMITIVE_LINES, 0);
    lines_2d_vb_ = makeVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "LinesDebugVertexBuffer", false, lineVertexLayout(),
                                    VertexBuffer::PRIMITIVE_LINES, 0);

    const float box[8][3] = {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}};
    unit_box_vb_ = makeVertexBuffer(VertexBuffer::USAGE_DEVICE, "unit_box_buffer_", false, positionOnlyLayout(),
                                    VertexBuffer::PRIMITIVE_TRIANGLES, 8);
    // V is deduced as float[3] here, so the count of 8 means vertices, not floats, and 96 bytes
    // are copied.
    if (unit_box_vb_) fill(unit_box_vb_.get(), box, 8);
    unit_box_ib_ = makeIndexBuffer("", 36, kBoxIndices);
    unit_box_chunk_ = makeChunk(unit_box_vb_.get(), unit_box_ib_.get());

    createStandardConeChunk(kConeSegments);
    createHighResConeChunk();
}

// Writes a cone around the z axis, apex at -h / 2 and open rim at h / 2, into buffers that already
// exist. Nothing is allocated here: the caller must provide room for 2 * n + 1 vertices and 3 * n
// indices. A null chunk is accepted, and then just the buffers are rewritten.
void AbstractPrimitives::updateConeChunk(float h, float radius, int n, ref_ptr<GeoChunk> chunk,
                                         ref_ptr<VertexBuffer> vertices, ref_ptr<IndexBuffer> indices) {
    if (n <= 0 || !vertices || !indices) return;
    std::vector<MeshVertex> v(static_cast<size_t>(2 * n + 1), MeshVertex{});
    std::vector<uint16_t> idx(static_cast<size_t>(3 * n));
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float phi = t * kAbstractPrimitivesMeshesTwoPi;
        const float sx = radius * std::sin(phi), cy = radius * std::cos(phi);
        Point3D normal(sx, cy, 0.0f);
        Point3D unit = normal;
        unit.normalize();
        // The apex is repeated for each segment so that every copy can carry its own normal and u.
        // Even indices are apex copies, odd ones rim points; the final vertex, 2 * n, stays zero
        // and no index refers to it.
        v[2 * i] = MeshVertex{0, 0, -h * 0.5f, 1 - t, 0, 1, 0, unit.x, unit.y, unit.z};
        v[2 * i + 1] = MeshVertex{sx, cy, h * 0.5f, 1 - t, 1, 0, 0, normal.x, normal.y, normal.z};
        const bool last = i == n - 1;
        idx[3 * i] = static_cast<uint16_t>(2 * i);
        idx[3 * i + 1] = static_cast<uint16_t>(2 * i + 1);
        // The last triangle closes on the first rim vertex.
        idx[3 * i + 2] = static_cast<uint16_t>(last ? 1 : 2 * i + 3);
    }
    fill(vertices.get(), v.data(), static_cast<unsigned>(v.size()));
    void* p = indices->LockIndices();
    if (p) std::memcpy(p, idx.data(), idx.size() * sizeof(uint16_t));
    indices->UnlockIndices();
    if (chunk) {
        chunk->setVertices(vertices.get(), 0);
        chunk->setIndices(indices.get());
        chunk->setRange(0, static_cast<unsigned>(idx.size()));
    }
}

// The buffer sizes must agree with what updateConeChunk writes for the same segment count, so
// change both together. The result has height 1 and radius 1.
void AbstractPrimitives::createStandardConeChunk(unsigned segments) {
    cone_vb_ = makeVertexBuffer(VertexBuffer::USAGE_STATIC, "Cone", false, meshVertexLayout(),
                                VertexBuffer::PRIMITIVE_TRIANGLES, 2 * segments + 1);
    cone_ib_ = makeIndexBuffer("", 3 * segments, nullptr);
    cone_chunk_ = ref_ptr<GeoChunk>(new GeoChunk());
    updateConeChunk(1.0f, 1.0f, static_cast<int>(segments), cone_chunk_, cone_vb_, cone_ib_);
}

// The same unit cone as the standard one with kHighResConeSegments segments, kept in its own
// buffers and chunk.
void AbstractPrimitives::createHighResConeChunk() {
    cone_high_vb_ = makeVertexBuffer(VertexBuffer::USAGE_STATIC, "Cone", false, meshVertexLayout(),
                                     VertexBuffer::PRIMITIVE_TRIANGLES, 2 * kHighResConeSegments + 1);
    cone_high_ib_ = makeIndexBuffer("", 3 * kHighResConeSegments, nullptr);
    cone_high_chunk_ = ref_ptr<GeoChunk>(new GeoChunk());
    updateConeChunk(1.0f, 1.0f, static_cast<int>(kHighResConeSegments), cone_high_chunk_, cone_high_vb_, cone_high_ib_);
}

void AbstractPrimitives::createPyramidChunk() {
    // The apex sits at the origin and the square base at z = 1, reaching from -1 to 1 in x and y.
    // The first four triangles are the sides, the last two the base.
    const TexVertex v[5] = {{0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, {-1, 1, 1, 1, 0}, {-1, -1, 1, 1, 0}, {1, -1, 1, 1, 1}};
    const uint16_t idx[18] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 3, 2, 1, 4, 3};
    pyramid_vb_ = makeVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "PyramidVertexBuffer", true, positionTexcoordLayout(),
                                   VertexBuffer::PRIMITIVE_TRIANGLES, 5);
    if (pyramid_vb_) fill(pyramid_vb_.get(), v, 5);
    pyramid_ib_ = makeIndexBuffer("", 18, idx);
    pyramid_chunk_ = makeChunk(pyramid_vb_.get(), pyramid_ib_.get());
}

void AbstractPrimitives::createSolidFrustumChunk() {
    // Corners follow the numbering kBoxIndices expects. The first flag marks z = 0, the second z =
    // 1, the third positive y, and the fourth is set when y and z are both at their low or both at
    // their high end. The x side is not encoded: corners 4 to 7 repeat the flags of 0 to 3.
    const CornerVertex v[8] = {{0.5f, -0.5f, 0, {1, 0, 0, 1}},  {0.5f, -0.5f, 1, {0, 1, 0, 0}},
                               {0.5f, 0.5f, 0, {1, 0, 1, 0}},   {0.5f, 0.5f, 1, {0, 1, 1, 1}},
                               {-0.5f, -0.5f, 0, {1, 0, 0, 1}}, {-0.5f, -0.5f, 1, {0, 1, 0, 0}},
                               {-0.5f, 0.5f, 0, {1, 0, 1, 0}},  {-0.5f, 0.5f, 1, {0, 1, 1, 1}}};
    frustum_vb_ = makeVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "PyramidVertexBuffer", true, cornerFlagLayout(),
                                   VertexBuffer::PRIMITIVE_TRIANGLES, 8);
    if (frustum_vb_) fill(frustum_vb_.get(), v, 8);
    frustum_ib_ = makeIndexBuffer("", 36, kBoxIndices);
    frustum_chunk_ = makeChunk(frustum_vb_.get(), frustum_ib_.get());
}

// Makes a closed cylinder of radius 0.5 from z = 0 to z = 1. The step angle, the centre indices 24
// and 25 and the allocated size are all written for eight segments, so a new segment count means
// changing them too.
void AbstractPrimitives::createCylinderChunk() {
    constexpr int kSegments = 8;
    constexpr unsigned kAllocated = 34;
    constexpr float kStep = 0.7853982f;
    std::vector<MeshVertex> v(kAllocated, MeshVertex{});
    for (int i = 0; i < kSegments; ++i) {
        const float phi = static_cast<float>(i) * kStep;
        const float s = 0.5f * std::sin(phi), c = 0.5f * std::cos(phi);
        const float u = 1.0f - static_cast<float>(i) / kSegments;
        // Each segment owns three vertices, at z = 1, 0.5 and 0, so 3 * i + k addresses ring k.
        // The caps reuse the outer two rings and so keep their sideways normals at the edge.
        v[3 * i] = MeshVertex{s, c, 1, u, 0, 0, 0, s, c, 0};
        v[3 * i + 1] = MeshVertex{s, c, 0.5f, u, 1, 1, 1, s, c, 0};
        v[3 * i + 2] = MeshVertex{s, c, 0, u, 1, 0, 0, s, c, 0};
    }
    v[24] = MeshVertex{0, 0, 1, 0.5f, 0.5f, 0, 0, 0, 0, 1};
    v[25] = MeshVertex{0, 0, 0, 0.5f, 0.5f, 0, 0, 0, 0, -1};
    std::vector<uint16_t> idx;
    for (int i = 0; i < kSegments; ++i) {
        // The wrap joins the last segment to the first: for i = 7, j is 0 and the first triangle
        // is 21, 22, 0.
        const int j = (i + 1) % kSegments;
        // The first row is the upper half of the wall, the second the lower half, and the third
        // one triangle for each cap. Eight segments give 144 indices.
        const int t[18] = {3 * i,     3 * i + 1, 3 * j,     3 * j + 1, 3 * j,     3 * i + 1,
                           3 * i + 1, 3 * i + 2, 3 * j + 1, 3 * j + 2, 3 * j + 1, 3 * i + 2,
                           24,        3 * i,     3 * j,     25,        3 * j + 2, 3 * i + 2};
        for (int k : t) idx.push_back(static_cast<uint16_t>(k));
    }
    cylinder_vb_ = makeVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "CylinderVertexBuffer", true, meshVertexLayout(),
                                    VertexBuffer::PRIMITIVE_TRIANGLES, kAllocated);
    if (cylinder_vb_) fill(cylinder_vb_.get(), v.data(), kAllocated);
    cylinder_ib_ = makeIndexBuffer("", static_cast<unsigned>(idx.size()), idx.data());
    cylinder_chunk_ = makeChunk(cylinder_vb_.get(), cylinder_ib_.get());
}

// A square of side 1 in the y = 0 plane, centred on the origin with its normal along positive y.
// Both texture coordinate pairs hold the same values.
void AbstractPrimitives::createUnitPlaneChunk() {
    const MeshVertex v[4] = {{-0.5f, 0, -0.5f, 0, 0, 0, 0, 0, 1, 0},
                             {0.5f, 0, -0.5f, 1, 0, 1, 0, 0, 1, 0},
                             {-0.5f, 0, 0.5f, 0, 1, 0, 1, 0, 1, 0},
                             {0.5f, 0, 0.5f, 1, 1, 1, 1, 0, 1, 0}};
    const uint16_t idx[6] = {0, 1, 3, 0, 3, 2};
    plane_vb_ = makeVertexBuffer(VertexBuffer::USAGE_DEVICE, "unit_plane_buffer_", false, meshVertexLayout(),
                                 VertexBuffer::PRIMITIVE_TRIANGLES, 4);
    if (plane_vb_) fill(plane_vb_.get(), v, 4);
    plane_ib_ = makeIndexBuffer("", 6, idx);
    plane_chunk_ = makeChunk(plane_vb_.get(), plane_ib_.get());
}

// Builds a flat grid in y = 0 whose cells widen from the middle outwards. For a = 4 there are 7
// vertices a side, 49 in all, and 6 by 6 cells less the four corners, making 192 indices. Both
// references are overwritten, except when the early return leaves them as they were.
ref_ptr<GeoChunk> AbstractPrimitives::createResolutionIncreasingGrid(int a, int b, ref_ptr<VertexBuffer>& vertices,
                                                                     ref_ptr<IndexBuffer>& indices) {
    if (!renderer_ || a <= 0 || b <= 0) return ref_ptr<GeoChunk>();
    const int d = a / 2;
    const int e = a + 3;
    std::vector<uint16_t> idx;
    idx.reserve(static_cast<size_t>(a) * (a + 4) * 6);
    for (int k = -d; k <= d + 1; ++k) {
        for (int i = -d; i <= d + 1; ++i) {
            const bool cornerI = i == -d || i == d + 1;
            const bool cornerK = k == -d || k == d + 1;
            // The outermost cells form a border around the grid; its four corner cells are left
            // out, which the reserve of a * (a + 4) cells accounts for.
            if (cornerI && cornerK) continue;
            const int h = (k + d) * e + (i + d);
            const int t[6] = {h, h + e, h + 1, h + e, h + e + 1, h + 1};
            for (int x : t) idx.push_back(static_cast<uint16_t>(x));
        }
    }
    indices = ref_ptr<IndexBuffer>(
        renderer_->createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, kMemoryKind, "VariableGrid"));
    if (indices) {
        indices->Allocate(static_cast<unsigned>(idx.size()));
        void* p = indices->LockIndices();
        if (p) std::memcpy(p, idx.data(), idx.size() * sizeof(uint16_t));
        indices->UnlockIndices();
    }
    const unsigned count = static_cast<unsigned>(e * e);
    vertices = makeVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "VariableGrid", false, meshVertexLayout(),
                                VertexBuffer::PRIMITIVE_TRIANGLES, count);
    std::vector<MeshVertex> v;
    v.reserve(count);
    const float fb = static_cast<float>(b);
    const float base = 2.0f * fb / static_cast<float>(a);
    constexpr float kMinSpacing = 0.1f;
    constexpr float kGrowth = 0.1f;
    for (int q = -d; q <= d + 2; ++q) {
        for (int g = -d; g <= d + 2; ++g) {
            // Clamping puts the outermost vertices exactly on their inner neighbours, so the
            // border cells have no area. With a = 4, g from -2 to 4 gives x = -2, -2, -1, 0, 1, 2,
            // 2.
            const int x = std::clamp(g - 1, -d, d);
            const int z = std::clamp(q - 1, -d, d);
            const int wx = std::max(d - std::abs(x) + 1, 1);
            const int wz = std::max(d - std::abs(z) + 1, 1);
            // The smaller weight depends on the larger of |x| and |z|, so a square ring of
            // vertices shares one scale and stays square. With a = 4 and b = 2, base is 1: ring 1
            // has G = 0.2 and lands at 5, ring 2 has G = 0.1 and lands at 20. The weights are at
            // least 1, so G cannot be zero.
            const float G = std::pow(kGrowth * static_cast<float>(std::min(wx, wz)), 1.0f);
            const float s = std::max(kMinSpacing, base / G);
            const float X = static_cast<float>(x) * s;
            const float Z = static_cast<float>(z) * s;
            v.push_back(MeshVertex{X, 0, Z, (fb + X) / (2 * fb), (fb + Z) / (2 * fb), 0, 0, 0, 1, 0});
        }
    }
    if (vertices) fill(vertices.get(), v.data(), count);
    ref_ptr<GeoChunk> chunk = makeChunk(vertices.get(), indices.get());
    return chunk;
}

// The buffer is returned without storage, so the caller must allocate it. It uses the line vertex
// layout but draws triangles.
ref_ptr<VertexBuffer> AbstractPrimitives::createDebugVertexBuffer() {
    if (!renderer_) return ref_ptr<VertexBuffer>();
    ref_ptr<VertexBuffer> vb(
        renderer_->createVertexBuffer(VertexBuffer::USAGE_STATIC, "DebugVertexBuffer", false, kMemoryKind));
    if (vb) {
        vb->setVertexDescription(lineVertexLayout());
        vb->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLES);
    }
    return vb;
}

// Indices are 32 bits wide here, unlike the 16-bit built-in meshes, and allocation is again left
// to the caller.
ref_ptr<IndexBuffer> AbstractPrimitives::createDebugIndexBuffer() {
    if (!renderer_) return ref_ptr<IndexBuffer>();
    return ref_ptr<IndexBuffer>(
        renderer_->createIndexBuffer(IndexBuffer::USAGE_STATIC, IndexBuffer::INDEX_32, kMemoryKind, ""));
}

namespace {

// Two vertices a line, the buffer grown with room to spare when short; `place`
// gives an end point's position.
template <typename Line, typename Place>
void copyLineVertices(const std::vector<Line>& lines, VertexBuffer* buffer, uint32_t (*pack)(const RGBA_float&),
                      Place place) {
    // An empty list leaves the old contents in place, so a draw must go by the number of lines and
    // not by the buffer's size.
    if (!buffer || lines.empty()) return;
    const unsigned need = static_cast<unsigned>(2 * lines.size());
    if (static_cast<unsigned>(buffer->GetNumVertices()) < need) {
        // Ten lines need 20 vertices but get 30, so the list can grow to 15 lines before the next
        // allocation. The buffer is not shrunk here.
        if (!buffer->Allocate(static_cast<unsigned>(3 * lines.size()))) return;
    }
    auto* v = static_cast<LineVertex*>(buffer->LockVertices(0, need));
    if (v) {
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            const uint32_t c = pack(l.colour);
            const Point3D from = place(l.from), to = place(l.to);
            v[2 * i] = LineVertex{from.x, from.y, from.z, c, 0, 0};
            v[2 * i + 1] = LineVertex{to.x, to.y, to.z, c, 0, 0};
        }
    }
    buffer->UnlockVertices();
    // Just the part written this time is passed on, not the spare room behind it.
    buffer->Subload(0, need);
}

}  // namespace

void AbstractPrimitives::copyLinesToVertexBuffer(const std::vector<LineInfo3D>& lines, VertexBuffer* buffer) {
    copyLineVertices(lines, buffer, &packColour, [](const Point3D& p) { return p; });
}

// Screen lines are written at depth 1.
void AbstractPrimitives::copyLines2DToVertexBuffer(const std::vector<LineInfo2D>& lines, VertexBuffer* buffer) {
    copyLineVertices(lines, buffer, &packColour, [](const Point2D& p) { return Point3D(p.x, p.y, 1.0f); });
}
