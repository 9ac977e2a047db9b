// Mesh bases and meshes over real reference-renderer buffers: read-back with
// both index widths and both mesh strides, ray casts, static lighting, load
// states and the streamed set.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "Kernel/MemoryManageable.h"
#include "Kernel/MemoryManager.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/MaterialManager.h"

#include "TestSupport/LogCapture.h"
#include "MeshTestSupport.h"

#include "Asset/ms3d/M3DBaseLayouts.h"
#include "Asset/ms3d/StreamedM3DFileLoader.h"

namespace {

// Half-float bit patterns: 0x3800 has exponent field 14, which less the bias of 15 gives 2^-1, and
// 0x3400 has 13, giving 2^-2.
constexpr uint16_t kHalfHalf = 0x3800;     // 0.5
constexpr uint16_t kHalfQuarter = 0x3400;  // 0.25

// Makes small bases by hand whose vertex values follow from the vertex number, so a value read
// back tells which vertex it came from. A wrong stride, index width or first index shows up as a
// wrong position.
class M3DBaseTest : public MeshFileFixture {
protected:
    // The set pointer is static and the tests aim it at a set on their own stack, so it has to be
    // cleared before the next test runs.
    void TearDown() override {
        M3DBase::setStreamedBaseSet(nullptr);
        MeshFileFixture::TearDown();
    }

    // Vertex v sits at (v, 2v, 3v) with normal (0, 0, 1) and texture
    // coordinate (0.5, 0.25), in a mesh layout of the given stride.
    ref_ptr<VertexBuffer> positions(const VertexDescription& layout, uint32_t count) {
        ref_ptr<VertexBuffer> vb(renderer_->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "test", false, 2));
        vb->setVertexDescription(&layout);
        EXPECT_TRUE(vb->Allocate(count));
        auto* bytes = static_cast<uint8_t*>(vb->LockVertices("fill"));
        const int stride = layout.getStride();
        // Bytes that are not written below, such as the rest of a wider layout, read as zero
        // instead of as leftovers.
        std::memset(bytes, 0, static_cast<size_t>(count) * stride);
        for (uint32_t v = 0; v < count; ++v) {
            const float p[6] = {float(v), 2.0f * v, 3.0f * v, 0.0f, 0.0f, 1.0f};
            // Writes 24 bytes, position then normal, so the layout needs a stride of at least 24.
            std::memcpy(bytes + v * stride, p, sizeof p);
            const uint16_t uv[2] = {kHalfHalf, kHalfQuarter};
            // The texture coordinate takes bytes 40 to 43. A layout with a stride under 44, such
            // as the morph stream, has no room for it, and the write would spill into the next
            // vertex or past the buffer.
            if (stride >= 44) std::memcpy(bytes + v * stride + 40, uv, sizeof uv);
        }
        vb->UnlockVertices();
        return vb;
    }
    // Writes the values in the width asked for. For 16 bits they are cut to their low half, so
    // they must stay below 65536.
    ref_ptr<IndexBuffer> indices(const std::vector<uint32_t>& values, IndexBuffer::EType width) {
        ref_ptr<IndexBuffer> ib(renderer_->createIndexBuffer(IndexBuffer::USAGE_DYNAMIC, width, 2, "test"));
        EXPECT_TRUE(ib->Allocate(static_cast<unsigned>(values.size())));
        void* data = ib->LockIndices();
        for (size_t i = 0; i < values.size(); ++i) {
            if (width == IndexBuffer::INDEX_32) {
                static_cast<uint32_t*>(data)[i] = values[i];
            } else {
                static_cast<uint16_t*>(data)[i] = static_cast<uint16_t>(values[i]);
            }
        }
        ib->UnlockIndices();
        return ib;
    }
    // Each range is a pair of first index and index count and becomes one mesh, named after its
    // position: "0", "1" and so on. Ranges may be empty or start past the beginning of the buffer.
    ref_ptr<M3DBase> baseWith(const VertexDescription& layout, uint32_t vertices, const std::vector<uint32_t>& ix,
                              IndexBuffer::EType width, const std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
        ref_ptr<M3DBase> base(new M3DBase());
        base->setGeometry(positions(layout, vertices), indices(ix, width));
        for (size_t i = 0; i < ranges.size(); ++i) {
            M3DMeshDesc d;
            d.name = std::to_string(i);
            d.first_index = ranges[i].first;
            d.index_count = ranges[i].second;
            base->addMesh(d);
        }
        // No loader fills the file info here, so the vertex count is set by hand to match the
        // buffer.
        base->getFileInfo().num_vertices = vertices;
        // A hand-built base counts as built: its services need no loader.
        EXPECT_TRUE(base->isLoaded());
        return base;
    }
};

struct WidthLayout {
    IndexBuffer::EType width;
    bool coloured;
};

// Index width and vertex stride vary independently, so all four pairs are run: code that assumes
// one width or one stride fails in at least one of them.
const WidthLayout kWidthLayouts[] = {{IndexBuffer::INDEX_16, false},
                                     {IndexBuffer::INDEX_16, true},
                                     {IndexBuffer::INDEX_32, false},
                                     {IndexBuffer::INDEX_32, true}};

