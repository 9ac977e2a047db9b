// The scene import library and the FBX reader over it, checked on files the
// Assimp exporter writes from scenes built here.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "FileIO/IOInterfaceMappingDesc.h"

#include "TestSupport/LogCapture.h"
#include "MeshTestSupport.h"
#include "SceneExportFixtures.h"

#include "Meshport/ImportFBXFile.h"
#include "Asset/ms3d/FBXImportFile.h"
#include "Asset/ms3d/M3DCookedCache.h"
#include "Asset/ms3d/M3DFileDispatch.h"
#include "Asset/ms3d/M3DFileLoader.h"
#include "Asset/ms3d/ModelReaderSupport.h"
#include "d3dximage/HalfFloat.h"

namespace {

// ---- what the library hands out, recorded ----

struct HookEvent {
    bool alloc;
    // Kept even when null, so tests can compare the order of addresses handed out with the order
    // of addresses given back.
    void* pointer;
};

// One lock guards the hook events, the library messages and the engine log entries. It is not
// recursive, so a caller that holds it must not run anything that allocates through the recording
// hooks, logs through them, or calls events(), messaged() or has().
std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}
std::vector<HookEvent>& hookEvents() {
    static std::vector<HookEvent> events;
    return events;
}
// The event is stored after malloc returns because the address is part of it. The lock covers the
// list but not the allocation itself.
void* recordingAlloc(size_t bytes) {
    void* p = std::malloc(bytes);
    std::lock_guard<std::mutex> lock(hookMutex());
    hookEvents().push_back({true, p});
    return p;
}
// The release is recorded before the block is freed. In the other order another thread could be
// given the same address and record its allocation first, and the list would then show the block
// handed out twice before it was given back. Null is recorded too, and free() accepts it.
void recordingDealloc(void* p) {
    {
        std::lock_guard<std::mutex> lock(hookMutex());
        hookEvents().push_back({false, p});
    }
    std::free(p);
}

struct LibraryMessage {
    FLogger::MessageType type;
    std::string text;
};
std::vector<LibraryMessage>& libraryMessages() {
    static std::vector<LibraryMessage> messages;
    return messages;
}
// A null text is stored as an empty string, since building a std::string from a null pointer is
// undefined. The file and line arguments are dropped.
void recordingLog(FLogger::MessageType type, const char* text, const char*, int) {
    std::lock_guard<std::mutex> lock(hookMutex());
    libraryMessages().push_back({type, text ? text : ""});
}

// Engine log entries with their types.
class TypedLogCapture {
public:
    // The initialiser list reads the log's present channels and targets before the body changes
    // them, so the destructor can put them back. The list of entries is static and outlives each
    // capture, so it is emptied here; otherwise a test could match a line logged during an earlier
    // one.
    TypedLogCapture() : channels_(Log::getInstance().activeChannels()), targets_(Log::getInstance().outputTargets()) {
        entries().clear();
        Log::getInstance().setOutputTargets(0);
        Log::getInstance().setExternalLogFunc(collect);
        Log::getInstance().activateRuntimeOutput(static_cast<int>(Log::ALL));
    }
    // The collector is detached first, then the saved settings return. The log has a single
    // external function, so two captures alive together would share one list, and the first to end
    // would stop collecting for both.
    ~TypedLogCapture() {
        Log::getInstance().setExternalLogFunc(nullptr);
        Log::getInstance().activateRuntimeOutput(channels_);
        Log::getInstance().setOutputTargets(targets_);
    }
    // A copy would run the destructor's restore a second time and could detach a collector that is
    // still in use.
    TypedLogCapture(const TypedLogCapture&) = delete;
    TypedLogCapture& operator=(const TypedLogCapture&) = delete;

    // The type must match exactly, while the text needs to contain the part. A message logged
    // under another type therefore does not count, which is what the tests of type mapping rest
    // on.
    bool has(Log::Logtype type, const std::string& part) const {
        std::lock_guard<std::mutex> lock(hookMutex());
        for (const auto& [t, text] : entries()) {
            if (t == type && text.find(part) != std::string::npos) return true;
        }
        return false;
    }

private:
    // Static because collect() is passed to the log as a plain function and has no object to
    // reach.
    static std::vector<std::pair<Log::Logtype, std::string>>& entries() {
        static std::vector<std::pair<Log::Logtype, std::string>> e;
        return e;
    }
    static void collect(const std::string&, const std::string&, Log::Logtype type, const char*, const char*, int,
                        const std::string& text, unsigned int) {
        std::lock_guard<std::mutex> lock(hookMutex());
        entries().emplace_back(type, text);
    }
    int channels_;
    int targets_;
};

// Every test gets the bridge's hooks installed, may swap in the recording
// ones, and gets the installed ones back at its end.
class FBXFixture : public MeshFileFixture {
protected:
    // The order matters: the bridge's hooks are installed first and then saved, so the saved
    // values are the ones TearDown puts back. Installation happens once per process, so a test
    // that left its own hooks behind would not be corrected by the next SetUp.
    void SetUp() override {
        MeshFileFixture::SetUp();
        FBXImportFile::installLibraryHooks();
        alloc_ = FAllocator::_f_alloc;
        dealloc_ = FAllocator::_f_dealloc;
        log_ = FLogger::_f_log;
        std::lock_guard<std::mutex> lock(hookMutex());
        hookEvents().clear();
        libraryMessages().clear();
    }
    // Runs after the test body has returned, so importers and readers local to a test are
    // destroyed while that test's hooks are still in place.
    void TearDown() override {
        FAllocator::_f_alloc = alloc_;
        FAllocator::_f_dealloc = dealloc_;
        FLogger::_f_log = log_;
        MeshFileFixture::TearDown();
    }
    // Swaps all three hooks together. Tests call it after the export, or after the load, whose
    // allocations or messages they do not want in the lists.
    void record() {
        FAllocator::_f_alloc = recordingAlloc;
        FAllocator::_f_dealloc = recordingDealloc;
        FLogger::_f_log = recordingLog;
    }
    // Returns a copy made under the lock, so hook calls that follow cannot change what the caller
    // is examining.
    std::vector<HookEvent> events() {
        std::lock_guard<std::mutex> lock(hookMutex());
        return hookEvents();
    }
    bool messaged(FLogger::MessageType type, const std::string& part) {
        std::lock_guard<std::mutex> lock(hookMutex());
        for (const LibraryMessage& m : libraryMessages()) {
            if (m.type == type && m.text.find(part) != std::string::npos) return true;
        }
        return false;
    }
    // The second part must begin after the end of the first occurrence of the first part, in the
    // same message. An empty second part is found right there, so the call then asks for the first
    // part alone; the hostile file cases use this when the reason is left open.
    bool messagedBoth(FLogger::MessageType type, const std::string& first, const std::string& second) {
        std::lock_guard<std::mutex> lock(hookMutex());
        for (const LibraryMessage& m : libraryMessages()) {
            const size_t at = m.text.find(first);
            if (m.type == type && at != std::string::npos &&
                m.text.find(second, at + first.size()) != std::string::npos)
                return true;
        }
        return false;
    }
    // Every library message, one a line, for a failure's report.
    std::string messages() {
        std::lock_guard<std::mutex> lock(hookMutex());
        std::string all;
        for (const LibraryMessage& m : libraryMessages()) all += m.text + "\n";
        return all;
    }
    // An empty error string means success. EXPECT is used because the ASSERT macros need a
    // function returning void, so after a failed export the path is still returned and the test
    // goes on to fail at its load.
    std::string exported(const aiScene& scene, const char* format, const std::string& name) {
        const std::string path = folder_ / name;
        const std::string error = sceneexport::exportScene(scene, format, path);
        EXPECT_EQ(error, "") << name;
        return path;
    }
    // Frees an array the library handed over.
    static void release(void* p) { FAllocator::_f_dealloc(p); }

    FAllocator::AllocFunc alloc_ = nullptr;
    FAllocator::DeallocFunc dealloc_ = nullptr;
    FLogger::LogFunc log_ = nullptr;
};

