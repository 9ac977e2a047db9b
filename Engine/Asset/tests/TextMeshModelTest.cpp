// Text mesh files: the engine's axes, groups and their relative indices, the
// group bounds, refused files, and agreement with Assimp's reading of the
// same files.
#include <gtest/gtest.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Asset/TextMeshModel.h"
#include "MeshTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace {

// Also used for face corners, whose x, y and z are not a place but the vertex, texture coordinate
// and normal indices, kept as floats.
void expectPoint(const Point3D& p, float x, float y, float z) {
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
}

// Two groups, each given as its vertices, its name, then its faces; the
// second group's faces count on with the file's vertex numbers.
const char* const kTwoGroups =
    "# two boxes' sides\n"
    "v 0 0 0\n"
    "v 1 0 0\n"
    "v 1 1 0\n"
    "v 0 1 0\n"
    "vt 0 0 0\n"
    "vt 1 0 0\n"
    "vt 1 1 0\n"
    "vn 0 0 1\n"
    "g front\n"
    "f 1/1/1 2/2/1 3/3/1\n"
    "f 1/1/1 3/3/1 4/2/1\n"
    "v 2 0 1\n"
    "v 3 0 1\n"
    "v 3 2 1\n"
    "v 2 2 1\n"
    "v 2.5 1 4\n"
    "vt 0 0 0\n"
    "vn 1 0 0\n"
    "vn 0 1 0\n"
    "g back side\n"
    "f 5/4 6/4 7/4 8/4\n"
    "f 5 7 9\n";

class TextMeshModelTest : public MeshFileFixture {
protected:
    std::string write(const std::string& name, const std::string& text) {
        folder_.write(name, text);
        return folder_ / name;
    }
};

// A file position (x, y, z) becomes (-y, z, -x) times the scale, so (1, 2, 3) at scale 2 turns
// into (-4, 6, -2). Texture coordinates take the same turn without the scale. Normals turn
// differently, into (-z, -x, y), which gives (-3, -1, 2). With a single vertex, the bound's
// minimum and maximum and the group's centre all coincide.
TEST_F(TextMeshModelTest, PositionsAndNormalsTakeTheEngineAxesAndPositionsTheScale) {
    TextMeshModel model;
    ASSERT_TRUE(model.load(write("axes.obj", "v 1 2 3\nvt 1 2 3\nvn 1 2 3\ng one\n"), 2.0f, false));
    ASSERT_EQ(model.getGroups().size(), 1u);
    const TextMeshGroup& g = *model.getGroups()[0];
    expectPoint(g.vertices.at(0), -4.0f, 6.0f, -2.0f);
    expectPoint(g.texture_coordinates.at(0), -2.0f, 3.0f, -1.0f);
    expectPoint(g.normals.at(0), -3.0f, -1.0f, 2.0f);
    expectPoint(model.getBound().GetMin(), -4.0f, 6.0f, -2.0f);
    expectPoint(model.getBound().GetMax(), -4.0f, 6.0f, -2.0f);
    expectPoint(g.centre, -4.0f, 6.0f, -2.0f);
    EXPECT_EQ(model.getVertexCount(), 1u);
}

// Index numbers in the file run on across groups, while the loaded corners count from 0 within
// their own group.
TEST_F(TextMeshModelTest, GroupsKeepTheirNamesAndCountTheirIndicesFromZero) {
    TextMeshModel model;
    ASSERT_TRUE(model.load(write("two.obj", kTwoGroups), 1.0f, false));
    ASSERT_EQ(model.getGroups().size(), 2u);
    const TextMeshGroup& front = *model.getGroups()[0];
    const TextMeshGroup& back = *model.getGroups()[1];
    EXPECT_EQ(front.name, "front");
    EXPECT_EQ(back.name, "back side");
    EXPECT_EQ(model.getVertexCount(), 9u);
    // Four faces, one of them with four corners, count three indices each.
    EXPECT_EQ(model.getIndexCount(), 12u);
    ASSERT_EQ(back.faces.size(), 2u);
    const TextMeshFace& quad = *back.faces[0];
    ASSERT_EQ(quad.corners.size(), 4u);
    // "5/4" names the fifth vertex and fourth texture coordinate of the file, the first of its group.
    expectPoint(quad.corners[0], 0.0f, 0.0f, 0.0f);
    // "6/4" is the group's second vertex and its first texture coordinate. No normal is named, and
    // the missing index is stored as 0, just as an index naming the first normal would be.
    expectPoint(quad.corners[1], 1.0f, 0.0f, 0.0f);
    // Vertex 9 of the file less the four of the first group is the fifth of this one, index 4.
    expectPoint(back.faces[1]->corners[2], 4.0f, 0.0f, 0.0f);
    expectPoint(front.faces[0]->corners[1], 1.0f, 1.0f, 0.0f);
    // The front face lies in the file's z = 0 plane: its normal is the file's z axis, the engine's y.
    expectPoint(front.faces[0]->normal, 0.0f, 1.0f, 0.0f);
    // The four corners become (0, 0, 0), (0, 0, -1), (-1, 0, -1) and (-1, 0, 0) on the engine's
    // axes, with their centre at (-0.5, 0, -0.5).
    expectPoint(front.centre, -0.5f, 0.0f, -0.5f);
}