// Both layouts keep position, normal and texture coordinate at the offsets that positions()
// writes, so the same expected values serve for either.
const VertexDescription& layoutOf(bool coloured) {
    return coloured ? coloredMeshVertexDescription() : meshVertexDescription();
}

TEST_F(M3DBaseTest, MeshReadsVerticesWithTheBuffersWidthAndStride) {
    for (const WidthLayout& c : kWidthLayouts) {
        SCOPED_TRACE(testing::Message() << c.width << (c.coloured ? " coloured" : " plain"));
        // The mesh starts at index 3 and takes six, so 0, 1 and 2 belong to the buffer but not to
        // the mesh. Reading from the start of the buffer would give 0 where 7 is expected.
        ref_ptr<M3DBase> base = baseWith(layoutOf(c.coloured), 12, {0, 1, 2, 7, 11, 5, 3, 9, 4}, c.width, {{3, 6}});
        std::vector<M3DMeshVertex> out;
        base->getMesh(0)->getVertices(out);
        const uint32_t expected[] = {7, 11, 5, 3, 9, 4};
        // One vertex comes out per index, in index order, not one per distinct vertex.
        ASSERT_EQ(out.size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(out[i].position[0], float(expected[i]));
            EXPECT_EQ(out[i].position[2], 3.0f * expected[i]);
            EXPECT_EQ(out[i].normal[2], 1.0f);
            // The coordinate stays in its raw half-float bits here, whereas M3DBase::getVertices
            // turns it into floats.
            EXPECT_EQ(out[i].tex_coord[0], kHalfHalf);
        }
        uint32_t lo = 0, hi = 0;
        base->getMesh(0)->getMinMaxVertexIndex(lo, hi);
        // The minimum covers the mesh's own range only. Over the whole buffer it would be 0.
        EXPECT_EQ(lo, 3u);
        EXPECT_EQ(hi, 11u);
    }
}

TEST_F(M3DBaseTest, MinMaxOfAnEmptyRangeKeepsTheStartValues) {
    const IndexBuffer::EType widths[] = {IndexBuffer::INDEX_16, IndexBuffer::INDEX_32};
    // The start minimum depends on the index width. For 16 bits it is 0x10000, one above the
    // largest index that fits.
    const uint32_t starts[] = {0x10000u, 0x80000000u};
    for (int i = 0; i < 2; ++i) {
        ref_ptr<M3DBase> base = baseWith(meshVertexDescription(), 10, {7, 3, 9}, widths[i], {{0, 3}, {3, 0}});
        uint32_t lo = 1, hi = 1;
        base->getMesh(0)->getMinMaxVertexIndex(lo, hi);
        EXPECT_EQ(lo, 3u);
        EXPECT_EQ(hi, 9u);
        // The two variables still hold 3 and 9 from the first mesh, so this also shows that an
        // empty range overwrites them. It leaves the minimum above the maximum, which is how a
        // caller can tell that there were no indices.
        base->getMesh(1)->getMinMaxVertexIndex(lo, hi);
        EXPECT_EQ(lo, starts[i]);
        EXPECT_EQ(hi, 0u);
    }
}

TEST_F(M3DBaseTest, TrianglesClampIndicesWithoutAlteringTheBuffer) {
    for (const WidthLayout& c : kWidthLayouts) {
        // Index 40 lies far outside the four vertices. It has to be clamped to 3, or the read
        // would run past the vertex buffer.
        ref_ptr<M3DBase> base = baseWith(layoutOf(c.coloured), 4, {0, 1, 2, 3, 40, 1}, c.width, {{0, 6}});
        matrix_t move;
        move.setTrans(10, 0, 0);
        std::vector<IndexedTriangle> tris;
        base->getTriangles(0, move, tris);
        // The second call appends to the first one's output: entries 0 and 1 are moved by 10 in x,
        // entries 2 and 3 are not.
        base->getTriangles(0, matrix_t(), tris);
        ASSERT_EQ(tris.size(), 4u);
        // The index field counts corners over the whole output, across both calls: 0, 3, 6, 9.
        for (size_t i = 0; i < tris.size(); ++i) EXPECT_EQ(tris[i].index, static_cast<int32_t>(3 * i));
        // Vertex 1 has x = 1, and the move adds 10.
        EXPECT_EQ(tris[0].p1.x, 11.0f);
        EXPECT_EQ(tris[1].p0.x, 13.0f);
        EXPECT_EQ(tris[1].p1.x, 13.0f) << "index 40 reads as the last vertex";
        // Triangle 3 is the unmoved copy of (3, 40, 1), so its middle corner is vertex 3 with y =
        // 2 * 3.
        EXPECT_EQ(tris[3].p1.y, 6.0f);
        EXPECT_EQ(indicesOf(base->getIndexBuffer())[4], 40u) << "the index data are left as they were";
    }
}

TEST_F(M3DBaseTest, TrianglesOfAnUnknownLayoutAreZero) {
    // The morph stream layout does hold positions, but getTriangles does not read it. The triangle
    // is still emitted, with zeros in place of vertex 1's x of 1 and vertex 2's z of 6.
    ref_ptr<M3DBase> base = baseWith(morphStreamVertexDescription(), 4, {0, 1, 2}, IndexBuffer::INDEX_16, {{0, 3}});
    std::vector<IndexedTriangle> tris;
    base->getTriangles(0, matrix_t(), tris);
    ASSERT_EQ(tris.size(), 1u);
    EXPECT_EQ(tris[0].p1.x, 0.0f);
    EXPECT_EQ(tris[0].p2.z, 0.0f);
}

