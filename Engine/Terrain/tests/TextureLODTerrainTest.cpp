// The texture LOD terrain: its shared grid, the selection over the fixed
// square, the section level of a node, and the section textures found for
// a node in a sparse full-size database.
#include <gtest/gtest.h>

#include <d3d9_platform.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/MemoryManager.h"
#include "Kernel/Intersection.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Terrain/TextureLODTerrain.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"
#include "TerrainTestScene.h"

namespace {

using Node = TextureLODTerrain::QuadTreeNode;
using DB = TerrainSectionDatabase;

// A camera at eye looking along dir (not straight up or down).
ref_ptr<terrain_test::StillCamera> camera(const Point3D& eye, const Point3D& dir) {
    // The direction must have a horizontal part, which is why the views downwards in these tests
    // add 0.3 along z.
    return terrain_test::aimedCamera(eye, dir, 30000.0f);
}

// The grid's reference-device buffers keep their contents readable.
class TextureLODTerrainTest : public ::testing::Test {
protected:
    // The device kind and adapter configuration are global and are read when the renderer is made,
    // so they come first. The terrain follows the renderer, whose device its grid buffers belong
    // to.
    void SetUp() override {
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
        platform::d3d9::setAdapterConfig(platform::d3d9::defaultAdapterConfig());
        renderer_ = std::make_unique<RendererXBox>();
        ASSERT_TRUE(renderer_->initialize(1280, 720, nullptr, false, 256, AbstractRenderer::TEXTURE_QUALITY_MEDIUM,
                                          false, false, false));
        terrain_ = new TextureLODTerrain();
    }
    // The terrain goes first, while the device that made its buffers still exists.
    void TearDown() override {
        terrain_ = nullptr;
        renderer_.reset();
        platform::d3d9::clearDeviceKind();
    }
    std::unique_ptr<RendererXBox> renderer_;
    ref_ptr<TextureLODTerrain> terrain_;
};

TEST_F(TextureLODTerrainTest, TheSharedGridIsA67By67CoverWithASkirtRing) {
    ASSERT_TRUE(terrain_->getUniformGeochunk());
    const ref_ptr<VertexBuffer>& vb = terrain_->getVertexBuffer();
    ASSERT_TRUE(vb);
    EXPECT_STREQ(vb->getDbgName(), "UniformTerrainChunk");
    // 67 * 67 = 4489 vertices: 65 a side for 64 cells, plus a ring of one on each side. The stride
    // of 12 is three floats.
    ASSERT_EQ(vb->GetNumVertices(), 4489);
    EXPECT_EQ(vb->GetVertexDescription().getStride(), 12);
    const auto* v = static_cast<const float*>(vb->LockVertices("test"));
    ASSERT_NE(v, nullptr);
    const struct {
        int i, j;
        float u, offset, w;
    } cases[] = {{0, 0, 0, -20, 0},
                 {1, 1, 0, 0, 0},
                 {66, 66, 1, -20, 1},
                 {33, 1, 0, 0, 0.5f},
                 {1, 65, 1, 0, 0},
                 {0, 33, 0.5f, -20, 0},
                 {34, 17, 0.25f, 0, 33.0f / 64.0f}};
    // Vertex (i, j) lies at i * 67 + j; j gives the first float and i the third, each as (index -
    // 1) / 64 clamped to 0..1. For (34, 17) that is 16 / 64 = 0.25 and 33 / 64. Ring vertices
    // repeat the border position 20 units lower, which forms the skirt.
    for (const auto& c : cases) {
        const float* p = v + 3 * (c.i * 67 + c.j);
        EXPECT_FLOAT_EQ(p[0], c.u) << c.i << ", " << c.j;
        EXPECT_FLOAT_EQ(p[1], c.offset) << c.i << ", " << c.j;
        EXPECT_FLOAT_EQ(p[2], c.w) << c.i << ", " << c.j;
    }
    vb->UnlockVertices();
    const ref_ptr<IndexBuffer> ib = terrain_->getPatchedIndexBuffer();
    ASSERT_TRUE(ib);
    // 66 * 66 cells less the 4 corners leave 4352, and at two triangles of three indices each that
    // makes 26112.
    ASSERT_EQ(ib->GetNumIndices(), 26112);
    const auto* idx = static_cast<const uint16_t*>(ib->LockIndices());
    ASSERT_NE(idx, nullptr);
    // Column 0 leaves out its first and last (corner) cells: the first is (0, 1), a = 67.
    const uint16_t first[6] = {67, 134, 68, 134, 135, 68};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(idx[k], first[k]) << k;
    // The last written cell is (65, 64): a = 65 + 67 * 64.
    const uint16_t a = 65 + 67 * 64;
    const uint16_t last[6] = {a,
                              static_cast<uint16_t>(a + 67),
                              static_cast<uint16_t>(a + 1),
                              static_cast<uint16_t>(a + 67),
                              static_cast<uint16_t>(a + 68),
                              static_cast<uint16_t>(a + 1)};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(idx[26112 - 6 + k], last[k]) << k;
    // The highest index comes from cell (64, 65): a = 64 + 67 * 65 = 4419, and a + 68 = 4487. It
    // is not in the last cell written, so the whole buffer is searched.
    std::set<uint16_t> used(idx, idx + 26112);
    EXPECT_EQ(*used.rbegin(), 4488 - 1);  // the far corner vertex is left out with its cell
    ib->UnlockIndices();
}

// The level is how often 256 can be doubled within the width, rounded down and held to 0..5. So
// 600 gives 1, as 512 fits and 1024 does not, and 16384 would give 6 but stops at 5.
TEST(TextureLODTerrainLevels, ANodeWidthGivesItsSectionLevel) {
    const struct {
        int width, level;
    } cases[] = {{64, 0},   {256, 0},  {257, 0},  {600, 1},  {512, 1},
                 {1024, 2}, {2048, 3}, {4096, 4}, {8192, 5}, {16384, 5}};
    for (const auto& c : cases) EXPECT_EQ(TextureLODTerrain::getTexLevelForNodeWidth(c.width), c.level) << c.width;
}

TEST_F(TextureLODTerrainTest, AboveTheOriginTheRootIsSplitToTheSmallestNodesNearTheCamera) {
    const ref_ptr<terrain_test::StillCamera> c = camera(Point3D(10.0f, 200.0f, 10.0f), Point3D(0.0f, -1.0f, 0.3f));
    terrain_->update(c.get(), 0.0f);
    const std::vector<Node>& nodes = terrain_->getVisibleNodes();
    ASSERT_FALSE(nodes.empty());
    EXPECT_LE(nodes.size(), 240u);
    // Starts above any possible width, so the first node replaces it.
    int smallest = 1 << 20, largest = 0;
    bool underEye = false;
    for (const Node& n : nodes) {
        smallest = std::min(smallest, n.width());
        largest = std::max(largest, n.width());
        EXPECT_EQ(n.width(), n.max_z - n.min_z);
        EXPECT_FLOAT_EQ(n.box.GetMax().y, 5000.0f);
        // The error size shrinks with the width: a node of 64 has 16 * 64 / 16384 = 0.0625.
        EXPECT_FLOAT_EQ(n.error_size * static_cast<float>(16384 / n.width()), 16.0f);
        // Only nodes of 65 or less that would want a split carry the two flags.
        EXPECT_EQ(n.flag0, n.flag1) << n.number;
        if (n.flag0) {
            EXPECT_LE(n.width(), 65) << n.number;
        }
        // The lower bounds are inclusive and the upper ones exclusive, so a point on a shared edge
        // belongs to one node only.
        if (n.min_x <= 10 && n.max_x > 10 && n.min_z <= 10 && n.max_z > 10) {
            underEye = true;
            // Halving the root width of 16384 eight times gives 64, the first width that is not
            // above 65 and so is not split further.
            EXPECT_EQ(n.width(), 64);
            EXPECT_TRUE(n.flag0);
        }
    }
    EXPECT_TRUE(underEye);
    EXPECT_EQ(smallest, 64);
    EXPECT_GT(largest, 64);
}

TEST_F(TextureLODTerrainTest, NodesBehindTheCameraAreNeitherSplitNorListed) {
    // Looking north (+z) from the south edge, level with the ground.
    const ref_ptr<terrain_test::StillCamera> c = camera(Point3D(0.0f, 100.0f, -4000.0f), Point3D(0.0f, -0.2f, 1.0f));
    terrain_->update(c.get(), 0.0f);
    const std::vector<Node>& nodes = terrain_->getVisibleNodes();
    ASSERT_FALSE(nodes.empty());
    // Allows 200 units behind the eye; a node that ends further back must not be in the list.
    for (const Node& n : nodes) EXPECT_GT(n.max_z, -4000 - 200) << n.number;
    // The node numbers follow their parents': 4n + 1 .. 4n + 4.
    for (const Node& n : nodes) {
        // The root has no parent to derive its place from.
        if (n.number == 0) continue;
        const int parent = (n.number - 1) / 4;
        const int k = (n.number - 1) % 4;
        const int w = n.width();
        // An odd child number means the half with the greater x, whose low edge is no multiple of
        // the parent's width. A node of width 64 at x = 64 leaves 64 when divided by 128, so its
        // child number must be odd.
        EXPECT_EQ(n.min_x % (2 * w) == 0 || (n.min_x + 8192) % (2 * w) == 0 ? 0 : 1, k % 2) << parent;
    }
}

TEST_F(TextureLODTerrainTest, WithoutACameraNothingChangesAndRaysFindNothing) {
    terrain_->update(camera(Point3D(0, 300, 0), Point3D(0, -1, 0.3f)).get(), 0.0f);
    const size_t before = terrain_->getVisibleNodes().size();
    // A null camera keeps the last selection instead of clearing it.
    terrain_->update(nullptr, 0.0f);
    EXPECT_EQ(terrain_->getVisibleNodes().size(), before);
    EXPECT_TRUE(terrain_->intersectRay(Ray{Point3D(0, 100, 0), Point3D(0, -1, 0)}).empty());
    // The database in this height field has not been opened, so the calls below must fail cleanly
    // and not reach for sections.
    HeightFieldT<TerrainSectionDatabase> heights;
    EXPECT_FALSE(terrain_->load(&heights));
    // Loaded but closed: no textures and no requests.
    Point4D rect;
    Node node;
    node.min_x = node.min_z = 0;
    node.max_x = node.max_z = 64;
    EXPECT_FALSE(terrain_->getDetailHeightTexture(node, rect));
    EXPECT_FALSE(terrain_->cacheDetailTexturesForNode(node));
}

// A sparse full-size database with the resident level-5 section written.
class TextureLODSectionTest : public TextureLODTerrainTest {
protected:
    static constexpr size_t kSection = DB::kSectionBytes;
    // Builds the two database files at full size but writes only the resident section. The rest
    // are holes that read as zeros, so the files stay small on disk where the file system supports
    // it, and any section can still be loaded.
    void SetUp() override {
        TextureLODTerrainTest::SetUp();
        createPlainIOEngine();
        resources_ = std::make_unique<ResourceEngine>();
        const std::string base = folder_.path() + "/world";
        for (const char* ext : {".dhf", ".dmm"}) {
            const int fd = ::open((base + ext).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(DB::kSectionCount * kSection)), 0);
            const std::vector<uint8_t> bytes(kSection, 7);
            ASSERT_EQ(::pwrite(fd, bytes.data(), kSection, static_cast<off_t>(DB::kResidentSection * kSection)),
                      static_cast<ssize_t>(kSection));
            ::close(fd);
        }
        heights_ = std::make_unique<HeightFieldT<TerrainSectionDatabase>>();
        // The database needs the memory manager for its section loads, so it is set before
        // opening.
        heights_->getDatabase().setMemoryManager(&memory_);
        ASSERT_TRUE(heights_->getDatabase().openDatabase(base + ".dhf"));
        // The result is false even with an open database, yet the terrain does use these heights:
        // the tests below get their textures through it.
        EXPECT_FALSE(terrain_->load(heights_.get()));
    }
    // Finishes outstanding loads first, since they work on the database that is destroyed next.
    // The file engine goes after everything that reads through it.
    void TearDown() override {
        memory_.finishAllOneShots();
        heights_.reset();
        resources_.reset();
        IOEngine::deleteInstance();
        TextureLODTerrainTest::TearDown();
    }
    // The sum is computed as int and narrowed again. Any node within the square from -8192 to 8192
    // fits into 16 bits.
    static Node nodeAt(int16_t x, int16_t z, int16_t width) {
        Node n;
        n.min_x = x;
        n.min_z = z;
        n.max_x = static_cast<int16_t>(x + width);
        n.max_z = static_cast<int16_t>(z + width);
        return n;
    }
    DB& db() { return heights_->getDatabase(); }

