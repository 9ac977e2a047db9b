// Mesh particle effect files and the running effect's mode table.
#include <gtest/gtest.h>

#include "FileIO/ResourceEngine.h"
#include "ParticleModule/MeshParticleEffect.h"
#include "ParticleModule/ParticleManager.h"
#include "ParticleTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace {

// Adds nothing to the base fixture but gives these tests a suite name of their own.
class MeshParticleTest : public ParticleFixture {};

using Mode = MeshParticleResource::MAPActiveMode;
// Lets the tests use plain numbers and loop over the mode table.
Mode mode(int m) { return static_cast<Mode>(m); }

// A mesh particle effect file written by hand: the effect header, the count, then one record of each version.
std::string effectFile(int32_t effectVersion, std::vector<int32_t> recordVersions, bool bigEndian = true,
                       uint32_t claimedCount = 0, int32_t activeMode = 3) {
    ByteWriter w;
    w.enableEndianSwap(bigEndian);
    w.writeBufferValidate(MeshParticleEffectResource::kRecordName, effectVersion);
    // Zero for claimedCount means the true number of records, so a file claiming zero records
    // cannot be built this way.
    w.writeInt(claimedCount ? claimedCount : static_cast<uint32_t>(recordVersions.size()));
    for (int32_t version : recordVersions) {
        w.writeBufferValidate(MeshParticleResource::kRecordName, version);
        w.writeString("exhaust");
        // The empty effect file name goes with the effect being carried inside the record.
        w.writeString("");
        // Fields are added by version: the velocity factor from 2, the mode from 3, the group from
        // 4 and the upright flag from 5. The first stands before the inline effect, the others
        // after it.
        if (version >= 2) w.writeFloat(0.5f);
        ParticleEffectType inlineEffect;
        inlineEffect.setLife(700);
        // The inline effect is written to a buffer of its own and copied in as raw bytes, so its
        // byte order must be set to match the outer file.
        ByteWriter effect;
        effect.enableEndianSwap(bigEndian);
        inlineEffect.writeBinary(effect);
        w.write8(effect.getBuffer(), static_cast<uint32_t>(effect.getBufferSize()));
        if (version >= 3) w.writeInt(activeMode);
        if (version >= 4) w.writeString("Smoke");
        if (version >= 5) w.writeBool(true);
    }
    // The length is passed explicitly because the data contains zero bytes, at which a plain C
    // string would end.
    return std::string(reinterpret_cast<const char*>(w.getBuffer()), static_cast<size_t>(w.getBufferSize()));
}

// All five versions share one file, so a record that reads too many or too few bytes also spoils
// the ones behind it.
TEST_F(MeshParticleTest, RecordVersionsOneToFiveReadTheirFieldsAndKeepDefaultsForTheRest) {
    const std::string bytes = effectFile(1, {1, 2, 3, 4, 5});
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    MeshParticleEffectResource effect;
    ASSERT_TRUE(effect.readBinary(reader));
    ASSERT_EQ(effect.getSubSystems().size(), 5u);
    // Each row differs from the one above in the single field its version adds. Version 2, for
    // example, has the factor 0.5 but still the default mode 0.
    const struct {
        float velocity;
        int mode;
        const char* group;
        bool upright;
    } expected[] = {{0.0f, 0, "AttachedParticles", false},
                    {0.5f, 0, "AttachedParticles", false},
                    {0.5f, 3, "AttachedParticles", false},
                    {0.5f, 3, "Smoke", false},
                    {0.5f, 3, "Smoke", true}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i + 1);
        const MeshParticleResource& sub = *effect.getSubSystems()[i];
        EXPECT_EQ(sub.mesh_name_, "exhaust");
        ASSERT_NE(sub.effect_type_, nullptr) << "the effect is carried inline";
        EXPECT_EQ(sub.effect_type_->getLife(), 700);
        EXPECT_FLOAT_EQ(sub.velocity_factor_, expected[i].velocity);
        EXPECT_EQ(sub.active_mode_, expected[i].mode);
        EXPECT_EQ(sub.group_name_, expected[i].group);
        EXPECT_EQ(sub.keep_upright_, expected[i].upright);
    }
}

TEST_F(MeshParticleTest, DamagedFilesAreRefusedWithALoggedError) {
    // An intact file with a single record, so in the two cut cases the missing bytes are the one
    // defect.
    const std::string whole = effectFile(1, {5});
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"effect version 2", effectFile(2, {5})},
        {"record version 6", effectFile(1, {6})},
        {"a mode past 33", effectFile(1, {5}, true, 0, 34)},
        {"a lying count", effectFile(1, {5}, true, 1000000)},
        {"cut in the last record", whole.substr(0, whole.size() - 3)},
        {"cut in the header", whole.substr(0, 12)},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so an error logged for an earlier file cannot satisfy the
        // check for this one.
        LogCapture log;
        ByteReader reader(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), false);
        MeshParticleEffectResource effect;
        EXPECT_FALSE(effect.readBinary(reader)) << c.what;
        EXPECT_FALSE(log.texts().empty()) << c.what;
    }
}

