// The fluid component's parts: its random values from seed 5, the settings
// of "fluid.cfg" with their refusals, the sampled-volume cache and its
// refusals, and the billboard vertices of the fluid's particles.
#include <gtest/gtest.h>

#include <PxParticles.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Korvane/components/AssetVolumeDef.h"
#include "Korvane/components/FluidBillboards.h"
#include "Korvane/components/FluidSettings.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// The expected sequence is worked out beside the generator's: multiply by 16807, keep 32 bits,
// then scale the low 31 bits down to a fraction. The state has 64 bits so that the product, below
// 2^47, is whole before the modulo cuts it.
TEST(FluidRandomTest, DrawsFollowTheMultiplierFromSeedFive) {
    FluidRandom random;
    uint64_t state = 5;
    for (int i = 0; i < 1000; ++i) {
        state = (state * 16807u) % (uint64_t{1} << 32);
        const float expected = static_cast<float>(state & 0x7fffffffu) / 2147483648.0f;
        const float drawn = random.next();
        ASSERT_EQ(drawn, expected) << "draw " << i;
        ASSERT_GE(drawn, 0.0f);
        ASSERT_LT(drawn, 1.0f);
    }
    // After 1000 draws the reset has to bring back the seed, so the first value comes again: 5 *
    // 16807 = 84035, small enough for a float to hold exactly.
    random.reset();
    EXPECT_EQ(random.next(), 84035.0f / 2147483648.0f);
}

// Gives each test its own folder and an engine that stands in as the global one, because the
// settings and cache calls are handed no engine. Paths with IO_PMEDIA_PREFIX land in the folder's
// "pmedia/"; full paths such as that of "fluid.cfg" go through the fallback.
class FluidFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        plain_ = new DefaultIOInterface(&io_, 3);
        io_.setFallbackMapping(IOInterfaceMappingDesc("", "", plain_, '\\'));
        io_.addInterfaceMapping(IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, folder_ / "pmedia/", plain_, '\\'));
        previous_ = IOEngine::instance_;
        IOEngine::instance_ = &io_;
    }
    // io_ dies with the fixture, so the global pointer must be put back first or later code would
    // reach a destroyed engine.
    void TearDown() override { IOEngine::instance_ = previous_; }

    TempFolder folder_{"fluid"};
    IOEngine io_;
    ref_ptr<DefaultIOInterface> plain_;
    IOEngine* previous_ = nullptr;
};

TEST_F(FluidFileTest, SettingsKeepTheirBuiltInValuesWhereTheFileIsSilent) {
    folder_.write("fluid.cfg", "tw_particle_count = 500;\ntw_fluid_damping = 0.5;\ntw_debris_friction = 2;\n");
    FluidSettings settings;
    EXPECT_TRUE(settings.load(folder_ / "fluid.cfg"));
    EXPECT_EQ(settings.particle_count, 500);
    EXPECT_FLOAT_EQ(settings.fluid_damping, 0.5f);
    EXPECT_FLOAT_EQ(settings.debris_friction, 2.0f);
    EXPECT_EQ(settings.debris_count, 20000);
    EXPECT_FLOAT_EQ(settings.fluid_stiffness, 45.0f);
    EXPECT_FLOAT_EQ(settings.debris_mesh_noise_max, 2.0f);
}