// The pointer decides whether there is anything to copy, not the count, because a failed build
// returns null and leaves the count as it was. The array is copied and then released through the
// current hook, which also receives the null of a failed build.
std::vector<FVertex> libraryVertices(ImportFBXFile& file) {
    int count = 0;
    auto* data = static_cast<FVertex*>(file.buildVertexBuffer(VF_STATIC, count));
    std::vector<FVertex> out;
    if (data) out.assign(data, data + count);
    FAllocator::_f_dealloc(data);
    return out;
}

// Reads the array at the width the library reports in format and widens each index to 32 bits, so
// callers compare values without regard to width. Index 3, for example, lies at byte 12 of a
// 32-bit array and at byte 6 of a 16-bit one.
std::vector<uint32_t> libraryIndices(ImportFBXFile& file, IndexFormat& format) {
    int count = 0;
    void* data = file.buildMeshIndexBuffer(format, count);
    std::vector<uint32_t> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (format == IF_32) {
            std::memcpy(&out[i], static_cast<uint8_t*>(data) + 4 * i, 4);
        } else {
            // Goes through a 16-bit variable because copying two bytes straight into the 32-bit
            // element would give the right value on little-endian machines alone.
            uint16_t s = 0;
            std::memcpy(&s, static_cast<uint8_t*>(data) + 2 * i, 2);
            out[i] = s;
        }
    }
    FAllocator::_f_dealloc(data);
    return out;
}

using Corner = std::array<float, 3>;
Corner corner(const float* p) {
    return {std::round(p[0] * 1e4f) / 1e4f, std::round(p[1] * 1e4f) / 1e4f, std::round(p[2] * 1e4f) / 1e4f};
}

void expectNear3(const float* got, float x, float y, float z, float tolerance = 1e-4f) {
    EXPECT_NEAR(got[0], x, tolerance);
    EXPECT_NEAR(got[1], y, tolerance);
    EXPECT_NEAR(got[2], z, tolerance);
}

// ---- the library ----

TEST_F(FBXFixture, LoadRefusesWithoutBothAllocationHooks) {
    const std::string path = exported(*sceneexport::stripScene(2), "fbxa", "strip.fbx");
    record();
    // The three ways in which at least one of the two hooks is missing.
    const std::pair<bool, bool> cases[] = {{false, true}, {true, false}, {false, false}};
    for (const auto& [withAlloc, withDealloc] : cases) {
        FAllocator::_f_alloc = withAlloc ? recordingAlloc : nullptr;
        FAllocator::_f_dealloc = withDealloc ? recordingDealloc : nullptr;
        ImportFBXFile file;
        // Emptied in each round, so the message of an earlier round cannot satisfy the check of
        // this one.
        libraryMessages().clear();
        EXPECT_FALSE(file.loadFromFile(path.c_str(), 1.0f, 0));
        EXPECT_TRUE(messaged(FLogger::MT_ERROR, "set Allocator with ImportFBXFile::setAllocator "));
        EXPECT_EQ(file.getNumMeshes(), 0);
    }
    // With both hooks back the same file loads, which shows that the refusals above came from the
    // hooks and not from the file.
    FAllocator::_f_alloc = recordingAlloc;
    FAllocator::_f_dealloc = recordingDealloc;
    ImportFBXFile file;
    EXPECT_TRUE(file.loadFromFile(path.c_str(), 1.0f, 0));
    EXPECT_EQ(file.getNumMeshes(), 1);
}

TEST_F(FBXFixture, ShaderExportNamesAreBoundedAndStopAtANullName) {
    const std::string path = exported(*sceneexport::stripScene(2), "fbxa", "strip.fbx");
    record();
    ImportFBXFile file;
    // One list entry too many rejects the whole list rather than cutting it short. The load below
    // still succeeds, and the mesh then has no properties.
    std::vector<const char*> many(33, "g_glossiness");
    file.setShaderExportValues(many.data(), 33);
    EXPECT_TRUE(messaged(FLogger::MT_ERROR,
                         "ImplFBXFile::setShaderExportValues num_entries must be below MAX_F_MAT_PARAMS+1 33"));
    ASSERT_TRUE(file.loadFromFile(path.c_str(), 1.0f, 0));
    FM3DMeshDesc desc;
    ASSERT_TRUE(file.getMeshDesc(0, desc));
    EXPECT_EQ(desc.property_count, 0);

    // The null at index 2 ends the list: the two names before it are kept and the one after it is
    // ignored, hence a property count of two.
    const char* names[] = {"g_glossiness", "g_envmap_scale", nullptr, "g_use_gloss_map"};
    file.setShaderExportValues(names, 4);
    EXPECT_TRUE(messaged(FLogger::MT_ERROR, "ImplFBXFile::setShaderExportValues shader export name [2] is 0 "));
    ASSERT_TRUE(file.loadFromFile(path.c_str(), 1.0f, 0));
    FM3DMeshDesc two;
    ASSERT_TRUE(file.getMeshDesc(0, two));
    ASSERT_EQ(two.property_count, 2);
    // The material has neither parameter.
    EXPECT_EQ(two.property_values[0], 1.0f);
    EXPECT_EQ(two.property_values[1], 1.0f);
}

class ExportedSkinnedFileTest : public FBXFixture, public ::testing::WithParamInterface<const char*> {};

