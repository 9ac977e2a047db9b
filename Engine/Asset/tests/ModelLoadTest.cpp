// Model files through the streamed loader into a mesh base, then cooked and
// read back from the cooked copy with the same buffers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/LogCapture.h"
#include "MeshTestSupport.h"
#include "ModelFixtureWriters.h"

#include "Asset/ms3d/StreamedM3DFileLoader.h"

namespace {

// What each source file must give after loading, before and after cooking.
struct ModelCase {
    const char* file;
    int meshes;
    int vertices;
    int indices;
};

class ModelLoadTest : public MeshFileFixture {
protected:
    ref_ptr<M3DBase> loadBase(const std::string& path, M3DLoadingFlags flags) {
        // The checks here do not stop the test, so a base is returned even after a failed load;
        // callers test its buffers before using them.
        ref_ptr<StreamedM3DFileLoader> loader(
            new StreamedM3DFileLoader(path, "media:/tex/", "default.mcfg", 0, 0, 1.0f, flags));
        ref_ptr<M3DBase> base(new M3DBase());
        EXPECT_TRUE(base->buildFromLoader(*loader)) << path;
        EXPECT_FALSE(loader->hasFailed()) << path;
        return base;
    }
};

TEST_F(ModelLoadTest, ModelFilesLoadAndCookToTheSameBuffers) {
    fixtures::Ms3dModel ms3d = fixtures::ms3dQuad();
    // With all sections on, the loader has to get through the optional data as well.
    ms3d.comments = ms3d.vertex_extras = ms3d.joint_extras = ms3d.model_extras = true;
    const std::string cube = fixtures::objQuadCube();
    writeFile("cube.obj", std::vector<uint8_t>(cube.begin(), cube.end()));
    writeFile("quad.ms3d", fixtures::writeMs3d(ms3d));
    writeFile("two.3ds", fixtures::max3dsTwoObjects());
    // The cube's six quads make 12 triangles and 36 indices. The quad has one mesh per group, and
    // the 3DS file adds up 3 and 4 vertices.
    const ModelCase cases[] = {{"cube.obj", 1, 8, 36}, {"quad.ms3d", 2, 4, 6}, {"two.3ds", 2, 7, 6}};
    for (const ModelCase& c : cases) {
        LogCapture log;
        ref_ptr<M3DBase> base = loadBase(folder_ / c.file, 0);
        ASSERT_EQ(base->getNumMeshes(), c.meshes) << c.file;
        ASSERT_NE(base->getVertexBuffer(), nullptr) << c.file;
        ASSERT_NE(base->getIndexBuffer(), nullptr) << c.file;
        EXPECT_EQ(base->getVertexBuffer()->GetNumVertices(), c.vertices) << c.file;
        EXPECT_EQ(base->getIndexBuffer()->GetNumIndices(), c.indices) << c.file;
        // The cooked copy is written as "cube.obj.m3d" and so on, and goes back through the same
        // loadBase.
        const std::string cooked = writeFile(std::string(c.file) + ".m3d", cook(*base, 0));
        ref_ptr<M3DBase> again = loadBase(cooked, 0);
        ASSERT_NE(again->getVertexBuffer(), nullptr) << c.file;
        ASSERT_NE(again->getIndexBuffer(), nullptr) << c.file;
        // Compared byte for byte, with no tolerance: cooking must not recompute or round a vertex.
        EXPECT_EQ(bytesOf(again->getVertexBuffer()), bytesOf(base->getVertexBuffer())) << c.file;
        EXPECT_EQ(indicesOf(again->getIndexBuffer()), indicesOf(base->getIndexBuffer())) << c.file;
        EXPECT_EQ(again->getNumMeshes(), c.meshes) << c.file;
    }
}

}  // namespace
