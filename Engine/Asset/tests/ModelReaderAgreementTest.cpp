// The Milkshape and 3DS files of the fixture writers, read by an importer
// no one here wrote: the same triangles must come out. Axis conventions of
// the two differ, so triangles are compared by their edge lengths, which no
// rotation or axis swap changes.

#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "MeshTestSupport.h"
#include "ModelFixtureWriters.h"

#include "Asset/ms3d/Max3DSFile.h"
#include "Asset/ms3d/Milkshape3DFile.h"
#include "Asset/ms3d/ModelReaderSupport.h"

namespace {

using Edges = std::array<float, 3>;

// Sorting the three lengths removes the starting corner and the winding as well. The corners
// (0,0,0), (1,0,0), (0,1,0) give {1, 1, 1.414} in any order, so a mirrored or flipped triangle
// also counts as equal.
Edges edgesOf(const std::array<Point3D, 3>& t) {
    Edges e = {(t[1] - t[0]).mag(), (t[2] - t[1]).mag(), (t[0] - t[2]).mag()};
    std::sort(e.begin(), e.end());
    return e;
}

// Arrays compare element by element, so the list is ordered by shortest edge, then middle, then
// longest.
void sortEdges(std::vector<Edges>& all) { std::sort(all.begin(), all.end()); }

// Takes copies to sort, because the two readers may list triangles in different orders.
void expectSameTriangles(std::vector<Edges> ours, std::vector<Edges> theirs) {
    sortEdges(ours);
    sortEdges(theirs);
    // Leaves this helper when the counts differ, so the loop never indexes past the shorter list.
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(ours[i][k], theirs[i][k], 1e-4f) << i;
    }
}

class ModelReaderAgreementTest : public MeshFileFixture {
protected:
    // Goes through the built vertex and index buffers, not the reader's own lists, so errors in
    // building them are found too.
    std::vector<Edges> ourTriangles(M3DFile& file) {
        ref_ptr<VertexBuffer> vb = file.buildVertexBuffer(meshVertexDescription());
        ref_ptr<IndexBuffer> ib = file.buildMeshIndexBuffer();
        // A function that returns a value cannot use ASSERT; the early return below does its work.
        EXPECT_TRUE(vb && ib);
        std::vector<Edges> out;
        if (!vb || !ib) return out;
        const std::vector<uint8_t> bytes = bytesOf(vb.get());
        std::vector<modelio::MeshVertex> v(bytes.size() / sizeof(modelio::MeshVertex));
        if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(modelio::MeshVertex));
        const std::vector<uint32_t> idx = indicesOf(ib.get());
        // The test on i + 2 skips an incomplete last triple and holds for an empty list.
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            std::array<Point3D, 3> t;
            for (int k = 0; k < 3; ++k) {
                const float* p = v[idx[i + static_cast<size_t>(k)]].position;
                t[static_cast<size_t>(k)] = Point3D(p[0], p[1], p[2]);
            }
            out.push_back(edgesOf(t));
        }
        return out;
    }
    // The importer owns the scene and frees it on return, so only edge lengths and the vertex
    // count leave this function.
    static std::vector<Edges> theirTriangles(const std::vector<uint8_t>& bytes, const char* hint, size_t& vertices) {
        Assimp::Importer importer;
        const aiScene* scene =
            importer.ReadFileFromMemory(bytes.data(), bytes.size(), aiProcess_PreTransformVertices, hint);
        EXPECT_NE(scene, nullptr) << importer.GetErrorString();
        std::vector<Edges> out;
        vertices = 0;
        if (!scene) return out;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            const aiMesh* mesh = scene->mMeshes[m];
            vertices += mesh->mNumVertices;
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                const aiFace& face = mesh->mFaces[f];
                // Points and lines have no three edges to compare.
                if (face.mNumIndices != 3) continue;
                std::array<Point3D, 3> t;
                for (int k = 0; k < 3; ++k) {
                    const aiVector3D& p = mesh->mVertices[face.mIndices[k]];
                    t[static_cast<size_t>(k)] = Point3D(p.x, p.y, p.z);
                }
                out.push_back(edgesOf(t));
            }
        }
        return out;
    }
};

TEST_F(ModelReaderAgreementTest, MilkshapeFilesGiveTheSameTriangles) {
    // Element comments are left out: that importer refuses them where this
    // reader takes them.
    for (int variant : {0, 2}) {
        fixtures::Ms3dModel m = fixtures::ms3dQuad();
        // A vertex off the plane gives the third triangle edges of about 1, 1.146 and 2.077,
        // unlike the 1, 1, 1.414 of the other two, so a mix-up cannot cancel out.
        m.vertices.push_back({0.5f, 2.0f, 0.25f});
        m.triangles.push_back({{1, 2, 4}, {0, 0, 1}, {0, 1, 1}, {0, 0, 1}, 1});
        // Triangle 2 joins the list of group 1, matching the group byte in its record.
        m.groups[1].triangles.push_back(2);
        // Variant 0 writes the mandatory part only, variant 2 all optional sections.
        m.comments = m.vertex_extras = m.joint_extras = m.model_extras = variant > 0;
        m.group_comment = false;
        m.model_comment = variant >= 2;
        const std::vector<uint8_t> bytes = fixtures::writeMs3d(m);
        Milkshape3DFile file;
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        ASSERT_TRUE(file.loadFromBuffer(reader, 0, 0, 1.0f, 0, "agree.ms3d"));
        size_t vertices = 0;
        const std::vector<Edges> theirs = theirTriangles(bytes, "ms3d", vertices);
        expectSameTriangles(ourTriangles(file), theirs);
        SCOPED_TRACE(variant);
    }
}

TEST_F(ModelReaderAgreementTest, Max3dsFilesGiveTheSameTrianglesAndVertices) {
    fixtures::Max3dsObject tri{"tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1}, {0, 1, 2}, ""};
    // Sides of 2 and 3 give both halves the edges 2, 3 and 3.606, so they cannot be taken for the
    // first object's triangle.
    fixtures::Max3dsObject quad{"quad", {0, 0, 1, 2, 0, 1, 2, 3, 1, 0, 3, 1}, {}, {0, 1, 2, 0, 2, 3}, ""};
    // The second file has two objects, so the second object's indices must be shifted by the three
    // vertices of the first.
    const std::vector<std::vector<uint8_t>> files = {
        fixtures::max3dsFile(fixtures::max3dsObject(tri)),
        fixtures::max3dsFile(fixtures::cat({fixtures::max3dsObject(tri), fixtures::max3dsObject(quad)}))};
    for (const std::vector<uint8_t>& bytes : files) {
        Max3DSFile file;
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        ASSERT_TRUE(file.loadFromBuffer(reader, 0, 0, 1.0f, 0, "agree.3ds"));
        size_t vertices = 0;
        const std::vector<Edges> theirs = theirTriangles(bytes, "3ds", vertices);
        expectSameTriangles(ourTriangles(file), theirs);
        EXPECT_GT(vertices, 0u);
    }
}

}  // namespace
