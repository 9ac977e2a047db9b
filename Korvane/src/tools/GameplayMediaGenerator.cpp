// Writes the models and textures of the gameplay yard's component assets: a
// door hinged at its origin, a fence of three boards with a model for each
// board it breaks into, a pop-up target, a barrel, a coin, a ball, a tower of
// four blocks whose model carries its collapse block by block, a water tank
// and a spectator with the crowd's atlas of sixteen tiles. Each is
// a 3DS model drawn with the yard material and its own picture, most with an
// OBJ of the same shape for their collision meshes; the tower is an FBX scene
// written through the Assimp exporter. The same run always gives the
// same bytes; the definitions beside them are written by hand. The door, the
// target and the coin need no collision mesh.
//
// Usage: GameplayMediaGenerator <output folder>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include <assimp/scene.h>

#include "Asset/tools/FbxBinaryExport.h"
#include "Asset/tools/GeneratedMesh.h"
#include "Asset/tools/GeneratorOutput.h"
#include "Asset/tools/Max3DSChunk.h"

namespace fs = std::filesystem;

namespace {

using namespace ms3d_writer;

TriangleMesh joined(const std::vector<TriangleMesh>& parts) {
    TriangleMesh m;
    for (const TriangleMesh& part : parts) {
        const auto first = static_cast<uint32_t>(m.positions.size());
        m.positions.insert(m.positions.end(), part.positions.begin(), part.positions.end());
        for (const auto& t : part.triangles) m.triangles.push_back({t[0] + first, t[1] + first, t[2] + first});
    }
    return m;
}

// An upright prism about the y axis, closed at both ends.
TriangleMesh prism(float radius, float y0, float y1, int sides) {
    TriangleMesh m;
    for (int i = 0; i < sides; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(sides);
        m.positions.push_back({radius * std::cos(a), y0, -radius * std::sin(a)});
        m.positions.push_back({radius * std::cos(a), y1, -radius * std::sin(a)});
    }
    const auto bottom = static_cast<uint32_t>(m.positions.size());
    m.positions.push_back({0.0f, y0, 0.0f});
    m.positions.push_back({0.0f, y1, 0.0f});
    for (uint32_t i = 0; i < static_cast<uint32_t>(sides); ++i) {
        const uint32_t j = (i + 1) % static_cast<uint32_t>(sides);
        m.triangles.push_back({2 * i, 2 * j, 2 * i + 1});
        m.triangles.push_back({2 * i + 1, 2 * j, 2 * j + 1});
        m.triangles.push_back({bottom, 2 * j, 2 * i});
        m.triangles.push_back({bottom + 1, 2 * i + 1, 2 * j + 1});
    }
    return m;
}

// A coin standing on its edge, facing along z: a flat prism turned a quarter about x.
TriangleMesh coin() {
    TriangleMesh m = prism(0.35f, -0.05f, 0.05f, 16);
    for (Vec3& p : m.positions) p = {p.x, -p.z, p.y};
    return m;
}

// A sphere: an octahedron split twice, its corners pushed out to the radius.
TriangleMesh sphere(float radius) {
    TriangleMesh m;
    m.positions = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    m.triangles = {{4, 0, 2}, {0, 5, 2}, {5, 1, 2}, {1, 4, 2}, {0, 4, 3}, {5, 0, 3}, {1, 5, 3}, {4, 1, 3}};
    for (int split = 0; split < 2; ++split) {
        std::vector<std::array<uint32_t, 3>> finer;
        for (const auto& t : m.triangles) {
            uint32_t mid[3];
            for (int e = 0; e < 3; ++e) {
                const Vec3 a = m.positions[t[e]], b = m.positions[t[(e + 1) % 3]];
                mid[e] = static_cast<uint32_t>(m.positions.size());
                m.positions.push_back(normalised({a.x + b.x, a.y + b.y, a.z + b.z}));
            }
            finer.push_back({t[0], mid[0], mid[2]});
            finer.push_back({mid[0], t[1], mid[1]});
            finer.push_back({mid[2], mid[1], t[2]});
            finer.push_back({mid[0], mid[1], mid[2]});
        }
        m.triangles = finer;
    }
    for (Vec3& p : m.positions) p = p * radius;
    return m;
}

std::string objText(const TriangleMesh& m, const std::string& name) {
    return ms3d_writer::objText(m, name, "GameplayMediaGenerator");
}

constexpr const char* kMaterial = "yard";

// One object at the model's origin, drawn with the yard material and the picture beside the model. Every triangle
// keeps corners of its own, so the reader's smoothing leaves the faces flat.
Chunk objectChunk(const std::string& name, const TriangleMesh& shape) {
    TriangleMesh mesh;
    for (const auto& t : shape.triangles) {
        const auto first = static_cast<uint32_t>(mesh.positions.size());
        for (uint32_t corner : t) mesh.positions.push_back(shape.positions[corner]);
        mesh.triangles.push_back({first, first + 1, first + 2});
    }
    Chunk vertices(0x4110);
    vertices.put(static_cast<uint16_t>(mesh.positions.size()));
    for (const Vec3& p : mesh.positions) vertices.point(p);
    // The picture across x and y, the way each model is looked at.
    Chunk mapping(0x4140);
    mapping.put(static_cast<uint16_t>(mesh.positions.size()));
    for (const Vec3& p : mesh.positions) mapping.put(0.5f + p.x * 0.5f).put(0.5f + p.y * 0.5f);
    Chunk faces(0x4120);
    faces.put(static_cast<uint16_t>(mesh.triangles.size()));
    for (const auto& t : mesh.triangles) {
        for (uint32_t corner : t) faces.put(static_cast<uint16_t>(corner));
        faces.put(uint16_t{7});
    }
    faces.add(allFacesMaterialChunk(kMaterial, static_cast<uint16_t>(mesh.triangles.size())));
    Chunk trimesh(0x4100);
    trimesh.add(vertices).add(mapping).add(faces);
    Chunk object(0x4000);
    object.text(name).add(trimesh);
    return object;
}

std::vector<uint8_t> max3ds(const std::string& name, const TriangleMesh& shape, const std::string& texture) {
    Chunk editor(0x3D3D);
    editor.add(materialChunk(kMaterial, texture));
    editor.add(objectChunk(name, shape));
    Chunk keyframer = keyframerChunk(kMaterial, 100);
    keyframer.add(keyframerNode(0, name, {{0.0f, 0.0f, 0.0f}}));
    return fileBytes(editor, keyframer);
}

// The tower's blocks, bottom first, each modelled about its own middle.
constexpr int kTowerBlocks = 4;
constexpr float kBlockSide = 0.9f;
constexpr float kBlockHeight = 0.6f;
// The collapse lasts a second of the model's 30 frames a second; its last frame is held.
constexpr int kCollapseFrames = 31;

Vec3 standingBlock(int i) { return {0.0f, kBlockHeight * (static_cast<float>(i) + 0.5f), 0.0f}; }

// Where each block lies once the tower is down: spread along x and toward the camera, on the ground.
Vec3 fallenBlock(int i) {
    static const Vec3 places[kTowerBlocks] = {
        {0.0f, 0.5f * kBlockHeight, 0.0f},
        {1.0f, 0.5f * kBlockHeight, 0.3f},
        {-1.0f, 0.5f * kBlockHeight, 0.6f},
        {0.2f, 0.5f * kBlockHeight, 1.3f},
    };
    return places[i];
}

// A block's middle at a frame of the collapse: the higher blocks go first, sliding out and dropping as they fall.
Vec3 collapsingBlock(int i, int frame) {
    const float delay = 0.1f * static_cast<float>(kTowerBlocks - 1 - i);
    const float t = static_cast<float>(frame) / static_cast<float>(kCollapseFrames - 1);
    const float u = t <= delay ? 0.0f : std::min(1.0f, (t - delay) / (1.0f - delay));
    const Vec3 a = standingBlock(i), b = fallenBlock(i);
    return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u * u, a.z + (b.z - a.z) * u};
}

