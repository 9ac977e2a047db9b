/*
 * Checks how VehicleBase's static create functions turn a Settings tree into plain description
 * structs, without building a physics model. Most trees are put together in memory, with block()
 * for the flat parts; the last test reads the sandbox car's real file. The table kDefaults drives
 * one parameterized test that runs every row against an empty tree. The other tests cover what
 * happens between empty and complete: lists with gaps, lists of unequal length, blocks that stand
 * in for others and values that depend on the driver.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "FileIO/Settings.h"
#include "Vehicle/VehicleBase.h"
#include "TestSupport/LogCapture.h"
#include "win32/win32_crt.h"

namespace {

// Makes a flat tree of floats, which the tests use by itself or set under a name as a nested
// block.
Settings block(std::initializer_list<std::pair<std::string, float>> floats) {
    Settings s;
    for (const auto& [key, value] : floats) s.set(key, value);
    return s;
}

// Every default an empty tree leaves, one row a field.
struct DefaultCase {
    // Only a label for the failure message; the value is fetched by read.
    const char* field;
    // Gets both descriptions so that model and wheel fields fit in one table. Each row uses the
    // one it needs and turns whole numbers into floats.
    std::function<float(const VehiclePhysicModelDesc&, const std::vector<VehicleWheelDesc>&)> read;
    float expected;
};

// Wheels are made from the numbered blocks that exist, so an empty wheel[0] is needed to see a
// wheel's defaults at all.
VehicleWheelDesc oneDefaultWheel() {
    Settings tree;
    tree.setIndexedSetting("wheel", 0, Settings());
    return VehicleBase::createVehicleWheelDesc(tree).at(0);
}

// Two list rows behave differently on an empty tree: the gear ratios come out empty, while the
// torque curve keeps its three default points. Wheel rows read w[0], so the test must pass at
// least one wheel.
const DefaultCase kDefaults[] = {
    {"max_angular_velocity", [](auto& m, auto&) { return m.chassis_actor_desc.max_angular_velocity; }, 100.0f},
    {"solver_iteration_count", [](auto& m, auto&) { return float(m.chassis_actor_desc.solver_iteration_count); }, 5},
    {"collision_model_scale", [](auto& m, auto&) { return m.chassis_actor_desc.collision_model_scale; }, 1.0f},
    {"blurred_wheels_switch_speed", [](auto& m, auto&) { return m.blurred_wheels_switch_speed; }, 1.0f},
    {"peak_torque", [](auto& m, auto&) { return m.engine_desc.peak_torque; }, 1500.0f},
    {"max_omega", [](auto& m, auto&) { return m.engine_desc.max_omega; }, 600.0f},
    {"neutral_engine_torque", [](auto& m, auto&) { return m.engine_desc.neutral_engine_torque; }, 2000.0f},
    {"rpm_to_neutral", [](auto& m, auto&) { return m.engine_desc.rpm_to_neutral; }, 200.0f},
    {"rpm_from_neutral", [](auto& m, auto&) { return m.engine_desc.rpm_from_neutral; }, 400.0f},
    {"differential_front_rear_split", [](auto& m, auto&) { return m.engine_desc.differential_front_rear_split; },
     0.45f},
    {"gear_switch_time", [](auto& m, auto&) { return m.engine_desc.gear_switch_time; }, 0.5f},
    {"gear_mFinalRatio", [](auto& m, auto&) { return m.engine_desc.gear_final_ratio; }, 4.0f},
    {"clutch_strength", [](auto& m, auto&) { return m.engine_desc.clutch_strength; }, 10.0f},
    {"latency", [](auto& m, auto&) { return m.engine_desc.latency; }, 2.0f},
    {"damping_rate_zero_throttle_clutch_engaged",
     [](auto& m, auto&) { return m.engine_desc.damping_rate_zero_throttle_clutch_engaged; }, 2.0f},
    {"gear ratios read from an empty tree", [](auto& m, auto&) { return float(m.engine_desc.gear_ratios.size()); },
     0.0f},
    {"torque curve points", [](auto& m, auto&) { return float(m.engine_desc.torque_curve.size()); }, 3.0f},
    {"radius", [](auto&, auto& w) { return w[0].radius; }, 1.0f},
    {"base_friction", [](auto&, auto& w) { return w[0].base_friction; }, 1.0f},
    {"base_damping", [](auto&, auto& w) { return w[0].base_damping; }, 0.0f},
    {"offroad_amount", [](auto&, auto& w) { return w[0].offroad_amount; }, 0.0f},
    {"slip_friction_slip_1", [](auto&, auto& w) { return w[0].slip_friction_slip_1; }, 0.1f},
    {"slip_friction_slip_2", [](auto&, auto& w) { return w[0].slip_friction_slip_2; }, 1.0f},
    {"lateral_stiff_x", [](auto&, auto& w) { return w[0].lateral_stiff_x; }, 2.0f},
    {"lateral_stiff_y", [](auto&, auto& w) { return w[0].lateral_stiff_y; }, 0.3125f},
    {"spring_strength", [](auto&, auto& w) { return w[0].spring_strength; }, 35000.0f},
    {"spring_max_droop", [](auto&, auto& w) { return w[0].spring_max_droop; }, 0.067f},
    {"suspension_travel_dir.y", [](auto&, auto& w) { return w[0].suspension_travel_dir.y; }, -1.0f},
    {"max_handbrake_torque", [](auto&, auto& w) { return w[0].max_handbrake_torque; }, 10000.0f},
    {"wheel_damping", [](auto&, auto& w) { return w[0].wheel_damping; }, 0.25f},
};

class VehicleDescDefaults : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(VehicleDescDefaults, AnEmptyTreeGivesTheDefault) {
    const VehiclePhysicModelDesc model = VehicleBase::createVehiclePhysicModelDesc(Settings(), "human");
    const std::vector<VehicleWheelDesc> wheels{oneDefaultWheel()};
    EXPECT_FLOAT_EQ(GetParam().read(model, wheels), GetParam().expected) << GetParam().field;
}
// Every row becomes a test of its own, so one wrong default does not hide the others.
INSTANTIATE_TEST_SUITE_P(Fields, VehicleDescDefaults, ::testing::ValuesIn(kDefaults));

TEST(VehicleDesc, WithoutAnOnCollisionTreeTheChassisTreeIsReadInItsPlace) {
    Settings chassis = block({{"collision_mass", 1200.0f}, {"timeout", 3.0f}, {"collision_threshhold", 7.0f}});
    Settings tree;
    tree.set("chassis_actor_desc", chassis, false);
    const VehiclePhysicModelDesc d = VehicleBase::createVehiclePhysicModelDesc(tree, "human");
    EXPECT_EQ(d.chassis_oncollision_actor_desc.collision_mass, 1200.0f);
    EXPECT_EQ(d.collision_timeout, 3.0f);
    EXPECT_EQ(d.collision_threshhold, 7.0f);
    EXPECT_EQ(d.chassis_onair_actor_desc.collision_mass, 0.0f);
}

TEST(VehicleDesc, NumberedListsEndAtTheirFirstGap) {
    Settings chassis;
    chassis.setIndexedSetting("collision_box", 0, Settings());
    // Index 1 is missing, so box 2 is never reached and one box remains, filled with the defaults
    // checked below.
    chassis.setIndexedSetting("collision_box", 2, Settings());
    const VehicleActorDesc d = VehicleBase::createVehicleActorDesc(chassis);
    ASSERT_EQ(d.collision_boxes.size(), 1u);
    EXPECT_EQ(d.collision_boxes[0].dimension.x, 1.0f);
    EXPECT_EQ(d.collision_boxes[0].mass, 1.0f);
    EXPECT_EQ(d.collision_boxes[0].density, 0.0f);
    EXPECT_EQ(d.collision_boxes[0].collision_group, "CollisionGroup_Vehicle");
    Settings triggers;
    triggers.setIndexedSetting("trigger", 0, Settings());
    const std::vector<VehicleTriggerDesc> t = VehicleBase::createVehicleTriggerDesc(triggers);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(t[0].is_sphere);
    EXPECT_EQ(t[0].dimension.x, 1.0f);
    EXPECT_EQ(t[0].position.x, 0.0f);
}

// Points from the file overwrite the default curve index by index. Two pairs replace the first two
// defaults and the third, (1.0, 0.8), stays.
TEST(VehicleDesc, TheTorqueCurveKeepsDefaultPairsBeyondTheFilesAndPairsOnlyCommonIndices) {
    Settings engine;
    engine.set(Settings::indexedKey("mTorqueCurve_x", 0), 0.0f);
    engine.set(Settings::indexedKey("mTorqueCurve_y", 0), 0.5f);
    engine.set(Settings::indexedKey("mTorqueCurve_x", 1), 0.5f);
    engine.set(Settings::indexedKey("mTorqueCurve_y", 1), 1.0f);
    VehicleEngineDesc d = VehicleBase::createEngineDesc(engine, "human");
    ASSERT_EQ(d.torque_curve.size(), 3u);
    EXPECT_EQ(d.torque_curve[0], std::make_pair(0.0f, 0.5f));
    EXPECT_EQ(d.torque_curve[1], std::make_pair(0.5f, 1.0f));
    EXPECT_EQ(d.torque_curve[2], std::make_pair(1.0f, 0.8f));

    // Three x values now meet two y values. The lone 0.9 must not be joined to the default 0.8:
    // the third point stays (1.0, 0.8) and the mismatch is logged.
    engine.set(Settings::indexedKey("mTorqueCurve_x", 2), 0.9f);  // no y for it
    LogCapture log;
    d = VehicleBase::createEngineDesc(engine, "human");
    EXPECT_EQ(d.torque_curve[2], std::make_pair(1.0f, 0.8f));
    EXPECT_TRUE(log.has({"torque curve", "3 x values", "2 y values"}));
}

// Unlike the torque curve, the ratios are not merged with their defaults. A freshly made
// description has 6; reading a tree leaves exactly what it lists, here first 0 and then 4.
TEST(VehicleDesc, GearRatiosAreReplacedEvenByAnEmptyList) {
    Settings engine;
    EXPECT_TRUE(VehicleBase::createEngineDesc(engine, "human").gear_ratios.empty());
    for (int i = 0; i < 4; ++i) engine.set(Settings::indexedKey("gear_mRatios", i), float(i));
    EXPECT_EQ(VehicleBase::createEngineDesc(engine, "human").gear_ratios.size(), 4u);
    EXPECT_EQ(VehicleEngineDesc().gear_ratios.size(), 6u);
}

TEST(VehicleDesc, OnlyAHumanDriverKeepsTheLatencyAsRead) {
    Settings box = block({{"latency", 2.0f}});
    Settings engine;
    engine.set("AutoBox", box, false);
    EXPECT_EQ(VehicleBase::createEngineDesc(engine, "human").latency, 2.0f);
    // A fixed seed makes the fifty latencies the same on every run.
    crt_srand(7);
    bool varied = false;
    for (int i = 0; i < 50; ++i) {
        // Any driver other than "human" gets a latency varied by up to a tenth either way, so 2.0
        // lands between 1.8 and 2.2.
        const float latency = VehicleBase::createEngineDesc(engine, "network").latency;
        EXPECT_GE(latency, 1.8f);
        EXPECT_LE(latency, 2.2f);
        // The range alone would also accept a latency that is never varied, so at least one of the
        // fifty has to differ from 2.0.
        varied = varied || latency != 2.0f;
    }
    EXPECT_TRUE(varied);
    Settings zero;
    zero.set("AutoBox", block({{"latency", -1.0f}}), false);
    // A negative latency is raised to 0; a variation of a tenth could not have brought -1 there.
    EXPECT_EQ(VehicleBase::createEngineDesc(zero, "ai").latency, 0.0f);
}

// Five speeds and three steers give three pairs. Index 2 is therefore (20, 0.5) from the file,
// while indices 3 to 7 keep their defaults, the last of them at speed 100000.
TEST(VehicleDesc, TheSteerTableTakesTheShorterListUpToEightPairs) {
    Settings table;
    for (int i = 0; i < 5; ++i) table.set(Settings::indexedKey("speed", i), float(10 * i));
    for (int i = 0; i < 3; ++i) table.set(Settings::indexedKey("steer", i), 0.5f);
    Settings tree;
    tree.set("SteerVsForwardSpeed", table, false);
    const VehicleControlDesc d = VehicleBase::createVehicleControlDesc(tree);
    EXPECT_EQ(d.steer_vs_forward_speed[2], std::make_pair(20.0f, 0.5f));
    EXPECT_EQ(d.steer_vs_forward_speed[3], std::make_pair(120.0f, 0.1f));
    EXPECT_EQ(d.steer_vs_forward_speed[7], std::make_pair(100000.0f, 0.0f));
    Settings smoothing = block({{"rise_rate_accel", 3.0f}});
    tree.set("AnalogInputSmoothing", smoothing, false);
    const VehicleControlDesc s = VehicleBase::createVehicleControlDesc(tree);
    // One key given and another left out: the first takes the file's 3, the second keeps its
    // default of 5.
    EXPECT_EQ(s.rise_rate_accel, 3.0f);
    EXPECT_EQ(s.fall_rate_steer_left, 5.0f);
}

TEST(VehicleDesc, RenderableLevelsTakeTheirIndexDefaultsAndThePlainPathFirst) {
    Settings tree;
    Settings level1;
    // The plain key takes the place of index 0, so "first.m3d" is dropped and "second.m3d" follows
    // as the second path.
    level1.set("model_path", "plain.m3d");
    level1.setIndexedString("model_path", 0, "first.m3d");
    level1.setIndexedString("model_path", 1, "second.m3d");
    // Only level 1 has paths; the empty levels are still counted. Distances left out depend on the
    // index: level 1 spans 5 to 50, and level 3 gets 0 to 600.
    for (int i = 0; i < 4; ++i) tree.setIndexedSetting("lod", i, i == 1 ? level1 : Settings());
    const VehicleRenderableDesc d = VehicleBase::createVehicleRenderableDesc(tree);
    ASSERT_EQ(d.levels.size(), 4u);
    EXPECT_EQ(d.levels[1].near_distance, 5.0f);
    EXPECT_EQ(d.levels[1].far_distance, 50.0f);
    EXPECT_EQ(d.levels[3].near_distance, 0.0f);
    EXPECT_EQ(d.levels[3].far_distance, 600.0f);
    EXPECT_EQ(d.levels[1].model_paths, (std::vector<std::string>{"plain.m3d", "second.m3d"}));
    EXPECT_TRUE(d.levels[0].model_paths.empty());
    EXPECT_EQ(d.scale, 1.0f);
}

TEST(VehicleDesc, WheelTyreKeysAreReadOnlyFromTheTyreBlock) {
    // The friction of 3 lies outside the "tire" block and is ignored, so the default 1 is
    // expected, while the radius beside it does belong to the wheel itself.
    Settings wheel = block({{"radius", 0.4f}, {"base_friction", 3.0f}});
    wheel.set("tire", block({{"lateral_stiff_y", 0.5f}, {"offroad_amount", 0.25f}}), false);
    Settings tree;
    tree.setIndexedSetting("wheel", 0, wheel);
    const VehicleWheelDesc d = VehicleBase::createVehicleWheelDesc(tree).at(0);
    EXPECT_EQ(d.radius, 0.4f);
    EXPECT_EQ(d.base_friction, 1.0f);
    EXPECT_EQ(d.lateral_stiff_y, 0.5f);
    EXPECT_EQ(d.offroad_amount, 0.25f);
    EXPECT_EQ(d.lateral_stiff_x, 2.0f);
}

}  // namespace

namespace {
// The expected numbers are those of the shipped file, so a change to the car's settings has to be
// followed here.
TEST(VehicleDesc, TheSandboxCarReadsWhole) {
    std::ifstream file(std::string(TARVISK_TEST_SOURCE_DIR) +
                       "/../../Tarvisk/media/vehicle_config/sandbox/VehicleConfig.vehicle");
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    Settings tree;
    // Only the text is parsed, so all the values checked below have to stand in this one file.
    ASSERT_TRUE(tree.loadFromString(text.str()));
    const VehiclePhysicModelDesc model = VehicleBase::createVehiclePhysicModelDesc(tree, "human");
    EXPECT_EQ(model.chassis_actor_desc.collision_mass, 1500.0f);
    EXPECT_EQ(model.chassis_actor_desc.collision_model_path, "models/sandbox/hull.obj");
    EXPECT_EQ(model.switch_to_on_air_delay, 0.25f);
    EXPECT_EQ(model.engine_desc.gear_ratios.size(), 7u);
    EXPECT_EQ(model.engine_desc.up_speed.size(), 4u);
    EXPECT_EQ(model.engine_desc.latency, 0.5f);
    ASSERT_EQ(model.chassis_model.levels.size(), 1u);
    EXPECT_EQ(model.chassis_model.levels[0].model_paths, std::vector<std::string>{"models/cars/racer_body.3ds"});
    EXPECT_EQ(model.chassis_model.levels[0].far_distance, 600.0f) << "one level serves every distance";
    const std::vector<VehicleWheelDesc> wheels = VehicleBase::createVehicleWheelDesc(tree);
    ASSERT_EQ(wheels.size(), 4u);
    for (const VehicleWheelDesc& w : wheels) {
        ASSERT_EQ(w.wheel_model.levels.size(), 1u);
        EXPECT_EQ(w.wheel_model.levels[0].model_paths, std::vector<std::string>{"models/cars/wheel.3ds"});
        EXPECT_EQ(w.wheel_model.levels[0].far_distance, 600.0f);
        ASSERT_EQ(w.suspension_model.levels.size(), 1u);
        // The car names no blurred wheel models, and the wheel's list then stays empty instead of
        // getting a default level.
        EXPECT_TRUE(w.wheel_model_blurred.levels.empty());
    }
    EXPECT_TRUE(wheels[0].steering_enabled);
    EXPECT_TRUE(wheels[3].handbraking_enabled);
    EXPECT_EQ(wheels[1].initial_position.x, 0.8f);
    EXPECT_EQ(wheels[2].spring_max_droop, 0.12f);
    EXPECT_EQ(VehicleBase::createVehicleTriggerDesc(tree).at(0).name, "pickup");
}
}  // namespace
