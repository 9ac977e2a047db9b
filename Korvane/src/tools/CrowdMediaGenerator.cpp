// Writes the crowd's five animation scenes as binary FBX files through the
// Assimp exporter: the figure of the crowd rig (a box per bone, each skinned
// wholly to its bone) with its skeleton, a first take holding the rest pose
// and a second take holding the animation, one key a frame. The crowd's
// listener bakes its animation textures from the second take. The exporter's
// time stamp is pinned, so the same run always gives the same bytes.
//
// Usage: CrowdMediaGenerator <output folder>
#include <assimp/scene.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Asset/tools/FbxBinaryExport.h"
#include "Asset/tools/GeneratorOutput.h"
#include "CrowdRig.h"

namespace fs = std::filesystem;

namespace {

aiNode* addChild(aiNode* parent, const char* name, const glm::vec3& offset) {
    auto* node = new aiNode(name);
    node->mTransformation = aiMatrix4x4::Translation(aiVector3D(offset.x, offset.y, offset.z), node->mTransformation);
    node->mParent = parent;
    auto** children = new aiNode*[parent->mNumChildren + 1];
    for (unsigned i = 0; i < parent->mNumChildren; ++i) children[i] = parent->mChildren[i];
    children[parent->mNumChildren] = node;
    delete[] parent->mChildren;
    parent->mChildren = children;
    ++parent->mNumChildren;
    return node;
}

// The figure: eight corners and twelve triangles a part, the corners of a part weighted to its bone.
aiMesh* figure() {
    constexpr unsigned kCorners = 8;
    static const unsigned faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                          {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    auto* mesh = new aiMesh();
    mesh->mName = "crowd_figure";
    mesh->mMaterialIndex = 0;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = crowdrig::kBones * kCorners;
    mesh->mVertices = new aiVector3D[mesh->mNumVertices];
    mesh->mTextureCoords[0] = new aiVector3D[mesh->mNumVertices];
    mesh->mNumUVComponents[0] = 2;
    mesh->mNumFaces = crowdrig::kBones * 12;
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    mesh->mNumBones = crowdrig::kBones;
    mesh->mBones = new aiBone*[crowdrig::kBones];
    for (unsigned b = 0; b < crowdrig::kBones; ++b) {
        const crowdrig::Part& part = crowdrig::parts()[b];
        const unsigned first = b * kCorners;
        for (unsigned i = 0; i < kCorners; ++i) {
            mesh->mVertices[first + i] =
                aiVector3D(i & 1 ? part.hi.x : part.lo.x, i & 2 ? part.hi.y : part.lo.y, i & 4 ? part.hi.z : part.lo.z);
            mesh->mTextureCoords[0][first + i] = aiVector3D(i & 1 ? 1.0f : 0.0f, i & 2 ? 1.0f : 0.0f, 0.0f);
        }
        for (unsigned f = 0; f < 12; ++f) {
            aiFace& face = mesh->mFaces[b * 12 + f];
            face.mNumIndices = 3;
            face.mIndices = new unsigned[3]{first + faces[f][0], first + faces[f][1], first + faces[f][2]};
        }
        auto* bone = new aiBone();
        bone->mName = crowdrig::bones()[b].name;
        // From the figure's space into the bone's: the rest pose has no turns, so only its place.
        const glm::vec3 rest = crowdrig::restPosition(static_cast<int>(b));
        bone->mOffsetMatrix = aiMatrix4x4::Translation(aiVector3D(-rest.x, -rest.y, -rest.z), bone->mOffsetMatrix);
        bone->mNumWeights = kCorners;
        bone->mWeights = new aiVertexWeight[kCorners];
        for (unsigned i = 0; i < kCorners; ++i) bone->mWeights[i] = aiVertexWeight(first + i, 1.0f);
        mesh->mBones[b] = bone;
    }
    return mesh;
}

// A take of the given frames, one key a frame for every bone. The exporter keeps whole seconds of key times only,
// so a frame is written as a second and the file's times are divided by the frame rate afterwards.
aiAnimation* take(const char* name, crowdrig::Motion motion, int frames, bool rest) {
    auto* animation = new aiAnimation();
    animation->mName = name;
    animation->mTicksPerSecond = 1.0;
    animation->mDuration = static_cast<double>(frames - 1);
    animation->mNumChannels = crowdrig::kBones;
    animation->mChannels = new aiNodeAnim*[crowdrig::kBones];
    for (int b = 0; b < crowdrig::kBones; ++b) {
        auto* channel = new aiNodeAnim();
        channel->mNodeName = crowdrig::bones()[static_cast<size_t>(b)].name;
        const auto n = static_cast<unsigned>(frames);
        channel->mNumPositionKeys = n;
        channel->mPositionKeys = new aiVectorKey[n];
        channel->mNumRotationKeys = n;
        channel->mRotationKeys = new aiQuatKey[n];
        for (int f = 0; f < frames; ++f) {
            const auto time = static_cast<double>(f);
            const crowdrig::Pose p = rest
                                         ? crowdrig::Pose{crowdrig::bones()[static_cast<size_t>(b)].offset, glm::quat()}
                                         : crowdrig::pose(motion, b, f);
            channel->mPositionKeys[f] =
                aiVectorKey(time, aiVector3D(p.translation.x, p.translation.y, p.translation.z));
            channel->mRotationKeys[f] =
                aiQuatKey(time, aiQuaternion(p.rotation.w, p.rotation.x, p.rotation.y, p.rotation.z));
        }
        channel->mNumScalingKeys = 1;
        channel->mScalingKeys = new aiVectorKey[1]{{0.0, aiVector3D(1.0f, 1.0f, 1.0f)}};
        animation->mChannels[b] = channel;
    }
    return animation;
}

std::unique_ptr<aiScene> crowdScene(const crowdrig::Scene& which) {
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode("Root");
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1];
    scene->mMaterials[0] = new aiMaterial();
    const aiString material("crowd");
    scene->mMaterials[0]->AddProperty(&material, AI_MATKEY_NAME);
    const aiColor3D diffuse(0.8f, 0.8f, 0.8f);
    scene->mMaterials[0]->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh* [1] { figure() };
    aiNode* body = addChild(scene->mRootNode, "crowd_figure", glm::vec3(0.0f));
    body->mNumMeshes = 1;
    body->mMeshes = new unsigned[1]{0};
    std::vector<aiNode*> nodes;
    for (const crowdrig::Bone& bone : crowdrig::bones()) {
        aiNode* parent = bone.parent < 0 ? scene->mRootNode : nodes[static_cast<size_t>(bone.parent)];
        nodes.push_back(addChild(parent, bone.name, bone.offset));
    }
    // The first take is the rest pose: the reader bakes from the takes after it.
    scene->mNumAnimations = 2;
    scene->mAnimations = new aiAnimation* [2] {
        take("rest", which.motion, 2, true), take(which.take, which.motion, which.frames, false)
    };
    return scene;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path out;
    if (int exitCode = 0; !media_generator::outputFolder(argc, argv, "CrowdMediaGenerator", out, exitCode))
        return exitCode;
    bool ok = true;
    for (const crowdrig::Scene& scene : crowdrig::scenes()) {
        const std::string path = (out / scene.file).string();
        const std::string failure =
            sceneexport::writeBinaryFbx(*crowdScene(scene), path, {true, crowdrig::kFramesPerSecond});
        if (!failure.empty()) {
            std::fprintf(stderr, "%s could not be written: %s\n", path.c_str(), failure.c_str());
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