TEST_F(TextMeshModelTest, ACornerWithTwoSlashesIsAVertexAndATextureCoordinate) {
    TextMeshModel model;
    ASSERT_TRUE(model.load(write("slashes.obj",
                                 "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0 0\nvt 0 0 0\nvt 1 1 0\n"
                                 "g s\nf 1//3 2//3 3//3\n"),
                           1.0f, false));
    ASSERT_EQ(model.getGroups().size(), 1u);
    // The third corner is "3//3", which becomes vertex 2, texture coordinate 2 and normal 0. The
    // file holds no normals at all, so taking the last number as a normal would point into an
    // empty list.
    expectPoint(model.getGroups()[0]->faces.at(0)->corners.at(2), 2.0f, 2.0f, 0.0f);
}

// A group comes into being at a "g" line. Without one the vertices and faces still add to the
// model's totals, but no group holds them, so code that walks the groups sees nothing.
TEST_F(TextMeshModelTest, FacesWithoutAClosingNameAndCommentsMakeNoGroup) {
    TextMeshModel model;
    ASSERT_TRUE(model.load(write("open.obj", "# comment\nusemtl stone\n\n   \nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"),
                           1.0f, false));
    EXPECT_TRUE(model.getGroups().empty());
    EXPECT_EQ(model.getVertexCount(), 3u);
    EXPECT_EQ(model.getIndexCount(), 3u);
}

// On the engine's axes the vertices are (0, 0, 0), (-4, 6, -2) and (0, 0, -2). The extents are
// whole side lengths, not halves: 4, 6 and 2.
TEST_F(TextMeshModelTest, GroupBoundsSpanTheVerticesAroundTheirCentre) {
    TextMeshModel model;
    ASSERT_TRUE(model.load(write("bound.obj", "v 0 0 0\nv 2 4 6\nv 2 0 0\ng a\nf 1 2 3\n"), 1.0f, true));
    ASSERT_EQ(model.getGroups().size(), 1u);
    const TextMeshGroup& g = *model.getGroups()[0];
    expectPoint(g.bound.GetCenter(), g.centre.x, g.centre.y, g.centre.z);
    EXPECT_FLOAT_EQ(g.bound.GetExtentX(), 4.0f);
    EXPECT_FLOAT_EQ(g.bound.GetExtentY(), 6.0f);
    EXPECT_FLOAT_EQ(g.bound.GetExtentZ(), 2.0f);
}

// The first "g" closes a group before any vertex was read, and the group is kept with a centre
// that is not a number. Code that uses a group's centre has to allow for that. The vertex read
// afterwards belongs to the second group alone.
TEST_F(TextMeshModelTest, AGroupClosedWithoutVerticesHasNoCentre) {
    TextMeshModel model;
    ASSERT_TRUE(model.load(write("hollow.obj", "g\nv 1 0 0\ng full\n"), 1.0f, false));
    ASSERT_EQ(model.getGroups().size(), 2u);
    EXPECT_TRUE(std::isnan(model.getGroups()[0]->centre.x));
    expectPoint(model.getGroups()[1]->centre, 0.0f, 0.0f, -1.0f);
}

// The spaces after the vertex and the carriage returns of both lines must be dropped, while the
// 400 letters of the name must survive in full, without a carriage return at their end.
TEST_F(TextMeshModelTest, LinesLongerThanAnyBufferAreReadWhole) {
    const std::string name(400, 'n');
    TextMeshModel model;
    ASSERT_TRUE(
        model.load(write("long.obj", "v 1 2 3" + std::string(300, ' ') + "\r\ng " + name + "\r\n"), 1.0f, false));
    ASSERT_EQ(model.getGroups().size(), 1u);
    EXPECT_EQ(model.getGroups()[0]->name, name);
    expectPoint(model.getGroups()[0]->vertices.at(0), -2.0f, 3.0f, -1.0f);
}

// One damaged file: the label for the trace, the file's text, and a fragment the logged error must
// contain. The text is a std::string because one case carries a NUL byte, which would end a plain
// C string early; that case gives its length of 9 for the same reason.
struct RefusedText {
    const char* what;
    std::string text;
    const char* logged;
};

