// The cars' generated models against the vehicle files that draw them: each
// class's body, read back through the game's Milkshape reader, covers exactly
// the box the old shell covered (the race's gates and triggers see the car by
// that box), keeps the mesh the lamps hang on, is no box from the side, and
// leaves every wheel room to turn and spring in its arch; the wheel has the
// vehicle file's radius and width; the drawn 3DS body is the same body mapped
// onto a livery with glass, stripes and the class's number; and the profiles
// and liveries refuse nonsense.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../CarLivery.h"
#include "../CarMeshes.h"
#include "Asset/ms3d/Max3DSFile.h"
#include "Asset/ms3d/Milkshape3DFile.h"
#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Vehicle/VehicleBase.h"
#include "d3dximage/Image.h"
#include "d3dximage/ImageCodec.h"

namespace {
namespace fs = std::filesystem;
const fs::path kMedia = fs::path(TARVISK_SOURCE_DIR) / "Tarvisk/media";
constexpr float kPlaceTolerance = 0.01f;  // metres between the physics' numbers and the picture's

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A vehicle file with its includes merged in order, as the car loads it: each include replaces the keys the file
// and the includes before it hold.
Settings vehicleTree(const std::string& file) {
    Settings tree;
    EXPECT_TRUE(tree.loadFromString(bytesOf(kMedia / file))) << file;
    for (const std::string& include : tree.getStringArray("includes")) {
        Settings part;
        EXPECT_TRUE(part.loadFromString(bytesOf(kMedia / include))) << include;
        tree.insertSettings(part, true);
    }
    return tree;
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
        EXPECT_EQ(path, "models/cars/" + c.profile().name + "_body.3ds");
        const Model body = modelOf("models/cars/" + c.profile().name + "_body.ms3d");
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

// Every team of the gameplay configuration has a car in every class and type of the car setup, painted in the
// team's colour: the car's first custom colour, which tints its whole body, is the team colour on the 0 to 255
// scale the vehicle files use; so two teams' cars never look alike.
TEST(CarMediaTest, EveryTeamsCarIsPaintedInItsTeamsColour) {
    Settings config, setup;
    ASSERT_TRUE(config.loadFromString(bytesOf(kMedia / "gameplay/gameplay.config")));
    ASSERT_TRUE(setup.loadFromString(bytesOf(kMedia / "gameplay/CarSetup.config")));
    const std::vector<Settings> teams = config.getSetting("team_settings").getIndexedSettingsList("team");
    ASSERT_GE(teams.size(), 2u);
    const std::vector<Settings> classes = setup.getIndexedSettingsList("CarClass");
    ASSERT_FALSE(classes.empty());
    std::vector<Point3D> paints;
    for (size_t k = 0; k < classes.size(); ++k) {
        const std::vector<Settings> types = classes[k].getIndexedSettingsList("CarType");
        ASSERT_FALSE(types.empty()) << "class " << k;
        for (size_t t = 0; t < types.size(); ++t) {
            const std::vector<std::string> files = types[t].getStringArray("team");
            ASSERT_EQ(files.size(), teams.size()) << "class " << k << " type " << t;
            for (size_t team = 0; team < teams.size(); ++team) {
                SCOPED_TRACE(files[team]);
                ASSERT_TRUE(fs::is_regular_file(kMedia / files[team]));
                const Settings car = vehicleTree(files[team]);
                ASSERT_TRUE(car.isSet("ChassisColor1"));
                const Point3D paint = car.getPoint3D("ChassisColor1", Point3D(0, 0, 0));
                const Point3D colour = teams[team].getPoint3D("team_color", Point3D(-1, -1, -1)) * 255.0f;
                EXPECT_NEAR(paint.x, colour.x, 0.5f) << "team " << team;
                EXPECT_NEAR(paint.y, colour.y, 0.5f) << "team " << team;
                EXPECT_NEAR(paint.z, colour.z, 0.5f) << "team " << team;
                if (k == 0 && t == 0) paints.push_back(paint);
            }
        }
    }
    // The team colours themselves differ, each from each, by a tenth of the scale at least in one channel.
    for (size_t a = 0; a < paints.size(); ++a) {
        for (size_t b = a + 1; b < paints.size(); ++b) {
            const Point3D d = paints[a] - paints[b];
            EXPECT_GT(std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}), 25.5f) << a << " " << b;
        }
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
            EXPECT_EQ(path, "models/cars/wheel.3ds");
            const AABB drawn = modelOf("models/cars/wheel.ms3d").bounds;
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

// Each body is of 2,000 to 6,000 triangles, and its shape is more than boxes: the sides' edges, the arches' lips
// and the cabin's eave round over, so a hundred faces and more look out between the side and up (the boxes
// the bodies were built of before had some thirty).
TEST(CarMediaTest, EachBodyIsOfItsTrianglesWithRoundedEdges) {
    for (const ClassCase& c : kClasses) {
        const car_meshes::CarProfile p = c.profile();
        SCOPED_TRACE(p.name);
        const ms3d_writer::MsGroup body = car_meshes::body(p);
        EXPECT_GE(body.triangles.size(), 2000u);
        EXPECT_LE(body.triangles.size(), 6000u);
        int rounded = 0, sideways = 0;
        for (const ms3d_writer::MsTriangle& t : body.triangles) {
            const float side = std::fabs(t.normal.x), up = t.normal.y;
            if (side > 0.99f) ++sideways;
            if (side > 0.2f && side < 0.95f && up > 0.2f) ++rounded;
        }
        EXPECT_GT(sideways, 0);
        EXPECT_GT(rounded, 100) << "of " << body.triangles.size();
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

// The drawn body read back through the game's 3DS reader.
struct DrawnBody {
    Max3DSFile file;
    bool loaded = false;
};
void loadDrawn(const std::string& path, DrawnBody& drawn) {
    const std::string bytes = bytesOf(kMedia / path);
    drawn.loaded = drawn.file.parse(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                                    1.0f, 0, path);
}

// A point of the 3DS file's (z, x, y of the engine's axes) in the engine's axes.
Point3D engineAxes(const Point3D& file) { return Point3D(file.y, file.z, file.x); }

// The livery picture's grey level at a texture coordinate (the 3DS file's t runs up from the picture's foot).
struct Picture {
    d3dximage::Image image;
    uint8_t at(float s, float tFile) const {
        const auto x =
            std::clamp(static_cast<int>(s * static_cast<float>(image.width())), 0, static_cast<int>(image.width()) - 1);
        const auto y = std::clamp(static_cast<int>((1.0f - tFile) * static_cast<float>(image.height())), 0,
                                  static_cast<int>(image.height()) - 1);
        return image.levelData(0, 0)[4 * (static_cast<size_t>(y) * image.width() + static_cast<size_t>(x)) + 1];
    }
};
bool loadPicture(const std::string& path, Picture& picture) {
    const std::string bytes = bytesOf(kMedia / path);
    std::string error;
    return d3dximage::decodeImageFile(bytes.data(), bytes.size(), picture.image, &error) &&
           picture.image.format() == d3dximage::SurfaceFormat::A8R8G8B8;
}

// The 3DS body the vehicle file draws is the Milkshape body corner for corner, in the vehicle material over its
// class's livery, every face inside the picture and within one part of it (no face smeared across two parts).
TEST(CarMediaTest, TheDrawnBodyIsTheBodyMappedOntoItsLivery) {
    for (const ClassCase& c : kClasses) {
        const car_meshes::CarProfile p = c.profile();
        SCOPED_TRACE(p.name);
        DrawnBody drawn;
        loadDrawn("models/cars/" + p.name + "_body.3ds", drawn);
        ASSERT_TRUE(drawn.loaded);
        ASSERT_EQ(drawn.file.materials().size(), 1u);
        EXPECT_EQ(drawn.file.materials()[0].name, "vehicle");
        EXPECT_EQ(drawn.file.materials()[0].texture_map, p.name + "_livery.png");
        EXPECT_TRUE(fs::is_regular_file(kMedia / "models/cars" / (p.name + "_livery.png")));
        ASSERT_EQ(drawn.file.objects().size(), 1u);
        const Max3DSObject& o = drawn.file.objects()[0];
        EXPECT_EQ(o.name, "body");
        const ms3d_writer::MsGroup body = car_meshes::body(p);
        ASSERT_EQ(o.indices.size(), 3 * body.triangles.size());
        ASSERT_EQ(o.tex_coords.size(), o.vertices.size());
        // Corner for corner the Milkshape body's triangles.
        float worst = 0.0f;
        for (size_t t = 0; t < body.triangles.size(); ++t) {
            for (int k = 0; k < 3; ++k) {
                const Point3D v = engineAxes(o.vertices[o.indices[3 * t + static_cast<size_t>(k)]]);
                const ms3d_writer::Vec3 w = body.triangles[t].corners[static_cast<size_t>(k)];
                worst = std::max({worst, std::fabs(v.x - w.x), std::fabs(v.y - w.y), std::fabs(v.z - w.z)});
            }
        }
        EXPECT_LT(worst, 1e-5f);
        int smeared = 0;
        for (size_t t = 0; t < body.triangles.size(); ++t) {
            const car_livery::Part part = car_livery::partOf(body.triangles[t].normal);
            for (int k = 0; k < 3; ++k) {
                const auto& uv = o.tex_coords[o.indices[3 * t + static_cast<size_t>(k)]];
                ASSERT_GE(uv.first, 0.0f);
                ASSERT_LE(uv.first, 1.0f);
                ASSERT_GE(uv.second, 0.0f);
                ASSERT_LE(uv.second, 1.0f);
                // The sides' and the top's rows of the picture, by the part the face's normal names.
                const float row = (1.0f - uv.second) * car_livery::kEdge;
                const bool right = row <= car_livery::kLeftRow + 0.5f;
                const bool left = row >= car_livery::kLeftRow - 0.5f && row <= car_livery::kTopRow + 0.5f;
                const bool top = row >= car_livery::kTopRow - 0.5f && row <= car_livery::kEndRow + 0.5f;
                if ((part == car_livery::Part::Right && !right) || (part == car_livery::Part::Left && !left) ||
                    (part == car_livery::Part::Top && !top))
                    ++smeared;
            }
        }
        EXPECT_EQ(smeared, 0);
    }
}

// Seen through the drawn body's own mapping: the side windows' panes are dark glass, the lower sides mostly the
// light paint the vehicle colours tint, the roof carries the dark stripes, and each door's roundel holds the
// class's number, dark on white.
TEST(CarMediaTest, TheLiveryShowsGlassStripesAndTheNumber) {
    const int numbers[] = {7, 3};
    std::vector<std::vector<uint8_t>> roundels;
    for (size_t ci = 0; ci < std::size(kClasses); ++ci) {
        const car_meshes::CarProfile p = kClasses[ci].profile();
        SCOPED_TRACE(p.name);
        DrawnBody drawn;
        loadDrawn("models/cars/" + p.name + "_body.3ds", drawn);
        ASSERT_TRUE(drawn.loaded);
        Picture picture;
        ASSERT_TRUE(loadPicture("models/cars/" + p.name + "_livery.png", picture));
        ASSERT_EQ(picture.image.width(), static_cast<uint32_t>(car_livery::kEdge));
        const Max3DSObject& o = drawn.file.objects()[0];
        const car_meshes::Cabin& cab = p.cabin;
        const double belt = cab.baseY + 0.25 * (cab.roofY - cab.baseY), eave = cab.roofY - 0.05;
        int panes = 0, glass = 0, sides = 0, painted = 0;
        for (size_t t = 0; t + 2 < o.indices.size(); t += 3) {
            Point3D centre(0, 0, 0), normal;
            float s = 0.0f, u = 0.0f;
            for (int k = 0; k < 3; ++k) {
                const uint16_t v = o.indices[t + static_cast<size_t>(k)];
                centre = centre + engineAxes(o.vertices[v]) * (1.0f / 3.0f);
                s += o.tex_coords[v].first / 3.0f;
                u += o.tex_coords[v].second / 3.0f;
            }
            const Point3D a = engineAxes(o.vertices[o.indices[t]]), b = engineAxes(o.vertices[o.indices[t + 1]]),
                          d = engineAxes(o.vertices[o.indices[t + 2]]);
            const Point3D e1 = b - a, e2 = d - a;
            normal = Point3D(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
            const float len = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
            if (len <= 0.0f) continue;
            const bool sideways = std::fabs(normal.x) / len > 0.9f;
            // A pane: a face within the window band, clear of its frame (the frames are paint).
            const double margin = 0.08 * (eave - belt);
            const auto inBand = [&](const Point3D& q) { return q.y > belt + margin && q.y < eave - margin; };
            if (sideways && inBand(a) && inBand(b) && inBand(d) && std::fabs(centre.x) < cab.baseHalfWidth - 0.01f) {
                ++panes;
                if (picture.at(s, u) < 60) ++glass;
            }
            if (sideways && std::fabs(centre.x) > p.halfWidth - 0.001 && centre.y > p.bottom + 0.15 &&
                centre.y < cab.baseY) {
                ++sides;
                if (picture.at(s, u) > 200) ++painted;
            }
        }
        EXPECT_GT(panes, 0);
        EXPECT_EQ(glass, panes);
        ASSERT_GT(sides, 0);
        EXPECT_GT(painted * 2, sides);
        // Across the roof's middle, from side to side: paint, stripe, paint, stripe, paint.
        std::string across;
        const std::array<double, 2> roofRear =
            car_livery::pixelOf(p, car_livery::Part::Top, car_meshes::v3(0, cab.roofY, cab.roofRearZ + 0.1));
        for (double x = -cab.roofHalfWidth + 0.1; x <= cab.roofHalfWidth - 0.1; x += 0.01) {
            const std::array<double, 2> px =
                car_livery::pixelOf(p, car_livery::Part::Top, car_meshes::v3(x, cab.roofY, cab.roofRearZ + 0.1));
            const char kind = picture.at(static_cast<float>(roofRear[0] / car_livery::kEdge),
                                         static_cast<float>(1.0 - px[1] / car_livery::kEdge)) < 80
                                  ? 'D'
                                  : 'P';
            if (across.empty() || across.back() != kind) across += kind;
        }
        EXPECT_EQ(across, "PDPDP");
        // The roundel: mostly white, with the number's dark cells in it.
        const car_livery::Roundel r = car_livery::roundelOf(p);
        int white = 0, dark = 0, all = 0;
        std::vector<uint8_t> inside;
        for (car_livery::Part side : {car_livery::Part::Right, car_livery::Part::Left}) {
            for (double z = r.z - 0.7 * r.radius; z <= r.z + 0.7 * r.radius; z += 0.01) {
                for (double y = r.y - 0.7 * r.radius; y <= r.y + 0.7 * r.radius; y += 0.01) {
                    const std::array<double, 2> px = car_livery::pixelOf(p, side, car_meshes::v3(0, y, z));
                    const uint8_t level = picture.at(static_cast<float>(px[0] / car_livery::kEdge),
                                                     static_cast<float>(1.0 - px[1] / car_livery::kEdge));
                    ++all;
                    white += level == car_livery::kRoundel;
                    dark += level < 80;
                    if (side == car_livery::Part::Right) inside.push_back(level < 80);
                }
            }
        }
        EXPECT_GT(white * 10, all * 3) << numbers[ci];
        EXPECT_GT(dark * 10, all * 1) << numbers[ci];
        roundels.push_back(inside);
    }
    // Two numbers, two patterns.
    EXPECT_NE(roundels[0], roundels[1]);
}

// The drawn wheel is the Milkshape wheel corner for corner over its picture: the tyre's faces dark, the rim's light.
TEST(CarMediaTest, TheDrawnWheelHasADarkTyreAndALightRim) {
    DrawnBody drawn;
    loadDrawn("models/cars/wheel.3ds", drawn);
    ASSERT_TRUE(drawn.loaded);
    ASSERT_EQ(drawn.file.materials().size(), 1u);
    EXPECT_EQ(drawn.file.materials()[0].texture_map, "wheel.png");
    Picture picture;
    ASSERT_TRUE(loadPicture("models/cars/wheel.png", picture));
    ASSERT_EQ(drawn.file.objects().size(), 1u);
    const Max3DSObject& o = drawn.file.objects()[0];
    const car_meshes::WheelShape shape = car_meshes::sandboxWheel();
    const ms3d_writer::MsGroup wheel = car_meshes::wheel(shape);
    ASSERT_EQ(o.indices.size(), 3 * wheel.triangles.size());
    int tyre = 0, rim = 0, wrong = 0;
    for (size_t t = 0; t < wheel.triangles.size(); ++t) {
        Point3D centre(0, 0, 0);
        float s = 0.0f, u = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const uint16_t v = o.indices[3 * t + static_cast<size_t>(k)];
            const Point3D p = engineAxes(o.vertices[v]);
            const ms3d_writer::Vec3 w = wheel.triangles[t].corners[static_cast<size_t>(k)];
            EXPECT_LT(std::max({std::fabs(p.x - w.x), std::fabs(p.y - w.y), std::fabs(p.z - w.z)}), 1e-5f);
            centre = centre + p * (1.0f / 3.0f);
            s += o.tex_coords[v].first / 3.0f;
            u += o.tex_coords[v].second / 3.0f;
        }
        const double radius = std::sqrt(centre.y * centre.y + centre.z * centre.z);
        const uint8_t level = picture.at(s, u);
        // Clear of the rim's edge: beyond it the tyre, well inside it the rim, spokes and hub.
        if (radius > car_meshes::kRimShare * shape.radius + 0.03) {
            ++tyre;
            wrong += level > 60;
        } else if (radius < car_meshes::kRimShare * shape.radius - 0.03) {
            ++rim;
            wrong += level < 150;
        }
    }
    EXPECT_GT(tyre, 0);
    EXPECT_GT(rim, 0);
    EXPECT_EQ(wrong, 0);
}

// The car techniques read a specular map's red channel for how much of the sky a surface reflects: each drawn
// model names one beside its picture, of the picture's size, and texel for texel the glass shines most, the
// paint and roundels less, the dark trim and the number least; on the wheel the rim shines, the tyre hardly.
TEST(CarMediaTest, EachDrawnModelShinesByItsSpecularMap) {
    struct Case {
        const char* model;
        const char* picture;
        const char* specular;
    } cases[] = {{"racer_body.3ds", "racer_livery.png", "racer_livery_s.png"},
                 {"gunner_body.3ds", "gunner_livery.png", "gunner_livery_s.png"},
                 {"wheel.3ds", "wheel.png", "wheel_s.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        DrawnBody drawn;
        loadDrawn(std::string("models/cars/") + c.model, drawn);
        ASSERT_TRUE(drawn.loaded);
        ASSERT_EQ(drawn.file.materials().size(), 1u);
        EXPECT_EQ(drawn.file.materials()[0].texture_map, c.picture);
        EXPECT_EQ(drawn.file.materials()[0].specular_map, c.specular);
        Picture picture, shine;
        ASSERT_TRUE(loadPicture(std::string("models/cars/") + c.picture, picture));
        ASSERT_TRUE(loadPicture(std::string("models/cars/") + c.specular, shine));
        ASSERT_EQ(shine.image.width(), picture.image.width());
        ASSERT_EQ(shine.image.height(), picture.image.height());
        // The lowest and the highest shine over the texels of each paint level.
        std::map<uint8_t, std::pair<int, int>> range;
        const uint8_t* paint = picture.image.levelData(0, 0);
        const uint8_t* spec = shine.image.levelData(0, 0);
        for (size_t i = 0; i < size_t{picture.image.width()} * picture.image.height(); ++i) {
            const uint8_t level = paint[4 * i + 1], red = spec[4 * i + 2];
            auto [it, added] = range.emplace(level, std::pair<int, int>{red, red});
            it->second = {std::min(it->second.first, int{red}), std::max(it->second.second, int{red})};
        }
        const auto shineOf = [&range](uint8_t level) { return range.count(level) ? range[level] : std::pair{-1, -1}; };
        if (std::string(c.model) == "wheel.3ds") {
            EXPECT_LT(shineOf(car_livery::kTyre).second, 40);
            EXPECT_GT(shineOf(car_livery::kRim).first, 180);
            continue;
        }
        const auto glass = shineOf(car_livery::kGlass), coat = shineOf(car_livery::kPaint),
                   dark = shineOf(car_livery::kDark);
        ASSERT_GE(glass.first, 0);
        ASSERT_GE(coat.first, 0);
        ASSERT_GE(dark.first, 0);
        EXPECT_GT(glass.first, coat.second);
        EXPECT_GT(coat.first, dark.second);
        EXPECT_EQ(shineOf(car_livery::kRoundel), coat);
    }
}

TEST(CarMediaTest, LiveriesThatDoNotFitAreRefused) {
    struct Case {
        const char* fault;
        std::function<void(car_meshes::CarProfile&, car_livery::Livery&)> change;
    } cases[] = {
        {"number", [](car_meshes::CarProfile&, car_livery::Livery& l) { l.number = 100; }},
        {"number", [](car_meshes::CarProfile&, car_livery::Livery& l) { l.number = -1; }},
        {"too long", [](car_meshes::CarProfile& p, car_livery::Livery&) { p.halfLength = 2.5; }},
        {"too tall", [](car_meshes::CarProfile& p, car_livery::Livery&) { p.roofLimit = 1.2; }},
        {"too wide", [](car_meshes::CarProfile& p, car_livery::Livery&) { p.halfWidth = 1.0; }},
    };
    for (const Case& c : cases) {
        car_meshes::CarProfile p = car_meshes::racer();
        car_livery::Livery l{7};
        c.change(p, l);
        const std::string fault = car_livery::validate(p, l);
        EXPECT_NE(fault.find(c.fault), std::string::npos) << c.fault << ": " << fault;
    }
    EXPECT_EQ(car_livery::validate(car_meshes::racer(), {7}), "");
    EXPECT_EQ(car_livery::validate(car_meshes::gunner(), {99}), "");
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

// The hunt helicopter over the ridge is drawn as a solid: its asset names a model whose triangles carry their own
// normals, facing all six ways of its boxes, so its sides shade against the sky. (Its OBJ had none, and read as
// one flat white silhouette lit from straight above.)
TEST(CarMediaTest, TheHuntHelicopterIsDrawnFromAModelThatShadesItsSides) {
    const std::string definition = bytesOf(kMedia / "SharedWorld/asset_configs/Vehicle_Helicopter_01_small.ecfg");
    const std::string key = "path=\"";
    const size_t at = definition.find(key);
    ASSERT_NE(at, std::string::npos);
    const size_t start = at + key.size();
    const std::string model = definition.substr(start, definition.find('"', start) - start);
    ASSERT_EQ(fs::path(model).extension(), ".ms3d") << model << " is no Milkshape model with normals";
    const std::string bytes = bytesOf(kMedia / model);
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    Milkshape3DFile file;
    ASSERT_TRUE(file.loadFromBuffer(reader, 0, 0, 1.0f, 0, model)) << model;
    EXPECT_GE(file.groups().size(), 9u) << "cabin, nose, tail boom and fin, mast, two blades, two skids";
    std::map<std::string, int> facing;  // +x, -x, +y, ... by the triangles' normals
    for (const Milkshape3DFile::Triangle& t : file.triangles()) {
        const float* n = t.normals[0];
        int axis = 0;
        for (int k = 1; k < 3; ++k) axis = std::fabs(n[k]) > std::fabs(n[axis]) ? k : axis;
        ++facing[std::string(n[axis] > 0.0f ? "+" : "-") + "xyz"[axis]];
    }
    EXPECT_EQ(facing.size(), 6u);
    for (const auto& [side, count] : facing) EXPECT_GE(count, 18) << side << ": two faces of each of nine boxes";
}

}  // namespace
