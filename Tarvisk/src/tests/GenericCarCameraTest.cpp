// The chase camera's lists as the car's camera settings give them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "TestSupport/LogCapture.h"

namespace {

// A failed parse is reported with its text but does not end the test, because the fatal ASSERT
// form needs a function that returns void. The caller then works on with the settings as they
// stand.
Settings parse(const std::string& text) {
    Settings s;
    EXPECT_TRUE(s.loadFromString(text)) << text;
    return s;
}

TEST(GenericCarCamera, AnEmptyRangeHasEveryDefaultAndTheSmoothFramesAreCappedAtSixty) {
    // Three entries are put in beforehand so that the size of 2 below tells replacing from
    // appending, which would give 5.
    std::vector<CameraSpeedRange> ranges(3);
    ASSERT_TRUE(readCameraSpeedRanges(
        parse("SpeedRange[0]\n{\n}\nSpeedRange[1]\n{\n  acceleration_smooth_frames=500\n  max_speed=80.0\n}\n"),
        ranges));
    ASSERT_EQ(ranges.size(), 2u) << "the list replaces what the vector held";
    const CameraSpeedRange& r = ranges[0];
    EXPECT_FLOAT_EQ(r.fov, 70.0f);
    EXPECT_FLOAT_EQ(r.distance, 5.0f);
    EXPECT_FLOAT_EQ(r.distance_add_from_accl, 2.0f);
    EXPECT_FLOAT_EQ(r.target_up, 1.5f);
    EXPECT_FLOAT_EQ(r.eye_up, 2.0f);
    EXPECT_FLOAT_EQ(r.acceleration_smooth, 0.95f);
    // Zero frames is the value when the key is absent; the cap of 60 works on the upper side, so
    // the 500 of the second range comes back as 60.
    EXPECT_EQ(r.acceleration_smooth_frames, 0);
    EXPECT_FLOAT_EQ(r.acceleration_cap, 3.0f);
    EXPECT_FLOAT_EQ(r.boost_fov_add, 10.0f);
    EXPECT_FLOAT_EQ(r.boost_fade, 1.0f);
    EXPECT_FLOAT_EQ(r.max_speed, 0.0f);
    EXPECT_EQ(ranges[1].acceleration_smooth_frames, 60);
    EXPECT_FLOAT_EQ(ranges[1].max_speed, 80.0f);
}

TEST(GenericCarCamera, FixedViewsAreReadAndHandedToTheCamera) {
    std::vector<CameraFixed> fixed;
    ASSERT_TRUE(readFixedCameras(parse("FixedCamera[0]\n{\n  position=(0.0,1.2,0.4)\n  view=(0.0,1.1,10.0)\n  "
                                       "fov=75.0\n}\nFixedCamera[1]\n{\n}\n"),
                                 fixed));
    ASSERT_EQ(fixed.size(), 2u);
    EXPECT_FLOAT_EQ(fixed[0].position.y, 1.2f);
    EXPECT_FLOAT_EQ(fixed[0].view.z, 10.0f);
    EXPECT_FLOAT_EQ(fixed[0].fov, 75.0f);
    // An empty block still makes an entry, and its fov stays 0 instead of taking a default such as
    // the 70 of a speed range. Zero is therefore an accepted value here, while the -1 tried in the
    // next test is refused.
    EXPECT_FLOAT_EQ(fixed[1].fov, 0.0f);
    ref_ptr<GenericCarCamera> camera(new GenericCarCamera());
    camera->setFixedCameras(fixed);
    std::vector<CameraSpeedRange> ranges(1);
    camera->setSpeedRanges(ranges);
    EXPECT_EQ(camera->getFixedCameras().size(), 2u);
    EXPECT_EQ(camera->getSpeedRanges().size(), 1u);
}

TEST(GenericCarCamera, AnEntryACameraCannotUseEndsTheListThereAndIsLogged) {
    // Non-finite values never come out of the text form, but a block can hold them.
    struct Row {
        // When line is null the bad value is put in with set(key, value); otherwise the line is
        // parsed as text and key and value are not used.
        const char* line;
        const char* key;
        float value;
    };
    // One value is wrong in each row: not a number, too large, negative, infinite, too far away,
    // or a text where a number belongs.
    const Row rows[] = {{nullptr, "fov", NAN},         {"fov=500.0", "", 0.0f},
                        {"distance=-3.0", "", 0.0f},   {nullptr, "min_speed", INFINITY},
                        {"eye_up=200000.0", "", 0.0f}, {"fov=\"wide\"", "", 0.0f}};
    for (const Row& row : rows) {
        LogCapture log;
        Settings bad = parse(std::string("x=1\n") + (row.line ? row.line : "") + "\n");
        if (!row.line) bad.set(row.key, row.value);
        // The usable entries stand at 0 and 2 and the bad one goes between them. A result of one
        // range shows that reading stops at the bad entry and does not skip over it to entry 2.
        Settings camera = parse("SpeedRange[0]\n{\n}\nSpeedRange[2]\n{\n}\n");
        camera.setIndexedSetting("SpeedRange", 1, bad);
        std::vector<CameraSpeedRange> ranges;
        EXPECT_FALSE(readCameraSpeedRanges(camera, ranges)) << row.key << row.line;
        EXPECT_EQ(ranges.size(), 1u) << row.key << row.line;
        EXPECT_TRUE(log.has({"SpeedRange[1]", "cannot use"})) << row.key << row.line;
    }
    // The three points spoil x, y and z in turn, so a check that left out one axis would let a
    // point through.
    const Point3D badPoints[] = {Point3D(NAN, 0, 0), Point3D(0, INFINITY, 0), Point3D(0, 0, 1e9f)};
    for (const Point3D& p : badPoints) {
        LogCapture log;
        Settings entry;
        entry.set("position", p);
        Settings camera;
        camera.setIndexedSetting("FixedCamera", 0, entry);
        // The vector starts with two entries, so finding it empty shows that the old content is
        // dropped even when the first entry is refused.
        std::vector<CameraFixed> fixed(2);
        EXPECT_FALSE(readFixedCameras(camera, fixed));
        EXPECT_TRUE(fixed.empty());
        EXPECT_TRUE(log.has({"FixedCamera[0]"}));
    }
    std::vector<CameraFixed> fixed;
    EXPECT_FALSE(readFixedCameras(parse("FixedCamera[0]\n{\n  fov=-1.0\n}\n"), fixed));
}

TEST(GenericCarCamera, TheCarsCameraSettingsFilesRead) {
    for (const char* name : {"sandbox", "gunner"}) {
        std::ifstream file(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/vehicle_config/cameras/" + name +
                           ".settings");
        const Settings s = parse(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
        std::vector<CameraSpeedRange> ranges;
        std::vector<CameraFixed> fixed;
        EXPECT_TRUE(readCameraSpeedRanges(s, ranges)) << name;
        EXPECT_TRUE(readFixedCameras(s, fixed)) << name;
        EXPECT_EQ(ranges.size(), 2u) << name;
        EXPECT_GE(fixed.size(), 1u) << name;
        // The first range must end at the speed where the second begins; otherwise some speeds
        // would fall in a gap or in both ranges.
        EXPECT_FLOAT_EQ(ranges[0].max_speed, ranges[1].min_speed) << name << ": the ranges meet";
    }
}

}  // namespace