// Runs once for the binary and once for the text form of the same scene, with the same
// expectations. It follows the scene through geometry, mesh description, skeleton, bone animation
// and mesh animation.
TEST_P(ExportedSkinnedFileTest, LoadsWithTheScenePositionsTrianglesBonesAndKeys) {
    const std::string path = exported(*sceneexport::skinnedScene(), GetParam(), "skinned.fbx");
    ImportFBXFile file;
    // With flag 0x2 the take is sampled at 30 keys a second. The take lasts one second, so each
    // track gets 31 keys, counting both ends.
    ASSERT_TRUE(file.loadFromFile(path.c_str(), 1.0f, 0x2));
    ASSERT_EQ(file.getNumMeshes(), 1);
    // Two takes: the one after the first is the animation.
    EXPECT_EQ(file.getNumAnimations(), 1);
    EXPECT_EQ(file.getNumBoneAnimations(), 1);

    const std::vector<FVertex> vertices = libraryVertices(file);
    IndexFormat format = IF_32;
    // The format starts as IF_32, so finding IF_16 afterwards proves that the library wrote it.
    const std::vector<uint32_t> indices = libraryIndices(file, format);
    EXPECT_EQ(format, IF_16);
    ASSERT_EQ(indices.size(), 36u);
    std::set<Corner> corners, expected;
    // Vertices that share a position but differ in other attributes fall together in the set,
    // leaving the eight corners of the cube whatever the number of vertices.
    for (const FVertex& v : vertices) corners.insert(corner(v.position));
    for (unsigned i = 0; i < 8; ++i) {
        // The low three bits of i pick the sign on each axis: i = 5 is binary 101 and gives (0.5,
        // -0.5, 0.5).
        const float p[3] = {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f};
        expected.insert(corner(p));
    }
    EXPECT_EQ(corners, expected);
    // Each triangle keeps its corners: compared as sets of corner triples.
    std::multiset<std::array<Corner, 3>> triangles;
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        std::array<Corner, 3> tri;
        for (int k = 0; k < 3; ++k) {
            // Stops the test before an index that is out of range is used to read the vertex
            // array.
            ASSERT_LT(indices[t + k], vertices.size());
            tri[k] = corner(vertices[indices[t + k]].position);
        }
        // Turns the triple until its smallest corner comes first. This removes the choice of
        // starting corner but keeps the winding: (B, C, A) becomes (A, B, C), while the reversed
        // triangle (B, A, C) becomes (A, C, B) and would differ.
        std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
        triangles.insert(tri);
    }
    EXPECT_EQ(triangles.size(), 12u);
    // A cube has twelve triangles, and the count alone would still pass if one were stored twice
    // and another lost. The set of distinct triangles rules that out.
    const std::set<std::array<Corner, 3>> distinct(triangles.begin(), triangles.end());
    EXPECT_EQ(distinct.size(), 12u);

    FM3DMeshDesc desc;
    ASSERT_TRUE(file.getMeshDesc(0, desc));
    EXPECT_STREQ(desc.mesh_name, "Body");
    EXPECT_STREQ(desc.material_name, "paint");
    EXPECT_EQ(desc.first_index, 0u);
    EXPECT_EQ(desc.index_count, 36u);
    // Elements 12 to 14 of the pose hold the translation. The node stands at x = 4 while the
    // bounds below stay around the origin, so the geometry is in the mesh's own space and the pose
    // is not baked into it.
    expectNear3(&desc.pose.m[12], 4.0f, 0.0f, 0.0f);
    expectNear3(&desc.min_corner.x, -0.5f, -0.5f, -0.5f);
    expectNear3(&desc.max_corner.x, 0.5f, 0.5f, 0.5f);

    FM3DSkeleton skeleton;
    ASSERT_TRUE(file.buildSkeleton(skeleton));
    ASSERT_EQ(skeleton.joint_count, 2);
    EXPECT_EQ(skeleton.name_count, 2);
    EXPECT_EQ(skeleton.parent_count, 2);
    EXPECT_STREQ(skeleton.joint_names[0], "Hip");
    EXPECT_STREQ(skeleton.joint_names[1], "Knee");
    EXPECT_STREQ(skeleton.name, "Knee");
    EXPECT_EQ(skeleton.parents[0], -1);
    EXPECT_EQ(skeleton.parents[1], 0);
    // Bind positions in the mesh's space.
    expectNear3(skeleton.joints[0].translation, -4.0f, 1.0f, 0.0f);
    // The mesh stands at x = 4, so bones at x = 0 in the scene have x = -4 in the mesh's space;
    // the heights are unchanged.
    expectNear3(skeleton.joints[1].translation, -4.0f, 0.5f, 0.0f);
    EXPECT_EQ(skeleton.joints[0].translation[3], 1.0f);
    // The caller owns these three arrays and gives them back through the library's own release
    // hook. The names array is released, but not the strings it points to.
    release(skeleton.joints);
    release(static_cast<void*>(skeleton.joint_names));
    release(skeleton.parents);

    // The second take ("Walk"): the hip rises by 2, the knee turns a quarter round Y, at 30 keys a second.
    FM3DAnimation bones;
    ASSERT_TRUE(file.buildBoneAnimation(0, bones));
    ASSERT_EQ(bones.track_count, 2);
    const FM3DAnimationTrack& hip = bones.tracks[0];
    ASSERT_EQ(hip.position_key_count, 31);
    EXPECT_EQ(hip.rotation_key_count, 31);
    expectNear3(hip.position_keys, 0.0f, 1.0f, 0.0f);
    // Position keys are three floats each, so key 15 starts at float 45. It is the midpoint of the
    // take: the hip has risen by 2 * 15 / 30 = 1 from its start at 1.
    expectNear3(hip.position_keys + 3 * 15, 0.0f, 2.0f, 0.0f, 1e-3f);
    expectNear3(hip.position_keys + 3 * 30, 0.0f, 3.0f, 0.0f);
    expectNear3(hip.min_corner, 0.0f, 1.0f, 0.0f);
    expectNear3(hip.max_corner, 0.0f, 3.0f, 0.0f);
    const FM3DAnimationTrack& knee = bones.tracks[1];
    // Rotation keys are four floats each, and key 30 is the last of the 31.
    const float* lastTurn = knee.rotation_keys + 4 * 30;
    // A quarter turn round Y is the quaternion (0, sin 45°, 0, cos 45°), and both values are the
    // square root of one half. Absolute values are compared because a quaternion and its negative
    // describe the same rotation.
    const float half = std::sqrt(0.5f);
    EXPECT_NEAR(std::fabs(lastTurn[1]), half, 1e-3f);
    EXPECT_NEAR(std::fabs(lastTurn[3]), half, 1e-3f);
    EXPECT_NEAR(lastTurn[0], 0.0f, 1e-3f);
    EXPECT_NEAR(lastTurn[2], 0.0f, 1e-3f);
    EXPECT_FALSE(file.buildBoneAnimation(1, bones));

    FM3DAnimation meshes;
    ASSERT_TRUE(file.buildAnimation(0, meshes));
    ASSERT_EQ(meshes.track_count, 1);
    expectNear3(meshes.tracks[0].position_keys, 4.0f, 0.0f, 0.0f);
    // The mesh's own track runs from x = 4 to x = 7 in the scene, apart from the bone tracks,
    // which are built by a separate call.
    expectNear3(meshes.tracks[0].position_keys + 3 * 30, 7.0f, 0.0f, 0.0f);
    // Building again releases the arrays of the last build first.
    ASSERT_TRUE(file.buildAnimation(0, meshes));
    for (FM3DAnimation* a : {&bones, &meshes}) {
        // The key arrays go first because their addresses are stored in the tracks array, which is
        // released last.
        for (int t = 0; t < a->track_count; ++t) {
            release(a->tracks[t].position_keys);
            release(a->tracks[t].rotation_keys);
        }
        release(a->tracks);
    }
}

INSTANTIATE_TEST_SUITE_P(BinaryAndText, ExportedSkinnedFileTest, ::testing::Values("fbx", "fbxa"));

// Scale 2 must double each length once: the pose goes from 4 to 8, the half size of the cube from
// 0.5 to 1, the knee from (-4, 0.5, 0) to (-8, 1, 0) and the hip's last key from 3 to 6. A part
// scaled twice or not at all would no longer fit the rest.
TEST_F(FBXFixture, ScaleReachesGeometryPosesJointsAndKeys) {
    const std::string path = exported(*sceneexport::skinnedScene(), "fbx", "skinned.fbx");
    ImportFBXFile file;
    ASSERT_TRUE(file.loadFromFile(path.c_str(), 2.0f, 0x2));
    EXPECT_EQ(file.getScale(), 2.0f);
    FM3DMeshDesc desc;
    ASSERT_TRUE(file.getMeshDesc(0, desc));
    expectNear3(&desc.pose.m[12], 8.0f, 0.0f, 0.0f);
    expectNear3(&desc.max_corner.x, 1.0f, 1.0f, 1.0f);
    for (const FVertex& v : libraryVertices(file)) {
        // The vertices are the cube's corners, so each scaled coordinate is either 1 or -1.
        for (float c : v.position) EXPECT_NEAR(std::fabs(c), 1.0f, 1e-4f);
    }
    FM3DSkeleton skeleton;
    ASSERT_TRUE(file.buildSkeleton(skeleton));
    expectNear3(skeleton.joints[1].translation, -8.0f, 1.0f, 0.0f);
    release(skeleton.joints);
    release(static_cast<void*>(skeleton.joint_names));
    release(skeleton.parents);
    FM3DAnimation bones;
    ASSERT_TRUE(file.buildBoneAnimation(0, bones));
    expectNear3(bones.tracks[0].position_keys + 3 * 30, 0.0f, 6.0f, 0.0f);
    for (int t = 0; t < bones.track_count; ++t) {
        release(bones.tracks[t].position_keys);
        release(bones.tracks[t].rotation_keys);
    }
    release(bones.tracks);
}

TEST_F(FBXFixture, FlagsSetUpTheTakeAndFixThePose) {
    const std::string path = exported(*sceneexport::skinnedScene(), "fbx", "skinned.fbx");
    ImportFBXFile file;
    // Without 0x2 the take keeps the file's own frame rate (the exporter writes 24 frames a second).
    ASSERT_TRUE(file.loadFromFile(path.c_str(), 1.0f, 0x10));
    FM3DMeshDesc desc;
    ASSERT_TRUE(file.getMeshDesc(0, desc));
    // Relies on a default Fmatrix_t being the identity. Flag 0x10 puts that in place of the pose,
    // whose x translation would otherwise be 4.
    const Fmatrix_t identity;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(desc.pose.m[i], identity.m[i]) << i;
    FM3DAnimation bones;
    ASSERT_TRUE(file.buildBoneAnimation(0, bones));
    // One second at 24 frames a second gives 25 keys. The last of them, key 24, still reaches y =
    // 3, so the sampling rate changes and the motion does not.
    EXPECT_EQ(bones.tracks[0].position_key_count, 25);
    expectNear3(bones.tracks[0].position_keys + 3 * 24, 0.0f, 3.0f, 0.0f);
    for (int t = 0; t < bones.track_count; ++t) {
        release(bones.tracks[t].position_keys);
        release(bones.tracks[t].rotation_keys);
    }
    release(bones.tracks);
}

