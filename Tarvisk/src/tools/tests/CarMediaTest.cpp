// The cars' generated models against the vehicle files that draw them: each
// class's body, read back through the game's Milkshape reader, covers exactly
// the box the old shell covered (the race's gates and triggers see the car by
// that box), keeps the mesh the lamps hang on, is no box from the side, and
// leaves every wheel room to turn and spring in its arch; the wheel has the
// vehicle file's radius and width; and the profiles refuse nonsense.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../CarMeshes.h"
#include "Asset/ms3d/Milkshape3DFile.h"
#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Vehicle/VehicleBase.h"

namespace {
namespace fs = std::filesystem;
const fs::path kMedia = fs::path(TARVISK_SOURCE_DIR) / "Tarvisk/media";
constexpr float kPlaceTolerance = 0.01f;  // metres between the physics' numbers and the picture's

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A vehicle file with its includes merged in order, as the car loads it.
Settings vehicleTree(const std::string& file) {
    Settings tree;
    EXPECT_TRUE(tree.loadFromString(bytesOf(kMedia / file))) << file;
    Settings merged;
    for (const std::string& include : tree.getStringArray("includes")) {
        Settings part;
        EXPECT_TRUE(part.loadFromString(bytesOf(kMedia / include))) << include;
        merged.insertSettings(part, true);
    }
    merged.insertSettings(tree, true);
    return merged;
}

struct Model {
    std::vector<std::string> meshes;
    AABB bounds;
};

Model modelOf(const std::string& path) {
    const std::string bytes = bytesOf(kMedia / path);
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    Milkshape3DFile file;
    EXPECT_TRUE(file.loadFromBuffer(reader, 0, 0, 1.0f, 0, path)) << path;
    Model m;
    for (int i = 0; i < file.getNumMeshes(); ++i) {
        const M3DMeshDesc desc = file.getMeshDesc(i);
        m.meshes.push_back(desc.name);
        m.bounds.ExpandBy(desc.bounds.GetMin());
        m.bounds.ExpandBy(desc.bounds.GetMax());
    }
    return m;
}

struct ClassCase {
    const char* vehicleFile;
    std::function<car_meshes::CarProfile()> profile;
};
const ClassCase kClasses[] = {{"vehicle_config/sandbox/VehicleConfig.vehicle", car_meshes::racer},
                              {"vehicle_config/gunner/VehicleConfig.vehicle", car_meshes::gunner}};

TEST(CarMediaTest, EachClassDrawsItsOwnBodyOverTheOldShellsBox) {
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.vehicleFile);
        const Settings tree = vehicleTree(c.vehicleFile);
        const VehiclePhysicModelDesc desc = VehicleBase::createVehiclePhysicModelDesc(tree, "human");
        ASSERT_FALSE(desc.chassis_model.levels.empty());
        ASSERT_FALSE(desc.chassis_model.levels[0].model_paths.empty());
        const std::string path = desc.chassis_model.levels[0].model_paths[0];
        EXPECT_EQ(path, "models/cars/" + c.profile().name + "_body.ms3d");
        const Model body = modelOf(path);
        // The lamps of the vehicle files hang on the mesh named "body".
        EXPECT_EQ(body.meshes, std::vector<std::string>{"body"});
        const Point3D lo = body.bounds.GetMin(), hi = body.bounds.GetMax();
        EXPECT_NEAR(lo.x, -0.9f, 1e-4f);
        EXPECT_NEAR(hi.x, 0.9f, 1e-4f);
        EXPECT_NEAR(lo.y, -0.25f, 1e-4f);
        EXPECT_NEAR(hi.y, 0.85f, 1e-4f);
        EXPECT_NEAR(lo.z, -2.0f, 1e-4f);
        EXPECT_NEAR(hi.z, 2.0f, 1e-4f);
    }
}

