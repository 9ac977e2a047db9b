// Scenes built in memory and written by the Assimp exporter, so the readers
// are checked against files that no one here wrote.
#pragma once

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Asset/tools/FbxBinaryExport.h"

namespace sceneexport {

inline aiMaterial* namedMaterial(const char* name) {
    auto* m = new aiMaterial();
    aiString n(name);
    m->AddProperty(&n, AI_MATKEY_NAME);
    const aiColor3D diffuse(0.8f, 0.7f, 0.6f);
    m->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    return m;
}

inline aiNode* childNode(aiNode* parent, const char* name, const aiVector3D& offset) {
    auto* n = new aiNode(name);
    n->mTransformation = aiMatrix4x4::Translation(offset, n->mTransformation);
    n->mParent = parent;
    aiNode** children = new aiNode*[parent->mNumChildren + 1];
    for (unsigned i = 0; i < parent->mNumChildren; ++i) children[i] = parent->mChildren[i];
    children[parent->mNumChildren] = n;
    delete[] parent->mChildren;
    parent->mChildren = children;
    ++parent->mNumChildren;
    return n;
}

inline void attachMesh(aiNode* node, unsigned mesh) {
    unsigned* meshes = new unsigned[node->mNumMeshes + 1];
    for (unsigned i = 0; i < node->mNumMeshes; ++i) meshes[i] = node->mMeshes[i];
    meshes[node->mNumMeshes] = mesh;
    delete[] node->mMeshes;
    node->mMeshes = meshes;
    ++node->mNumMeshes;
}

// A strip of `triangles` triangles with three vertices of their own each,
// every position different, with normals, one uv set and colours.
inline aiMesh* triangleStrip(const char* name, unsigned triangles, unsigned material) {
    auto* mesh = new aiMesh();
    mesh->mName = name;
    mesh->mMaterialIndex = material;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = triangles * 3;
    mesh->mVertices = new aiVector3D[mesh->mNumVertices];
    mesh->mNormals = new aiVector3D[mesh->mNumVertices];
    mesh->mTextureCoords[0] = new aiVector3D[mesh->mNumVertices];
    mesh->mNumUVComponents[0] = 2;
    mesh->mNumFaces = triangles;
    mesh->mFaces = new aiFace[triangles];
    for (unsigned t = 0; t < triangles; ++t) {
        const float x = static_cast<float>(t % 256);
        const float z = static_cast<float>(t / 256);
        const aiVector3D corners[3] = {{x, 0.0f, z}, {x + 0.5f, 0.0f, z}, {x, 0.0f, z + 0.75f}};
        const float uv[3][2] = {{0.125f, 0.25f}, {0.5f, 0.25f}, {0.125f, 0.875f}};
        for (unsigned k = 0; k < 3; ++k) {
            const unsigned v = t * 3 + k;
            mesh->mVertices[v] = corners[k];
            mesh->mNormals[v] = aiVector3D(0.0f, 1.0f, 0.0f);
            mesh->mTextureCoords[0][v] = aiVector3D(uv[k][0], uv[k][1], 0.0f);
        }
        mesh->mFaces[t].mNumIndices = 3;
        mesh->mFaces[t].mIndices = new unsigned[3]{t * 3, t * 3 + 1, t * 3 + 2};
    }
    return mesh;
}

// A box of 8 corners and 12 triangles around the origin, half size h.
inline aiMesh* box(const char* name, float h, unsigned material) {
    auto* mesh = new aiMesh();
    mesh->mName = name;
    mesh->mMaterialIndex = material;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = 8;
    mesh->mVertices = new aiVector3D[8];
    mesh->mTextureCoords[0] = new aiVector3D[8];
    mesh->mNumUVComponents[0] = 2;
    for (unsigned i = 0; i < 8; ++i) {
        mesh->mVertices[i] = aiVector3D(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h);
        mesh->mTextureCoords[0][i] = aiVector3D(i & 1 ? 1.0f : 0.0f, i & 2 ? 0.75f : 0.25f, 0.0f);
    }
    static const unsigned faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                          {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    mesh->mNumFaces = 12;
    mesh->mFaces = new aiFace[12];
    for (unsigned f = 0; f < 12; ++f) {
        mesh->mFaces[f].mNumIndices = 3;
        mesh->mFaces[f].mIndices = new unsigned[3]{faces[f][0], faces[f][1], faces[f][2]};
    }
    return mesh;
}

inline std::unique_ptr<aiScene> emptyScene(unsigned materials) {
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode("Root");
    scene->mNumMaterials = materials;
    scene->mMaterials = new aiMaterial*[materials];
    for (unsigned i = 0; i < materials; ++i) scene->mMaterials[i] = namedMaterial(i == 0 ? "paint" : "glass");
    return scene;
}

// One mesh node "Strip" holding a strip of the given size.
inline std::unique_ptr<aiScene> stripScene(unsigned triangles) {
    auto scene = emptyScene(1);
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh* [1] { triangleStrip("Strip", triangles, 0) };
    attachMesh(childNode(scene->mRootNode, "Strip", aiVector3D(0, 0, 0)), 0);
    return scene;
}

// Positions of the keys of the animated scene: bone "Hip" moves up by
// kRise over the take, "Knee" turns a quarter round about Y; "Body" slides
// along X by kSlide.
constexpr float kRise = 2.0f;
constexpr float kSlide = 3.0f;
constexpr double kTakeSeconds = 1.0;
// The exporter takes key times as seconds, so ticks are seconds here.
constexpr double kTicksPerSecond = 1.0;
const aiVector3D kHipOffset(0.0f, 1.0f, 0.0f);
const aiVector3D kKneeOffset(0.0f, -0.5f, 0.0f);
const aiVector3D kBodyOffset(4.0f, 0.0f, 0.0f);

inline aiNodeAnim* channel(const char* node, const aiVector3D& from, const aiVector3D& to, const aiQuaternion& r0,
                           const aiQuaternion& r1) {
    auto* ch = new aiNodeAnim();
    ch->mNodeName = node;
    ch->mNumPositionKeys = 2;
    ch->mPositionKeys = new aiVectorKey[2]{{0.0, from}, {kTakeSeconds * kTicksPerSecond, to}};
    ch->mNumRotationKeys = 2;
    ch->mRotationKeys = new aiQuatKey[2]{{0.0, r0}, {kTakeSeconds * kTicksPerSecond, r1}};
    ch->mNumScalingKeys = 1;
    ch->mScalingKeys = new aiVectorKey[1]{{0.0, aiVector3D(1, 1, 1)}};
    return ch;
}

inline aiAnimation* take(const char* name, float amount) {
    auto* a = new aiAnimation();
    a->mName = name;
    a->mDuration = kTakeSeconds * kTicksPerSecond;
    a->mTicksPerSecond = kTicksPerSecond;
    a->mNumChannels = 3;
    const aiQuaternion none;
    const aiQuaternion quarter(aiVector3D(0, 1, 0), static_cast<float>(M_PI / 2) * amount);
    a->mChannels = new aiNodeAnim* [3] {
        channel("Hip", kHipOffset, kHipOffset + aiVector3D(0, kRise * amount, 0), none, none),
            channel("Knee", kKneeOffset, kKneeOffset, none, quarter),
            channel("Body", kBodyOffset, kBodyOffset + aiVector3D(kSlide * amount, 0, 0), none, none)
    };
    return a;
}

// Root -> "Body" (a box skinned to the bones, material "paint") and
// Root -> "Hip" -> "Knee"; two takes, the second moving twice as far.
inline std::unique_ptr<aiScene> skinnedScene() {
    auto scene = emptyScene(1);
    scene->mNumMeshes = 1;
    aiMesh* body = box("Body", 0.5f, 0);
    scene->mMeshes = new aiMesh* [1] { body };
    aiNode* bodyNode = childNode(scene->mRootNode, "Body", kBodyOffset);
    attachMesh(bodyNode, 0);
    aiNode* hip = childNode(scene->mRootNode, "Hip", kHipOffset);
    childNode(hip, "Knee", kKneeOffset);
    body->mNumBones = 2;
    body->mBones = new aiBone*[2];
    const char* names[2] = {"Hip", "Knee"};
    const aiVector3D binds[2] = {kHipOffset, kHipOffset + kKneeOffset};
    for (unsigned b = 0; b < 2; ++b) {
        auto* bone = new aiBone();
        bone->mName = names[b];
        // Mesh space to bone space: the bone's bind position relative to the mesh.
        bone->mOffsetMatrix = aiMatrix4x4::Translation(-(binds[b] - kBodyOffset), bone->mOffsetMatrix);
        bone->mNumWeights = 4;
        bone->mWeights = new aiVertexWeight[4];
        // The lower corners follow the knee, the upper ones the hip.
        unsigned w = 0;
        for (unsigned v = 0; v < 8; ++v) {
            if (((v & 2) != 0) == (b == 0)) bone->mWeights[w++] = aiVertexWeight(v, 1.0f);
        }
        body->mBones[b] = bone;
    }
    scene->mNumAnimations = 2;
    scene->mAnimations = new aiAnimation* [2] { take("Idle", 0.5f), take("Walk", 1.0f) };
    return scene;
}

// Writes the scene with the exporter's format id ("fbx", "fbxa", "obj", "3ds"), binary FBX re-closed.
// Empty on success, else the error.
inline std::string exportScene(const aiScene& scene, const char* format, const std::string& path) {
    if (std::string(format) == "fbx") return writeBinaryFbx(scene, path);
    Assimp::Exporter exporter;
    if (exporter.Export(&scene, format, path) != AI_SUCCESS) return exporter.GetErrorString();
    return std::string();
}

}  // namespace sceneexport