// The tower as an FBX scene written by the Assimp exporter: a node per block with its own mesh, a first take
// holding the standing tower and a second holding the collapse, one key a frame, which the mesh reader takes as
// the model's animation. The exporter keeps whole seconds of key times only, so a frame is written as a second and
// the file's times are divided by the frame rate afterwards, and its frame rate is set to 30 a second.
constexpr int kTowerFramesPerSecond = 30;
constexpr int32_t kThirtyFramesASecond = 6;

aiMesh* fbxMesh(const std::string& name, const TriangleMesh& shape) {
    auto* mesh = new aiMesh();
    mesh->mName = name;
    mesh->mMaterialIndex = 0;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    // Corners of their own for every triangle, each with the face's normal, so the faces stay flat.
    mesh->mNumVertices = static_cast<unsigned>(shape.triangles.size() * 3);
    mesh->mVertices = new aiVector3D[mesh->mNumVertices];
    mesh->mNormals = new aiVector3D[mesh->mNumVertices];
    mesh->mTextureCoords[0] = new aiVector3D[mesh->mNumVertices];
    mesh->mNumUVComponents[0] = 2;
    mesh->mNumFaces = static_cast<unsigned>(shape.triangles.size());
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned t = 0; t < mesh->mNumFaces; ++t) {
        aiVector3D corner[3];
        for (unsigned k = 0; k < 3; ++k) {
            const Vec3& p = shape.positions[shape.triangles[t][k]];
            corner[k] = aiVector3D(p.x, p.y, p.z);
        }
        const aiVector3D normal = ((corner[1] - corner[0]) ^ (corner[2] - corner[0])).Normalize();
        for (unsigned k = 0; k < 3; ++k) {
            mesh->mVertices[3 * t + k] = corner[k];
            mesh->mNormals[3 * t + k] = normal;
            // The picture across x and y, as on the 3DS models.
            mesh->mTextureCoords[0][3 * t + k] = aiVector3D(0.5f + corner[k].x * 0.5f, 0.5f + corner[k].y * 0.5f, 0.0f);
        }
        mesh->mFaces[t].mNumIndices = 3;
        mesh->mFaces[t].mIndices = new unsigned[3]{3 * t, 3 * t + 1, 3 * t + 2};
    }
    return mesh;
}