// The collision hull's footprint is the body's: the same width, length and underside.
TEST(CarMediaTest, TheBodyCoversTheCollisionHullsFootprint) {
    const std::string hull = bytesOf(kMedia / "models/sandbox/hull.obj");
    std::istringstream lines(hull);
    std::string kind;
    AABB hullBounds;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        float x, y, z;
        if (in >> kind && kind == "v" && in >> x >> y >> z) hullBounds.ExpandBy(Point3D(x, y, z));
    }
    ASSERT_TRUE(hullBounds.IsValid());
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.vehicleFile);
        const Settings tree = vehicleTree(c.vehicleFile);
        EXPECT_EQ(VehicleBase::createVehiclePhysicModelDesc(tree, "human").chassis_actor_desc.collision_model_path,
                  "models/sandbox/hull.obj");
        const AABB body = modelOf("models/cars/" + c.profile().name + "_body.ms3d").bounds;
        for (int axis : {0, 2}) {
            EXPECT_NEAR(body.GetMin()[axis], hullBounds.GetMin()[axis], kPlaceTolerance) << axis;
            EXPECT_NEAR(body.GetMax()[axis], hullBounds.GetMax()[axis], kPlaceTolerance) << axis;
        }
        EXPECT_NEAR(body.GetMin().y, hullBounds.GetMin().y, kPlaceTolerance);
    }
}

TEST(CarMediaTest, TheWheelsPlacesRadiusAndWidthAreThePictures) {
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.vehicleFile);
        const car_meshes::CarProfile p = c.profile();
        const std::vector<VehicleWheelDesc> wheels = VehicleBase::createVehicleWheelDesc(vehicleTree(c.vehicleFile));
        ASSERT_EQ(wheels.size(), p.wheels.size());
        for (size_t i = 0; i < wheels.size(); ++i) {
            const VehicleWheelDesc& w = wheels[i];
            EXPECT_NEAR(w.initial_position.x, p.wheels[i].x, kPlaceTolerance) << i;
            EXPECT_NEAR(w.initial_position.y, p.wheels[i].y, kPlaceTolerance) << i;
            EXPECT_NEAR(w.initial_position.z, p.wheels[i].z, kPlaceTolerance) << i;
            EXPECT_NEAR(w.radius, p.wheelRadius, kPlaceTolerance) << i;
            EXPECT_NEAR(w.wheel_width, p.wheelWidth, kPlaceTolerance) << i;
            ASSERT_FALSE(w.wheel_model.levels.empty());
            ASSERT_FALSE(w.wheel_model.levels[0].model_paths.empty());
            const std::string path = w.wheel_model.levels[0].model_paths[0];
            EXPECT_EQ(path, "models/cars/wheel.ms3d");
            const AABB drawn = modelOf(path).bounds;
            EXPECT_NEAR(drawn.GetMax().x - drawn.GetMin().x, w.wheel_width, kPlaceTolerance) << i;
            EXPECT_NEAR(0.5f * (drawn.GetMax().y - drawn.GetMin().y), w.radius, kPlaceTolerance) << i;
            EXPECT_NEAR(0.5f * (drawn.GetMax().z - drawn.GetMin().z), w.radius, kPlaceTolerance) << i;
            EXPECT_NEAR(drawn.GetMin().y + drawn.GetMax().y, 0.0f, kPlaceTolerance) << i;
        }
    }
}

// No corner of the body lies in a wheel's disc across the tyre's width, at rest and lifted by half the arch's
// clearance.
TEST(CarMediaTest, EveryWheelSitsFreeInItsArch) {
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.vehicleFile);
        const car_meshes::CarProfile p = c.profile();
        const std::vector<VehicleWheelDesc> wheels = VehicleBase::createVehicleWheelDesc(vehicleTree(c.vehicleFile));
        const ms3d_writer::MsGroup body = car_meshes::body(p);
        for (const VehicleWheelDesc& w : wheels) {
            const float rise = static_cast<float>(0.5 * p.archGap);
            int inside = 0;
            for (const ms3d_writer::MsTriangle& t : body.triangles) {
                for (const ms3d_writer::Vec3& v : t.corners) {
                    const float dy = v.y - (w.initial_position.y + rise), dz = v.z - w.initial_position.z;
                    const bool across = std::fabs(v.x - w.initial_position.x) < 0.5f * w.wheel_width - 0.001f;
                    if (across && dy * dy + dz * dz < w.radius * w.radius) ++inside;
                }
            }
            EXPECT_EQ(inside, 0) << "wheel at z " << w.initial_position.z;
        }
    }
}