// Exports in text form so that the axis settings can be changed by replacing strings, then loads
// the edited copy.
TEST_F(FBXFixture, AFileWithZUpComesIntoTheEngineAxes) {
    const std::string text = exported(*sceneexport::stripScene(1), "fbxa", "yup.fbx");
    std::ifstream in(text);
    std::stringstream all;
    all << in.rdbuf();
    std::string file = all.str();
    // Z up, -Y to the front, X to the side: the usual axes of modelling tools.
    const std::pair<std::string, std::string> edits[] = {
        {"\"UpAxis\", \"int\", \"Integer\", \"\", 1", "\"UpAxis\", \"int\", \"Integer\", \"\", 2"},
        {"\"FrontAxis\", \"int\", \"Integer\", \"\", 2", "\"FrontAxis\", \"int\", \"Integer\", \"\", 1"},
        {"\"FrontAxisSign\", \"int\", \"Integer\", \"\", 1", "\"FrontAxisSign\", \"int\", \"Integer\", \"\", -1"}};
    // Each setting has to be found, or the test would load an unchanged file. The closing quote in
    // the search text keeps "FrontAxis" from matching "FrontAxisSign".
    for (const auto& [from, to] : edits) {
        const size_t at = file.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        file.replace(at, from.size(), to);
    }
    folder_.write("zup.fbx", file);
    ImportFBXFile import;
    ASSERT_TRUE(import.loadFromFile((folder_ / "zup.fbx").c_str(), 1.0f, 0));
    std::set<Corner> got;
    for (const FVertex& v : libraryVertices(import)) got.insert(corner(v.position));
    // File (x, y, z) is engine (x, z, -y); the strip lies in the file's y = 0 plane.
    const float a[3] = {0.0f, 0.0f, 0.0f}, b[3] = {0.5f, 0.0f, 0.0f}, c[3] = {0.0f, 0.75f, 0.0f};
    // The file's (0, 0, 0.75) arrives as (0, 0.75, -0), and minus zero compares equal to zero in
    // the set. The other two corners have no z and stay where they are.
    EXPECT_EQ(got, (std::set<Corner>{corner(a), corner(b), corner(c)}));
}

// Two strips of three and two triangles with different materials hang on one node. They come back
// as two meshes over one index array of (3 + 2) * 3 = 15 entries.
TEST_F(FBXFixture, MeshesSplitPerMaterialAndShareOneVertexArray) {
    auto scene = sceneexport::emptyScene(2);
    scene->mNumMeshes = 2;
    scene->mMeshes = new aiMesh* [2] { sceneexport::triangleStrip("A", 3, 0), sceneexport::triangleStrip("B", 2, 1) };
    aiNode* node = sceneexport::childNode(scene->mRootNode, "Both", aiVector3D(0, 0, 0));
    sceneexport::attachMesh(node, 0);
    sceneexport::attachMesh(node, 1);
    const std::string path = exported(*scene, "fbx", "two.fbx");
    ImportFBXFile file;
    ASSERT_TRUE(file.loadFromFile(path.c_str(), 1.0f, 0));
    ASSERT_EQ(file.getNumMeshes(), 2);
    FM3DMeshDesc first, second;
    ASSERT_TRUE(file.getMeshDesc(0, first));
    ASSERT_TRUE(file.getMeshDesc(1, second));
    // Compared as sets, so the test does not depend on which material comes first.
    EXPECT_EQ(std::set<std::string>({first.material_name, second.material_name}),
              (std::set<std::string>{"paint", "glass"}));
    EXPECT_EQ(first.first_index, 0u);
    // The index ranges lie end to end: the second begins where the first stops, with no gap or
    // overlap.
    EXPECT_EQ(second.first_index, first.index_count);
    EXPECT_EQ(first.index_count + second.index_count, 15u);
    const std::vector<FVertex> vertices = libraryVertices(file);
    IndexFormat format = IF_32;
    const std::vector<uint32_t> indices = libraryIndices(file, format);
    // The second mesh's indices point past the first mesh's vertices.
    uint32_t lowestOfSecond = UINT32_MAX, highestOfFirst = 0;
    for (uint32_t i = 0; i < first.index_count; ++i) highestOfFirst = std::max(highestOfFirst, indices[i]);
    for (uint32_t i = first.index_count; i < indices.size(); ++i) lowestOfSecond = std::min(lowestOfSecond, indices[i]);
    EXPECT_GT(lowestOfSecond, highestOfFirst);
    for (uint32_t i : indices) EXPECT_LT(i, vertices.size());
    FM3DMeshDesc untouched;
    // A marker value shows that a failed call leaves the caller's description alone. Index 2 is
    // one past the last mesh.
    untouched.first_index = 77;
    EXPECT_FALSE(file.getMeshDesc(2, untouched));
    EXPECT_EQ(untouched.first_index, 77u);
    EXPECT_EQ(untouched.mesh_name, nullptr);
}