TEST_F(M3DBaseTest, VerticesTakeTheirRangeFromTheIndices) {
    for (const WidthLayout& c : kWidthLayouts) {
        // The mesh uses 8, 5, 6, 6, 7, 5, so its vertices span 5 to 8 and four are copied, each
        // once however often it is indexed.
        ref_ptr<M3DBase> base = baseWith(layoutOf(c.coloured), 20, {0, 1, 2, 8, 5, 6, 6, 7, 5}, c.width, {{3, 6}});
        matrix_t move;
        move.setTrans(0, 100, 0);
        // One vertex is already in the list, to show that the call appends and offsets its indices
        // accordingly.
        std::vector<Vertex> vertices(1);
        std::vector<int> ix;
        base->getVertices(0, move, vertices, ix);
        ASSERT_EQ(vertices.size(), 1u + 4u) << "vertices 5 to 8";
        EXPECT_EQ(vertices[1].position.x, 5.0f);
        // Vertex 5 has y = 10, and the move adds 100.
        EXPECT_EQ(vertices[1].position.y, 110.0f);
        EXPECT_EQ(vertices[4].position.x, 8.0f);
        // The normal must not pick up the translation, which would change it if it were
        // transformed as a point.
        EXPECT_EQ(vertices[2].normal.z, 1.0f);
        EXPECT_EQ(vertices[3].tex_coord[0], 0.5f);
        EXPECT_EQ(vertices[3].tex_coord[1], 0.25f);
        // Each index is shifted by the range start and by the size of the list before the call: 8
        // - 5 + 1 = 4, 5 - 5 + 1 = 1, and so on.
        const std::vector<int> expected = {4, 1, 2, 2, 3, 1};
        EXPECT_EQ(ix, expected);
    }
}

TEST_F(M3DBaseTest, RayCastBuildsTheMeshTreeOnce) {
    // One triangle in the z = 0 plane is not possible with (v, 2v, 3v); the
    // vertices make a thin sliver along that line, so cast along it sideways.
    ref_ptr<M3DBase> base = baseWith(meshVertexDescription(), 3, {0, 1, 2}, IndexBuffer::INDEX_16, {{0, 3}});
    {
        ref_ptr<VertexBuffer> vb(renderer_->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "tri", false, 2));
        vb->setVertexDescription(&meshVertexDescription());
        vb->Allocate(3);
        auto* f = static_cast<float*>(vb->LockVertices("fill"));
        // The plain mesh layout has a stride of 44 bytes, which is why the corners below are 11
        // floats apart. Each copy of 12 bytes writes the position alone.
        std::memset(f, 0, 3 * 44);
        const float corners[3][3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
        for (int v = 0; v < 3; ++v) std::memcpy(f + v * 11, corners[v], 12);
        vb->UnlockVertices();
        // The index buffer is the base's own, so the temporary reference keeps it alive while the
        // base swaps its geometry. The swap comes before the first cast on mesh 0, because the
        // tree built by that cast is kept.
        base->setGeometry(vb, ref_ptr<IndexBuffer>(base->getIndexBuffer()));
    }
    // Mesh 5 does not exist, and the cast answers false rather than indexing out of range.
    EXPECT_FALSE(base->raycastMesh(5, Ray{Point3D(1, 1, 5), Point3D(0, 0, -1)}));
    Point3D hit, normal;
    // The ray goes down through (1, 1), inside the triangle since 1 + 1 < 4, and its length of 10
    // carries it past the plane 5 units below.
    ASSERT_TRUE(base->raycastMesh(0, Ray{Point3D(1, 1, 5), Point3D(0, 0, -10)}, hit, normal));
    EXPECT_NEAR(hit.z, 0.0f, 1e-5f);
    M3DBoundNodeTriangleClass* tree = base->getMesh(0)->getTriangleTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(base->raycastMesh(0, Ray{Point3D(1, 1, 5), Point3D(0, 0, -10)}));
    // At (5, 5) the ray passes outside the slanted edge x + y = 4.
    EXPECT_FALSE(base->raycastMesh(0, Ray{Point3D(5, 5, 5), Point3D(0, 0, -10)}));
    EXPECT_EQ(base->getMesh(0)->getTriangleTree(), tree);
}

