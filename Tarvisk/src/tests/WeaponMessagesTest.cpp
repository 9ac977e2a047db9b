// The two bullet messages: their bytes, and what their readers refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Network/NetworkEntity.h"
#include "TestSupport/LogCapture.h"
#include "Tarvisk/vehicle/weapons/BulletHitMessage.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"
#include "Tarvisk/vehicle/weapons/BulletSphereDamageMessage.h"
#include "WeaponFixture.h"

namespace {
using weapon_test::WeaponFixture;

std::vector<uint8_t> weaponMessagesBytesOf(const NetworkMessage& message) {
    ByteWriter writer;
    message.write(writer);
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}

void putWord(std::vector<uint8_t>& bytes, size_t at, uint32_t word) { std::memcpy(bytes.data() + at, &word, 4); }

TEST_F(WeaponFixture, AHitMessageIsVersionSizeAndSixteenWordsFieldByField) {
    ref_ptr<WeaponInstance> gun = weapon();
    ref_ptr<Bullet> bullet = gun->emitBulletExternal(Point3D(), Point3D(1, 0, 0), nullptr);
    ASSERT_TRUE(bullet->registerId(NetworkObjectID(0x0102030405060708ull, 0x0A0B0C0Du)));
    TimeStamp sent;
    sent.seconds = 1.5;
    BulletHitMessage message(bullet.get(), sent, 7, -2, Point3D(1, 2, 3), Point3D(0, 1, 0), 0.25f);
    const std::vector<uint8_t> bytes = weaponMessagesBytesOf(message);
    const uint8_t golden[] = {
        20, 0, 0,    0,    64,   0,    0,    0,                             // version, size
        0,  0, 0,    0,    0,    0,    0xF8, 0x3F,                          // 1.5 as a double
        8,  7, 6,    5,    4,    3,    2,    1,    0x0D, 0x0C, 0x0B, 0x0A,  // id: GUID low word first, serial
        0,  0, 0,    0,                                                     // reserved
        7,  0, 0,    0,    0xFE, 0xFF, 0xFF, 0xFF,                          // actor index, material id
        0,  0, 0x80, 0x3F, 0,    0,    0,    0x40, 0,    0,    0x40, 0x40,  // position
        0,  0, 0,    0,    0,    0,    0x80, 0x3F, 0,    0,    0,    0,     // normal
        0,  0, 0x80, 0x3E, 0,    0,    0,    0};                            // extra, reserved
    ASSERT_EQ(bytes.size(), sizeof(golden));
    EXPECT_EQ(0, std::memcmp(bytes.data(), golden, sizeof(golden)));

    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    BulletHitMessage back;
    ASSERT_TRUE(back.read(reader));
    EXPECT_EQ(back.getRecord().bullet_id, bullet->getId());
    EXPECT_EQ(back.getRecord().material_id, -2);
    EXPECT_FLOAT_EQ(back.getRecord().position.z, 3.0f);
    gun->clearBullets();
}

TEST(WeaponMessagesTest, AHitMessageOfAnotherVersionOrSizeOrCutShortLeavesEveryFieldZero) {
    BulletHitMessage source(nullptr, TimeStamp{2.0}, 3, 4, Point3D(1, 1, 1), Point3D(0, 0, 1), 1.0f);
    const std::vector<uint8_t> good = weaponMessagesBytesOf(source);
    struct Case {
        const char* name;
        size_t at;
        uint32_t word;
        size_t cut;
    };
    const Case cases[] = {
        {"version 19", 0, 19, 0}, {"size 63", 4, 63, 0}, {"cut record", 0, 20, 10}, {"no size", 0, 20, 68}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        putWord(bytes, c.at, c.word);
        bytes.resize(bytes.size() - c.cut);
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        BulletHitMessage back;
        LogCapture log;
        EXPECT_FALSE(back.read(reader)) << c.name;
        EXPECT_TRUE(log.has({"bullet hit message is refused"})) << c.name;
        EXPECT_EQ(back.getRecord().actor_index, 0) << c.name;
        EXPECT_EQ(back.getRecord().position.x, 0.0f) << c.name;
    }
}

TEST(WeaponMessagesTest, ASphereDamageMessageOfNoEntriesIsEightBytesAndLyingCountsAreRefused) {
    const std::vector<uint8_t> empty = weaponMessagesBytesOf(BulletSphereDamageMessage());
    ASSERT_EQ(empty.size(), 8u);
    EXPECT_EQ(empty[0], 20);
    EXPECT_EQ(empty[4], 0);
    BulletHitData entry;
    entry.damage = 12.0f;
    entry.position = Point3D(1, 2, 3);
    const std::vector<uint8_t> one = weaponMessagesBytesOf(BulletSphereDamageMessage({entry}));
    ASSERT_EQ(one.size(), 8u + 60u);
    struct Case {
        const char* name;
        uint32_t count;
        size_t extra;
    };
    const Case cases[] = {
        {"count past the payload", 2, 0}, {"huge count", 0xFFFFFFFFu, 0}, {"over 1000", 1001, 60 * 1001}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = one;
        putWord(bytes, 4, c.count);
        bytes.resize(bytes.size() + c.extra);
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        BulletSphereDamageMessage back;
        LogCapture log;
        EXPECT_FALSE(back.read(reader)) << c.name;
        EXPECT_TRUE(log.has({"sphere damage message", "refused"})) << c.name;
        EXPECT_TRUE(back.getEntries().empty()) << c.name;
    }
    ByteReader reader(one.data(), static_cast<uint32_t>(one.size()), false);
    BulletSphereDamageMessage back;
    ASSERT_TRUE(back.read(reader));
    ASSERT_EQ(back.getEntries().size(), 1u);
    EXPECT_EQ(back.getEntries()[0].actor, nullptr) << "index -1 names no actor";
    EXPECT_EQ(back.getEntries()[0].bullet, nullptr) << "id zero names no bullet";
    EXPECT_FLOAT_EQ(back.getEntries()[0].damage, 12.0f);
}

TEST_F(WeaponFixture, SphereDamageAppliesOnlyForTheSendersBulletsAndValuesItsWeaponDeals) {
    NetworkEntity network;
    network.setPhysicActorTableActive(true);
    ref_ptr<WeaponInstance> gun = weapon();
    BulletType& type = gun->getWeaponType()->bullet_;
    type.BulletDamageFieldRadius = 5.0f;
    type.BulletDamageApplied = 30.0f;
    type.BulletDamageFieldRadialForce = 4.0f;
    weapon_test::RecordingModel* box = body(physx::PxBoxGeometry(1, 1, 1), Point3D(2, 0, 0));
    PhysicActor* actor = box->getActors().front();
    if (actor->getNetworkIndex() < 0) network.addPhysicActor(actor);
    ref_ptr<Bullet> bullet = gun->emitBulletExternal(Point3D(), Point3D(1, 0, 0), nullptr);
    ASSERT_TRUE(bullet->registerRemoteId(NetworkObjectID(77, 1), 77));
    auto entry = [&](float damage, float force) {
        BulletHitData e;
        e.actor = actor;
        e.bullet = bullet.get();
        e.damage = damage;
        e.force = Point3D(force, 0, 0);
        return e;
    };
    BulletSphereDamageMessage sent({entry(30.0f, 4.0f), entry(999.0f, 4.0f), entry(30.0f, 50.0f), entry(NAN, 0.0f)});
    const std::vector<uint8_t> bytes = weaponMessagesBytesOf(sent);
    for (uint64_t sender : {76ull, 77ull}) {
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        BulletSphereDamageMessage received;
        ASSERT_TRUE(received.read(reader));
        received.setSenderPeer(sender);
        std::vector<BulletHitData> accepted = received.getEntriesFromSender();
        if (sender == 76) {
            EXPECT_TRUE(accepted.empty()) << "not the sender's bullet";
            continue;
        }
        ASSERT_EQ(accepted.size(), 1u) << "only the values the weapon deals";
        WeaponInstance::applyDamage(accepted);
        ASSERT_EQ(box->contacts.size(), 1u);
        EXPECT_FLOAT_EQ(box->contacts[0].data.damage, 30.0f);
    }
    gun->clearBullets();
}

}  // namespace