TEST_F(FBXFixture, PolygonsAreTriangulatedWithANote) {
    auto scene = sceneexport::stripScene(1);
    aiMesh* mesh = scene->mMeshes[0];
    // One quad in place of the triangle.
    delete[] mesh->mVertices;
    // The strip's arrays are sized for three vertices, so positions are made anew and the normals
    // and texture coordinates removed. The new arrays come from new[] because the mesh's
    // destructor frees them with delete[], which also accepts the nulls.
    mesh->mNumVertices = 4;
    mesh->mVertices = new aiVector3D[4]{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    delete[] mesh->mNormals;
    mesh->mNormals = nullptr;
    delete[] mesh->mTextureCoords[0];
    mesh->mTextureCoords[0] = nullptr;
    delete[] mesh->mFaces[0].mIndices;
    mesh->mFaces[0].mNumIndices = 4;
    mesh->mFaces[0].mIndices = new unsigned[4]{0, 1, 2, 3};
    // The declared primitive type has to agree with the face, which now has four indices.
    mesh->mPrimitiveTypes = aiPrimitiveType_POLYGON;
    const std::string path = exported(*scene, "obj", "quad.obj");
    record();
    ImportFBXFile file;
    ASSERT_TRUE(file.loadFromFile(path.c_str(), 1.0f, 0));
    EXPECT_TRUE(messaged(FLogger::MT_TRIANGULATION, "triangulating 1 polygons"));
    IndexFormat format = IF_32;
    // The quad becomes two triangles, hence six indices.
    EXPECT_EQ(libraryIndices(file, format).size(), 6u);
    EXPECT_TRUE(messaged(FLogger::MT_INFO, "importing"));
}

TEST_F(FBXFixture, UnknownFormatsAndEmptyImportersGiveNothing) {
    record();
    ImportFBXFile file;
    int count = 5;
    // The two builds treat an empty importer differently. The vertex build returns null and leaves
    // the count at 5, while the index build sets the count to 0 and reports 16-bit indices, so a
    // caller must check the pointer for vertices and the count for indices.
    EXPECT_EQ(file.buildVertexBuffer(VF_STATIC, count), nullptr);
    EXPECT_EQ(count, 5);
    IndexFormat format = IF_32;
    void* none = file.buildMeshIndexBuffer(format, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(format, IF_16);
    // The pointer is not checked for null; it is given back either way.
    FAllocator::_f_dealloc(none);
    FM3DSkeleton skeleton;
    EXPECT_FALSE(file.buildSkeleton(skeleton));
    FM3DAnimation animation;
    EXPECT_FALSE(file.buildAnimation(0, animation));

    const std::string path = exported(*sceneexport::stripScene(2), "fbx", "strip.fbx");
    ASSERT_TRUE(file.loadFromFile(path.c_str(), 1.0f, 0));
    count = 5;
    // The importer now holds a mesh, so this null comes from the format, and the count again keeps
    // its marker value.
    EXPECT_EQ(file.buildVertexBuffer(static_cast<VertexFormat>(3), count), nullptr);
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(messaged(FLogger::MT_ERROR, "ImplFBXFile::buildVertexBuffer vertex format not supported 3"));
    // The strip has no bones, so a loaded file can still have no skeleton and no bone animations.
    EXPECT_FALSE(file.buildSkeleton(skeleton));
    EXPECT_EQ(file.getNumBoneAnimations(), 0);
    file.clear();
    EXPECT_EQ(file.getNumMeshes(), 0);
    EXPECT_FALSE(file.loadFromFile((folder_ / "missing.fbx").c_str(), 1.0f, 0));
    EXPECT_TRUE(messaged(FLogger::MT_ERROR, "could not import"));
}

TEST_F(FBXFixture, APasswordProtectedFileIsRefused) {
    const std::string path = exported(*sceneexport::stripScene(2), "fbx", "strip.fbx");
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string key = "EncryptionTypeI";
    const size_t at = bytes.find(key);
    // The edit rests on the byte just after the key being zero. These two checks stop the test if
    // the exporter's layout is different, rather than patching some other byte.
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes[at + key.size()], '\0');
    bytes[at + key.size()] = 1;
    folder_.write("locked.fbx", bytes);
    record();
    ImportFBXFile file;
    // The unpatched file is loaded first and gives no such message, so the single changed byte is
    // what causes the refusal below.
    ASSERT_TRUE(file.loadFromFile(path.c_str(), 1.0f, 0));
    EXPECT_FALSE(messaged(FLogger::MT_ERROR, "fbx file is password protected"));
    EXPECT_FALSE(file.loadFromFile((folder_ / "locked.fbx").c_str(), 1.0f, 0));
    EXPECT_TRUE(messaged(FLogger::MT_ERROR, "fbx file is password protected"));
    EXPECT_EQ(file.getNumMeshes(), 0);
}

// ---- hostile files ----

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file with `count` bytes at `offset` bytes past the first `key`
// replaced; empty when the key is missing.
std::string patched(std::string bytes, const std::string& key, std::ptrdiff_t offset, const void* value, size_t count) {
    // The offset is counted from the start of the key and may be negative; the caller must keep
    // offset and count inside the bytes. In the cases below the first summand is the length of the
    // key, such as 7 for "Indexes". The bytes are taken by value, so the original file can be
    // patched again for another case.
    const size_t at = bytes.find(key);
    if (at == std::string::npos) return std::string();
    std::memcpy(&bytes[at + offset], value, count);
    return bytes;
}

// A binary file of `depth` records, each holding the next.
std::string nestedBinaryFile(uint32_t depth) {
    // The length is given because the text contains zero bytes, at the first of which the string
    // would otherwise end.
    std::string out("Kaydara FBX Binary  \0\x1a\0", 23);
    const uint32_t version = 7400;
    out.append(reinterpret_cast<const char*>(&version), 4);
    // A record takes 14 bytes: three 4-byte fields, one byte for the name's length and a
    // one-letter name. An empty record is 13 zero bytes and closes a list of records. The first
    // record starts at 27, after 23 bytes of heading and 4 of version.
    constexpr uint32_t kRecord = 14, kEmpty = 13, kStart = 27;
    for (uint32_t i = 0; i < depth; ++i) {
        // A record ends behind the headers of all records and the empty records of those nested in
        // it. For depth 2 the inner one ends at 27 + 28 = 55 and the outer one at 55 + 13 = 68.
        const uint32_t end = kStart + kRecord * depth + kEmpty * (depth - 1 - i);
        const uint32_t fields[3] = {end, 0, 0};
        out.append(reinterpret_cast<const char*>(fields), sizeof fields);
        out += '\1';
        out += 'N';
    }
    // Depth 2 needs two empty records: one closes the outer record's list, from 55 to 68, and the
    // other closes the top level, from 68 to 81. The innermost record has no list to close.
    out.append(size_t(kEmpty) * depth, '\0');
    return out;
}

// The text file of a strip under the root and an arm holding a hand, with the
// arm made the hand's child as well.
std::string parentCycleFile(const std::string& text) {
    // A link names the child first and the parent second, so this one puts the hand under the arm
    // and the inserted line swaps the two numbers. The numbers are those the exporter gives this
    // scene; if the link or the arm is missing, the result is empty and the case is reported as
    // not made.
    const std::string link = "\tC: \"OO\", 1000005, 1000004";
    const size_t at = text.find(link);
    if (at == std::string::npos || text.find("\"Model::Arm\"") == std::string::npos) return std::string();
    std::string out = text;
    out.insert(at + link.size(), "\n\tC: \"OO\", 1000004, 1000005");
    return out;
}

struct HostileFbx {
    const char* name;
    std::string bytes;  // empty: the case makes its own file
    // Text that must follow the path in the error message. Empty leaves the reason open and asks
    // just for the refusal with the file's name.
    const char* reason;
};

// One importer goes through all the cases in turn, so each load also checks that the refusal
// before it left nothing behind that upsets the next.
TEST_F(FBXFixture, HostileFilesAreRefusedWithTheirNameAndReasonAndTheImporterGoesOn) {
    const std::string strip = fileBytes(exported(*sceneexport::stripScene(2), "fbx", "strip.fbx"));
    const std::string skinned = fileBytes(exported(*sceneexport::skinnedScene(), "fbx", "skinned.fbx"));
    auto arms = sceneexport::stripScene(2);
    aiNode* arm = sceneexport::childNode(arms->mRootNode, "Arm", aiVector3D(1, 0, 0));
    sceneexport::childNode(arm, "Hand", aiVector3D(0, 1, 0));
    const std::string armText = fileBytes(exported(*arms, "fbxa", "arm.fbx"));
    auto nothing = sceneexport::emptyScene(1);
    sceneexport::childNode(nothing->mRootNode, "Empty", aiVector3D(1, 2, 3));
    const std::string empty = fileBytes(exported(*nothing, "fbxa", "empty.fbx"));
    const uint32_t allOnes = 0xFFFFFFFFu, farIndex = 100;
    // A double, because the patch below writes 8 bytes over one coordinate.
    const double notANumber = std::nan("");
    // Each opened block is closed again, so the braces balance and the depth is what the importer
    // has to object to.
    std::string deepText = "; FBX 7.4.0 project file\n";
    for (int i = 0; i < 100000; ++i) deepText += "N: {\n";
    for (int i = 0; i < 100000; ++i) deepText += "}\n";

    const HostileFbx cases[] = {
        // The library's tokenizer checks that a record ends after it starts.
        {"end.fbx", patched(skinned, "FBXHeaderVersion", -5, &allOnes, 4), "stopped"},
        // Its converter checks that a skin's vertex index names a vertex.
        {"skin.fbx", patched(skinned, "Indexes", 7 + 13, &farIndex, 4), "stopped"},
        {"deep.fbx", nestedBinaryFile(100000), "nest deeper than 64 levels"},
        {"deeptext.fbx", deepText, "nest deeper than 64 levels"},
        {"cycle.fbx", parentCycleFile(armText), ""},
        {"nan.fbx", patched(strip, "Vertices", 8 + 13, &notANumber, 8), "position that is not a number"},
        {"nothing.fbx", empty, "no mesh with triangles"},
        // The library drops a mesh whose face names a vertex past its own.
        {"index.fbx", patched(strip, "PolygonVertexIndex", 18 + 13, &farIndex, 4), "no mesh with triangles"},
        {"pipe.fbx", "", "not a regular file"},
        {"folder.fbx", "", "not a regular file"},
    };
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here.
    // The importer has to see that it is not a regular file before opening it, or the test would
    // hang.
    ASSERT_EQ(::mkfifo((folder_ / "pipe.fbx").c_str(), 0600), 0);
    ASSERT_TRUE(std::filesystem::create_directory(folder_ / "folder.fbx"));
    record();
    ImportFBXFile file;
    for (const HostileFbx& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_ / c.name;
        if (!c.bytes.empty()) folder_.write(c.name, c.bytes);
        // Catches a patch whose key was not found: its bytes are empty, nothing was written, and
        // the load would fail for want of a file instead of for the reason under test.
        ASSERT_TRUE(!c.bytes.empty() || std::filesystem::exists(path)) << "the case's file was not made";
        {
            // The lock has its own scope because the load below logs through recordingLog, which
            // takes the same mutex; holding it any longer would deadlock.
            std::lock_guard<std::mutex> lock(hookMutex());
            libraryMessages().clear();
        }
        EXPECT_FALSE(file.loadFromFile(path.c_str(), 1.0f, 0));
        EXPECT_TRUE(messagedBoth(FLogger::MT_ERROR, "could not import \"" + path + "\": ", c.reason)) << messages();
        EXPECT_EQ(file.getNumMeshes(), 0);
        int count = 0;
        EXPECT_EQ(file.buildVertexBuffer(VF_STATIC, count), nullptr);
    }
    // The same importer still loads a sound file.
    ASSERT_TRUE(file.loadFromFile((folder_ / "strip.fbx").c_str(), 1.0f, 0));
    EXPECT_EQ(file.getNumMeshes(), 1);
}

TEST_F(FBXFixture, RecordsNestedToTheLimitReachTheLibraryAndOneLevelMoreDoesNot) {
    // 65 records, each holding the next, nest 64 levels deep.
    folder_.write("limit.fbx", nestedBinaryFile(65));
    // One record more, so 66 records nest 65 levels deep.
    folder_.write("over.fbx", nestedBinaryFile(66));
    record();
    ImportFBXFile file;
    // This file holds nothing to import and is refused too, so the message tells the two cases
    // apart. Its check for "nest deeper" must come before the second load, because the messages
    // are not emptied in between.
    EXPECT_FALSE(file.loadFromFile((folder_ / "limit.fbx").c_str(), 1.0f, 0));
    EXPECT_TRUE(messaged(FLogger::MT_ERROR, "could not import \"" + (folder_ / "limit.fbx") + "\""));
    EXPECT_FALSE(messaged(FLogger::MT_ERROR, "nest deeper"));
    EXPECT_FALSE(file.loadFromFile((folder_ / "over.fbx").c_str(), 1.0f, 0));
    EXPECT_TRUE(messaged(FLogger::MT_ERROR, "its records nest deeper than 64 levels"));
}

TEST_F(FBXFixture, TheReaderLogsARefusedFileOnTheEngineLog) {
    folder_.write("deep.fbx", nestedBinaryFile(1000));
    // The recording hooks are not installed here, so the library's message takes the bridge's own
    // route to the engine log.
    TypedLogCapture log;
    FBXImportFile reader;
    EXPECT_FALSE(reader.loadFromFile(folder_ / "deep.fbx", 1.0f, 0));
    EXPECT_TRUE(log.has(Log::LT_ERROR, "could not import \"" + (folder_ / "deep.fbx") + "\": its records nest"));
    EXPECT_EQ(reader.getNumMeshes(), 0);
}

TEST_F(FBXFixture, ABoneUnderANodeThatIsNoBoneGetsNoParent) {
    auto scene = sceneexport::skinnedScene();
    // Move the hip (and the knee below it) under a plain node.
    aiNode* root = scene->mRootNode;
    aiNode* hip = root->mChildren[1];
    ASSERT_STREQ(hip->mName.C_Str(), "Hip");
    // Takes the hip off the root without freeing it; the local pointer holds it until the new node
    // owns it. Left under both nodes, it would be freed twice when the scene is destroyed.
    root->mNumChildren = 1;
    aiNode* rig = sceneexport::childNode(root, "Rig", aiVector3D(0, 0, 0));
    rig->mChildren = new aiNode* [1] { hip };
    rig->mNumChildren = 1;
    hip->mParent = rig;
    const std::string path = exported(*scene, "fbxa", "rig.fbx");
    record();
    ImportFBXFile file;
    ASSERT_TRUE(file.loadFromFile(path.c_str(), 1.0f, 0));
    FM3DSkeleton skeleton;
    ASSERT_TRUE(file.buildSkeleton(skeleton));
    ASSERT_EQ(skeleton.joint_count, 2);
    // The hip becomes a root although it has a parent in the scene, because that parent is no
    // joint. The knee still refers to the hip by index.
    EXPECT_EQ(skeleton.parents[0], -1);
    EXPECT_EQ(skeleton.parents[1], 0);
    EXPECT_TRUE(
        messaged(FLogger::MT_ERROR, "buildSkeleton parent 'Rig' for joint[0] is not a recorded skeleton piece"));
    release(skeleton.joints);
    release(static_cast<void*>(skeleton.joint_names));
    release(skeleton.parents);
}

// ---- the reader over it ----

TEST_F(FBXFixture, TheThreeLayoutsShareTheirFirstFortyBytesAndHalveTheUv) {
    auto scene = sceneexport::skinnedScene();
    aiMesh* body = scene->mMeshes[0];
    // One colour for each vertex, in an array the mesh's destructor frees.
    body->mColors[0] = new aiColor4D[body->mNumVertices];
    for (unsigned v = 0; v < body->mNumVertices; ++v) body->mColors[0][v] = aiColor4D(1.0f, 0.5f, 0.0f, 1.0f);
    const std::string path = exported(*scene, "fbxa", "skinned.fbx");
    FBXImportFile reader;
    ASSERT_TRUE(reader.loadFromFile(path, 1.0f, 0));
    // The same file is loaded a second time straight through the library, to have its vertices as
    // the reference. The comparison goes by position in the array, so it also checks that the
    // reader keeps the library's vertex order and count.
    ImportFBXFile library;
    ASSERT_TRUE(library.loadFromFile(path.c_str(), 1.0f, 0));
    const std::vector<FVertex> source = libraryVertices(library);
    ASSERT_FALSE(source.empty());

    const VertexDescription* layouts[3] = {&meshVertexDescription(), &coloredMeshVertexDescription(),
                                           &skinnedMeshVertexDescription()};
    // The 40 shared bytes and 4 bytes of half-float texture coordinates make 44. The second layout
    // adds 4 colour bytes for 48, the third adds 16 bytes of weights and 4 of bone indices for 64.
    const size_t strides[3] = {44, 48, 64};
    std::vector<uint8_t> bytes[3];
    for (int l = 0; l < 3; ++l) {
        ref_ptr<VertexBuffer> vb = reader.buildVertexBuffer(*layouts[l]);
        ASSERT_NE(vb, nullptr) << l;
        ASSERT_EQ(static_cast<size_t>(vb->GetNumVertices()), source.size());
        bytes[l] = bytesOf(vb.get());
        ASSERT_EQ(bytes[l].size(), source.size() * strides[l]);
    }
    for (size_t v = 0; v < source.size(); ++v) {
        for (int l = 0; l < 3; ++l) {
            const uint8_t* at = bytes[l].data() + v * strides[l];
            EXPECT_EQ(std::memcmp(at, &source[v], 40), 0) << v << " " << l;
            uint16_t uv[2];
            std::memcpy(uv, at + 40, 4);
            EXPECT_EQ(uv[0], d3dximage::floatToHalf(source[v].uv[0]));
            EXPECT_EQ(uv[1], d3dximage::floatToHalf(source[v].uv[1]));
        }
        // Colour bytes blue, green, red, alpha; weights of one bone each, summing to one.
        const uint8_t* colour = bytes[1].data() + v * 48 + 44;
        EXPECT_EQ(colour[0], 0);
        // Green was 0.5, and 0.5 * 255 = 127.5 rounds up to 128.
        EXPECT_EQ(colour[1], 128);
        EXPECT_EQ(colour[2], 255);
        EXPECT_EQ(colour[3], 255);
        float weights[4];
        std::memcpy(weights, bytes[2].data() + v * 64 + 44, 16);
        EXPECT_NEAR(weights[0] + weights[1] + weights[2] + weights[3], 1.0f, 1e-5f);
        // The bone indices follow the weights, at 44 + 16 = 60. The upper half of the cube belongs
        // to joint 0, the hip, and the lower half to joint 1, the knee.
        const uint8_t bone = bytes[2][v * 64 + 60];
        const bool upper = source[v].position[1] > 0.0f;
        EXPECT_EQ(bone, upper ? 0 : 1) << v;
    }
    // An empty description matches none of the three layouts, and the reader answers with null.
    EXPECT_EQ(reader.buildVertexBuffer(VertexDescription()), nullptr);
}

TEST_F(FBXFixture, IndexWidthFollowsTheIndexCount) {
    struct Case {
        unsigned triangles;
        IndexBuffer::EType width;
    };
    // 65,532 is the largest triangle-list count within 65,534, 65,535 the smallest above it.
    const Case cases[] = {{21844, IndexBuffer::INDEX_16}, {21845, IndexBuffer::INDEX_32}};
    for (const Case& c : cases) {
        const std::string path =
            exported(*sceneexport::stripScene(c.triangles), "fbx", "strip" + std::to_string(c.triangles) + ".fbx");
        TypedLogCapture log;
        FBXImportFile reader;
        ASSERT_TRUE(reader.loadFromFile(path, 1.0f, 0));
        ref_ptr<IndexBuffer> ib = reader.buildMeshIndexBuffer();
        ASSERT_NE(ib, nullptr);
        EXPECT_EQ(ib->GetType(), c.width);
        ASSERT_EQ(ib->GetNumIndices(), static_cast<int>(c.triangles * 3));
        const std::vector<uint32_t> indices = indicesOf(ib.get());
        ref_ptr<VertexBuffer> vb = reader.buildVertexBuffer(meshVertexDescription());
        ASSERT_NE(vb, nullptr);
        // The highest index names the last vertex. An index cut to 16 bits, or vertices left over
        // at the end, would break this.
        EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), static_cast<uint32_t>(vb->GetNumVertices() - 1));
        // The note is expected with 32-bit indices and must be absent with 16-bit ones.
        EXPECT_EQ(log.has(Log::LT_INFO, "need 32bit for 65535 indices"), c.width == IndexBuffer::INDEX_32);
    }
}