    TempFolder folder_{"tarvisk_texture_lod"};
    MemoryManager memory_;
    std::unique_ptr<ResourceEngine> resources_;
    std::unique_ptr<HeightFieldT<TerrainSectionDatabase>> heights_;
};

TEST_F(TextureLODSectionTest, ANodeTakesTheCoarsestTextureThereIsAndAsksForItsOwnLevel) {
    const Node node = nodeAt(0, 0, 64);
    Point4D rect;
    const ref_ptr<Texture2> texture = terrain_->getDetailHeightTexture(node, rect);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture.get(), db().getSectionTexture(DB::kResidentSection, DB::HEIGHTS).get());
    // At level 5 the corner (8192, 8192) of the grid is texel 256, 256; 32 world units a texel.
    EXPECT_FLOAT_EQ(rect.x, 256.0f);
    EXPECT_FLOAT_EQ(rect.y, 256.0f);
    EXPECT_FLOAT_EQ(rect.z, 32.0f);
    // The fourth component is the node's share of the section's width; at level 5 one section
    // spans the whole 16384 units.
    EXPECT_FLOAT_EQ(rect.w, 64.0f / 16384.0f);
    // One request, for the node's own level only.
    const int own = db().getSectionID(8192, 8192, 0);
    // The load may be waiting or already done, depending on timing, so either state counts as a
    // request.
    EXPECT_TRUE(db().isTextureSectionPending(own, DB::HEIGHTS) || db().isTextureSectionCached(own, DB::HEIGHTS));
    for (int level = 1; level < 5; ++level) {
        const int id = db().getSectionID(8192, 8192, level);
        EXPECT_FALSE(db().isTextureSectionPending(id, DB::HEIGHTS)) << level;
    }
    // Runs the waiting loads to their end, which makes the next lookup predictable.
    memory_.finishAllOneShots();
    // Once loaded, the node's own section serves it.
    const ref_ptr<Texture2> fine = terrain_->getDetailHeightTexture(node, rect);
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine.get(), db().getSectionTexture(own, DB::HEIGHTS).get());
    EXPECT_FLOAT_EQ(rect.x, 0.0f);
    EXPECT_FLOAT_EQ(rect.z, 1.0f);
    // A finest section is 512 units wide at one unit a texel. The corner 8192 is a multiple of
    // 512, so the node starts at texel 0 and takes an eighth of the width.
    EXPECT_FLOAT_EQ(rect.w, 64.0f / 512.0f);
}

