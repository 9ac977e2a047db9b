// The crowd's five committed animation scenes: the generator writes them byte
// for byte, an outside reader (assimp's own tool) reads them, the listener
// bakes from each the skinning matrices that glm works out from the crowd
// rig, caches the bake where the storage lies and reads it back, and a
// reaction played from them advances its frame and holds near its end.
#if defined(CROWD_MEDIA_GENERATOR_PROGRAM) && defined(CROWD_MEDIA_FOLDER) && defined(TARVISK_MEDIA_FOLDER)

#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Asset/ms3d/M3DAnimation.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DFileLoader.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DSkeleton.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/ResourceLoader.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/ManagedTexture2.h"
#include "RendererDX9/RendererXBox.h"
#include "Vehicle/tests/ReferenceDevice.h"
#include "Renderer/Texture2.h"
#include "Korvane/components/SpectatorListener.h"
#include "Korvane/tools/CrowdRig.h"
#include "TestSupport/RunProgram.h"
#include "TestSupport/TempFolder.h"

using CrowdListener = korvane::SpectatorListener;

namespace {

const std::filesystem::path kCommitted(CROWD_MEDIA_FOLDER);

TEST(CrowdMediaTest, TheGeneratorWritesTheCommittedScenesByteForByte) {
    TempFolder folder("crowdmedia");
    int status = 0;
    runProgram(std::string("\"") + CROWD_MEDIA_GENERATOR_PROGRAM + "\" \"" + (folder / "out") + "\"", status);
    ASSERT_EQ(status, 0);
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "out")) {
        const std::string name = entry.path().filename().string();
        written.insert(name);
        ASSERT_TRUE(std::filesystem::exists(kCommitted / name)) << name << " is not committed";
        EXPECT_TRUE(readAll(entry.path().string()) == readAll((kCommitted / name).string())) << name << " differs";
    }
    std::set<std::string> expected;
    for (const crowdrig::Scene& s : crowdrig::scenes()) expected.insert(s.file);
    EXPECT_EQ(written, expected);
    for (const auto& entry : std::filesystem::directory_iterator(kCommitted)) {
        EXPECT_EQ(written.count(entry.path().filename().string()), 1u) << entry.path() << " is written by no one";
    }
}

// Assimp's command-line tool, no part of this code, reads each scene: the figure, its seven bones and both takes.
TEST(CrowdMediaTest, AssimpsOwnToolReadsEveryCommittedScene) {
    int status = 0;
    runProgram("command -v assimp >/dev/null 2>&1", status);
    if (status != 0) GTEST_SKIP() << "assimp's command-line tool (package assimp-utils) is not installed";
    for (const crowdrig::Scene& s : crowdrig::scenes()) {
        SCOPED_TRACE(s.file);
        const std::string out = runProgram("assimp info '" + (kCommitted / s.file).string() + "' 2>&1", status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("Bones:              7"), std::string::npos) << out;
        EXPECT_NE(out.find("Animations:         2"), std::string::npos) << out;
        EXPECT_NE(out.find("Meshes:             1"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("'") + s.take + "'"), std::string::npos) << out;
        EXPECT_NE(out.find("'rest'"), std::string::npos) << out;
    }
}