TEST_F(M3DBaseTest, StaticLightingClampsColoursAndReadsTheBuffersStride) {
    struct Case {
        float value;
        uint8_t stored;
    };
    // Values are clamped to 0 to 1, scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and is
    // stored as 127.
    const Case cases[] = {{2.0f, 255}, {1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {-0.5f, 0}};
    for (bool coloured : {false, true}) {
        ref_ptr<M3DBase> base = baseWith(layoutOf(coloured), 5, {0, 1, 2, 2, 3, 4}, IndexBuffer::INDEX_16, {{0, 6}});
        std::vector<matrix_t> transforms(1);
        // The one transform moves along z only, so x still equals the vertex number and the lambda
        // can use it to pick the case.
        transforms[0].setTrans(0, 0, 7);
        std::vector<Point3D> seen;
        ref_ptr<VertexBuffer> light = base->buildStaticLightingBuffer(
            [&](const Point3D& p, const Point3D& n) {
                seen.push_back(p);
                EXPECT_EQ(n.z, 1.0f);
                const float c = cases[static_cast<int>(p.x)].value;
                return Point4D(c, c, c, 1.0f);
            },
            transforms);
        ASSERT_TRUE(light);
        // The function runs once per vertex, not per index: vertex 2 is indexed twice but seen
        // once.
        ASSERT_EQ(seen.size(), 5u);
        EXPECT_EQ(seen[4].y, 8.0f);
        // Vertex 4 has z = 12, and the transform adds 7.
        EXPECT_EQ(seen[4].z, 19.0f);
        const auto* bytes = static_cast<const uint8_t*>(light->LockVertices("check"));
        for (int v = 0; v < 5; ++v) {
            EXPECT_EQ(bytes[4 * v], cases[v].stored) << v;
            EXPECT_EQ(bytes[4 * v + 3], 255);
        }
        light->UnlockVertices();
        EXPECT_TRUE(base->hasStaticLighting());
    }
}

TEST_F(M3DBaseTest, StaticLightingWithoutFunctionOrFromBytes) {
    ref_ptr<M3DBase> base = baseWith(meshVertexDescription(), 3, {0, 1, 2}, IndexBuffer::INDEX_16, {{0, 3}});
    // An empty function gives opaque white, 3 vertices of 4 bytes, and this does not count as
    // static lighting.
    ref_ptr<VertexBuffer> white = base->buildStaticLightingBuffer(M3DBase::LightingFunction(), {});
    ASSERT_TRUE(white);
    EXPECT_EQ(bytesOf(white.get()), std::vector<uint8_t>(12, 0xFF));
    EXPECT_FALSE(base->hasStaticLighting());
    // The source has 20 bytes but three vertices need only 12, so the tail must be left out.
    // Starting the values at 1 keeps them apart from zeroed memory.
    std::vector<uint8_t> raw(20);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i + 1);
    ref_ptr<VertexBuffer> copied = base->buildStaticLightingBuffer(raw.data(), static_cast<int>(raw.size()));
    ASSERT_TRUE(copied);
    EXPECT_EQ(bytesOf(copied.get()), std::vector<uint8_t>(raw.begin(), raw.begin() + 12));
    EXPECT_TRUE(base->hasStaticLighting());
    // A base without geometry has no vertex count to size the buffer by, so nothing is made.
    ref_ptr<M3DBase> empty(new M3DBase());
    EXPECT_FALSE(empty->buildStaticLightingBuffer(raw.data(), 4));
}

TEST_F(M3DBaseTest, MorphTargetCopiesPositionsAndRefusesShortSources) {
    ref_ptr<M3DBase> base = baseWith(meshVertexDescription(), 4, {0, 1, 2}, IndexBuffer::INDEX_16, {{0, 3}});
    // Three vertices cannot cover the base's four, so the source is refused and no target is
    // added.
    EXPECT_FALSE(base->buildMorphTarget(positions(meshVertexDescription(), 3).get()));
    // This source has more vertices than needed and another stride. The target takes the first
    // four and packs them into its own layout.
    ref_ptr<VertexBuffer> source = positions(coloredMeshVertexDescription(), 6);
    ASSERT_TRUE(base->buildMorphTarget(source.get()));
    VertexBuffer* morph = base->getMorphTarget(0);
    ASSERT_NE(morph, nullptr);
    EXPECT_EQ(morph->GetNumVertices(), 4);
    const auto* f = static_cast<const float*>(morph->LockVertices("check"));
    // A morph vertex is six floats, position then normal, so vertex 3 starts at float 18. Float 19
    // is its y of 6 and float 23 its normal z.
    EXPECT_EQ(f[6 * 3 + 1], 6.0f);
    EXPECT_EQ(f[6 * 3 + 5], 1.0f);
    morph->UnlockVertices();
    // The target is bound as the second vertex stream of each mesh chunk checked here, beside the
    // base vertices in stream 0.
    EXPECT_EQ(base->getMesh(0)->getGeoChunk()->getVertices(1), morph);
    EXPECT_FALSE(base->buildMorphTarget(source.get())) << "one morph target at a time";
    EXPECT_EQ(base->getNumMorphTargets(), 1);
    EXPECT_FALSE(base->buildStaticLightingBuffer(nullptr, 0)) << "no lighting over a morph target";
}