aiAnimation* towerTake(const char* name, bool collapse) {
    const int frames = collapse ? kCollapseFrames : 2;
    auto* take = new aiAnimation();
    take->mName = name;
    take->mTicksPerSecond = 1.0;
    take->mDuration = static_cast<double>(frames - 1);
    take->mNumChannels = kTowerBlocks;
    take->mChannels = new aiNodeAnim*[kTowerBlocks];
    for (int i = 0; i < kTowerBlocks; ++i) {
        auto* channel = new aiNodeAnim();
        channel->mNodeName = "block_" + std::to_string(i);
        const auto n = static_cast<unsigned>(frames);
        channel->mNumPositionKeys = n;
        channel->mPositionKeys = new aiVectorKey[n];
        for (int f = 0; f < frames; ++f) {
            const Vec3 p = collapse ? collapsingBlock(i, f) : standingBlock(i);
            channel->mPositionKeys[f] = aiVectorKey(static_cast<double>(f), aiVector3D(p.x, p.y, p.z));
        }
        channel->mNumRotationKeys = 1;
        channel->mRotationKeys = new aiQuatKey[1]{{0.0, aiQuaternion()}};
        channel->mNumScalingKeys = 1;
        channel->mScalingKeys = new aiVectorKey[1]{{0.0, aiVector3D(1.0f, 1.0f, 1.0f)}};
        take->mChannels[i] = channel;
    }
    return take;
}