// A side view's outline fills well under the 75 % of its rectangle a box would fill whole: measured on a grid
// over the side outline with its arches.
TEST(CarMediaTest, TheSideOutlineIsNoBox) {
    for (const ClassCase& c : kClasses) {
        const car_meshes::CarProfile p = c.profile();
        SCOPED_TRACE(p.name);
        const std::vector<car_meshes::SidePoint> outline = car_meshes::sideOutline(p, true, car_meshes::kArchSides);
        const auto within = [&outline](double z, double y) {
            bool in = false;
            for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
                const car_meshes::SidePoint a = outline[i], b = outline[j];
                if ((a.y > y) != (b.y > y) && z < a.z + (b.z - a.z) * (y - a.y) / (b.y - a.y)) in = !in;
            }
            return in;
        };
        const car_meshes::Cabin& cab = p.cabin;
        int filled = 0, all = 0;
        for (double z = -p.halfLength; z <= p.halfLength; z += 0.01) {
            for (double y = p.bottom; y <= cab.roofY; y += 0.01) {
                ++all;
                const double t = (y - cab.baseY) / (cab.roofY - cab.baseY);
                const bool inCabin = t >= 0.0 && t <= 1.0 && z >= cab.baseRearZ + (cab.roofRearZ - cab.baseRearZ) * t &&
                                     z <= cab.baseFrontZ + (cab.roofFrontZ - cab.baseFrontZ) * t;
                if (inCabin || within(z, y)) ++filled;
            }
        }
        EXPECT_LT(static_cast<double>(filled) / all, 0.75);
    }
}

TEST(CarMediaTest, TheShippedProfilesAreValid) {
    EXPECT_EQ(car_meshes::validate(car_meshes::racer()), "");
    EXPECT_EQ(car_meshes::validate(car_meshes::gunner()), "");
    EXPECT_EQ(car_meshes::validate(car_meshes::sandboxWheel()), "");
}

TEST(CarMediaTest, NonsenseProfilesAreRefusedWithTheReason) {
    using car_meshes::CarProfile;
    struct Case {
        const char* fault;
        std::function<void(CarProfile&)> change;
    } cases[] = {
        {"name", [](CarProfile& p) { p.name.clear(); }},
        {"not finite", [](CarProfile& p) { p.halfWidth = std::nan(""); }},
        {"half width", [](CarProfile& p) { p.halfWidth = -1.0; }},
        {"wells", [](CarProfile& p) { p.wellHalfWidth = 1.0; }},
        {"underside must run", [](CarProfile& p) { std::swap(p.bottomRearZ, p.bottomFrontZ); }},
        {"three points", [](CarProfile& p) { p.top.resize(2); }},
        {"above the underside", [](CarProfile& p) { p.top[3].y = -1.0; }},
        {"length", [](CarProfile& p) { p.top[1].z = 2.5; }},
        {"radius and width", [](CarProfile& p) { p.wheelRadius = 0.0; }},
        {"no wheels", [](CarProfile& p) { p.wheels.clear(); }},
        {"past its well", [](CarProfile& p) { p.wheels[0].x = -0.6; }},
        {"cross the underside", [](CarProfile& p) { p.wheels[1].y = 0.2; }},
        {"end of the underside", [](CarProfile& p) { p.wheels[0].z = 1.8; }},
        {"bonnet", [](CarProfile& p) { p.top[4].y = p.top[5].y = 0.1; }},
        {"overlap",
         [](CarProfile& p) {
             p.wheels[3].z = 0.4;
             p.wheels[1].z = 1.0;
         }},
        {"roof must lie above", [](CarProfile& p) { p.cabin.roofY = p.cabin.baseY; }},
        {"height", [](CarProfile& p) { p.cabin.roofY = 1.2; }},
        {"narrow upwards", [](CarProfile& p) { p.cabin.roofHalfWidth = 0.95; }},
    };
    for (const Case& c : cases) {
        CarProfile p = car_meshes::racer();
        c.change(p);
        const std::string fault = car_meshes::validate(p);
        EXPECT_NE(fault.find(c.fault), std::string::npos) << c.fault << ": " << fault;
    }
    const car_meshes::WheelShape wheels[] = {{0.05, 0.25, 18}, {0.35, 0.9, 18}, {0.35, 0.25, 4}, {NAN, 0.25, 18}};
    for (const car_meshes::WheelShape& w : wheels) EXPECT_NE(car_meshes::validate(w), "") << w.radius;
}

}  // namespace