namespace {

std::vector<uint8_t> weaponSeed(const std::string& target, const std::string& name) {
    std::ifstream in(std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/" + target + "/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(WeaponSeedsTest, TheFuzzSeedsAreRealInputsThatReadOrAreRefusedAsNamed) {
    struct Case {
        const char* target;
        const char* name;
        bool reads;
    };
    const Case cases[] = {
        {"weapon_fx_event_fuzzer", "v1", true},
        {"weapon_fx_event_fuzzer", "v2", true},
        {"weapon_fx_event_fuzzer", "v3", true},
        {"weapon_fx_event_fuzzer", "v3_bullet_life", true},
        {"weapon_fx_event_fuzzer", "v3_cut", false},
        {"weapon_hit_message_fuzzer", "hit", true},
        {"weapon_hit_message_fuzzer", "hit_version19", false},
        {"weapon_sphere_damage_fuzzer", "sphere_empty", true},
        {"weapon_sphere_damage_fuzzer", "sphere_two", true},
        {"weapon_sphere_damage_fuzzer", "sphere_lying_count", false},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = weaponSeed(c.target, c.name);
        ASSERT_FALSE(bytes.empty()) << c.name;
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        bool read = false;
        if (std::string(c.target) == "weapon_fx_event_fuzzer") {
            FxEvent node;
            read = node.onDeserializeEvent(reader);
        } else if (std::string(c.target) == "weapon_hit_message_fuzzer") {
            BulletHitMessage message;
            read = message.read(reader);
        } else {
            BulletSphereDamageMessage message;
            read = message.read(reader);
        }
        EXPECT_EQ(read, c.reads) << c.name;
    }
}

}  // namespace
