// The "Turret" component's parameters as the turret listener reads them.
#include <gtest/gtest.h>

#include "TestSupport/LogCapture.h"
#include "Tarvisk/vehicle/turrets/TurretComponentParams.h"

namespace {
// The comparisons allow a few float rounding steps. A mismatch is reported at the lines in here,
// not at the caller's, so the failing call has to be told from the test's name.
void expectPoint(const Point3D& p, float x, float y, float z) {
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
}
}  // namespace

// The only key passed is one the reader doesn't know, so each value checked below is a default
// that read() supplies itself. It also shows that an unknown key is passed over.
TEST(TurretComponentParams, MissingKeysKeepTheListenerDefaults) {
    const TurretComponentParams p = TurretComponentParams::read({{"unknown_key", "3"}});
    EXPECT_EQ(p.turn_lock_angle_, 45.0f);
    EXPECT_EQ(p.up_down_lock_angle_, 45.0f);
    EXPECT_EQ(p.fov_, 40.0f);
    EXPECT_EQ(p.head_turn_velocity_, 1.0f);
    EXPECT_EQ(p.auto_hover_force_, 20.0f);
    EXPECT_EQ(p.auto_hover_duration_, 3.0f);
    EXPECT_EQ(p.side_force_, 10.0f);
    EXPECT_EQ(p.turret_ai_params_.view_distance_, 500.0f);
    EXPECT_EQ(p.turret_type_, "unknown");
    EXPECT_FALSE(p.hover_);
    EXPECT_FALSE(p.has_spline_name_);
    EXPECT_TRUE(p.weapon_pairs_.empty());

    // A fresh setup record has zero in these velocity and force fields, so finding 1, 20 and 10
    // afterwards proves that applyTo copies defaults as well as given values.
    TurretSetupParams setup;
    p.applyTo(setup);
    EXPECT_EQ(setup.head_turn_velocity_, 1.0f);
    EXPECT_EQ(setup.auto_hover_force_, 20.0f);
    EXPECT_EQ(setup.side_force_, 10.0f);
    EXPECT_FLOAT_EQ(setup.head_turn_speed_, 0.8f);  // no parameter fills it
}

TEST(TurretComponentParams, ValuesAreReadAndTheFirstPairWins) {
    const TurretComponentParams p = TurretComponentParams::read({
        {"fov", "55.5"},
        {"fov", "10"},
        {"cam_offset", "x 1 y 2 z 3 e"},
        {"invert_y_axis", "TRUE"},
        {"invert_rail_controls", "maybe"},
        {"spline_name", "west_rail tail"},
        {"shoot_distance", "120"},
    });
    EXPECT_EQ(p.fov_, 55.5f);
    expectPoint(p.cam_offset_, 1.0f, 2.0f, 3.0f);
    // Upper case counts as true, while a word that is no boolean, such as "maybe", ends as false.
    EXPECT_TRUE(p.invert_y_axis_);
    EXPECT_FALSE(p.invert_rail_controls_);
    EXPECT_TRUE(p.has_spline_name_);
    // The name ends at the first space, so "west_rail tail" gives "west_rail".
    EXPECT_EQ(p.spline_name_, "west_rail");
    // This key lands in the nested AI record, not in a field of the parameters themselves.
    EXPECT_EQ(p.turret_ai_params_.shoot_distance_, 120.0f);
}

TEST(TurretComponentParams, OnlyTheExactWordHoverMakesAHoverTurret) {
    const struct {
        const char* type;
        bool hover;
    } cases[] = {{"hover", true}, {"Hover", false}, {"HOVER", false}, {"rail", false}};
    for (const auto& c : cases)
        EXPECT_EQ(TurretComponentParams::read({{"turret_type", c.type}}).hover_, c.hover) << c.type;
}

TEST(TurretComponentParams, WeaponPairsStopAtTheFirstIncompletePair) {
    // Pair 2 has a head but no gun, so reading ends after pair 1. Pair 3 is complete and even has
    // its own offset, yet neither its names nor that offset may show up.
    const TurretComponentParams p = TurretComponentParams::read({
        {"cam_offset", "x 0 y 1 z 0 e"},
        {"head_1", "gatling_head"},
        {"gun_1", "gatling_gun"},
        {"head_2", "rocket_head"},
        {"head_3", "laser_head"},
        {"gun_3", "laser_gun"},
        {"gun_3_cam_offset", "x 0 y 2 z 0 e"},
    });
    ASSERT_EQ(p.weapon_pairs_.size(), 1u);
    EXPECT_EQ(p.weapon_pairs_[0].first, "gatling_head");
    EXPECT_EQ(p.weapon_pairs_[0].second, "gatling_gun");
    // Offsets run parallel to the pairs: entry i belongs to pair i, so both lists must have the
    // same length.
    ASSERT_EQ(p.weapon_cam_offsets_.size(), 1u);
    // Without its own offset the pair takes "cam_offset".
    expectPoint(p.weapon_cam_offsets_[0], 0.0f, 1.0f, 0.0f);

    const TurretComponentParams own =
        TurretComponentParams::read({{"head_1", "h"}, {"gun_1", "g"}, {"gun_1_cam_offset", "x 4 y 5 z 6 e"}});
    ASSERT_EQ(own.weapon_cam_offsets_.size(), 1u);
    expectPoint(own.weapon_cam_offsets_[0], 4.0f, 5.0f, 6.0f);
}

TEST(TurretComponentParams, NegativeSpeedsAndUnreadableNumbersKeepTheDefaultWithALogLine) {
    // The member pointer lets one loop check a different field for each key. Where logged is
    // false, the loop checks just the kept value and says nothing about the log.
    const struct {
        const char* key;
        const char* value;
        float TurretComponentParams::*field;
        float kept;
        bool logged;
    } cases[] = {
        {"head_turn_velocity", "-2", &TurretComponentParams::head_turn_velocity_, 1.0f, true},
        {"gun_tilt_velocity", "-0.5", &TurretComponentParams::gun_tilt_velocity_, 1.0f, true},
        {"rail_move_velocity_factor", "-1", &TurretComponentParams::rail_move_velocity_factor_, 1.0f, true},
        {"fov", "1e999", &TurretComponentParams::fov_, 40.0f, false},
        {"side_force", "nan", &TurretComponentParams::side_force_, 10.0f, false},
    };
    for (const auto& c : cases) {
        // The capture has to exist before read() runs, and a new one for each case keeps an
        // earlier case's line from satisfying this one.
        LogCapture log;
        const TurretComponentParams p = TurretComponentParams::read({{c.key, c.value}});
        EXPECT_EQ(p.*c.field, c.kept) << c.key;
        if (c.logged) {
            EXPECT_TRUE(log.has({c.key, "not a usable value"})) << c.key;
        }
    }
    // A negative turn lock is a value, not a speed.
    EXPECT_EQ(TurretComponentParams::read({{"turn_lock_angle", "-30"}}).turn_lock_angle_, -30.0f);
}