TEST_F(FBXFixture, EveryArrayHandedOverIsReleasedInOrder) {
    const std::string path = exported(*sceneexport::skinnedScene(), "fbx", "skinned.fbx");
    FBXImportFile reader;
    ASSERT_TRUE(reader.loadFromFile(path, 1.0f, 0x2));
    // Recording starts after the load, so the lists hold just the arrays handed over by the builds
    // below.
    record();
    // Splits the events into two lists, each in the order it happened. It compares the order of
    // releases with the order of allocations, not how the two were interleaved.
    auto releasedInOrder = [&](const std::vector<HookEvent>& seen) {
        std::vector<void*> allocated, released;
        for (const HookEvent& e : seen) (e.alloc ? allocated : released).push_back(e.pointer);
        return std::make_pair(allocated, released);
    };

    ASSERT_NE(reader.buildVertexBuffer(skinnedMeshVertexDescription()), nullptr);
    ASSERT_NE(reader.buildMeshIndexBuffer(), nullptr);
    {
        const auto [allocated, released] = releasedInOrder(events());
        // One array for the vertices and one for the indices, each copied into an engine buffer
        // and given back in the same order.
        EXPECT_EQ(allocated.size(), 2u);
        EXPECT_EQ(released, allocated);
    }
    // Emptied before each group of builds, so the positions in the lists below count from that
    // group's first allocation.
    hookEvents().clear();
    ref_ptr<M3DAnimation> animation = reader.buildBoneAnimation(0);
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->getNumTracks(), 2);
    EXPECT_EQ(animation->getNumFrames(), 31);
    EXPECT_NEAR(animation->tracks_[0].positions.back().y, 3.0f, 1e-4f);
    {
        // Tracks array, then each track's positions and rotations; released
        // as each track's positions and rotations, then the tracks array.
        const auto [allocated, released] = releasedInOrder(events());
        ASSERT_EQ(allocated.size(), 5u);
        EXPECT_EQ(released, (std::vector<void*>{allocated[1], allocated[2], allocated[3], allocated[4], allocated[0]}));
    }
    hookEvents().clear();
    ref_ptr<M3DSkeleton> skeleton = reader.buildSkeleton();
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->bone_names_, (std::vector<std::string>{"Hip", "Knee"}));
    EXPECT_EQ(skeleton->parents_, (std::vector<int32_t>{-1, 0}));
    EXPECT_EQ(skeleton->name_, "Knee");
    EXPECT_NEAR(skeleton->bone_transforms_[1].translation[1], 0.5f, 1e-4f);
    {
        // Joints, names, parents allocated; parents, names, joints released.
        const auto [allocated, released] = releasedInOrder(events());
        ASSERT_EQ(allocated.size(), 3u);
        EXPECT_EQ(released, (std::vector<void*>{allocated[2], allocated[1], allocated[0]}));
    }
    hookEvents().clear();
    // The file has one animation, so 1 and -1 lie outside on either side. The reader returns null
    // for both without allocating anything.
    EXPECT_EQ(reader.buildAnimation(1), nullptr);
    EXPECT_EQ(reader.buildBoneAnimation(-1), nullptr);
    EXPECT_TRUE(events().empty());
}