TEST_F(TextureLODSectionTest, ANodesRequestAsksForBothContentsOfItsLevel) {
    const Node node = nodeAt(-1024, 512, 512);
    ASSERT_TRUE(terrain_->cacheDetailTexturesForNode(node));
    // The z coordinate comes first, then x, both moved by 8192 so that the grid starts at 0. The
    // node is placed off the diagonal so that swapping the two would be noticed.
    const int id = db().getSectionID(512 + 8192, -1024 + 8192, 1);
    for (DB::DataContentType type : {DB::HEIGHTS, DB::MATERIALS}) {
        EXPECT_TRUE(db().isTextureSectionPending(id, type) || db().isTextureSectionCached(id, type)) << type;
    }
    memory_.finishAllOneShots();
    Point4D rect;
    const ref_ptr<Texture2> materials = terrain_->getDetailMaterialTexture(node, rect);
    ASSERT_TRUE(materials);
    EXPECT_EQ(materials.get(), db().getSectionTexture(id, DB::MATERIALS).get());
    // Level 1: 1024 world units a section, two a texel; the corner lies 512 into its section.
    EXPECT_FLOAT_EQ(rect.x, 0.0f);
    EXPECT_FLOAT_EQ(rect.y, 256.0f);
    EXPECT_FLOAT_EQ(rect.z, 2.0f);
    EXPECT_FLOAT_EQ(rect.w, 0.5f);
}