// Empty on success, else why the file could not be written.
std::string towerFbx(const fs::path& path, const std::string& texture) {
    aiScene scene;
    scene.mRootNode = new aiNode("Root");
    scene.mNumMaterials = 1;
    scene.mMaterials = new aiMaterial* [1] { new aiMaterial() };
    const aiString material(kMaterial);
    scene.mMaterials[0]->AddProperty(&material, AI_MATKEY_NAME);
    const aiString picture(texture);
    scene.mMaterials[0]->AddProperty(&picture, AI_MATKEY_TEXTURE_DIFFUSE(0));
    const float h = 0.5f * kBlockSide, v = 0.5f * kBlockHeight;
    scene.mNumMeshes = kTowerBlocks;
    scene.mMeshes = new aiMesh*[kTowerBlocks];
    scene.mRootNode->mNumChildren = kTowerBlocks;
    scene.mRootNode->mChildren = new aiNode*[kTowerBlocks];
    for (int i = 0; i < kTowerBlocks; ++i) {
        const std::string name = "block_" + std::to_string(i);
        scene.mMeshes[i] = fbxMesh(name, box({-h, -v, -h}, {h, v, h}));
        auto* node = new aiNode(name);
        const Vec3 at = standingBlock(i);
        aiMatrix4x4::Translation(aiVector3D(at.x, at.y, at.z), node->mTransformation);
        node->mParent = scene.mRootNode;
        node->mNumMeshes = 1;
        node->mMeshes = new unsigned[1]{static_cast<unsigned>(i)};
        scene.mRootNode->mChildren[i] = node;
    }
    scene.mNumAnimations = 2;
    scene.mAnimations = new aiAnimation* [2] { towerTake("standing", false), towerTake("collapse", true) };
    return sceneexport::writeBinaryFbx(scene, path.string(), {true, kTowerFramesPerSecond, kThirtyFramesASecond});
}

// A spectator: a body and a head, standing on its origin and facing along z.
TriangleMesh spectator() {
    return joined(
        {box({-0.22f, 0.0f, -0.14f}, {0.22f, 1.35f, 0.14f}), box({-0.13f, 1.4f, -0.13f}, {0.13f, 1.7f, 0.13f})});
}

// ---- pictures --------------------------------------------------------------------------------------------------

constexpr int kTextureSize = 32;

struct Colour {
    int r, g, b;
};

// A plain colour, with darker lines across it every `period` texels (none for 0), rows or columns.
std::vector<uint8_t> picture(Colour c, int period, bool columns, Colour line) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            const int along = columns ? x : y;
            const Colour& use = period > 0 && along % period == 0 ? line : c;
            rgba.insert(rgba.end(), {static_cast<uint8_t>(use.r), static_cast<uint8_t>(use.g),
                                     static_cast<uint8_t>(use.b), uint8_t{255}});
        }
    }
    return rgba;
}

// The target's rings: red and white about the middle.
std::vector<uint8_t> rings() {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            const float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 15.5f;
            const bool white = static_cast<int>(std::sqrt(dx * dx + dy * dy) / 4.0f) % 2 == 1;
            const Colour c = white ? Colour{235, 235, 230} : Colour{205, 35, 30};
            rgba.insert(rgba.end(), {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b),
                                     uint8_t{255}});
        }
    }
    return rgba;
}

// The crowd's atlas: sixteen tiles in four rows, each a shirt colour of its own over trousers of a darker one.
constexpr int kAtlasSize = 64;
std::vector<uint8_t> crowdAtlas() {
    constexpr int kTile = kAtlasSize / 4;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < kAtlasSize; ++y) {
        for (int x = 0; x < kAtlasSize; ++x) {
            const int tile = (y / kTile) * 4 + x / kTile;
            const int r = 70 + (tile * 53) % 150, g = 70 + (tile * 97) % 150, b = 70 + (tile * 31) % 150;
            const bool trousers = y % kTile >= kTile / 2;
            const int k = trousers ? 2 : 1;
            rgba.insert(rgba.end(), {static_cast<uint8_t>(r / k), static_cast<uint8_t>(g / k),
                                     static_cast<uint8_t>(b / k), uint8_t{255}});
        }
    }
    return rgba;
}

