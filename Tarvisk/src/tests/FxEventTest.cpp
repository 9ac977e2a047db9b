// The weapon event node: its stored form in three versions, its weapon's aim.
#include <gtest/gtest.h>

#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "TestSupport/LogCapture.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"
#include "WeaponFixture.h"

namespace {
using weapon_test::WeaponFixture;

// Builds a stored node by hand in the order the reader expects: header, three strings, lifetime in
// milliseconds, then the two later fields. The flags are separate from the version number, so it
// is the caller who keeps them in step: version 2 adds the bool and version 3 adds the float.
std::vector<uint8_t> record(int version, bool withActuator, bool withLife) {
    ByteWriter writer;
    writer.writeBufferValidate("EVT_FX_ID", version);
    writer.writeString(std::string("sparks.pfx"));
    writer.writeString(std::string("weapons/gatling.settings"));
    writer.writeString(std::string("muzzle"));
    writer.writeFloat(2500.0f);
    if (withActuator) writer.writeBool(true);
    if (withLife) writer.writeFloat(0.75f);
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}

TEST(FxEventTest, EachVersionReadsItsFieldsAndLeavesTheRest) {
    struct Case {
        int version;
        bool actuator;
        float life;
    };
    // For a field its version lacks, a case expects the value that a freshly built node keeps:
    // false for the actuator flag and -1 for the bullet life.
    for (const Case& c : {Case{1, false, -1.0f}, Case{2, true, -1.0f}, Case{3, true, 0.75f}}) {
        const std::vector<uint8_t> bytes = record(c.version, c.version >= 2, c.version >= 3);
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        FxEvent node;
        ASSERT_TRUE(node.onDeserializeEvent(reader)) << c.version;
        EXPECT_EQ(node.getParticleFile(), "sparks.pfx");
        EXPECT_EQ(node.getWeaponFile(), "weapons/gatling.settings");
        EXPECT_EQ(node.getEventName(), "muzzle");
        // The record holds 2500 milliseconds, and the getter divides by 1000.
        EXPECT_FLOAT_EQ(node.getDurationSecs(), 2.5f);
        EXPECT_EQ(node.getFxToActuatorPos(), c.actuator) << c.version;
        EXPECT_FLOAT_EQ(node.getBulletLife(), c.life) << c.version;
    }
}

TEST(FxEventTest, AWrittenNodeReadsBackAndDamagedRecordsAreRefused) {
    FxEvent node;
    node.setDurationSecs(2.5f);
    EXPECT_FLOAT_EQ(node.getLifetimeMax(), 2500.0f);
    node.setFxToActuatorPos(true);
    node.setBulletLife(3.0f);
    node.setEventName("volley");
    ByteWriter writer;
    ASSERT_TRUE(node.onSerializeEvent(writer));
    std::vector<uint8_t> bytes(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
    {
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        FxEvent back;
        ASSERT_TRUE(back.onDeserializeEvent(reader));
        EXPECT_EQ(back.getEventName(), "volley");
        EXPECT_FLOAT_EQ(back.getBulletLife(), 3.0f);
        EXPECT_TRUE(back.getFxToActuatorPos());
    }
    // From here on, five records are built that differ from a good one in a single respect, so a
    // refusal can be traced to that respect.
    std::vector<uint8_t> wrongName = bytes;
    wrongName[0] = 'X';
    std::vector<uint8_t> version4 = record(3, true, true);
    ByteWriter v4;
    v4.writeBufferValidate("EVT_FX_ID", 4);
    std::vector<uint8_t> header4(v4.getBuffer(), v4.getBuffer() + v4.getBufferSize());
    // Overwrites just the header bytes of a full version 3 record. The name is the same, so both
    // headers have the same length and the fields behind them stay intact; the version number is
    // the one thing left to refuse.
    std::copy(header4.begin(), header4.end(), version4.begin());
    // Three bytes short, so the last field cannot be read whole.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 3);
    // Ends four bytes behind the header. The event name "volley" alone needs six, so the data
    // stops within the strings.
    std::vector<uint8_t> unterminated(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header4.size()) + 4);
    std::vector<uint8_t> outside = record(3, true, true);
    // Skips the header, the ten characters of "sparks.pfx" and its terminator, which lands on the
    // 'w' of "weapons/gatling.settings".
    const size_t at = header4.size() + std::string("sparks.pfx").size() + 1;
    outside[at] = '/';  // "/eapons/...": an absolute path
    for (const auto* damaged : {&wrongName, &version4, &cut, &unterminated, &outside}) {
        ByteReader reader(damaged->data(), static_cast<uint32_t>(damaged->size()), false);
        FxEvent back;
        // 9 occurs in none of the records and is not the default either, so a value applied before
        // the refusal would show up below.
        back.setBulletLife(9.0f);
        LogCapture log;
        EXPECT_FALSE(back.onDeserializeEvent(reader));
        EXPECT_TRUE(log.has({"weapon event node"}));
        EXPECT_FLOAT_EQ(back.getBulletLife(), 9.0f) << "a refused record changes nothing";
    }
}

TEST_F(WeaponFixture, ANodeFacingStraightUpFiresAlongItsNudgedUpAxisAndAnEmptyFileDropsTheWeapon) {
    writeMedia("weapons/node.settings", "Name = \"node gun\"\nBulletVelocity = 0\n");
    // The counter is static and shared by the whole test program, so the test compares it with its
    // starting value and not with zero.
    const int before = FxEvent::fx_event_count_;
    {
        FxEvent node;
        EXPECT_EQ(FxEvent::fx_event_count_, before + 1);
        EXPECT_FLOAT_EQ(node.getLifetimeMax(), 5000.0f);
        // The "media:/" prefix is dropped when the name is stored, as the getter shows next.
        node.setWeaponFile("media:/weapons/node.settings");
        EXPECT_EQ(node.getWeaponFile(), "weapons/node.settings");
        ASSERT_TRUE(node.getWeaponInstance());
        matrix_t pose;
        pose.setTrans(3, 4, 5);
        node.setMatrix(pose);
        // The pose is moved but not turned, so its up axis is +y. The small x part keeps the aim
        // from being exactly vertical.
        EXPECT_FLOAT_EQ(node.getWeaponInstance()->getDirection().x, 0.0001f);
        EXPECT_FLOAT_EQ(node.getWeaponInstance()->getDirection().y, 1.0f);
        EXPECT_FLOAT_EQ(node.getWeaponInstance()->getPosition().z, 5.0f);
        SourceNodeInfo info;
        node.onStartFrameMove(info, {});
        EXPECT_EQ(node.getWeaponInstance()->getBullets().size(), 1u);
        // This extra reference keeps the weapon alive after the node lets go of it, so its bullet
        // list can still be examined after the scene end.
        const ref_ptr<WeaponInstance> weapon = node.getWeaponInstance();
        EXPECT_EQ(manager_->getWeapons().size(), 1u);
        node.onSceneEnd();
        EXPECT_FALSE(node.getWeaponInstance());
        EXPECT_TRUE(manager_->getWeapons().empty()) << "the scene end hands the weapon back";
        EXPECT_TRUE(weapon->getBullets().empty());
        // Naming the same file after the scene end has to build a weapon again; the unchanged name
        // must not be taken as nothing to do.
        node.setWeaponFile("weapons/node.settings");
        ASSERT_TRUE(node.getWeaponInstance());
        node.setWeaponFile("");
        EXPECT_FALSE(node.getWeaponInstance());
    }
    EXPECT_EQ(FxEvent::fx_event_count_, before);
}

}  // namespace