TEST_F(TextMeshModelTest, DamagedFilesAreRefusedWithALoggedErrorAndChangeNothing) {
    // A group with three vertices, one texture coordinate and one normal, so index 4, 2 or 9 in
    // the matching place is just past or well past its list. The cases that append a face to it
    // differ from a sound file in that face alone.
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0 0\nvn 0 0 1\ng t\n";
    const std::vector<RefusedText> cases = {
        {"two corners", tri + "f 1 2\n", "fewer than three"},
        {"vertex past the group", tri + "f 1 2 4\n", "vertex 4"},
        {"vertex zero", tri + "f 0 1 2\n", "vertex 0"},
        {"negative vertex", tri + "f -1 1 2\n", "vertex -1"},
        {"texture coordinate past the list", tri + "f 1/2 2/1 3/1\n", "texture coordinate 2"},
        {"normal past the list", tri + "f 1/1/1 2/1/1 3/1/9\n", "normal 9"},
        {"earlier group's vertex", kTwoGroups + std::string("v 0 0 0\nv 0 0 0\nv 0 0 0\ng c\nf 1 2 3\n"), "vertex 1"},
        {"face before any vertex", "g t\nf 1 2 3\n", "vertex 1"},
        {"not text", std::string("v 0 0 0\0\n", 9), "NUL"},
    };
    for (const RefusedText& c : cases) {
        SCOPED_TRACE(c.what);
        TextMeshModel model;
        // A sound model is loaded first, so that the counts below can show that a failed load
        // keeps the old groups and totals. The log is captured only after this load, so the
        // message found must come from the damaged file.
        ASSERT_TRUE(model.load(write("good.obj", kTwoGroups), 1.0f, false));
        LogCapture log;
        EXPECT_FALSE(model.load(write("bad.obj", c.text), 1.0f, false));
        EXPECT_TRUE(log.has({"bad.obj", c.logged}));
        EXPECT_EQ(model.getGroups().size(), 2u);
        EXPECT_EQ(model.getVertexCount(), 9u);
        EXPECT_EQ(model.getIndexCount(), 12u);
    }
}

TEST_F(TextMeshModelTest, MissingAndOversizedFilesAreRefused) {
    LogCapture log;
    TextMeshModel model;
    EXPECT_FALSE(model.load(folder_ / "missing.obj", 1.0f, false));
    EXPECT_TRUE(log.has({"missing.obj", "could not be read"}));
    const std::string big = write("big.obj", "v 0 0 0\n");
    // Growing the file after writing it reaches one byte over the limit without building the text
    // in memory. Its beginning is still a valid vertex line, so the size is what gets it refused.
    std::filesystem::resize_file(big, TextMeshModel::kMaxFileBytes + 1);
    EXPECT_FALSE(model.load(big, 1.0f, false));
    EXPECT_TRUE(log.has({"big.obj", "refused"}));
    EXPECT_TRUE(model.getGroups().empty());
}

// Assimp reads the same file: every face corner lands on the same position
// once its axes are turned as ours are.
TEST_F(TextMeshModelTest, CornersAgreeWithAssimpsReadingOfTheSameFile) {
    const std::string path = write("agree.obj", kTwoGroups);
    TextMeshModel model;
    ASSERT_TRUE(model.load(path, 2.0f, false));
    Assimp::Importer importer;
    // With flags of 0 Assimp does no post-processing, so the quad stays one face of four corners
    // and both sides list 3 + 3 + 4 + 3 = 13 corners. The importer owns the scene, which is valid
    // only while the importer lives.
    const aiScene* scene = importer.ReadFile(path, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    std::vector<Point3D> theirs, theirNormals;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            for (unsigned k = 0; k < mesh->mFaces[f].mNumIndices; ++k) {
                const aiVector3D& v = mesh->mVertices[mesh->mFaces[f].mIndices[k]];
                // The same turn and scale that load() applies, done here by hand on Assimp's file
                // coordinates.
                theirs.push_back(Point3D(-v.y, v.z, -v.x) * 2.0f);
                if (mesh->HasNormals()) {
                    const aiVector3D& n = mesh->mNormals[mesh->mFaces[f].mIndices[k]];
                    theirNormals.emplace_back(-n.z, -n.x, n.y);
                }
            }
        }
    }
    std::vector<Point3D> ours, ourNormals;
    for (const TextMeshGroup* g : model.getGroups()) {
        for (const TextMeshFace* face : g->faces) {
            for (const Point3D& c : face->corners) {
                // Corners hold group-relative indices as floats, so each is cast back and looked
                // up in its own group. A corner without a normal reads the group's first one; that
                // needs a non-empty list, which both groups have.
                ours.push_back(g->vertices.at(static_cast<size_t>(c.x)));
                ourNormals.push_back(g->normals.at(static_cast<size_t>(c.z)));
            }
        }
    }
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(i);
        expectPoint(ours[i], theirs[i].x, theirs[i].y, theirs[i].z);
    }
    // Assimp gives the normals only of the first group, whose corners all name one.
    ASSERT_GE(theirNormals.size(), 6u);
    // Six is the two triangles of the first group. Later corners in our list may hold the default
    // normal, so they are not compared.
    for (size_t i = 0; i < 6; ++i) expectPoint(ourNormals[i], theirNormals[i].x, theirNormals[i].y, theirNormals[i].z);
}

}  // namespace