bool writePng(const fs::path& path, const std::vector<uint8_t>& rgba) {
    return ms3d_writer::writePng(path, rgba, kTextureSize);
}

// The fence's boards, left to right, in the fence's own frame: each piece it breaks into is one of them.
TriangleMesh fenceBoard(int i) {
    const float x0 = -1.5f + static_cast<float>(i);
    return box({x0 + 0.04f, 0.0f, -0.08f}, {x0 + 0.96f, 1.0f, 0.08f});
}

}  // namespace

int main(int argc, char** argv) {
    fs::path out;
    if (int exitCode = 0; !media_generator::outputFolder(argc, argv, "GameplayMediaGenerator", out, exitCode))
        return exitCode;
    struct Model {
        std::string name;
        TriangleMesh shape;
        std::string texture;
        bool collides;
    };
    const std::vector<Model> models = {
        // Hinged at its origin, it swings about the y axis through the hinge.
        {"door", box({0.0f, 0.0f, -0.08f}, {1.2f, 2.0f, 0.08f}), "door.png", false},
        {"fence", joined({fenceBoard(0), fenceBoard(1), fenceBoard(2)}), "fence.png", true},
        {"fence_board_0", fenceBoard(0), "fence.png", true},
        {"fence_board_1", fenceBoard(1), "fence.png", true},
        {"fence_board_2", fenceBoard(2), "fence.png", true},
        {"target",
         joined({box({-0.06f, 0.0f, -0.06f}, {0.06f, 0.6f, 0.06f}), box({-0.5f, 0.6f, -0.05f}, {0.5f, 1.6f, 0.05f})}),
         "target.png", false},
        {"barrel", prism(0.4f, 0.0f, 1.1f, 12), "barrel.png", true},
        {"coin", coin(), "coin.png", false},
        {"ball", sphere(0.3f), "ball.png", true},
        // The water tank the fluid splashes from: its picture gives the drops their colours.
        {"tank", box({-0.6f, 0.0f, -0.4f}, {0.6f, 0.8f, 0.4f}), "tank.png", true},
        {"spectator", spectator(), "crowd_atlas.png", false},
    };
    bool ok = true;
    for (const Model& m : models) {
        if (m.collides) {
            const std::string obj = objText(m.shape, m.name);
            ok = writeBytes(out / (m.name + ".obj"), obj.data(), obj.size()) && ok;
        }
        const std::vector<uint8_t> drawn = max3ds(m.name, m.shape, m.texture);
        ok = writeBytes(out / (m.name + ".3ds"), drawn.data(), drawn.size()) && ok;
    }
    if (const std::string failure = towerFbx(out / "tower.fbx", "tower.png"); !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        ok = false;
    }
    ok = writePng(out / "tower.png", picture({160, 95, 60}, 8, false, {110, 65, 40})) && ok;
    ok = writePng(out / "tank.png", picture({120, 160, 200}, 4, true, {90, 125, 165})) && ok;
    ok = ms3d_writer::writePng(out / "crowd_atlas.png", crowdAtlas(), kAtlasSize) && ok;
    ok = writePng(out / "door.png", picture({40, 75, 205}, 8, true, {25, 45, 140})) && ok;
    ok = writePng(out / "fence.png", picture({225, 195, 45}, 8, false, {170, 140, 30})) && ok;
    ok = writePng(out / "target.png", rings()) && ok;
    ok = writePng(out / "barrel.png", picture({150, 45, 175}, 6, false, {90, 25, 110})) && ok;
    ok = writePng(out / "coin.png", picture({35, 205, 215}, 0, false, {35, 205, 215})) && ok;
    ok = writePng(out / "ball.png", picture({235, 235, 235}, 0, false, {235, 235, 235})) && ok;
    if (!ok) {
        std::fprintf(stderr, "a file could not be written under %s\n", out.c_str());
        return 1;
    }
    return 0;
}