// The listener's view of the storage: the committed media read as they lie, its cache in a folder of the test's own.
class CrowdSceneBakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        renderer_.reset(vehicle_test::startReferenceRenderer());
        ASSERT_TRUE(renderer_);
        plain_ = new DefaultIOInterface(&io_, 3);
        io_.setFallbackMapping(IOInterfaceMappingDesc("", "", plain_, 0));
        // The cache storage names its files with back slashes, as the game's own storages do.
        io_.addInterfaceMapping(IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, folder_ / "pmedia/", plain_, '\\'));
        io_.addInterfaceMapping(
            IOInterfaceMappingDesc(IO_MEDIA_PREFIX, std::string(TARVISK_MEDIA_FOLDER) + "/", plain_, '/'));
        previous_io_ = IOEngine::instance_;
        IOEngine::instance_ = &io_;
        folder_.write("pmedia/meshes/.keep", "");
        resources_ = std::make_unique<ResourceEngine>();
        loader_ = new M3DFileLoader();
        resources_->addLoader(loader_.get());
    }
    void TearDown() override {
        CrowdListener::effect_animation_container_.clear();
        CrowdListener::setClock(0.0);
        resources_.reset();
        loader_ = nullptr;
        IOEngine::instance_ = previous_io_;
        gfx::Shutdown();
        renderer_.reset();
        platform::d3d9::clearDeviceKind();
    }

    // The skinning matrix of a bone at a frame, from the rig alone: its place then, after undoing its place at
    // rest, with the listener's load scale of 0.01 on the translation (the rig is in centimetres).
    static glm::mat4 skinning(crowdrig::Motion motion, int bone, int frame) {
        glm::mat4 m =
            crowdrig::global(motion, bone, frame) * glm::translate(glm::mat4(1.0f), -crowdrig::restPosition(bone));
        m[3] = glm::vec4(glm::vec3(m[3]) * 0.01f, 1.0f);
        return m;
    }

    static std::vector<uint8_t> texels(const TextureAnimation& animation, uint32_t& width, uint32_t& height,
                                       size_t& pitch) {
        auto* texture = animation.texture ? dynamic_cast<Texture2*>(animation.texture->getTexture().get()) : nullptr;
        if (texture == nullptr || !texture->lock(0, false)) return {};
        width = texture->getWidth();
        height = texture->getHeight();
        const Texture2Data data = texture->getLockedData(0);
        pitch = static_cast<size_t>(data.row_pitch);
        std::vector<uint8_t> bytes(data.data, data.data + pitch * height);
        texture->unlock(0);
        return bytes;
    }

    TempFolder folder_{"crowdbake"};
    std::unique_ptr<RendererXBox> renderer_;
    IOEngine io_;
    ref_ptr<DefaultIOInterface> plain_;
    IOEngine* previous_io_ = nullptr;
    std::unique_ptr<ResourceEngine> resources_;
    ref_ptr<M3DFileLoader> loader_;
};

TEST_F(CrowdSceneBakeTest, EachSceneBakesTheRigsSkinningMatricesEveryFifthFrameAndItsCacheReadsBackTheSame) {
    for (const crowdrig::Scene& scene : crowdrig::scenes()) {
        SCOPED_TRACE(scene.file);
        const std::string path = std::string("spectators/") + scene.file;
        const TextureAnimation baked = CrowdListener::buildTextureAnimation(path);
        uint32_t width = 0, height = 0;
        size_t pitch = 0;
        const std::vector<uint8_t> bytes = texels(baked, width, height, pitch);
        ASSERT_FALSE(bytes.empty()) << "no texture was baked";
        EXPECT_EQ(width, 3u * crowdrig::kBones);
        // 100 and 101 frames both need 21 rows: 20 written for 100 frames, all 21 for 101.
        EXPECT_EQ(height, 21u);
        EXPECT_EQ(baked.length, 100.0f);

        // The engine's track order is its skeleton's; the rig's bones are found by name.
        ResourceLoaderParams params;
        params.flags_ = 0x100;
        params.floatParams_["scale"] = 0.01f;
        params.stringParams_["default_material"] = "skinned_asset";
        ref_ptr<M3DBase> base = resources_->loadAs<M3DBase>(IO_MEDIA_PREFIX + path, true, &params);
        ASSERT_TRUE(base);
        base->ensureLoaded();
        ASSERT_NE(base->getSkeleton(), nullptr);
        ASSERT_EQ(base->getNumBoneAnimations(), 1);
        EXPECT_EQ(base->getBoneAnimation(0)->getNumFrames(), scene.frames);
        const std::vector<std::string>& names = base->getSkeleton()->bone_names_;
        ASSERT_EQ(names.size(), static_cast<size_t>(crowdrig::kBones));

        static const int order[12] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14};
        int worst = 0;
        float lowest = 0.0f, highest = 0.0f;
        const int rows = (scene.frames + 4) / 5;
        for (int row = 0; row < rows; ++row) {
            for (int track = 0; track < crowdrig::kBones; ++track) {
                int bone = -1;
                for (int b = 0; b < crowdrig::kBones; ++b) {
                    if (names[static_cast<size_t>(track)] == crowdrig::bones()[static_cast<size_t>(b)].name) bone = b;
                }
                ASSERT_GE(bone, 0) << names[static_cast<size_t>(track)];
                const glm::mat4 skin = skinning(scene.motion, bone, row * 5);
                const float* m = glm::value_ptr(skin);
                for (int i = 0; i < 12; ++i) {
                    lowest = std::min(lowest, m[order[i]]);
                    highest = std::max(highest, m[order[i]]);
                    const int expected = static_cast<int>((m[order[i]] * 0.5f + 1.0f) * 128.0f);
                    const int stored = bytes[static_cast<size_t>(row) * pitch + static_cast<size_t>(track * 12 + i)];
                    worst = std::max(worst, std::abs(expected - stored));
                }
            }
        }
        // Every value lies where a byte holds it unclamped; the file's Euler angles and the products may move a
        // byte by one.
        EXPECT_GE(lowest, -2.0f);
        EXPECT_LT(highest, 2.0f);
        EXPECT_LE(worst, 1);
        if (scene.frames == 101) {
            // The idle loop's 101st frame is its first again.
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 3 * 4 * crowdrig::kBones,
                                   bytes.begin() + static_cast<std::ptrdiff_t>(20 * pitch)));
        }

        // The cache lies in the storage's own folder under its own name, and a second build reads it back.
        const std::string cache = CrowdListener::getAnimationCacheName(path);
        const std::string relative = cache.substr(IO_PMEDIA_PREFIX.size());
        ASSERT_TRUE(folder_.exists("pmedia/" + relative)) << relative;
        const TextureAnimation again = CrowdListener::buildTextureAnimation(path);
        uint32_t w2 = 0, h2 = 0;
        size_t p2 = 0;
        const std::vector<uint8_t> cached = texels(again, w2, h2, p2);
        ASSERT_EQ(w2, width);
        ASSERT_EQ(h2, height);
        for (int row = 0; row < rows; ++row) {
            EXPECT_TRUE(std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(row * pitch),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(row * pitch + width * 4),
                                   cached.begin() + static_cast<std::ptrdiff_t>(row * p2)))
                << "row " << row;
        }
    }
    // Nothing was written beside the program under a name made of the storage's path.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path())) {
        EXPECT_EQ(entry.path().filename().string().find(".fbx."), std::string::npos) << entry.path();
    }
}