TEST_F(M3DBaseTest, MeshPropertiesFollowTheMaterial) {
    ref_ptr<MaterialConfig> material(new MaterialConfig());
    material->setMaterialName("paint.mcfg");
    material->setEffectName("NoSuchEffect");
    EffectParams params;
    params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0.7f, 0.8f, 0.9f));
    material->setMaterialEffectParams(params);
    // The first three values go to POINT3D_PARAM_0. The fourth and fifth replace x and z of the
    // material's lighting, while its y of 0.8 stays.
    const float five[] = {0.5f, 0.25f, 1.0f, 3.0f, 4.0f};
    ref_ptr<M3DMesh> mesh(new M3DMesh("a", matrix_t(), AABB(), material.get(), five, 5));
    const EffectParams& p = mesh->getGeoChunk()->getEffectParams();
    EXPECT_EQ(p.Get(EffectParams::POINT3D_PARAM_0).y, 0.25f);
    const Point3D lighting = p.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
    EXPECT_EQ(lighting.x, 3.0f);
    EXPECT_EQ(lighting.y, 0.8f);
    EXPECT_EQ(lighting.z, 4.0f);
    EXPECT_EQ(mesh->getMaterialName(), "paint.mcfg");
    // The array is too small on purpose: the call has to put a larger one in its place through the
    // pointer. Whatever the pointer holds afterwards belongs to the caller, who frees it with
    // delete[], so the call must allocate with new[].
    float* values = new float[2];
    int count = 0;
    mesh->getMaterialProperties(&values, count);
    // Four values come back from the five given: the three of POINT3D_PARAM_0 and the x of the
    // lighting.
    ASSERT_EQ(count, 4);
    EXPECT_EQ(values[0], 0.5f);
    EXPECT_EQ(values[2], 1.0f);
    EXPECT_EQ(values[3], 3.0f);
    delete[] values;
    // Two values are too few for the first triple, so neither is applied: the parameter reads 1
    // rather than 0.1, and the lighting stays the material's.
    const float two[] = {0.1f, 0.2f};
    ref_ptr<M3DMesh> plain(new M3DMesh("b", matrix_t(), AABB(), material.get(), two, 2));
    EXPECT_EQ(plain->getGeoChunk()->getEffectParams().Get(EffectParams::POINT3D_PARAM_0).x, 1.0f);
    EXPECT_EQ(plain->getGeoChunk()->getEffectParams().Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.7f);
    // With neither material nor properties the mesh falls back to default names instead of reading
    // through null.
    ref_ptr<M3DMesh> bare(new M3DMesh("c", matrix_t(), AABB(), nullptr, nullptr, 0));
    EXPECT_EQ(bare->getMaterialName(), "default");
    EXPECT_EQ(bare->getEffectName(), M3DMesh::kDefaultEffectName);
}

TEST_F(M3DBaseTest, EnsureLoadedWithoutLoaderFailsWithALog) {
    LogCapture log;
    ref_ptr<M3DBase> base(new M3DBase());
    base->setFileName("media:/lost.m3d");
    // Asking for the loaded buffer starts a build by itself, and without a loader that build ends
    // at once in the failed state.
    EXPECT_EQ(base->getLoadedVertexBuffer(), nullptr);
    EXPECT_TRUE(base->loadError());
    EXPECT_EQ(base->getLoadState(), M3DBase::LOAD_FAILED);
    EXPECT_TRUE(log.has({"lost.m3d", "no file loader"}));
}

// Cooks a base of 30 vertices and 45 16-bit indices into a file, so the tests can go through real
// loading and compare with the source, which stays in original_.
class M3DBaseLoadTest : public M3DBaseTest {
protected:
    void SetUp() override {
        M3DBaseTest::SetUp();
        original_ = makeBase(meshVertexDescription(), 30, 45, IndexBuffer::INDEX_16);
        path_ = writeFile("crate.m3d", cook(*original_, 0));
    }
    // Each call makes a new loader over the same file, since a base may release its loader once it
    // has built.
    ref_ptr<StreamedM3DFileLoader> loader() {
        return ref_ptr<StreamedM3DFileLoader>(new StreamedM3DFileLoader(path_, "", "default.mcfg", 0, 0, 1.0f, 0));
    }
    ref_ptr<M3DBase> original_;
    std::string path_;
};

TEST_F(M3DBaseLoadTest, BlockingBuildCountsAndUnbuildGivesBack) {
    // The counters are static and already include original_, so the test compares with their
    // starting values and not with zero.
    const int bases = M3DBase::getNumM3DBases();
    const int loaded = M3DBase::getNumLoadedM3DBases();
    const int64_t bytes = M3DBase::getNumVBIBBytesAllocated();
    {
        ref_ptr<M3DBase> base(new M3DBase());
        EXPECT_EQ(M3DBase::getNumM3DBases(), bases + 1);
        ASSERT_TRUE(base->initializeStreaming(loader(), false));
        ASSERT_TRUE(base->buildAllResources(false));
        EXPECT_TRUE(base->isLoaded());
        // A base set up without the streaming summary gives up its loader after the build, which
        // is why the rebuild further down has to fail.
        EXPECT_EQ(base->getFileLoader(), nullptr);
        EXPECT_EQ(M3DBase::getNumLoadedM3DBases(), loaded + 1);
        // The geometry takes 30 vertices of 44 bytes and 45 indices of 2 bytes: 1320 + 90 = 1410.
        EXPECT_EQ(M3DBase::getNumVBIBBytesAllocated(), bytes + 30 * 44 + 45 * 2);
        EXPECT_EQ(base->getMeshID("Wheel"), 1);
        // Mesh names are matched with their case.
        EXPECT_EQ(base->getMeshID("wheel"), -1);
        EXPECT_EQ(base->getMesh(1)->getGeoChunk()->getVertices(0), base->getVertexBuffer());
        ASSERT_TRUE(base->unbuildAllResources());
        EXPECT_EQ(base->getLoadState(), M3DBase::LOAD_NOT_BUILT);
        EXPECT_EQ(M3DBase::getNumLoadedM3DBases(), loaded);
        EXPECT_EQ(M3DBase::getNumVBIBBytesAllocated(), bytes);
        // Unbuilding keeps the number of animations but drops their data, so callers must expect
        // null from getAnimation even for a valid index.
        EXPECT_EQ(base->getNumAnimations(), 1);
        EXPECT_EQ(base->getAnimation(0), nullptr);
        // The mesh chunks have to let go of the buffers too, or they would keep the memory alive.
        EXPECT_EQ(base->getMesh(0)->getGeoChunk()->getIndices(), nullptr);
        LogCapture log;
        EXPECT_EQ(base->getLoadedIndexBuffer(), nullptr) << "no loader left to rebuild from";
        EXPECT_TRUE(base->loadError());
    }
    EXPECT_EQ(M3DBase::getNumM3DBases(), bases);
}