// Covers both ways a record can carry its effect: by name, found in the particle folder, or
// inline. The lives 400 and 900 tell the two apart after loading.
TEST_F(MeshParticleTest, FilesRoundTripThroughTheLoaderAndANamedEffectComesFromTheParticleFolder) {
    ref_ptr<ParticleEffectType> flame = effectType(400, 40, 0, true, {});
    // Writing a placeholder makes the folder exist before the effect file is written into it.
    folder_.write("media/particle_config/.keep", "");
    ASSERT_TRUE(flame->writeFile("media:/particle_config/flame.pfx"));
    MeshParticleEffectResource written;
    ref_ptr<MeshParticleResource> named(new MeshParticleResource());
    named->mesh_name_ = "wheel_fl";
    // The bare name has neither folder nor extension; loading must resolve it to the flame.pfx
    // written above.
    named->effect_file_ = "flame";
    named->active_mode_ = mode(2);
    named->velocity_factor_ = 2.0f;
    ref_ptr<MeshParticleResource> own(new MeshParticleResource());
    own->mesh_name_ = "body";
    own->effect_type_ = effectType(900, 0, 0, false, {});
    written.getSubSystems() = {named, own};
    folder_.write("media/fx/.keep", "");
    ASSERT_TRUE(written.writeBinaryFile("media:/fx/idle.mape"));

    // The named effect is loaded through the resource engine by the particle engine's effect loader.
    ResourceEngine resources;
    resources.addLoader(engine_->getParticleLoader());
    // Unregisters the loader when the test ends, also when a failed ASSERT returns early. Declared
    // after the resource engine, it is destroyed first, so its reference is still valid.
    struct RemoveLoader {
        ResourceEngine& resources;
        ParticleManager* loader;
        ~RemoveLoader() { resources.removeLoader(loader); }
    } removeLoader{resources, engine_->getParticleLoader()};
    MeshParticleLoader* loader = engine_->getMeshParticleLoader();
    ASSERT_NE(loader, nullptr);
    // The upper-case spelling shows that the extension check ignores case.
    EXPECT_TRUE(loader->isExtensionSupported("MAPE"));
    EXPECT_FALSE(loader->isExtensionSupported("pfx"));
    // Holds the resource for the rest of the test, as the cast pointer below does not own it.
    ref_ptr<Resource> loaded(loader->load("media:/fx/idle.mape", nullptr));
    auto* effect = dynamic_cast<MeshParticleEffectResource*>(loaded.get());
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->getSubSystems().size(), 2u);
    const MeshParticleResource& first = *effect->getSubSystems()[0];
    EXPECT_EQ(first.mesh_name_, "wheel_fl");
    EXPECT_EQ(first.active_mode_, 2);
    ASSERT_NE(first.effect_type_, nullptr);
    EXPECT_EQ(first.effect_type_->getLife(), 400);
    ASSERT_NE(effect->getSubSystems()[1]->effect_type_, nullptr);
    EXPECT_EQ(effect->getSubSystems()[1]->effect_type_->getLife(), 900);
    LogCapture log;
    EXPECT_EQ(loader->load("media:/fx/none.mape", nullptr), nullptr);
}

// Mode 0 starts with intensity 1 and alpha 0, every other mode with the reverse, so a new effect
// runs mode 0 until it is told otherwise.
TEST_F(MeshParticleTest, ANewEffectRunsModeZeroWithoutAlphaAndKeepsWhatItIsTold) {
    ref_ptr<MeshParticleEffectResource> resource(new MeshParticleEffectResource());
    ref_ptr<MeshParticleResource> sub(new MeshParticleResource());
    sub->velocity_factor_ = 2.0f;
    resource->getSubSystems().push_back(sub);
    ref_ptr<EntityNodeInstance> made = resource->createInstance(matrix_t(), nullptr, nullptr);
    auto* effect = dynamic_cast<MeshParticleEffectInstance*>(made.get());
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->getParticleSubSystems().size(), 1u);
    EXPECT_FLOAT_EQ(effect->getModeIntensity(mode(0)), 1.0f);
    EXPECT_FLOAT_EQ(effect->getModeAlpha(mode(0)), 0.0f);
    for (int m = 1; m < MeshParticleResource::kModeCount; ++m) {
        EXPECT_FLOAT_EQ(effect->getModeIntensity(mode(m)), 0.0f) << m;
        EXPECT_FLOAT_EQ(effect->getModeAlpha(mode(m)), 1.0f) << m;
    }
    effect->setModeIntensity(mode(3), 0.75f, 0.5f);
    EXPECT_FLOAT_EQ(effect->getModeIntensity(mode(3)), 0.75f);
    EXPECT_FLOAT_EQ(effect->getModeAlpha(mode(3)), 0.5f);
    {
        LogCapture log;
        // The first number past the table, whose modes run from 0 to 33. The call must log the
        // mode and leave the table alone.
        effect->setModeIntensity(mode(34), 1.0f, 1.0f);
        EXPECT_TRUE(log.has({"mode 34"}));
    }
    effect->setEmitterVelocity(Point3D(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(effect->getEmitterVelocity().z, 3.0f);
    // No mesh was given to createInstance, so the subsystem has no mesh to refer to and reports
    // -1.
    EXPECT_EQ(effect->getParticleSubSystems()[0]->getMeshId(), -1);
    EXPECT_EQ(effect->getParticleCount(), 0);
}

}  // namespace