TEST_F(CrowdSceneBakeTest, AReactionFromTheScenesAdvancesItsFrameAndHoldsNearItsEnd) {
    ref_ptr<CrowdListener> listener(new CrowdListener());
    const std::vector<TextureAnimation>& animations = CrowdListener::getEffectAnimationContainer();
    ASSERT_EQ(animations.size(), 5u);
    for (const TextureAnimation& a : animations) EXPECT_EQ(a.length, 100.0f);

    ref_ptr<M3DBase> base(new M3DBase());
    base->setBounds(AABB(Point3D(-0.25f, 0.0f, -0.25f), Point3D(0.25f, 1.8f, 0.25f)));
    ref_ptr<M3DInstance> level(new M3DInstance(base));
    ref_ptr<M3DInstanceLoded> member(new M3DInstanceLoded());
    member->addLodInstance(level);
    listener->addSpectatorFromInstance(member, nullptr);
    listener->calculateCluster(CrowdListener::kClusterGap);

    // An object passes in front of the member, 1 m away: it reacts, and each frame it is still found its reaction
    // moves on by the frame time at 30 frames in 999 ms, up to 5 frames before the animation's end.
    const Ray passing{Point3D(1.0f, 1.0f, 1.0f), Point3D(-1.0f, 0.0f, 0.0f)};
    listener->avoidObject(passing);
    const uint32_t id = CrowdListener::getAnimID(member->getUniform0f());
    ASSERT_NE(id, 0u);
    float previous = 0.0f;
    for (int frame = 1; frame <= 8; ++frame) {
        listener->update(500.0f);
        listener->avoidObject(passing);
        const float reached = CrowdListener::getAnimFrame(member->getUniform0f());
        EXPECT_EQ(CrowdListener::getAnimID(member->getUniform0f()), id);
        const float expected = static_cast<float>(frame) * 500.0f * 0.03003003f;
        if (expected < 95.0f) {
            EXPECT_NEAR(reached, expected, 0.01f) << "frame " << frame;
        } else {
            EXPECT_EQ(reached, previous) << "held at frame " << frame;
        }
        previous = reached;
    }
    EXPECT_GT(previous, 80.0f);
    EXPECT_LT(previous, 95.0f);
    // Not found before an update, it is idle again.
    listener->update(500.0f);
    listener->update(500.0f);
    EXPECT_EQ(CrowdListener::getAnimID(member->getUniform0f()), 0u);
}

}  // namespace

#endif  // CROWD_MEDIA_GENERATOR_PROGRAM && CROWD_MEDIA_FOLDER && TARVISK_MEDIA_FOLDER