TEST_F(M3DBaseLoadTest, SummaryBaseLoadsOnDemandAndIdlesOut) {
    // Declared outside the inner block so that it outlives the base, which still has to take
    // itself out of the set.
    M3DStreamedBaseSet set;
    M3DBase::setStreamedBaseSet(&set);
    const int64_t pending = M3DBase::getNumVBIBBytesPending();
    {
        ref_ptr<M3DBase> base(new M3DBase());
        // With true only the summary is read: mesh and animation counts are known and the bytes
        // count as pending, but there are no buffers yet.
        ASSERT_TRUE(base->initializeStreaming(loader(), true));
        EXPECT_EQ(base->getNumMeshes(), 2);
        EXPECT_EQ(base->getNumAnimations(), 1);
        EXPECT_EQ(base->getAnimation(0), nullptr);
        EXPECT_EQ(base->getVertexBuffer(), nullptr);
        EXPECT_GT(M3DBase::getNumVBIBBytesPending(), pending);
        // No memory manager: the stages run inline on the request.
        ASSERT_NE(base->getLoadedVertexBuffer(), nullptr);
        EXPECT_TRUE(base->isLoaded());
        EXPECT_NE(base->getAnimation(0), nullptr);
        EXPECT_TRUE(set.contains(base.get()));
        EXPECT_EQ(bytesOf(base->getVertexBuffer()), bytesOf(original_->getVertexBuffer()));
        for (int i = 0; i < 60; ++i) set.tick();
        EXPECT_TRUE(base->isLoaded()) << "sixty idle updates keep it";
        // Already loaded, so this request builds nothing and only sets the idle count back to
        // zero.
        base->buildAllResourcesStreamed(5.0f);
        for (int i = 0; i < 60; ++i) set.tick();
        EXPECT_TRUE(base->isLoaded()) << "a request resets the count";
        set.tick();
        EXPECT_EQ(base->getLoadState(), M3DBase::LOAD_NOT_BUILT) << "the sixty-first unbuilds";
        EXPECT_FALSE(set.contains(base.get()));
        EXPECT_EQ(base->getVertexBuffer(), nullptr);
        // Unlike a base built without streaming, this one has kept its loader and can come back
        // after an unbuild.
        ASSERT_NE(base->getLoadedVertexBuffer(), nullptr) << "built again on the next request";
        // Permanent geometry is marked by an idle count of -1, which ticks do not advance, so 100
        // updates pass where 61 would have unloaded it.
        base->makeGeometryPermanent();
        for (int i = 0; i < 100; ++i) set.tick();
        EXPECT_TRUE(base->isLoaded());
        EXPECT_EQ(base->getIdleCounter(), -1);
        base->releaseFileLoader();
        EXPECT_FALSE(set.contains(base.get()));
    }
    // The pending bytes return to their start value once the base is gone.
    EXPECT_EQ(M3DBase::getNumVBIBBytesPending(), pending);
}

TEST_F(M3DBaseLoadTest, StreamedRequestWaitsForTheManagerOnAnEvent) {
    auto manager = std::make_unique<MemoryManager>();
    manager->enableStreaming();
    {
        ref_ptr<M3DBase> base(new M3DBase());
        ASSERT_TRUE(base->initializeStreaming(loader(), true));
        base->setBounds(AABB(Point3D(0, 0, 0), 20.0f, 20.0f, 20.0f));
        // With streaming on, the request is only queued: it answers false and leaves the base
        // pending, where the inline case above finishes during the call.
        EXPECT_FALSE(base->buildAllResourcesStreamed(0.0f));
        EXPECT_TRUE(base->isPending());
        EXPECT_GE(base->getFileLoader()->getPriority(), 1050);
        // This call waits until the queued load is done, so afterwards the base is loaded and its
        // loader is idle or gone.
        ASSERT_NE(base->getLoadedVertexBuffer(), nullptr);
        EXPECT_TRUE(base->isLoaded());
        EXPECT_FALSE(base->getFileLoader() && base->getFileLoader()->inProgress());
        EXPECT_TRUE(base->buildAllResourcesStreamed(0.0f));
    }
    // Streaming is stopped only after the inner block has destroyed the base, so no load for it
    // can still be running.
    EXPECT_TRUE(manager->disableStreaming(true));
    manager.reset();
    // These two values are static and outlive the manager, so they are put back for the tests that
    // follow.
    MemoryManager::used_memory_.store(MemoryManager::kInitialUsedMemory);
    MemoryManageable::unload_under_priority_.store(-1);
}

