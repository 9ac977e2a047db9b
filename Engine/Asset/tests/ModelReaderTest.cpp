/*
 * Feeds small models built in memory to the OBJ, Milkshape and 3DS readers and checks the
 * vertices, indices, mesh descriptions, animations and log lines that come out. Most tests follow
 * one path: a fixture writer makes the bytes, load() hands them to a reader, and the built buffers
 * are turned back into plain vectors for comparison. Damaged input gets the same treatment: files
 * cut at each byte, counts and lengths that lie, and positions that are not finite. Separate tests
 * cover the choice of reader by path, half floats and the models in the yard's media folder.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/LogCapture.h"
#include "MeshTestSupport.h"
#include "ModelFixtureWriters.h"

#include "Renderer/ManagedTexture2.h"

#include "Asset/ms3d/FBXImportFile.h"
#include "Asset/ms3d/M3DFileDispatch.h"
#include "Asset/ms3d/Max3DSFile.h"
#include "Asset/ms3d/Milkshape3DFile.h"
#include "Asset/ms3d/ModelReaderSupport.h"
#include "Asset/ms3d/OBJFile.h"
#include "d3dximage/HalfFloat.h"

namespace {

using modelio::MeshVertex;

class ModelReaderTest : public MeshFileFixture {
protected:
    // Copies the buffer's bytes into vertices, which is right only while the buffer was built with
    // meshVertexDescription() and its stride equals the size of MeshVertex.
    static std::vector<MeshVertex> verticesOf(VertexBuffer* vb) {
        std::vector<uint8_t> bytes = bytesOf(vb);
        std::vector<MeshVertex> out(bytes.size() / sizeof(MeshVertex));
        if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(MeshVertex));
        return out;
    }
    // Works for each reader with a loadFromBuffer of this shape. The name "model" given here is
    // what the tests on refused positions look for in the log.
    template <typename Reader>
    static bool load(Reader& file, const std::vector<uint8_t>& bytes, float scale = 1.0f, M3DLoadingFlags flags = 0) {
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        return file.loadFromBuffer(reader, 0, 0, scale, flags, "model");
    }
    static std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
};

// Gives a type that EXPECT_EQ can compare and print. The comparison is exact, so it suits values
// that are only moved or negated.
std::array<float, 3> P(const Point3D& p) { return {p.x, p.y, p.z}; }

// Reads three floats. For a tangent, which has four, the last one is checked separately by the
// caller.
void modelReaderExpectNear3(const float* got, float x, float y, float z) {
    EXPECT_NEAR(got[0], x, 1e-5f);
    EXPECT_NEAR(got[1], y, 1e-5f);
    EXPECT_NEAR(got[2], z, 1e-5f);
}

// ---- dispatch ----

TEST(ModelDispatchTest, PathsGetTheReaderOfTheirFirstMatchingExtension) {
    struct Case {
        const char* path;
        const char* reader;
    };
    // An extension counts even when it is not at the end: "a/car.fbx.obj" goes to the FBX reader.
    // Matching respects case, so "a/CAR.OBJ" finds no reader.
    const Case cases[] = {{"a/car.ms3d", "ms3d"}, {"a/car.fbx.obj", "fbx"}, {"a/CAR.FBX", "none"}, {"a/car.3ds", "3ds"},
                          {"a/car.obj", "obj"},   {"a.m3d.obj", "m3d"},     {"a/CAR.OBJ", "none"}, {"a/car.fbx", "fbx"},
                          {"a/car.txt", "none"},  {"x.3ds.obj", "3ds"}};
    for (const Case& c : cases) {
        LogCapture log;
        std::unique_ptr<M3DFile> file(createM3DFile(c.path));
        const std::string want = c.reader;
        // The null test comes first, as a path without a reader gives no object; "other" would
        // reveal a type this list does not know.
        const char* got = !file                                        ? "none"
                          : dynamic_cast<CookedM3D*>(file.get())       ? "m3d"
                          : dynamic_cast<Milkshape3DFile*>(file.get()) ? "ms3d"
                          : dynamic_cast<Max3DSFile*>(file.get())      ? "3ds"
                          : dynamic_cast<OBJFile*>(file.get())         ? "obj"
                          : dynamic_cast<FBXImportFile*>(file.get())   ? "fbx"
                                                                       : "other";
        EXPECT_EQ(want, got) << c.path;
    }
}

// ---- OBJ ----

struct ObjCase {
    const char* name;
    std::string text;
    // Zero-based, while the face lines in the text count from 1.
    std::vector<uint32_t> indices;
    // Compared in both directions: a good file that logs a drop fails as much as a bad one that
    // stays silent.
    bool logsDrop;
};

TEST_F(ModelReaderTest, ObjFacesFromEveryFormOfFaceLine) {
    // Five vertices allow a pentagon and keep index 9 out of range.
    const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 2 0\n";
    // Polygons become a fan around their first corner, so five corners give (0,1,2), (2,3,0) and
    // (3,4,0). A negative index counts back from the vertices read so far: with five vertices -3
    // is 5 - 3 = 2, and a vertex that follows the face line does not shift it.
    const ObjCase cases[] = {
        {"quad", quad + "f 1 2 3 4\n", {0, 1, 2, 2, 3, 0}, false},
        {"slashed words", quad + "f 1/1/1 2/2/2 3/3/3\n", {0, 1, 2}, false},
        {"normal-only words", quad + "f 1//1 2//2 3//3\n", {0, 1, 2}, false},
        {"no final line feed", quad + "f 1 2 3", {0, 1, 2}, false},
        {"CRLF", "v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nf 1 2 3\r\n", {0, 1, 2}, false},
        {"relative", quad + "f -3 -2 -1\n", {2, 3, 4}, false},
        {"relative before later vertices", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -3 -2 -1\nv 5 5 5\n", {0, 1, 2}, false},
        {"pentagon fan", quad + "f 1 2 3 4 5\n", {0, 1, 2, 2, 3, 0, 3, 4, 0}, false},
        {"index past the vertices", quad + "f 1 2 9\nf 1 2 3\n", {0, 1, 2}, true},
        {"index zero", quad + "f 0 1 2\n", {}, true},
        {"relative before the first vertex", "v 0 0 0\nf -1 -2 -3\n", {}, true},
        {"unreadable word", quad + "f a b c\n", {}, true},
        {"two corners", quad + "f 1 2\n", {}, true},
        {"tabs and case", quad + "F 1 2 3\n\tf\t1\t2\t3\n", {0, 1, 2}, false},
    };
    for (const ObjCase& c : cases) {
        LogCapture log;
        OBJFile file;
        // Loading succeeds in all cases; a bad face costs that face and not the file.
        ASSERT_TRUE(load(file, text(c.text))) << c.name;
        ref_ptr<IndexBuffer> ib = file.buildMeshIndexBuffer();
        ASSERT_TRUE(ib) << c.name;
        EXPECT_EQ(indicesOf(ib.get()), c.indices) << c.name;
        // The description must count what the buffer holds, not what the text asked for.
        EXPECT_EQ(file.getMeshDesc(0).index_count, c.indices.size()) << c.name;
        EXPECT_EQ(log.has({"dropped"}), c.logsDrop) << c.name;
    }
}

TEST_F(ModelReaderTest, ObjQuadCubeGivesTwelveTrianglesInsideItsBox) {
    for (const std::string eol : {"\n", "\r\n"}) {
        OBJFile file;
        ASSERT_TRUE(load(file, text(fixtures::objQuadCube(eol))));
        EXPECT_EQ(file.positions().size(), 8u);
        EXPECT_EQ(file.faces().size(), 12u);
        const M3DMeshDesc desc = file.getMeshDesc(0);
        EXPECT_EQ(desc.index_count, 36u);
        EXPECT_EQ(P(desc.bounds.GetMin()), P(Point3D(0, 0, 0)));
        EXPECT_EQ(P(desc.bounds.GetMax()), P(Point3D(1, 1, 1)));
        ref_ptr<IndexBuffer> ib = file.buildMeshIndexBuffer();
        const std::vector<uint32_t> idx = indicesOf(ib.get());
        ASSERT_EQ(idx.size(), 36u);
        // The first face line is "1 4 3 2", zero-based 0, 3, 2, 1, and the fan turns it into
        // (0,3,2) and (2,1,0).
        EXPECT_EQ(std::vector<uint32_t>(idx.begin(), idx.begin() + 6), (std::vector<uint32_t>{0, 3, 2, 2, 1, 0}));
        for (uint32_t i : idx) EXPECT_LT(i, 8u);
    }
}

TEST_F(ModelReaderTest, ObjAxisFlagTurnsPositionsAndTheBoxFollows) {
    // Runs without and with flag 0x8. The text has no face at all, so this also shows that
    // vertices are kept when nothing uses them.
    for (M3DLoadingFlags flags : {0, 0x8}) {
        OBJFile file;
        ASSERT_TRUE(load(file, text("v 1 2 3\nvn 0 0 1\nvt 0.5 0.5\n"), 1.0f, flags));
        // The flag maps (x, y, z) to (-z, y, x).
        const Point3D want = flags ? Point3D(-3, 2, 1) : Point3D(1, 2, 3);
        ASSERT_EQ(file.positions().size(), 1u);
        EXPECT_EQ(P(file.positions()[0]), P(want));
        // With a single vertex the box's lower corner is the vertex itself, so a box taken before
        // the turn would show.
        EXPECT_EQ(P(file.bound().GetMin()), P(want));
        ref_ptr<VertexBuffer> vb = file.buildVertexBuffer(meshVertexDescription());
        ASSERT_TRUE(vb);
        EXPECT_EQ(vb->GetVertexDescription().getStride(), 44);
        const std::vector<MeshVertex> v = verticesOf(vb.get());
        ASSERT_EQ(v.size(), 1u);
        modelReaderExpectNear3(v[0].position, want.x, want.y, want.z);
        // The file gives the normal (0,0,1) and the coordinates (0.5,0.5), yet the buffer holds
        // (0,1,0) and zeros: the vertex gets defaults and not the file's values.
        modelReaderExpectNear3(v[0].normal, 0, 1, 0);
        EXPECT_EQ(v[0].tangent[3], 1.0f);
        EXPECT_EQ(v[0].uv[0], 0);
        EXPECT_EQ(v[0].uv[1], 0);
    }
}

TEST_F(ModelReaderTest, ObjIndexWidthFollowsTheLargestIndex) {
    std::string small = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // 21846 faces make 65538 indices, more than 16 bits can count, but the largest index is 2. The
    // width must follow the value and not the number of indices.
    for (int i = 0; i < 21846; ++i) small += "f 1 2 3\n";
    OBJFile a;
    ASSERT_TRUE(load(a, text(small)));
    ref_ptr<IndexBuffer> ia = a.buildMeshIndexBuffer();
    EXPECT_EQ(ia->GetNumIndices(), 65538);
    EXPECT_EQ(ia->GetType(), IndexBuffer::INDEX_16);

    std::string big;
    // With 65537 vertices the last index is 65536, one more than 16 bits can hold.
    for (int i = 0; i < 65537; ++i) big += "v 0 0 0\n";
    big += "f 1 65536 65537\n";
    OBJFile b;
    ASSERT_TRUE(load(b, text(big)));
    ref_ptr<IndexBuffer> ib = b.buildMeshIndexBuffer();
    EXPECT_EQ(ib->GetType(), IndexBuffer::INDEX_32);
    EXPECT_EQ(indicesOf(ib.get()), (std::vector<uint32_t>{0, 65535, 65536}));
}

TEST_F(ModelReaderTest, ObjCutAtEveryByteKeepsOnlyFacesOfReadVertices) {
    // Relative and absolute faces with a vertex between them, so a cut can fall before, inside or
    // after each kind of line.
    const std::string whole = "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -3 -2 -1\nv 0 1 0\nf 1 3 4 2\n";
    LogCapture log;
    // Runs from the empty file to the whole one, and each must load.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        OBJFile file;
        // An exact copy on the heap, so a read past it is caught.
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
        ASSERT_TRUE(load(file, part));
        const std::vector<uint32_t> idx = indicesOf(file.buildMeshIndexBuffer().get());
        // A face line cut after two corners must vanish and not leave a partial triangle.
        EXPECT_EQ(idx.size() % 3, 0u);
        for (uint32_t i : idx) EXPECT_LT(i, file.positions().size()) << cut;
    }
}

TEST_F(ModelReaderTest, ObjLongLinesDoNotStopTheReading) {
    const std::string comment = "# " + std::string(2000, 'x') + "\n";
    OBJFile file;
    // The last coordinate is 3000 zeros and a 1, one number that must be read whole even though
    // its line is very long.
    ASSERT_TRUE(load(file, text(comment + "v 0 0 0\nv 1 0 0\nv 0 1 " + std::string(3000, '0') + "1\nf 1 2 3\n")));
    EXPECT_EQ(file.positions().size(), 3u);
    EXPECT_EQ(file.faces().size(), 1u);
}

TEST_F(ModelReaderTest, ObjLoadFromFileReadsTheFileOrFailsEmpty) {
    const std::string path = writeFile("cube.obj", text(fixtures::objQuadCube()));
    OBJFile file;
    EXPECT_TRUE(file.loadFromFile(path, 1.0f, 0));
    EXPECT_EQ(file.faces().size(), 12u);
    LogCapture log;
    OBJFile missing;
    EXPECT_FALSE(missing.loadFromFile(folder_ / "missing.obj", 1.0f, 0));
    // A failed load leaves nothing in the reader.
    EXPECT_TRUE(missing.positions().empty());
    EXPECT_TRUE(log.has({"cannot be read"}));
}

// ---- Milkshape ----

TEST_F(ModelReaderTest, MilkshapeWithEveryOptionalSection) {
    fixtures::Ms3dModel m = fixtures::ms3dQuad();
    m.comments = m.vertex_extras = m.joint_extras = m.model_extras = true;
    Milkshape3DFile file;
    // A scale of 3 is passed in, and the reader is expected to report 1: this format is loaded
    // unscaled.
    ASSERT_TRUE(load(file, fixtures::writeMs3d(m), 3.0f));
    EXPECT_EQ(file.getScale(), 1.0f);
    ASSERT_EQ(file.getNumMeshes(), 2);
    EXPECT_EQ(file.groups()[0].comment, "hello");
    EXPECT_EQ(file.modelComment(), "note");
    // Each vertex is written with ids 1, 2, 3 and weights 10, 20, 30; the extra word ends in the
    // vertex number. Looking at vertex 3 proves that the record size is right over the whole list.
    EXPECT_EQ(file.vertices()[3].bone_ids[2], 3);
    EXPECT_EQ(file.vertices()[3].weights[1], 20);
    EXPECT_EQ(file.vertices()[3].extra, 0xABCD0003u);
    EXPECT_EQ(file.joints()[0].colour[1], 0.25f);
    EXPECT_EQ(file.jointSize(), 2.5f);
    EXPECT_EQ(file.transparencyMode(), 2);
    EXPECT_EQ(file.alphaRef(), 0.125f);
    // Key times are kept in frames; colours carry the transparency.
    EXPECT_FLOAT_EQ(file.joints()[0].rotation_keys[0].time, 15.0f);
    // The writer stores 9.0 as the fourth float of each colour and 0.75 as transparency, so 0.75
    // here shows that it was replaced in all four.
    for (const float* c : {file.materials()[0].ambient, file.materials()[0].diffuse, file.materials()[0].specular,
                           file.materials()[0].emissive}) {
        EXPECT_EQ(c[3], 0.75f);
    }

    ref_ptr<IndexBuffer> ib = file.buildMeshIndexBuffer();
    ASSERT_TRUE(ib);
    // Triangles come out group by group: (0,1,2) of "front" and then (0,2,3) of "back", which is
    // why the second mesh starts at index 3.
    EXPECT_EQ(indicesOf(ib.get()), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    const M3DMeshDesc front = file.getMeshDesc(0);
    const M3DMeshDesc back = file.getMeshDesc(1);
    EXPECT_EQ(front.name, "front");
    EXPECT_EQ(front.material, "paint");
    EXPECT_EQ(front.first_index, 0u);
    EXPECT_EQ(front.index_count, 3u);
    EXPECT_EQ(back.name, "back");
    // Its group has material -1.
    EXPECT_EQ(back.material, "");
    EXPECT_EQ(back.first_index, 3u);
    EXPECT_EQ(back.index_count, 3u);
    // The box covers the group's own corners 0, 2 and 3.
    EXPECT_EQ(P(back.bounds.GetMax()), P(Point3D(1, 1, 0)));
    // An index past the last mesh gives an empty description.
    EXPECT_EQ(file.getMeshDesc(2).name, "");

    ref_ptr<VertexBuffer> vb = file.buildVertexBuffer(meshVertexDescription());
    const std::vector<MeshVertex> v = verticesOf(vb.get());
    ASSERT_EQ(v.size(), 4u);
    modelReaderExpectNear3(v[2].position, 1, 1, 0);
    // Vertex 0 is a corner of both triangles: the one visited last wins.
    modelReaderExpectNear3(v[0].normal, 0, 1, 0);
    // Vertex 1 belongs to the first triangle alone and keeps that normal.
    modelReaderExpectNear3(v[1].normal, 0, 0, 1);
    // Stored as half floats and not flipped: vertex 3 has t = 1 in the file and 1 here, unlike the
    // 3DS reader.
    EXPECT_EQ(d3dximage::halfToFloat(v[1].uv[0]), 1.0f);
    EXPECT_EQ(d3dximage::halfToFloat(v[3].uv[1]), 1.0f);
}

TEST_F(ModelReaderTest, MilkshapeOptionalSectionsAbsentOrStrayGiveDefaults) {
    fixtures::Ms3dModel m = fixtures::ms3dQuad();
    // A rate below one is raised to one, so the key at 0.5 seconds lands on frame 0.5 and not on
    // 0.25.
    m.fps = 0.5f;
    Milkshape3DFile plain;
    ASSERT_TRUE(load(plain, fixtures::writeMs3d(m)));
    EXPECT_EQ(plain.framesPerSecond(), 1.0f);
    EXPECT_FLOAT_EQ(plain.joints()[0].rotation_keys[0].time, 0.5f);
    // These are the values that stand in when a file ends after its joints.
    EXPECT_EQ(plain.jointSize(), 1.0f);
    EXPECT_EQ(plain.transparencyMode(), 0);
    EXPECT_EQ(plain.alphaRef(), 0.5f);
    EXPECT_EQ(plain.vertices()[0].extra, 0u);

    // A comment for a group the file lacks is skipped; what follows is read.
    m.comments = m.vertex_extras = m.joint_extras = m.model_extras = true;
    // The model has two groups. The reader must still step over the five letters of the comment,
    // or the model comment and all that follows would be read from the wrong place.
    m.group_comment_index = 5;
    // Version 1 has six bytes per vertex. A reader that took ten would miss the joint size checked
    // at the end.
    m.vertex_extras_version = 1;
    Milkshape3DFile stray;
    ASSERT_TRUE(load(stray, fixtures::writeMs3d(m)));
    EXPECT_EQ(stray.groups()[0].comment, "");
    EXPECT_EQ(stray.modelComment(), "note");
    EXPECT_EQ(stray.vertices()[1].weights[2], 30);
    EXPECT_EQ(stray.vertices()[1].extra, 0u);
    EXPECT_EQ(stray.jointSize(), 2.5f);
}

TEST_F(ModelReaderTest, MilkshapeRefusesOtherVersionsAndIdentifiers) {
    // One below and one above the accepted version 4.
    for (int32_t version : {3, 5}) {
        fixtures::Ms3dModel m = fixtures::ms3dQuad();
        m.version = version;
        Milkshape3DFile file;
        LogCapture log;
        EXPECT_FALSE(load(file, fixtures::writeMs3d(m)));
        EXPECT_TRUE(log.has({"version"}));
    }
    // Spoils one of the ten characters at a time, so a comparison that stops early is noticed.
    for (int i = 0; i < 10; ++i) {
        fixtures::Ms3dModel m = fixtures::ms3dQuad();
        m.identifier[static_cast<size_t>(i)] = 'X';
        Milkshape3DFile file;
        LogCapture log;
        EXPECT_FALSE(load(file, fixtures::writeMs3d(m))) << i;
    }
}

TEST_F(ModelReaderTest, MilkshapeDropsTrianglesAndGroupIndicesThatNameNothing) {
    fixtures::Ms3dModel m = fixtures::ms3dQuad();
    // This makes triangle 1 unusable in both groups that list it.
    m.triangles[1].v[2] = 4;            // one past the vertices
    m.groups[0].triangles = {0, 7, 1};  // 7 is no triangle; 1 is now bad
    LogCapture log;
    Milkshape3DFile file;
    ASSERT_TRUE(load(file, fixtures::writeMs3d(m)));
    EXPECT_TRUE(log.has({"triangles name no vertex"}));
    ref_ptr<IndexBuffer> ib = file.buildMeshIndexBuffer();
    // Group 0 keeps triangle 0 of its three entries, and group 1, which had only triangle 1, ends
    // up empty.
    EXPECT_EQ(indicesOf(ib.get()), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_TRUE(log.has({"dropped"}));
    EXPECT_EQ(file.getMeshDesc(0).index_count, 3u);
    EXPECT_EQ(file.getMeshDesc(1).index_count, 0u);
    ref_ptr<VertexBuffer> vb = file.buildVertexBuffer(meshVertexDescription());
    // Dropping triangles does not remove vertices, so the remaining indices need no renumbering.
    EXPECT_EQ(vb->GetNumVertices(), 4);
}

TEST_F(ModelReaderTest, MilkshapeCutAtEveryByteNeverReadsOutside) {
    fixtures::Ms3dModel m = fixtures::ms3dQuad();
    m.comments = m.vertex_extras = m.joint_extras = m.model_extras = true;
    const std::vector<uint8_t> whole = fixtures::writeMs3d(m);
    // The mandatory part ends after the joints.
    fixtures::Ms3dModel bare = fixtures::ms3dQuad();
    // The optional sections are appended to the same mandatory bytes, so the size of the bare file
    // is the exact border inside the full one.
    const size_t mandatory = fixtures::writeMs3d(bare).size();
    LogCapture log;
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        // An exact copy on the heap, so a read past it is caught.
        std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
        Milkshape3DFile file;
        const bool ok = load(file, part);
        // Below the border each cut must fail. From there on each must load, even in the middle of
        // an optional section.
        EXPECT_EQ(ok, cut >= mandatory) << cut;
        if (ok) {
            ref_ptr<IndexBuffer> ib = file.buildMeshIndexBuffer();
            for (uint32_t i : indicesOf(ib.get())) EXPECT_LT(i, 4u);
        }
    }
    EXPECT_TRUE(log.has({"cut short"}));
}

TEST_F(ModelReaderTest, MilkshapeCountsPastTheDataFail) {
    fixtures::Ms3dModel m = fixtures::ms3dQuad();
    std::vector<uint8_t> bytes = fixtures::writeMs3d(m);
    // The vertex count claims far more vertices than the file holds.
    bytes[14] = 0xFF;
    // Offset 14 follows ten identifier bytes and four version bytes. Both bytes at 0xFF claim
    // 65535 vertices, which at 15 bytes each would need 983025 bytes.
    bytes[15] = 0xFF;
    LogCapture log;
    Milkshape3DFile file;
    EXPECT_FALSE(load(file, bytes));
    EXPECT_TRUE(log.has({"vertex list cut short"}));
}

// ---- 3DS ----

TEST_F(ModelReaderTest, Max3dsSingleTriangleNormalTangentAndAxes) {
    fixtures::Max3dsObject o{"tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1}, {0, 1, 2}, ""};
    Max3DSFile file;
    ASSERT_TRUE(load(file, fixtures::max3dsFile(fixtures::max3dsObject(o))));
    ASSERT_EQ(file.getNumMeshes(), 1);
    // Without a keyframer chunk there is no animation.
    EXPECT_EQ(file.getNumAnimations(), 0);
    const Max3DSObject& obj = file.objects()[0];
    for (int i = 0; i < 3; ++i) {
        // The reader's own lists stay in file axes, with z up; the turn to engine axes happens
        // when the vertex buffer is built.
        EXPECT_EQ(P(obj.normals[static_cast<size_t>(i)]), P(Point3D(0, 0, 1)));
        EXPECT_EQ(P(obj.tangents[static_cast<size_t>(i)]), P(Point3D(-1, 0, 0)));
    }
    const std::vector<MeshVertex> v = verticesOf(file.buildVertexBuffer(meshVertexDescription()).get());
    ASSERT_EQ(v.size(), 3u);
    // File (x, y, z) becomes engine (y, z, x): the normal (0,0,1) turns into (0,1,0), the tangent
    // (-1,0,0) into (0,0,-1) and the position (1,0,0) into (0,0,1).
    for (const MeshVertex& mv : v) {
        modelReaderExpectNear3(mv.normal, 0, 1, 0);
        modelReaderExpectNear3(mv.tangent, 0, 0, -1);
        EXPECT_EQ(mv.tangent[3], 1.0f);
    }
    modelReaderExpectNear3(v[1].position, 0, 0, 1);
    // The second texture coordinate is stored as 1 - v: vertex 2 has v = 1 and gives 0, vertex 0
    // has v = 0 and gives 1.
    EXPECT_EQ(d3dximage::halfToFloat(v[2].uv[1]), 0.0f);
    EXPECT_EQ(d3dximage::halfToFloat(v[0].uv[1]), 1.0f);
}

TEST_F(ModelReaderTest, Max3dsTwoObjectsMaterialsAfterObjectsAndOffsets) {
    Max3DSFile file;
    ASSERT_TRUE(load(file, fixtures::max3dsTwoObjects(), 2.0f));
    ASSERT_EQ(file.getNumMeshes(), 2);
    EXPECT_EQ(file.numVertices(), 7);
    EXPECT_EQ(file.numTriangles(), 2);
    // The second object's face is 1, 2, 3 in the file and is shifted by the first object's three
    // vertices.
    EXPECT_EQ(indicesOf(file.buildMeshIndexBuffer().get()), (std::vector<uint32_t>{0, 1, 2, 4, 5, 6}));
    const M3DMeshDesc a = file.getMeshDesc(0);
    const M3DMeshDesc b = file.getMeshDesc(1);
    EXPECT_EQ(a.name, "first");
    // The material stands after the objects in the file, so its name can be resolved only once the
    // whole editor chunk is read.
    EXPECT_EQ(a.material, "steel");
    // The folder in "maps\steel.tga" is removed.
    EXPECT_EQ(a.diffuse_texture, "steel.tga");
    EXPECT_EQ(a.normal_texture, "steel_n.tga");
    // The object names "none such", which no material in the file defines, so no name is passed
    // on.
    EXPECT_EQ(b.material, "");
    EXPECT_EQ(b.diffuse_texture, "");
    EXPECT_EQ(b.first_index, 3u);
    EXPECT_EQ(b.index_count, 3u);
    EXPECT_EQ(file.getMeshDesc(2).name, "");
    // Object 1 has no mapping: u = x, v = y, stored as 1 - y.
    const std::vector<MeshVertex> v = verticesOf(file.buildVertexBuffer(meshVertexDescription()).get());
    ASSERT_EQ(v.size(), 7u);
    // Vertex 5 is the file vertex (1,1,1). Its u is 1 and not 2, so the made-up mapping uses the
    // position before the load scale of 2.
    EXPECT_EQ(d3dximage::halfToFloat(v[5].uv[0]), 1.0f);
    EXPECT_EQ(d3dximage::halfToFloat(v[5].uv[1]), 0.0f);
    EXPECT_EQ(d3dximage::halfToFloat(v[4].uv[1]), 1.0f);
    EXPECT_EQ(d3dximage::halfToFloat(v[6].uv[1]), 0.0f);
    // Object 0's node: the pose carries its first position key, mapped and scaled.
    float t[3];
    MatrixGetTrans(a.pose, t);
    // The key (1,2,3) turns into (2,3,1) in engine axes, and the scale doubles it.
    modelReaderExpectNear3(t, 4, 6, 2);
    // Clearing removes the meshes but leaves the animation, so a caller can free geometry and
    // build tracks later.
    file.clear();
    EXPECT_EQ(file.getNumMeshes(), 0);
    EXPECT_EQ(file.getNumAnimations(), 1);
}

TEST_F(ModelReaderTest, Max3dsBakingMovesTheNodeIntoTheVertices) {
    Max3DSFile file;
    // Flag 0x10 moves the node's transform out of the pose and into the vertices, so the pose must
    // come back without a translation.
    ASSERT_TRUE(load(file, fixtures::max3dsTwoObjects(), 1.0f, 0x10));
    const M3DMeshDesc a = file.getMeshDesc(0);
    float t[3];
    MatrixGetTrans(a.pose, t);
    modelReaderExpectNear3(t, 0, 0, 0);
    Max3DSFile plain;
    ASSERT_TRUE(load(plain, fixtures::max3dsTwoObjects(), 1.0f, 0));
    const std::vector<MeshVertex> baked = verticesOf(file.buildVertexBuffer(meshVertexDescription()).get());
    const std::vector<MeshVertex> unbaked = verticesOf(plain.buildVertexBuffer(meshVertexDescription()).get());
    // Vertex 0 sits at the origin: baked, it lands on the key position (1, 2, 3).
    modelReaderExpectNear3(unbaked[0].position, 0, 0, 0);
    // Being at the origin, this vertex is not moved by the node's rotation or scale, which leaves
    // the translation alone to compare.
    modelReaderExpectNear3(baked[0].position, 2, 3, 1);
}

TEST_F(ModelReaderTest, Max3dsKeyframerTracksHoldKeysAndApplyTurnsOnce) {
    Max3DSFile file;
    ASSERT_TRUE(load(file, fixtures::max3dsTwoObjects(), 1.0f));
    ASSERT_EQ(file.getNumAnimations(), 1);
    // An index past the last animation gives null.
    EXPECT_EQ(file.buildAnimation(1), nullptr);
    ref_ptr<M3DAnimation> anim = file.buildAnimation(0);
    ASSERT_TRUE(anim);
    ASSERT_EQ(anim->getNumTracks(), 2);
    const M3DAnimationTrack& t0 = anim->tracks_[0];
    // A length of 10 gives samples for frames 0 to 9.
    ASSERT_EQ(t0.positions.size(), 10u);
    EXPECT_EQ(P(t0.positions[0]), P(Point3D(2, 3, 1)));
    // Frame 4 still has the first key exactly: positions are held until the next key and not
    // blended towards it.
    EXPECT_EQ(P(t0.positions[4]), P(Point3D(2, 3, 1)));
    EXPECT_EQ(P(t0.positions[5]), P(Point3D(5, 6, 4)));
    EXPECT_EQ(P(t0.positions[9]), P(Point3D(5, 6, 4)));
    // The key turns 0.5 about file z, engine y, at frame 0, and is then held.
    const float s = std::sin(-0.25f);
    // A quaternion holds half the angle, so a turn of 0.5 gives w = cos(0.25). Frames 1 and 9 must
    // match frame 0; applying the key again at each frame would already give cos(0.5) at frame 1.
    for (size_t f : {size_t{0}, size_t{1}, size_t{9}}) {
        EXPECT_NEAR(t0.rotations[f].x, 0.0f, 1e-6f) << f;
        EXPECT_NEAR(t0.rotations[f].y, s, 1e-6f) << f;
        EXPECT_NEAR(t0.rotations[f].w, std::cos(0.25f), 1e-6f) << f;
    }
    // A node without keys carries its pivot, axis-mapped.
    EXPECT_EQ(P(anim->tracks_[1].positions[3]), P(Point3D(0, 0, 0.5f)));
    // No rotation keys means no turn.
    EXPECT_EQ(anim->tracks_[1].rotations[3].w, 1.0f);
}

TEST_F(ModelReaderTest, Max3dsRotationKeysComposeOnlyAtTheirFrames) {
    using fixtures::Max3dsTrackKey;
    // Angle first, then the axis. The second key sets all five spline bits, so the reader must
    // skip five floats before the angle.
    const std::vector<Max3dsTrackKey> turns = {{0, {0.5f, 0, 0, 1}}, {2, {0.5f, 0, 0, 1}, 0x1F}};
    const auto bytes =
        fixtures::max3dsFile({}, fixtures::max3dsKeyframer(4, {fixtures::max3dsNode({0, 0, 0}, {}, turns, {})}));
    Max3DSFile file;
    ASSERT_TRUE(load(file, bytes));
    ref_ptr<M3DAnimation> anim = file.buildAnimation(0);
    ASSERT_TRUE(anim);
    const auto& r = anim->tracks_[0].rotations;
    ASSERT_EQ(r.size(), 4u);
    EXPECT_NEAR(r[1].w, std::cos(0.25f), 1e-6f);
    // Each key turns on from the last one: 0.5 and 0.5 make 1.0, whose half is 0.5. Frame 1 before
    // it has only the first turn, frame 3 after it keeps both.
    EXPECT_NEAR(r[2].w, std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(r[3].w, std::cos(0.5f), 1e-6f);
}

TEST_F(ModelReaderTest, Max3dsKeyframerLengthIsBounded) {
    struct Case {
        int32_t length;
        size_t frames;
    };
    // Lengths above 3000 are cut to 3000, and zero or less gives no frames. This keeps a number
    // from the file from deciding how much is allocated.
    for (const Case c : {Case{5000, 3000}, Case{0, 0}, Case{-4, 0}, Case{7, 7}}) {
        const auto bytes = fixtures::max3dsFile(
            {}, fixtures::max3dsKeyframer(c.length, {fixtures::max3dsNode({1, 2, 3}, {}, {}, {})}));
        Max3DSFile file;
        ASSERT_TRUE(load(file, bytes));
        ref_ptr<M3DAnimation> anim = file.buildAnimation(0);
        // Even with no frames the animation object exists.
        ASSERT_TRUE(anim);
        EXPECT_EQ(anim->tracks_[0].positions.size(), c.frames) << c.length;
    }
}

TEST_F(ModelReaderTest, Max3dsTextureNamesKeepTheFileNameAndRefuseEscapes) {
    struct Case {
        const char* stored;
        const char* taken;
    };
    // Either kind of slash separates folders. A name is refused as a whole when it has "..", a
    // colon or a leading slash, even if its last part looks harmless: "maps/../x.tga" does not
    // become "x.tga". A path that ends in a slash leaves no name and is refused too.
    const Case cases[] = {{"maps\\steel.tga", "steel.tga"},
                          {"a/b/c.dds", "c.dds"},
                          {"plain.tga", "plain.tga"},
                          {"..\\up.tga", ""},
                          {"maps/../x.tga", ""},
                          {"c:\\art\\x.tga", ""},
                          {"pmedia:/x.tga", ""},
                          {"/etc/x.tga", ""},
                          {"\\\\server\\x.tga", ""},
                          {"maps/", ""}};
    for (const Case& c : cases) {
        LogCapture log;
        fixtures::Max3dsObject o{"tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2}, "m"};
        Max3DSFile file;
        // Here the material comes before the object, the reverse of the two-object file.
        ASSERT_TRUE(load(file, fixtures::max3dsFile(fixtures::cat(
                                   {fixtures::max3dsMaterial("m", c.stored), fixtures::max3dsObject(o)}))));
        EXPECT_EQ(file.getMeshDesc(0).diffuse_texture, c.taken) << c.stored;
        // A line about a refusal must appear exactly when no name is taken.
        EXPECT_EQ(log.has({"refused"}), std::string(c.taken).empty()) << c.stored;
        LogCapture log2;
        // Null is expected for all names, so it is the log that tells a refused name from the
        // others.
        EXPECT_EQ(file.loadTexture("models/", c.stored, false, 0, 0), nullptr);
        if (std::string(c.taken).empty()) {
            EXPECT_TRUE(log2.has({"refused"})) << c.stored;
        }
    }
}

TEST_F(ModelReaderTest, Max3dsLocalAxesAreUndoneAndFlatAxesIgnored) {
    struct Case {
        std::vector<float> axes;
        Point3D second;  // engine position of the file vertex (1, 0, 0)
    };
    const Case cases[] = {
        // Axes moved by (0, 0, 5): vertices are stored in world space and brought back to the object's.
        {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5}, Point3D(0, -5, 1)},
        {std::vector<float>(12, 0.0f), Point3D(0, 0, 1)},
    };
    // With the origin at (0,0,5) the file vertex (1,0,0) becomes (1,0,-5), which is (0,-5,1) in
    // engine axes. Twelve zeros have no inverse, so in that case the vertex stays where the file
    // put it.
    for (const Case& c : cases) {
        fixtures::Max3dsObject o{"tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2}, "", c.axes};
        Max3DSFile file;
        ASSERT_TRUE(load(file, fixtures::max3dsFile(fixtures::max3dsObject(o))));
        const std::vector<MeshVertex> v = verticesOf(file.buildVertexBuffer(meshVertexDescription()).get());
        ASSERT_EQ(v.size(), 3u);
        modelReaderExpectNear3(v[1].position, c.second.x, c.second.y, c.second.z);
    }
}

TEST_F(ModelReaderTest, Max3dsFacesNamingNoVertexAreDropped) {
    // Three vertices, one pair of mapping coordinates, and a second face that names vertex 3, one
    // past the end.
    fixtures::Max3dsObject o{"tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0}, {0, 1, 2, 0, 1, 3, 2, 1, 0}, ""};
    // Faces without a vertex list, so none of their indices can be valid.
    fixtures::Max3dsObject none{"empty", {}, {}, {0, 1, 2}, ""};
    LogCapture log;
    Max3DSFile file;
    ASSERT_TRUE(
        load(file, fixtures::max3dsFile(fixtures::cat({fixtures::max3dsObject(o), fixtures::max3dsObject(none)}))));
    // The faces around the dropped one keep their order and their corners.
    EXPECT_EQ(file.objects()[0].indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 0}));
    EXPECT_TRUE(file.objects()[1].indices.empty());
    EXPECT_TRUE(log.has({"\"tri\"", "dropped"}));
    EXPECT_TRUE(log.has({"\"empty\"", "dropped"}));
    // The short mapping list is completed from the positions.
    EXPECT_EQ(file.objects()[0].tex_coords.size(), 3u);
    // Vertex 1 has no pair in the file, so its u is its x, which is 1.
    EXPECT_EQ(file.objects()[0].tex_coords[1].first, 1.0f);
    EXPECT_TRUE(log.has({"mapping coordinates"}));
}

TEST_F(ModelReaderTest, Max3dsMalformedChunksAreSkippedWithALogLine) {
    fixtures::Max3dsObject o{"tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2}, ""};
    const std::vector<uint8_t> good = fixtures::max3dsFile(fixtures::max3dsObject(o));
    // Offsets: main header 0, version chunk 6 (10 bytes), editor 16, object 22.
    struct Case {
        const char* name;
        // Start of the chunk to damage; the length field follows its two-byte id.
        size_t at;
        uint32_t length;
        bool loads;
        bool keepsObject;
    };
    // Only a bad main chunk fails the load. A bad chunk further in is skipped with its contents,
    // and the file loads without the object.
    const Case cases[] = {{"main below 6", 0, 5, false, false},
                          {"main past the file", 0, 100000, false, false},
                          {"editor below 6", 16, 3, true, false},
                          {"editor zero", 16, 0, true, false},
                          {"editor past its parent", 16, 100000, true, false},
                          {"object past its parent", 22, 100000, true, false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        // Copied bytewise, because the field need not be aligned for a 32-bit write.
        std::memcpy(bytes.data() + c.at + 2, &c.length, 4);
        LogCapture log;
        Max3DSFile file;
        EXPECT_EQ(load(file, bytes), c.loads) << c.name;
        EXPECT_EQ(file.getNumMeshes() == 1, c.keepsObject) << c.name;
        EXPECT_GE(log.count(), 1u) << c.name;
    }
}

TEST_F(ModelReaderTest, Max3dsEightyByteNameWithoutNul) {
    const std::string name(80, 'n');
    fixtures::Max3dsObject o{name, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2}, ""};
    std::vector<uint8_t> bytes = fixtures::max3dsFile(fixtures::max3dsObject(o));
    // Drop the NUL after the name and fix up the three lengths around it.
    const size_t nul = 22 + 6 + 80;
    // The object chunk starts at 22, its header takes 6 bytes and the name 80, so the NUL is at
    // 108. This check makes sure the right byte is erased if the writer's layout changes.
    ASSERT_EQ(bytes[nul], 0);
    bytes.erase(bytes.begin() + static_cast<long>(nul));
    // These three chunks contain the erased byte. The version chunk lies before it and the mesh
    // chunk after it, so their lengths stay.
    for (size_t at : {size_t{0}, size_t{16}, size_t{22}}) {
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + at + 2, 4);
        --length;
        std::memcpy(bytes.data() + at + 2, &length, 4);
    }
    Max3DSFile file;
    ASSERT_TRUE(load(file, bytes));
    ASSERT_EQ(file.getNumMeshes(), 1);
    // The reader has to stop after 80 characters by itself; looking further for a NUL would eat
    // into the mesh chunk.
    EXPECT_EQ(file.getMeshDesc(0).name, name);
    EXPECT_EQ(file.getMeshDesc(0).index_count, 3u);
}

TEST_F(ModelReaderTest, Max3dsCutAtEveryByteNeverReadsOutside) {
    const std::vector<uint8_t> whole = fixtures::max3dsTwoObjects();
    LogCapture log;
    // Stops one short of the whole file, which would load.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
        Max3DSFile file;
        // The main chunk's length then reaches past the data.
        EXPECT_FALSE(load(file, part)) << cut;
        EXPECT_EQ(file.getNumMeshes(), 0);
    }
    // The same cuts with the main length fitted to what is left: whatever is
    // kept names only vertices that exist.
    for (size_t cut = 6; cut < whole.size(); ++cut) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
        const uint32_t length = static_cast<uint32_t>(cut);
        // With the main length made true again, the damage moves to whichever inner chunk the cut
        // went through.
        std::memcpy(part.data() + 2, &length, 4);
        Max3DSFile file;
        ASSERT_TRUE(load(file, part)) << cut;
        const std::vector<uint32_t> idx = indicesOf(file.buildMeshIndexBuffer().get());
        for (uint32_t i : idx) EXPECT_LT(i, static_cast<uint32_t>(file.numVertices())) << cut;
        // Holds even when all objects are lost: a vertex buffer is still built, with zero
        // vertices.
        EXPECT_EQ(file.buildVertexBuffer(meshVertexDescription())->GetNumVertices(), file.numVertices());
        // Null when the cut took the keyframer away. Otherwise the file's length of 10 is the
        // upper limit.
        if (ref_ptr<M3DAnimation> a = file.buildAnimation(0)) {
            EXPECT_LE(a->getNumFrames(), 10);
        }
    }
    EXPECT_TRUE(log.has({"skipped"}));
}

TEST(ModelHalfTest, HalfFloatsRoundTripTheValuesTexturesUse) {
    // All of these are exact in 16 bits, so equality is the right test. 65504 is the largest
    // finite half and 6.1035156e-05, or 2 to the power of -14, the smallest normal one.
    for (float f : {0.0f, 1.0f, -1.0f, 0.5f, 0.25f, 2.0f, 1024.0f, 65504.0f, 6.1035156e-05f, -0.125f}) {
        EXPECT_EQ(d3dximage::halfToFloat(d3dximage::floatToHalf(f)), f) << f;
    }
    EXPECT_EQ(d3dximage::floatToHalf(1.0f), 0x3C00);
    EXPECT_EQ(d3dximage::floatToHalf(-2.0f), 0xC000);
    // Beyond 65504 the result is infinity, 0x7C00, and not the largest number.
    EXPECT_EQ(d3dximage::floatToHalf(1e9f), 0x7C00);
    // Near a third, halves are about 0.00024 apart, so this value can only come back rounded.
    EXPECT_NEAR(d3dximage::halfToFloat(d3dximage::floatToHalf(0.3333f)), 0.3333f, 1e-3f);
}

// ---- positions that are not numbers ----

TEST_F(ModelReaderTest, ObjPositionsThatAreNotFiniteRefuseTheFile) {
    // "1e39" looks like a normal number but exceeds the largest float, about 3.4e38, and so counts
    // as infinite.
    const char* words[] = {"nan", "-nan", "inf", "-infinity", "1e39"};
    for (const char* word : words) {
        for (int axis = 0; axis < 3; ++axis) {
            std::string v[3] = {"0", "1", "2"};
            v[axis] = word;
            const std::string bad = "v " + v[0] + " " + v[1] + " " + v[2] + "\n";
            LogCapture log;
            OBJFile file;
            EXPECT_FALSE(load(file, text("v 0 0 0\nv 1 0 0\n" + bad + "f 1 2 3\n"))) << word << " " << axis;
            EXPECT_TRUE(log.has({"\"model\"", "line 3", "finite"})) << word << " " << axis;
            // The vertices read before the bad line must go as well; a refused file leaves no
            // half-filled reader.
            EXPECT_TRUE(file.positions().empty());
            EXPECT_TRUE(file.faces().empty());
            EXPECT_EQ(file.getMeshDesc(0).index_count, 0u);
        }
    }
    // The largest finite float is still a position.
    OBJFile file;
    EXPECT_TRUE(load(file, text("v 3.4e38 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")));
    EXPECT_EQ(file.positions().size(), 3u);
}

TEST_F(ModelReaderTest, MilkshapePositionsThatAreNotFiniteRefuseTheFile) {
    const float values[] = {NAN, INFINITY, -INFINITY};
    for (float value : values) {
        for (int axis = 0; axis < 3; ++axis) {
            fixtures::Ms3dModel m = fixtures::ms3dQuad();
            ASSERT_GE(m.vertices.size(), 2u);
            // Pointers to the three fields let the loop spoil one coordinate at a time.
            float* xyz[3] = {&m.vertices[1].x, &m.vertices[1].y, &m.vertices[1].z};
            *xyz[axis] = value;
            LogCapture log;
            Milkshape3DFile file;
            EXPECT_FALSE(load(file, fixtures::writeMs3d(m))) << value << " " << axis;
            // The log counts vertices from zero, so the second one is "vertex 1".
            EXPECT_TRUE(log.has({"\"model\"", "vertex 1", "finite"})) << value << " " << axis;
            EXPECT_EQ(file.getNumMeshes(), 0);
        }
    }
}

TEST_F(ModelReaderTest, Max3dsPositionsThatAreNotFiniteAsPlacedRefuseTheFile) {
    struct Case {
        const char* name;
        float value;
        float scale;
    } cases[] = {
        {"not a number", NAN, 1.0f},
        {"infinite", INFINITY, 1.0f},
        {"below every float", -INFINITY, 1.0f},
        // Finite in the file, beyond every float once scaled.
        {"overflowing scale", 3.0e38f, 10.0f},
    };
    for (const Case& c : cases) {
        // The position is judged after scaling: 3.0e38 passes at scale 1 but becomes 3e39 at scale
        // 10, which no float can hold.
        fixtures::Max3dsObject o{"tri", {0, 0, 0, 1, 0, 0, 0, 1, c.value}, {}, {0, 1, 2}, ""};
        LogCapture log;
        Max3DSFile file;
        EXPECT_FALSE(load(file, fixtures::max3dsFile(fixtures::max3dsObject(o)), c.scale)) << c.name;
        EXPECT_TRUE(log.has({"\"model\"", "\"tri\"", "vertex 2", "finite"})) << c.name;
        EXPECT_TRUE(file.objects().empty()) << c.name;
        EXPECT_EQ(file.getNumMeshes(), 0) << c.name;
    }
    // The same large value at scale 1 must load, so the refusal above comes from the scale.
    fixtures::Max3dsObject fine{"tri", {0, 0, 0, 1, 0, 0, 0, 1, 3.0e38f}, {}, {0, 1, 2}, ""};
    Max3DSFile file;
    EXPECT_TRUE(load(file, fixtures::max3dsFile(fixtures::max3dsObject(fine))));
}

#ifdef YARD_MEDIA_FOLDER
// Every drawn 3DS model of the yard and of its turrets names the yard material and a picture that stands beside
// it on every mesh: a mesh without one draws the white fallback in the game.
TEST_F(ModelReaderTest, TheYardsDrawnModelsNameTheirPicturesOnEveryMesh) {
    namespace fs = std::filesystem;
    const fs::path yard(YARD_MEDIA_FOLDER);
    int models = 0;
    // The turrets' folder stands beside the yard's, under the same parent.
    for (const fs::path& folder : {yard, yard.parent_path() / "turrets"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".3ds") continue;
            SCOPED_TRACE(entry.path().string());
            std::ifstream in(entry.path(), std::ios::binary);
            // The extra parentheses keep this from being parsed as the declaration of a function.
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            Max3DSFile file;
            ASSERT_TRUE(load(file, bytes));
            ASSERT_GT(file.getNumMeshes(), 0);
            for (int i = 0; i < file.getNumMeshes(); ++i) {
                const M3DMeshDesc desc = file.getMeshDesc(i);
                EXPECT_EQ(desc.material, "yard") << desc.name;
                EXPECT_FALSE(desc.diffuse_texture.empty()) << desc.name;
                // The picture must be in the same folder as the model, since the reader keeps only
                // the file name.
                EXPECT_TRUE(fs::exists(folder / desc.diffuse_texture)) << desc.name << ": " << desc.diffuse_texture;
            }
            ++models;
        }
    }
    // Without this count, folders holding no models would pass with nothing checked. The number
    // has to change whenever a model is added or removed.
    EXPECT_EQ(models, 15) << "the yard's eight and the turrets' seven";
}
#endif

}  // namespace