TEST_F(TextureLODSectionTest, InvalidatingARectangleDropsTheTexturesOfItsFinestSections) {
    const Node node = nodeAt(0, 0, 64);
    ASSERT_TRUE(terrain_->cacheDetailTexturesForNode(node));
    memory_.finishAllOneShots();
    const int id = db().getSectionID(8192, 8192, 0);
    ASSERT_TRUE(db().isTextureSectionCached(id, DB::HEIGHTS));
    // 2048 units further along x, which is four of the finest sections away and well clear of the
    // rectangle.
    const int beside = db().getSectionID(8192, 8192 + 2048, 0);
    terrain_->invalidateCache(10.0f, 10.0f, 20.0f, 20.0f);
    EXPECT_FALSE(db().isTextureSectionCached(id, DB::HEIGHTS));
    // Invalidating also marks the section as changed, besides dropping its texture.
    EXPECT_TRUE(db().isSectionChanged(id, DB::HEIGHTS));
    EXPECT_FALSE(db().isSectionChanged(beside, DB::HEIGHTS));
    // A rectangle far outside the square only reaches the clamped edge sections.
    terrain_->invalidateCache(-1e30f, -1e30f, -1e30f, -1e30f);
    EXPECT_TRUE(db().isSectionChanged(0, DB::HEIGHTS));
}

TEST_F(TextureLODSectionTest, TheDatabaseHeightfieldReadsAndWritesTheFinestLevel) {
    EXPECT_EQ(heights_->getWidth(), 16384u);
    LogCapture log;
    // The size is fixed by the database, so only a request for the size it already has is
    // accepted.
    EXPECT_FALSE(heights_->resize(100, 100));
    EXPECT_TRUE(log.has({"is refused"}));
    EXPECT_TRUE(heights_->resize(16384, 16384));
    heights_->setHeightAt(3, 5, 12.5f);
    EXPECT_FLOAT_EQ(heights_->getHeightAt(3, 5), 12.5f);
    // The linear index runs along rows of 16384, so column 3 of row 5 is 5 * 16384 + 3. Both ways
    // of reading must see the same sample.
    EXPECT_FLOAT_EQ(*heights_->getDataAt(5 * 16384 + 3), 12.5f);
    EXPECT_TRUE(db().isSectionChanged(0, DB::HEIGHTS));
    // Column 16384 is one past the last; such a read gives 0 and does not wrap into the next row.
    EXPECT_FLOAT_EQ(heights_->getHeightAt(16384, 0), 0.0f);
}

}  // namespace