TEST_F(M3DBaseLoadTest, FailedLoaderEndsInTheFailedState) {
    ref_ptr<M3DBase> base(new M3DBase());
    LogCapture log;
    ref_ptr<StreamedM3DFileLoader> missing(
        new StreamedM3DFileLoader(folder_ / "none.m3d", "", "default.mcfg", 0, 0, 1.0f, 0));
    // Setup succeeds although the file does not exist, because without the summary nothing is read
    // until the build.
    ASSERT_TRUE(base->initializeStreaming(missing, false));
    EXPECT_FALSE(base->buildAllResources(false));
    EXPECT_TRUE(base->loadError());
    // The failure lasts: a later streamed request also answers false.
    EXPECT_FALSE(base->buildAllResourcesStreamed(1.0f));
}

TEST(M3DStreamedBaseSetTest, AnUpdateMayLeaveTheSetWhileItIsTicked) {
    M3DStreamedBaseSet set;
    M3DBase::setStreamedBaseSet(&set);
    {
        ref_ptr<M3DBase> idle(new M3DBase());
        // Adding is idempotent: the second call leaves the size at 1, so a base is updated once
        // per tick.
        set.add(idle.get());
        set.add(idle.get());
        EXPECT_EQ(set.size(), 1u);
        // Not loaded: its update answers false and the tick drops it.
        EXPECT_EQ(set.tick(), 1u);
        // The tick above counted the base as updated even though it was dropped in the same pass,
        // so removal must not upset the walk over the set.
        EXPECT_EQ(set.size(), 0u);
        // Added again so that it is still a member when the block ends and it is destroyed. The
        // set holds a plain pointer, which would dangle if the base did not remove itself.
        set.add(idle.get());
    }
    EXPECT_EQ(set.size(), 0u) << "a base leaves the set when it goes";
    // This test has no fixture to clear the static pointer, and the set is about to go out of
    // scope.
    M3DBase::setStreamedBaseSet(nullptr);
}

}  // namespace

