#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Tarvisk/players/GamePlayerDescription.h"

namespace {

// The image of the description that `sample` builds, laid out by hand from
// the record's offsets.
const char* const kGoldenHex =
    "000000000000000002000000010000000500000001000000150000000b000000"
    "0300ffff41646100000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "0000000052656473000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "000000000000803f0000003f0000803e88776655443322110700000000000000"
    "0000000001000000030000000000000000000000000000000100000001000000"
    "0200000003000000040000000500000006000000070000000800000009000000"
    "0a0000000b000000010410000000000001040000000100000200000001010101"
    "010100000a0000000b0000000c0000000d0000000e0000000f0000000000003f"
    "0000000000000000";

std::string hexOf(const uint8_t* bytes, size_t n) {
    static const char* const digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

void sample(GamePlayerDescription& d) {
    d.controller_type = GamePlayerDescription::CT_NETWORK;
    d.player_class = GamePlayerDescription::PC_DRIVER;
    d.vehicle_type = 5;
    d.selected_burst = 1;
    d.selected_rocketlauncher = 21;
    d.selected_sniper = 11;
    d.team_id = 3;
    d.player_name = "Ada";
    d.team_name = "Reds";
    d.color = Point3D(1.0f, 0.5f, 0.25f);
    d.player_id.guid_ = 0x1122334455667788ull;
    d.player_id.index_ = 7;
    d.online_state = 1;
    d.playing_state = GamePlayerDescription::PS_RACING;
    d.y_inverted = true;
    for (size_t i = 0; i < GamePlayerDescription::kDeployables; ++i) d.deployables[i] = uint32_t(i + 1);
    d.setCarAvailable(40);
    d.score_rank = 10;
    d.score_tier = 11;
    d.score_xp = 12;
    d.score_money = 13;
    d.score_credits = 14;
    d.score_team_points = 15;
    d.turret_order_key = 0.5f;
    d.held_ref = new GamePlayerDescription();  // never travels
}

TEST(GamePlayerDescriptionTest, TheImageIsTheGolden328Bytes) {
    ref_ptr<GamePlayerDescription> d(new GamePlayerDescription());
    sample(*d);
    d->ref();  // a count that must not reach the image
    uint8_t image[GamePlayerDescription::kImageSize];
    std::memset(image, 0xAB, sizeof image);
    d->writeImage(image);
    EXPECT_EQ(hexOf(image, sizeof image), kGoldenHex);
    d->release();
}

TEST(GamePlayerDescriptionTest, AFreshDescriptionHasTheFreshValues) {
    GamePlayerDescription d;
    EXPECT_EQ(d.controller_type, GamePlayerDescription::CT_UNKNOWN);
    EXPECT_EQ(d.selected_rocketlauncher, 20);
    EXPECT_EQ(d.selected_sniper, 10);
    EXPECT_EQ(d.reserved_short, -1);
    EXPECT_EQ(d.holding_weapons, 1049601u);
    EXPECT_EQ(d.holding_cars, 1025u);
    EXPECT_EQ(d.gameplay_flag, 2u);
    EXPECT_GE(d.turret_order_key, 0.0f);
    EXPECT_LE(d.turret_order_key, 1.0f);
    EXPECT_EQ(d.held_ref.get(), nullptr);
}

// A copy holds the same object through a reference of its own, which it gives up when it goes.
TEST(GamePlayerDescriptionTest, ACopyTakesItsOwnReferenceToTheHeldObject) {
    ref_ptr<Referenced> held(new GamePlayerDescription());
    const int alone = held->referenceCount();
    GamePlayerDescription d;
    d.held_ref = held;
    {
        GamePlayerDescription copy(d);
        EXPECT_EQ(copy.held_ref.get(), held.get());
        GamePlayerDescription assigned;
        assigned = d;
        EXPECT_EQ(assigned.held_ref.get(), held.get());
        EXPECT_EQ(held->referenceCount(), alone + 3);
    }
    EXPECT_EQ(held->referenceCount(), alone + 1);
}

TEST(GamePlayerDescriptionTest, ReceivedImagesKeepTheReceiversOwnPartsAndCheckWhatTheyCarry) {
    GamePlayerDescription sent;
    sample(sent);
    sent.player_name = std::string(80, 'n');  // only 63 bytes travel
    uint8_t image[GamePlayerDescription::kImageSize];
    sent.writeImage(image);
    EXPECT_EQ(image[36 + 63], 0);
    std::memset(image + 100, 't', 64);  // a team name with no end inside its field
    GamePlayerDescription got;
    ref_ptr<Referenced> own(new GamePlayerDescription());
    got.held_ref = own;
    ASSERT_TRUE(got.readImage(image, sizeof image));
    EXPECT_EQ(got.player_name, std::string(63, 'n'));
    EXPECT_EQ(got.team_name, std::string(63, 't'));
    EXPECT_EQ(got.held_ref.get(), own.get());
    EXPECT_EQ(got.player_id, sent.player_id);
    EXPECT_TRUE(got.isCarAvailable(40));
    EXPECT_EQ(got.score_team_points, 15u);

    const struct {
        size_t offset;
        int32_t value;
    } unknown[] = {{8, 9}, {8, -1}, {12, 4}, {12, -7}};
    for (const auto& u : unknown) {
        uint8_t bad[GamePlayerDescription::kImageSize];
        std::memcpy(bad, image, sizeof bad);
        std::memcpy(bad + u.offset, &u.value, 4);
        GamePlayerDescription d;
        ASSERT_TRUE(d.readImage(bad, sizeof bad));
        if (u.offset == 8)
            EXPECT_EQ(d.controller_type, GamePlayerDescription::CT_UNKNOWN) << u.value;
        else
            EXPECT_EQ(d.player_class, GamePlayerDescription::PC_NONE) << u.value;
    }
    GamePlayerDescription untouched;
    EXPECT_FALSE(untouched.readImage(image, sizeof image - 1));
    EXPECT_FALSE(untouched.readImage(nullptr, sizeof image));
    EXPECT_EQ(untouched.player_name, "");
}

TEST(GamePlayerDescriptionTest, ResetProgressKeepsIdentityAndBitsStopAtTheirWidth) {
    GamePlayerDescription d;
    sample(d);
    d.reserved_flags[6] = 1;
    d.resetProgress();
    EXPECT_EQ(d.team_id, 0);
    EXPECT_EQ(d.holding_cars, 1025u);
    EXPECT_EQ(d.deployables[10], 0u);
    EXPECT_EQ(d.reserved_flags[6], 0);
    EXPECT_EQ(d.score_xp, 0u);
    EXPECT_EQ(d.vehicle_type, 0);
    EXPECT_EQ(d.player_name, "Ada");
    EXPECT_EQ(d.controller_type, GamePlayerDescription::CT_NETWORK);
    EXPECT_EQ(d.selected_sniper, 11);
    EXPECT_TRUE(d.y_inverted);

    const struct {
        uint32_t bit;
        uint64_t cars;
    } cars[] = {{32, 1025ull | 1ull << 32}, {63, 1025ull | 1ull << 63}, {64, 1025ull}};
    for (const auto& c : cars) {
        GamePlayerDescription fresh;
        fresh.setCarAvailable(c.bit);
        EXPECT_EQ(fresh.holding_cars, c.cars) << c.bit;
        EXPECT_EQ(fresh.isCarAvailable(c.bit), c.bit < 64) << c.bit;
    }
    d.setWeaponAvailable(31);
    d.setWeaponAvailable(32);
    EXPECT_EQ(d.holding_weapons, 1049601u | 1u << 31);
    d.setGameplayFlag(4);
    EXPECT_EQ(d.gameplay_flag, 2u | 16u);
    EXPECT_STREQ(GamePlayerDescription::controllerTypeName(7), "CT_UNKNOWN");
    EXPECT_STREQ(GamePlayerDescription::controllerTypeName(2), "CT_NETWORK");
}

}  // namespace
