// The frame's record lists: blocks per camera, the camera-inside flags and
// their strict comparisons.
#include <gtest/gtest.h>

#include "Graphics/gfx/DeferredLightRecords.h"
#include "Graphics/gfx/LightProbe.h"
#include "Graphics/gfx/SpotLight.h"

namespace {

// Unpacks the flags stored in w and drops the specular one. The caller must pass the record that
// carries the flags: index 1 of a light's records for the point, blob, volume point, probe and
// cylinder lists, index 3 for spots.
bool insideFlag(const Point4D& record) {
    bool inside = false, specular = false;
    unpackLightFlags(record.w, inside, specular);
    return inside;
}

// Block starts count Point4D records from the head of the shared list, while block counts are in
// lights. The expected numbers follow from the records per light: two for a point light, six for a
// spot, one for a spot's cone and nine for a probe.
TEST(DeferredLightRecords, TheSecondCameraStartsWhereTheFirstEnded) {
    std::vector<ref_ptr<Light>> first = {
        ref_ptr<Light>(new PointLight(Point3D(0, 0, -10), 5.0f, Point3D(1, 1, 1), false)),
        ref_ptr<Light>(new PointLight(Point3D(0, 0, -20), 5.0f, Point3D(1, 1, 1), false)),
        ref_ptr<Light>(new SpotLight(matrix_t(), 10.0f, Point3D(1, 1, 1), 10, 20, false, false, true, 0.5f, 1.0f, false,
                                     "", Light::AXIS_FORWARD)),
    };
    std::vector<ref_ptr<Light>> second = {
        ref_ptr<Light>(new PointLight(Point3D(50, 0, 0), 5.0f, Point3D(1, 1, 1), false)),
        ref_ptr<Light>(new SpotLight(matrix_t(), 10.0f, Point3D(1, 1, 1), 10, 20, false, false, true, 0.5f, 1.0f, false,
                                     "", Light::AXIS_FORWARD)),
        ref_ptr<Light>(new LightProbe(Point3D(), 3.0f, nullptr)),
    };
    DeferredLightRecords records;
    const DeferredLightRecords::CameraBlocks a = records.appendCamera(Point3D(), 0.5f, first);
    const DeferredLightRecords::CameraBlocks b = records.appendCamera(Point3D(100, 0, 0), 0.5f, second);
    EXPECT_EQ(a[DeferredLightRecords::POINT_LIGHTS].start, 0u);
    EXPECT_EQ(a[DeferredLightRecords::POINT_LIGHTS].count, 2u);
    // The first camera's two point lights took records 0 to 3, so this block starts at 4 although
    // only two lights precede it.
    EXPECT_EQ(b[DeferredLightRecords::POINT_LIGHTS].start, 4u);
    EXPECT_EQ(b[DeferredLightRecords::POINT_LIGHTS].count, 1u);
    EXPECT_EQ(b[DeferredLightRecords::SPOT_LIGHTS].start, 6u);
    EXPECT_EQ(b[DeferredLightRecords::SPOT_CONES].start, 1u);
    // The first camera had no probe, so the second one's block still starts at 0: each list
    // advances on its own.
    EXPECT_EQ(b[DeferredLightRecords::LIGHT_PROBES].start, 0u);
    EXPECT_EQ(b[DeferredLightRecords::LIGHT_PROBES].count, 1u);
    EXPECT_EQ(records.size(DeferredLightRecords::POINT_LIGHTS), 6u);
    EXPECT_EQ(records.size(DeferredLightRecords::SPOT_LIGHTS), 12u);
    EXPECT_EQ(records.size(DeferredLightRecords::SPOT_CONES), 2u);
    EXPECT_EQ(records.size(DeferredLightRecords::LIGHT_PROBES), 9u);
    // Record 4 is the first record of the second camera's point light, whose x position is 50.
    EXPECT_EQ(records.getData(DeferredLightRecords::POINT_LIGHTS)[4].x, 50.0f);
    // A list that received no light returns a null pointer, so its size or count has to be checked
    // before reading.
    EXPECT_EQ(records.getData(DeferredLightRecords::CYLINDER_LIGHTS), nullptr);

    // A reset empties the lists, so the next camera starts at 0 again instead of at 6.
    records.reset();
    EXPECT_EQ(records.getData(DeferredLightRecords::POINT_LIGHTS), nullptr);
    const DeferredLightRecords::CameraBlocks again = records.appendCamera(Point3D(), 0.5f, second);
    EXPECT_EQ(again[DeferredLightRecords::POINT_LIGHTS].start, 0u);
}

TEST(DeferredLightRecords, CameraInsideIsStrict) {
    // Near plane 0.5 and radius 10: 1.5 + 11 = 12.5 is not greater than 12.5.
    const struct {
        float distance;
        bool inside;
    } cases[] = {{12.5f, false}, {12.4f, true}, {0.0f, true}, {30.0f, false}};
    for (const auto& k : cases) {
        // The lights lie on different axes, the probe on the negative side, so the flag has to
        // come from the true distance rather than from one signed coordinate. Each light goes to a
        // separate list, which puts its flags at index 1 there.
        std::vector<ref_ptr<Light>> lights = {
            ref_ptr<Light>(new PointLight(Point3D(k.distance, 0, 0), 10.0f, Point3D(1, 1, 1), false)),
            ref_ptr<Light>(new AmbientBlobLight(Point3D(0, k.distance, 0), 10.0f, Point3D(1, 1, 1))),
            ref_ptr<Light>(new VolumePointLight(Point3D(0, 0, k.distance), 10.0f, Point3D(1, 1, 1), false, 1.0f)),
            ref_ptr<Light>(new LightProbe(Point3D(-k.distance, 0, 0), 10.0f, nullptr)),
        };
        DeferredLightRecords records;
        records.appendCamera(Point3D(), 0.5f, lights);
        EXPECT_EQ(insideFlag(records.getData(DeferredLightRecords::POINT_LIGHTS)[1]), k.inside) << k.distance;
        EXPECT_EQ(insideFlag(records.getData(DeferredLightRecords::AMBIENT_BLOBS)[1]), k.inside) << k.distance;
        EXPECT_EQ(insideFlag(records.getData(DeferredLightRecords::VOLUME_POINT_LIGHTS)[1]), k.inside);
        EXPECT_EQ(insideFlag(records.getData(DeferredLightRecords::LIGHT_PROBES)[1]), k.inside);
    }
}

// A disabled light, an empty reference and a directional light must all be passed over, leaving
// every list empty; the empty reference also shows that the light vector may hold nulls.
TEST(DeferredLightRecords, DisabledAndDirectionalLightsAddNothing) {
    ref_ptr<PointLight> off(new PointLight(Point3D(), 1.0f, Point3D(1, 1, 1), false));
    off->setEnabled(false);
    std::vector<ref_ptr<Light>> lights = {off, ref_ptr<Light>(),
                                          ref_ptr<Light>(new DirectionalLight(Point3D(0, -1, 0), Point3D(1, 1, 1)))};
    DeferredLightRecords records;
    const DeferredLightRecords::CameraBlocks blocks = records.appendCamera(Point3D(), 0.5f, lights);
    for (int i = 0; i < DeferredLightRecords::NUM_LISTS; ++i) {
        EXPECT_EQ(blocks[i].count, 0u);
        EXPECT_EQ(records.size(static_cast<DeferredLightRecords::List>(i)), 0u);
    }
}

TEST(DeferredLightRecords, CylinderInsideIsItsBoxSpotInsideIsItsFrustumReach) {
    matrix_t pose;
    std::vector<ref_ptr<Light>> lights = {
        ref_ptr<Light>(new CylinderLight(pose, 2.0f, 4.0f, Point3D(1, 1, 1), false, Light::AXIS_FORWARD, 1, 1)),
        ref_ptr<Light>(new SpotLight(pose, 10.0f, Point3D(1, 1, 1), 10, 20, false, false, true, 0.5f, 1.0f, false, "",
                                     Light::AXIS_FORWARD)),
    };
    DeferredLightRecords inside, outside;
    // This point is about 1.41 off the axis, inside the cylinder's radius of 2 and the spot's
    // cone, which is 4 tan(20°), about 1.46, wide at depth 4.
    inside.appendCamera(Point3D(1, 1, 4), 0.5f, lights);
    // Five units behind the spot is still within its range of 10, so a plain distance check would
    // wrongly report the camera as inside.
    outside.appendCamera(Point3D(0, 0, -5), 0.5f, lights);
    EXPECT_TRUE(insideFlag(inside.getData(DeferredLightRecords::CYLINDER_LIGHTS)[1]));
    EXPECT_FALSE(insideFlag(outside.getData(DeferredLightRecords::CYLINDER_LIGHTS)[1]));
    EXPECT_TRUE(insideFlag(inside.getData(DeferredLightRecords::SPOT_LIGHTS)[3]));
    EXPECT_FALSE(insideFlag(outside.getData(DeferredLightRecords::SPOT_LIGHTS)[3]));
}

}  // namespace