namespace {

// Gives the bases a manager that knows three materials, so a test can tell a material that was
// found from one replaced by the default.
class M3DBaseMaterialTest : public M3DBaseTest {
protected:
    void SetUp() override {
        M3DBaseTest::SetUp();
        for (const char* name : {"void", "default.mcfg", "car_body.mcfg"}) {
            ref_ptr<MaterialConfig> m(new MaterialConfig());
            m->setMaterialName(name);
            m->setEffectName("NoSuchEffect");
            // Materials are filed under their base name, the same form the lookup in the copy test
            // uses.
            materials_.setMaterial(MaterialManager::baseName(name), m);
        }
        // Misses are recorded, so the tests can check both that one was reported and that none
        // was.
        materials_.logInvalidRequests = true;
        M3DBase::setMaterialManager(&materials_);
    }
    void TearDown() override {
        // The manager is a member of the fixture and the pointer to it is static, so it is cleared
        // before the fixture is destroyed.
        M3DBase::setMaterialManager(nullptr);
        M3DBaseTest::TearDown();
    }
    // Two meshes whose materials are the given names, cooked and loaded.
    ref_ptr<M3DBase> loadWith(const char* first, const char* second, M3DLoadingFlags flags) {
        // The second base shares the buffers of the first and differs only in material names. The
        // same flags go to the cook and to the loader, so the file matches what the load asks for.
        ref_ptr<M3DBase> source = makeBase(meshVertexDescription(), 10, 12, IndexBuffer::INDEX_16);
        ref_ptr<M3DBase> named(new M3DBase());
        M3DMeshDesc a = source->getMesh(0)->getDesc();
        M3DMeshDesc b = source->getMesh(1)->getDesc();
        a.material = first;
        b.material = second;
        named->setGeometry(ref_ptr<VertexBuffer>(source->getVertexBuffer()),
                           ref_ptr<IndexBuffer>(source->getIndexBuffer()));
        named->addMesh(a);
        named->addMesh(b);
        const std::string path = writeFile("named.m3d", cook(*named, flags));
        ref_ptr<StreamedM3DFileLoader> loader(new StreamedM3DFileLoader(path, "", "default.mcfg", 0, 0, 1.0f, flags));
        ref_ptr<M3DBase> base(new M3DBase());
        // These are EXPECT and not ASSERT because ASSERT can only be used in functions that return
        // void.
        EXPECT_TRUE(base->initializeStreaming(loader, false));
        EXPECT_TRUE(base->buildAllResources(false));
        return base;
    }
    MaterialManager materials_;
};

// A material loaded before may already ask for vertex colours (or bones) that a mesh cooked from a source of one
// layout does not hold: the copy loads as its source does, in its own layout, rather than failing to be cooked
// anew at every load.
TEST_F(M3DBaseMaterialTest, ACopyOfAOneLayoutSourceLoadsUnderAMaterialAskingAnother) {
    for (EffectParams::EFlagParam flag : {EffectParams::FLAG_3, EffectParams::FLAG_4}) {
        SCOPED_TRACE(flag);
        ref_ptr<MaterialConfig> body = materials_.getMaterial(MaterialManager::baseName("car_body.mcfg"));
        ASSERT_TRUE(body);
        // The parameters are changed in a copy and written back. The flag has to be set before the
        // load, since the case is a material that is already there when the mesh arrives.
        EffectParams params = body->getMaterialEffectParams();
        params.setFlag(flag, true);
        body->setMaterialEffectParams(params);
        ref_ptr<M3DBase> source = makeBase(meshVertexDescription(), 10, 12, IndexBuffer::INDEX_16);
        ref_ptr<M3DBase> named(new M3DBase());
        M3DMeshDesc a = source->getMesh(0)->getDesc();
        a.material = "car_body.mcfg";
        named->setGeometry(ref_ptr<VertexBuffer>(source->getVertexBuffer()),
                           ref_ptr<IndexBuffer>(source->getIndexBuffer()));
        named->addMesh(a);
        CookedSourceRecord record;
        record.path = "/home/player/media/models/cars/racer_body.3ds";
        const std::string path = writeFile("body.m3d", cook(*named, 0, false, 42, &record));
        ref_ptr<StreamedM3DFileLoader> loader(new StreamedM3DFileLoader(path, "", "default.mcfg", 0, 0, 1.0f, 0));
        ref_ptr<M3DBase> base(new M3DBase());
        // Capturing starts before the load so that a complaint about the layout at any stage would
        // be caught.
        LogCapture log;
        ASSERT_TRUE(base->initializeStreaming(loader, false));
        ASSERT_TRUE(base->buildAllResources(false));
        ASSERT_TRUE(base->getVertexBuffer());
        // The material's wish must not change the buffer: layout and bytes are those of the
        // source.
        EXPECT_TRUE(base->getVertexBuffer()->GetVertexDescription().equals(meshVertexDescription()));
        EXPECT_EQ(bytesOf(base->getVertexBuffer()), bytesOf(source->getVertexBuffer()));
        EXPECT_FALSE(log.has({"layout asked for"}));
        // Cleared again so that the second pass asks with its own flag alone.
        params.setFlag(flag, false);
        body->setMaterialEffectParams(params);
    }
}

TEST_F(M3DBaseMaterialTest, DefaultMaterialFlagKeepsOnlyVoid) {
    // The names differ only in case. The exact "void" is kept, while "Void" counts as an ordinary
    // name and gets the default.
    ref_ptr<M3DBase> base = loadWith("void", "Void", M3D_LOAD_DEFAULT_MATERIAL);
    EXPECT_EQ(base->getMesh(0)->getMaterialName(), "void");
    EXPECT_EQ(base->getMesh(1)->getMaterialName(), "default.mcfg");
    EXPECT_TRUE(materials_.getInvalidRequests().empty()) << "no miss is reported under the flag";
}

TEST_F(M3DBaseMaterialTest, UnknownMaterialsAreReportedAndReplaced) {
    LogCapture log;
    ref_ptr<M3DBase> base = loadWith("car_body.mcfg", "nowhere.mcfg", 0);
    EXPECT_EQ(base->getMesh(0)->getMaterialName(), "car_body.mcfg");
    EXPECT_EQ(base->getMesh(0)->getGeoChunk()->getMaterial()->getMaterialName(), "car_body.mcfg");
    EXPECT_EQ(base->getMesh(1)->getMaterialName(), "default.mcfg");
    // Only the unknown name is reported, as a pair of file name without folder and material name
    // as the mesh gave it.
    ASSERT_EQ(materials_.getInvalidRequests().size(), 1u);
    EXPECT_EQ(materials_.getInvalidRequests()[0].first, "named.m3d");
    EXPECT_EQ(materials_.getInvalidRequests()[0].second, "nowhere.mcfg");
}

}  // namespace

namespace {

// One thread adds the same 32 bases over and over while the other ticks. As none of them is
// loaded, each tick drops what it updates, so insertions and removals keep meeting.
TEST(M3DStreamedBaseSetTest, BasesJoinFromAnotherThreadWhileTicking) {
    M3DStreamedBaseSet set;
    std::vector<ref_ptr<M3DBase>> bases;
    // The set is given plain pointers, so this list keeps the bases alive for as long as either
    // thread uses them.
    for (int i = 0; i < 32; ++i) bases.emplace_back(new M3DBase());
    std::atomic<bool> done{false};
    std::thread joiner([&] {
        for (int round = 0; round < 200; ++round) {
            for (const ref_ptr<M3DBase>& b : bases) set.add(b.get());
        }
        done.store(true);
    });
    size_t ticked = 0;
    while (!done.load()) ticked += set.tick();
    // Joined before the final checks, so that no add can slip in after the last tick and the size
    // is stable.
    joiner.join();
    // However many of the 200 rounds ran since the last tick, duplicates are not stored, so at
    // most 32 members are left.
    EXPECT_LE(set.size(), bases.size());
    ticked += set.tick();
    EXPECT_EQ(set.size(), 0u) << "bases that are not loaded leave at their next update";
    // Holds for any interleaving: bases added by the other thread were either updated in the loop
    // or are still there for the last tick.
    EXPECT_GE(ticked, 1u);
}

}  // namespace
