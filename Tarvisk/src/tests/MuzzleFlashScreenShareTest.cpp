// A muzzle flash as the chase camera sees it: every shipped weapon's flash, read through the weapon reader, covers
// under 2 % of the picture at the nearest distance of every car's chase camera. The share is bounded from above:
// the stretched flash, its radial spikes and its first puff of smoke, each at its largest random size and seen
// broadside, as when the turret fires across the camera's view, their areas added as though none overlapped.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "WeaponFixture.h"

namespace {

using weapon_test::WeaponFixture;

constexpr double kLargestShare = 0.02;
// The race's pictures are 16:9; the camera's field of view is the vertical one.
constexpr double kAspect = 16.0 / 9.0;
constexpr double kDegree = 3.14159265358979 / 180.0;

std::string shipped(const std::string& relative) {
    std::ifstream in(std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/media" / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The flash's largest area seen face on, in square metres: the random part of a size is at most its whole.
double flashArea(const MuzzleFlashParams& m) {
    const double directional = 2.0 * (m.directional_length + m.random) * 2.0 * m.directional_radius;
    const double spikes = m.radial_count * 2.0 * (m.radial_length + m.random) * 2.0 * (m.radial_width + m.random);
    const double puff = 2.0 * (m.smoke_size_start + m.smoke_random);
    return directional + spikes + m.smoke_count * puff * puff;
}

// The picture's area at a distance, in square metres.
double pictureArea(double distance, double fovDegrees) {
    const double height = 2.0 * distance * std::tan(fovDegrees * kDegree / 2.0);
    return height * height * kAspect;
}

TEST_F(WeaponFixture, EveryWeaponsFlashCoversUnderTwoPercentOfTheChaseCamerasPicture) {
    struct Camera {
        const char* file;
        double distance, fov;
    };
    std::vector<Camera> cameras;
    for (const char* file : {"vehicle_config/cameras/sandbox.settings", "vehicle_config/cameras/gunner.settings"}) {
        Settings settings;
        ASSERT_TRUE(settings.loadFromString(shipped(file))) << file;
        std::vector<CameraSpeedRange> ranges;
        ASSERT_TRUE(readCameraSpeedRanges(settings, ranges)) << file;
        ASSERT_FALSE(ranges.empty()) << file;
        // The nearest view of the camera, where a flash looks largest.
        Camera nearest{file, 1e9, 0.0};
        for (const CameraSpeedRange& r : ranges) {
            if (r.distance < nearest.distance) nearest = {file, r.distance, r.fov};
        }
        ASSERT_GT(nearest.distance, 0.5) << file;
        cameras.push_back(nearest);
    }
    int flashes = 0;
    for (const char* weapon : {"gatling", "homing_rocket", "sniper", "airstrike", "healing"}) {
        const std::string file = std::string("weapons/") + weapon + ".settings";
        const std::string text = shipped(file);
        ASSERT_FALSE(text.empty()) << file;
        writeMedia(file, text);
        WeaponType* type = manager_->loadWeaponType("media:/" + file);
        ASSERT_NE(type, nullptr) << file;
        const MuzzleFlashParams& m = type->muzzle_flash_params_;
        if (!m.enabled) continue;
        ++flashes;
        for (const Camera& c : cameras) {
            const double share = flashArea(m) / pictureArea(c.distance, c.fov);
            EXPECT_LT(share, kLargestShare) << weapon << "'s flash covers " << 100.0 * share << " % of the picture of "
                                            << c.file << " at " << c.distance << " m";
        }
    }
    EXPECT_GE(flashes, 3) << "the gatling, the rocket launcher and the sniper rifle flash";
}

}  // namespace
