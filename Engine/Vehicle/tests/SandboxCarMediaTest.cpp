// The sandbox car's media as the build writes them and its settings name them:
// the drawn models carry face normals of their own, so the car is lit as a
// solid rather than as flat ground, and the physics keeps its hull.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Asset/ms3d/Max3DSFile.h"
#include "Asset/ms3d/Milkshape3DFile.h"
#include "FileIO/Settings.h"
#include "Vehicle/VehicleBase.h"

namespace {

const std::filesystem::path kMedia = std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / "../../Tarvisk/media";

std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void addPaths(const VehicleRenderableDesc& desc, std::set<std::string>& paths) {
    for (const VehicleRenderableLodDesc& level : desc.levels)
        paths.insert(level.model_paths.begin(), level.model_paths.end());
}

struct SandboxSettings {
    SandboxSettings() {
        std::ifstream in(kMedia / "vehicle_config/sandbox/VehicleConfig.vehicle");
        std::stringstream text;
        text << in.rdbuf();
        loaded = tree.loadFromString(text.str());
    }
    Settings tree;
    bool loaded = false;
};

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A 3DS model's objects: each corner's normal, as its reader makes them, is its own face's (the file keeps the
// engine's x, y and z as its y, z and x); the count of faces not lying flat.
void expectFaceNormals(const std::vector<uint8_t>& bytes, const std::string& path, size_t& sideways) {
    Max3DSFile file;
    ASSERT_TRUE(file.parse(bytes.data(), static_cast<uint32_t>(bytes.size()), 1.0f, 0, path));
    ASSERT_FALSE(file.objects().empty());
    for (const Max3DSObject& o : file.objects()) {
        ASSERT_FALSE(o.indices.empty());
        for (size_t f = 0; f + 2 < o.indices.size(); f += 3) {
            const Point3D a = o.vertices[o.indices[f]], b = o.vertices[o.indices[f + 1]],
                          c = o.vertices[o.indices[f + 2]];
            const Point3D e1 = b - a, e2 = c - a;
            Point3D face(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
            const float length = std::sqrt(face.dot(face));
            ASSERT_GT(length, 0.0f);
            face /= length;
            for (int k = 0; k < 3; ++k) EXPECT_GT(o.normals[o.indices[f + static_cast<size_t>(k)]].dot(face), 0.999f);
            if (std::fabs(o.normals[o.indices[f]].z) < 0.5f) ++sideways;
        }
    }
}

}  // namespace

TEST(SandboxCarMedia, EveryDrawnModelTheSettingsNameKeepsTheNormalsOfItsFaces) {
    SandboxSettings settings;
    ASSERT_TRUE(settings.loaded);
    std::set<std::string> paths;
    addPaths(VehicleBase::createVehiclePhysicModelDesc(settings.tree, "human").chassis_model, paths);
    for (const VehicleWheelDesc& wheel : VehicleBase::createVehicleWheelDesc(settings.tree)) {
        addPaths(wheel.wheel_model, paths);
        addPaths(wheel.suspension_model, paths);
    }
    // Body, wheel and strut.
    ASSERT_EQ(paths.size(), 3u);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::vector<uint8_t> bytes = readBytes(kMedia / path);
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".3ds") == 0) {
            size_t sideways = 0;
            expectFaceNormals(bytes, path, sideways);
            EXPECT_GT(sideways, 0u) << "every face of the model is lit as if it lay flat";
            continue;
        }
        Milkshape3DFile file;
        ASSERT_TRUE(file.parse(bytes.data(), static_cast<uint32_t>(bytes.size()), path));
        ASSERT_FALSE(file.triangles().empty());
        size_t sideways = 0;
        for (const Milkshape3DFile::Triangle& t : file.triangles()) {
            const float* p[3];
            for (int k = 0; k < 3; ++k) {
                ASSERT_LT(t.vertex_indices[k], file.vertices().size());
                p[k] = file.vertices()[t.vertex_indices[k]].position;
            }
            const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            float face[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
            const float length = std::sqrt(dot(face, face));
            ASSERT_GT(length, 0.0f);
            for (float& f : face) f /= length;
            // Each corner carries the unit normal of its own face, on the side the face is wound towards.
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(dot(t.normals[k], t.normals[k]), 1.0f, 1e-4f);
                EXPECT_GT(dot(t.normals[k], face), 0.999f);
            }
            if (std::fabs(t.normals[0][1]) < 0.5f) ++sideways;
        }
        EXPECT_GT(sideways, 0u) << "every face of the model is lit as if it lay flat";
    }
}

TEST(SandboxCarMedia, ThePhysicsKeepsItsHull) {
    SandboxSettings settings;
    ASSERT_TRUE(settings.loaded);
    const VehiclePhysicModelDesc desc = VehicleBase::createVehiclePhysicModelDesc(settings.tree, "human");
    EXPECT_EQ(desc.chassis_actor_desc.collision_model_path, "models/sandbox/hull.obj");
    EXPECT_TRUE(std::filesystem::exists(kMedia / desc.chassis_actor_desc.collision_model_path));
}