TEST_F(FluidFileTest, LyingAndDamagedSettingsAreRefusedWithALoggedError) {
    struct Case {
        const char* what;
        std::string text;
        const char* logged;
    } cases[] = {
        {"a count beyond any buffer", "tw_particle_count = 2000000000;\n", "tw_particle_count"},
        {"a negative count", "tw_debris_count = -4;\n", "tw_debris_count"},
        {"a negative stiffness", "tw_fluid_stiffness = -1.5;\n", "tw_fluid_stiffness"},
        {"a range written backwards", "tw_debris_mesh_size_min = 3.0;\ntw_debris_mesh_size_max = 1.0;\n",
         "tw_debris_mesh_size_min"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.write("fluid.cfg", c.text);
        // A fresh capture for each case, so that a line logged for one text can't pass for the
        // next one's.
        LogCapture log;
        FluidSettings settings;
        EXPECT_FALSE(settings.load(folder_ / "fluid.cfg"));
        EXPECT_TRUE(log.has({"fluid.cfg", c.logged, "refused"}));
        // A refusal is all or nothing: for the backwards range, 3.0 to 1.0, neither end may be
        // taken over.
        const FluidSettings defaults;
        EXPECT_EQ(settings.particle_count, defaults.particle_count);
        EXPECT_EQ(settings.debris_count, defaults.debris_count);
        EXPECT_EQ(settings.fluid_stiffness, defaults.fluid_stiffness);
        EXPECT_EQ(settings.debris_mesh_size_min, defaults.debris_mesh_size_min);
        EXPECT_EQ(settings.debris_mesh_size_max, defaults.debris_mesh_size_max);
    }
    LogCapture log;
    FluidSettings settings;
    EXPECT_FALSE(settings.load(folder_ / "missing.cfg"));
    EXPECT_TRUE(log.has({"missing.cfg", "could not be read"}));
    const std::string big = folder_ / "big.cfg";
    folder_.write("big.cfg", "tw_particle_count = 5;\n");
    // The file grows to one byte over the limit, filled up with zero bytes, while its start still
    // holds a valid count of 5. The size alone has to refuse it, and the 20000 below shows that
    // the 5 was not taken.
    std::filesystem::resize_file(big, FluidSettings::kMaxFileBytes + 1);
    EXPECT_FALSE(settings.load(big));
    EXPECT_TRUE(log.has({"big.cfg", "refused"}));
    EXPECT_EQ(settings.particle_count, 20000);
}

// The lists have unequal lengths (2 volume points and 1 boundary point, then 1 and none), so a
// mix-up of meshes or lists on reading back shows in the sizes.
AssetVolumeDef twoMeshes(float density) {
    AssetVolumeDef def;
    def.density = density;
    def.meshes.resize(2);
    def.meshes[0].volume = {{0, 0, 0, 0xff0000ffu}, {1, 0, 0, 0xff00ff00u}};
    def.meshes[0].boundary = {{0, 0, 0, 0xff0000ffu}};
    def.meshes[1].volume = {{0.5f, 1.5f, -2.0f, 0x12345678u}};
    return def;
}

TEST_F(FluidFileTest, TheVolumeCacheServesItsOwnModelAtTheComponentsDensityOnly) {
    const std::string model = folder_ / "media/props/barrel.m3d";
    folder_.write("media/props/barrel.m3d", "model");
    // The path keeps the file name and the scale but not the model's folder: 1065353216 is
    // 0x3f800000, the bits of the float 1.0 read as an integer.
    EXPECT_EQ(AssetVolumeDef::getCachePath("media:/props/barrel.m3d", 1.0f),
              "pmedia:/physic/barrel.m3d_1065353216.ave");

    ASSERT_TRUE(twoMeshes(0.7f).saveCache(model, 1.0f));
    AssetVolumeDef read;
    ASSERT_TRUE(read.loadCache(model, 1.0f));
    ASSERT_EQ(read.meshes.size(), 2u);
    EXPECT_EQ(read.meshes[0].volume.size(), 2u);
    EXPECT_EQ(read.meshes[0].boundary.size(), 1u);
    EXPECT_EQ(read.meshes[1].volume[0].colour, 0x12345678u);
    EXPECT_EQ(read.meshes[1].volume[0].z, -2.0f);
    EXPECT_EQ(read.density, 0.7f);

    // Another density: sampled again.
    ASSERT_TRUE(twoMeshes(0.5f).saveCache(model, 1.0f));
    AssetVolumeDef other;
    EXPECT_FALSE(other.loadCache(model, 1.0f));
    // Another model of the same file name and scale.
    ASSERT_TRUE(twoMeshes(0.7f).saveCache(folder_ / "media/other/barrel.m3d", 1.0f));
    EXPECT_FALSE(other.loadCache(model, 1.0f));
    // The model written after its cache.
    ASSERT_TRUE(twoMeshes(0.7f).saveCache(model, 1.0f));
    const std::string cache = folder_ / "pmedia/physic/barrel.m3d_1065353216.ave";
    std::filesystem::last_write_time(cache, std::filesystem::last_write_time(model) - std::chrono::hours(1));
    EXPECT_FALSE(other.loadCache(model, 1.0f));
    EXPECT_TRUE(other.meshes.empty());
}

TEST_F(FluidFileTest, DamagedVolumeFilesAreRefusedWithALoggedError) {
    const std::string model = "media:/barrel.m3d";
    ByteWriter good;
    twoMeshes(0.7f).write(good, model);
    const auto withCount = [&](uint32_t offset, int32_t value) {
        std::vector<uint8_t> bytes(good.getBuffer(), good.getBuffer() + good.getBufferSize());
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    const uint32_t header = ByteReader::calculateHeaderSize(AssetVolumeDef::kTypeName);
    ByteWriter oldVersion;
    // The older layout has the mesh count directly after the density. With zero meshes there is
    // nothing else in it to object to than its form.
    oldVersion.writeBufferValidate(AssetVolumeDef::kTypeName, 4);
    oldVersion.writeFloat(0.7f);
    oldVersion.writeInt(int32_t{0});
    // Past the header, the mesh count lies at byte 8 and the first mesh's point count at byte 12.
    // 0x10000000 points of 16 bytes (three floats and a colour) make 2^32 bytes, which wraps to 0
    // in 32 bits, so a size computed that way would seem to fit.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut inside the points", std::vector<uint8_t>(good.getBuffer(), good.getBuffer() + good.getBufferSize() - 6)},
        {"more meshes than bytes", withCount(header + 8, 100000)},
        {"a negative mesh count", withCount(header + 8, -1)},
        {"more points than bytes", withCount(header + 12, 0x10000000)},
        {"the form without hash",
         std::vector<uint8_t>(oldVersion.getBuffer(), oldVersion.getBuffer() + oldVersion.getBufferSize())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        // Starts with a density other than the record's 0.7, so a value stored before the refusal
        // would be seen.
        AssetVolumeDef def = twoMeshes(0.3f);
        ByteReader reader(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), false);
        EXPECT_FALSE(def.read(reader, model, "bad.ave"));
        EXPECT_TRUE(log.has({"bad.ave", "refused"}));
        EXPECT_EQ(def.density, 0.3f) << "unchanged";
        EXPECT_EQ(def.meshes.size(), 2u);
    }
}

TEST(FluidBillboardTest, LiveParticlesWriteFourCornersInRankOrderAndTheDeadNone) {
    const std::vector<Point3D> positions = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const std::vector<uint16_t> flags = {physx::PxParticleFlag::eVALID, 0, physx::PxParticleFlag::eVALID};
    const std::vector<FluidParticleInfo> info = {{0xff0000ffu, 0.5f}, {0u, 0.0f}, {0xff00ff00u, 1.0f}};
    // Lists particle indices in drawing order. Particle 1 lacks the valid flag and is skipped
    // without a gap, so particle 2 fills out[0] to out[3] and particle 0 fills out[4] to out[7].
    // The buffer has room for three quads, as if all were alive.
    const std::vector<uint32_t> ranks = {2, 1, 0};
    std::vector<FluidParticleVertex> out(12);
    ASSERT_EQ(writeBillboardQuads(positions.data(), flags.data(), info.data(), ranks.data(), 3, 2.5f, out.data()), 2u);
    EXPECT_EQ(out[0].position[0], 7.0f) << "the first rank first";
    EXPECT_EQ(out[4].position[2], 3.0f);
    const float turns[4] = {1.5707963f, 0.0f, 4.712389f, 3.1415927f};
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(out[k].texcoord[0], uv[k][0]);
        EXPECT_EQ(out[k].texcoord[1], uv[k][1]);
        // The third coordinate is the particle's own value from info plus the corner's quarter
        // turns: corner 2 of particle 2 gives 1.0 + 4.712389 = 5.712389.
        EXPECT_NEAR(out[k].texcoord[2], 1.0f + turns[k], 1e-5f);
        EXPECT_EQ(out[k].texcoord[3], 2.5f);
        EXPECT_EQ(out[k].colour, 0xff00ff00u);
        EXPECT_NEAR(out[4 + k].texcoord[2], 0.5f + turns[k], 1e-5f);
    }
}

}  // namespace

namespace {

TEST(FluidVolumeSeedTest, TheFuzzersSeedsReadAsTheyWereWritten) {
    TempFolder folder("fluidseed");
    IOEngine io;
    ref_ptr<DefaultIOInterface> plain(new DefaultIOInterface(&io, 3));
    io.setFallbackMapping(IOInterfaceMappingDesc("", "", plain, '\\'));
    IOEngine* previous = IOEngine::instance_;
    IOEngine::instance_ = &io;
    ByteReader reader;
    const bool read =
        io.readEntireFileBlocking(std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/ave_fuzzer/two_meshes.ave",
                                  reader) == IOSTATUS_OK;
    // Put back before the first ASSERT, which leaves the test on failure and would keep the global
    // pointer on the local engine.
    IOEngine::instance_ = previous;
    ASSERT_TRUE(read);
    AssetVolumeDef def;
    ASSERT_TRUE(def.read(reader, "media:/props/barrel.m3d", "two_meshes.ave"));
    ASSERT_EQ(def.meshes.size(), 2u);
    EXPECT_EQ(def.meshes[1].volume.at(0).colour, 0x12345678u);
    EXPECT_EQ(def.density, 0.7f);
}

}  // namespace