TEST_F(FBXFixture, HooksAreInstalledOnceAndMessagesReachTheLogByType) {
    // A later reader leaves hooks as they are: they are set once per process.
    record();
    FBXImportFile first;
    {
        FBXImportFile second;
        // The recording hook is still in place after two more readers were made, so constructing a
        // reader does not overwrite it.
        EXPECT_EQ(FAllocator::_f_alloc, &recordingAlloc);
    }
    EXPECT_EQ(FAllocator::_f_dealloc, &recordingDealloc);
    // Puts back the bridge's log hook alone, so the calls below go through it to the engine log.
    // Errors and failed checks both arrive as errors, and triangulation notes as debug entries.
    FLogger::_f_log = log_;
    TypedLogCapture log;
    FLogger::_f_log(FLogger::MT_INFO, "info text", __FILE__, __LINE__);
    FLogger::_f_log(FLogger::MT_ERROR, "error text", __FILE__, __LINE__);
    FLogger::_f_log(FLogger::MT_ASSERT, "check text", __FILE__, __LINE__);
    FLogger::_f_log(FLogger::MT_TRIANGULATION, "note text", __FILE__, __LINE__);
    EXPECT_TRUE(log.has(Log::LT_INFO, "info text"));
    EXPECT_TRUE(log.has(Log::LT_ERROR, "error text"));
    EXPECT_TRUE(log.has(Log::LT_ERROR, "check text"));
    EXPECT_TRUE(log.has(Log::LT_DEBUG, "note text"));
    EXPECT_FALSE(first.loadFromFile((folder_ / "missing.fbx"), 1.0f, 0));
    EXPECT_TRUE(log.has(Log::LT_ERROR, "could not import"));
}

TEST_F(FBXFixture, AFileWithoutMeshesIsRefusedAndAnEmptyReaderGivesAnEmptyVertexBuffer) {
    auto scene = sceneexport::emptyScene(1);
    sceneexport::childNode(scene->mRootNode, "Empty", aiVector3D(1, 2, 3));
    const std::string path = exported(*scene, "fbxa", "empty.fbx");
    TypedLogCapture log;
    FBXImportFile reader;
    EXPECT_FALSE(reader.loadFromFile(path, 1.0f, 0));
    EXPECT_TRUE(log.has(Log::LT_ERROR, "could not import \"" + path + "\": it has no mesh with triangles"));
    EXPECT_EQ(reader.getNumMeshes(), 0);
    // An empty reader still gives a vertex buffer, with no vertices in it, but null for the index
    // buffer and the skeleton. Callers have to test the vertex count in the one case and the
    // pointer in the others.
    ref_ptr<VertexBuffer> vb = reader.buildVertexBuffer(meshVertexDescription());
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->GetNumVertices(), 0);
    EXPECT_EQ(reader.buildMeshIndexBuffer(), nullptr);
    EXPECT_EQ(reader.buildSkeleton(), nullptr);
}

TEST_F(FBXFixture, TheReaderAnswersTheInterfaceAsAFileReader) {
    // No file exists at this path, so the kind of reader follows from the name alone.
    std::unique_ptr<M3DFile> file(createM3DFile("media:/cars/body.fbx"));
    ASSERT_NE(dynamic_cast<FBXImportFile*>(file.get()), nullptr);
    EXPECT_FALSE(file->readsFromBuffer());
    const uint8_t none[1] = {0};
    ByteReader reader(none, 0, false);
    // This reader works from a file path, so it declines a buffer, and the calls after it show
    // what it answers before a load: null pointers and a default description.
    EXPECT_FALSE(file->loadFromBuffer(reader, 0, 0, 1.0f, 0, "media:/cars/body.fbx"));
    EXPECT_EQ(file->readFileInfo("media:/cars/body.fbx"), nullptr);
    EXPECT_EQ(file->getFileInfo(), nullptr);
    EXPECT_EQ(file->buildMeshIndexBuffer(), nullptr);
    const M3DMeshDesc desc = file->getMeshDesc(0);
    EXPECT_TRUE(desc.name.empty());
    EXPECT_TRUE(desc.material_properties.empty());
    EXPECT_EQ(std::memcmp(desc.pose.m, matrix_t().m, sizeof(desc.pose.m)), 0);
    EXPECT_EQ(desc.bounds, AABB());

    const std::string path = exported(*sceneexport::skinnedScene(), "fbx", "skinned.fbx");
    ASSERT_TRUE(file->loadFromFile(path, 1.0f, 0));
    const M3DMeshDesc body = file->getMeshDesc(0);
    EXPECT_EQ(body.name, "Body");
    EXPECT_EQ(body.material, "paint");
    EXPECT_EQ(body.mesh_scalar, 1.0f);
    EXPECT_EQ(body.getNumMaterialProperties(), 5);
    EXPECT_NEAR(body.pose.m[12], 4.0f, 1e-4f);
    EXPECT_NEAR(body.bounds.GetMax().x, 0.5f, 1e-4f);
    // An index past the last mesh gives an empty description rather than a failure, so callers can
    // recognise it by the empty name.
    EXPECT_TRUE(file->getMeshDesc(1).name.empty());
}

// ---- OBJ and 3DS files of the exporter, read by our readers ----

// Triangles as their three corners, rounded, starting at the smallest corner
// (so the winding is kept but not the first corner).
std::multiset<std::array<Corner, 3>> trianglesOf(const std::vector<modelio::MeshVertex>& vertices,
                                                 const std::vector<uint32_t>& indices) {
    std::multiset<std::array<Corner, 3>> out;
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        std::array<Corner, 3> tri;
        // at() throws on an index that is out of range, which fails the test instead of reading
        // past the vertices.
        for (int k = 0; k < 3; ++k) tri[k] = corner(vertices.at(indices[t + k]).position);
        std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
        out.insert(tri);
    }
    return out;
}

TEST_F(FBXFixture, ObjAnd3dsFilesOfTheExporterLoadWithTheScenesTriangles) {
    // The strip scene's triangles, as the engine should see them: OBJ keeps
    // the file's axes, 3DS turns file (x, y, z) into (y, z, x).
    auto scene = sceneexport::stripScene(6);
    const aiMesh* mesh = scene->mMeshes[0];
    struct Case {
        const char* format;
        const char* file;
        bool turned;
    };
    const Case cases[] = {{"obj", "strip.obj", false}, {"3ds", "strip.3ds", true}};
    for (const Case& c : cases) {
        const std::string path = exported(*scene, c.format, c.file);
        std::multiset<std::array<Corner, 3>> expected;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            std::array<Corner, 3> tri;
            for (int k = 0; k < 3; ++k) {
                const aiVector3D& p = mesh->mVertices[mesh->mFaces[f].mIndices[k]];
                const float plain[3] = {p.x, p.y, p.z};
                // For a 3DS file the point (0.5, 0, 0) is expected as (0, 0, 0.5). The turn is a
                // cyclic exchange of axes, so it does not mirror the triangles and their winding
                // can be compared too.
                const float turned[3] = {p.y, p.z, p.x};
                const float* a = c.turned ? turned : plain;
                tri[k] = corner(a);
            }
            std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
            expected.insert(tri);
        }
        std::unique_ptr<M3DFile> file(createM3DFile(path));
        ASSERT_NE(file, nullptr) << c.file;
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The reader works over bytes, which has to stay alive until the load is done.
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        ASSERT_TRUE(file->loadFromBuffer(reader, 0, 0, 1.0f, 0, path)) << c.file;
        ref_ptr<VertexBuffer> vb = file->buildVertexBuffer(meshVertexDescription());
        ref_ptr<IndexBuffer> ib = file->buildMeshIndexBuffer();
        ASSERT_TRUE(vb && ib) << c.file;
        const std::vector<uint8_t> raw = bytesOf(vb.get());
        // The buffer's bytes are copied into MeshVertex records, which relies on that struct
        // having the same layout and size as meshVertexDescription().
        std::vector<modelio::MeshVertex> vertices(raw.size() / sizeof(modelio::MeshVertex));
        std::memcpy(vertices.data(), raw.data(), vertices.size() * sizeof(modelio::MeshVertex));
        const std::multiset<std::array<Corner, 3>> got = trianglesOf(vertices, indicesOf(ib.get()));
        EXPECT_EQ(got, expected) << c.file;
    }
}

class FBXResourceLoadTest : public FBXFixture {
protected:
    void SetUp() override {
        FBXFixture::SetUp();
        // The placeholder files make sure that both folders exist before the paths are mapped:
        // sources are read from media, and cooked copies go to pmedia.
        folder_.write("pmedia/meshes/.keep", "");
        folder_.write("media/cars/.keep", "");
        io_.addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", folder_ / "pmedia/", plain_, '\\'));
        io_.addInterfaceMapping(IOInterfaceMappingDesc("media:/", folder_ / "media/", plain_, '\\'));
    }
    M3DFileLoader loader_;
};

// The first load reads the FBX file and leaves a cooked copy; the second load of the same name
// must use that copy and give the same buffers.
TEST_F(FBXResourceLoadTest, AnFbxLoadsIsCookedAndLoadsAgainFromTheCookedCopy) {
    ASSERT_EQ(sceneexport::exportScene(*sceneexport::skinnedScene(), "fbx", folder_ / "media/cars/body.fbx"), "");
    const std::string source = "media:/cars/body.fbx";
    LogCapture log;
    ref_ptr<M3DBase> first(dynamic_cast<M3DBase*>(loader_.load(source, nullptr)));
    std::string logged;
    // Collected so that a failed load reports what was logged on the way.
    for (const std::string& t : log.texts()) logged += t + "\n";
    ASSERT_TRUE(first) << logged;
    ASSERT_TRUE(first->isLoaded());
    ASSERT_EQ(first->getNumMeshes(), 1);
    ASSERT_NE(first->getVertexBuffer(), nullptr);
    ASSERT_NE(first->getIndexBuffer(), nullptr);
    EXPECT_EQ(first->getIndexBuffer()->GetNumIndices(), 36);
    // The path is worked out from the source name, scale and flags, so it names the copy the load
    // above should have made. A write time other than zero shows that the file is there.
    const std::string cooked = cookedCopyPath(source, 1.0f, 0);
    EXPECT_EQ(cooked.rfind("pmedia:/meshes/", 0), 0u);
    ASSERT_NE(io_.getLastFileWriteTime(cooked), 0u);

    ref_ptr<M3DBase> again(dynamic_cast<M3DBase*>(loader_.load(source, nullptr)));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getFileName(), cooked) << "built from the cooked copy";
    ASSERT_NE(again->getVertexBuffer(), nullptr);
    ASSERT_NE(again->getIndexBuffer(), nullptr);
    // Byte for byte equality shows that cooking and reading back lose nothing of the vertices; the
    // indices are compared by value below.
    EXPECT_EQ(bytesOf(again->getVertexBuffer()), bytesOf(first->getVertexBuffer()));
    EXPECT_EQ(indicesOf(again->getIndexBuffer()), indicesOf(first->getIndexBuffer()));
    EXPECT_EQ(again->getNumMeshes(), 1);
}

}  // namespace
