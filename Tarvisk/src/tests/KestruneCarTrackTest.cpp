#include <gtest/gtest.h>

#include <win32/win32_crt.h>

#include <algorithm>

#include "Graphics/TerrainMaterialConfig.h"
#include "Graphics/TerrainRenderMaterial.h"
#include "KestruneCarTestSupport.h"
#include "ParticleModule/TerrainTrack.h"
#include "ParticleModule/VertexTrailManager.h"

using kestrune_car_test::CarFixture;

namespace {

class KestruneCarTrackTest : public CarFixture {
protected:
    static ref_ptr<TerrainRenderMaterial> groundOfDepth(float depth) {
        ref_ptr<TerrainMaterialConfig> config(new TerrainMaterialConfig(3, "mud"));
        config->setTrackDepth(depth);
        return new TerrainRenderMaterial(config);
    }
    // The value a tyre track keeps for a point of this width factor and intensity.
    static float trackValue(float width, float intensity) {
        return intensity * (1.0f - 2.0f * std::max(0.5f - width, 0.0f));
    }
};

// Wheels gripping a ground that takes tracks get a jittered point each frame; the others end their strips.
TEST_F(KestruneCarTrackTest, GrippingWheelsAddTheirContactPointsAndTheOthersEndTheirStrips) {
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    const std::vector<VehicleWheel*>& wheels = c->getPhysicModel()->getWheels();
    ASSERT_GE(wheels.size(), 4u);
    const float depths[4] = {2.0f, 1.5f, 2.0f, 0.0f};
    for (size_t i = 0; i < wheels.size(); ++i) {
        VehicleWheel* w = wheels[i];
        ASSERT_NE(w->wheel_shape_, nullptr);
        w->terrain_track_ = new TerrainTrack(300, 0.5f, nullptr, nullptr, TerrainTrack::TERRAIN_TRACK);
        w->terrain_render_material_ = groundOfDepth(i < 4 ? depths[i] : 0.0f);
        w->contacted_model_type_ = PHYT_Terrain;
        // The third wheel is in the air; the fourth stands on ground that keeps no track.
        w->contact_shape_ = i == 2 ? nullptr : w->wheel_shape_;
        w->contact_point_ = Point3D(static_cast<float>(i), 0.0f, 0.0f);
    }
    crt_srand(11);
    int draws[8];
    for (int& d : draws) d = crt_rand() % 100;
    crt_srand(11);
    c->updateTerrainTracks();
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const VehicleWheelDesc& desc = wheels[i]->getDesc();
        const float width = (1.0f + draws[2 * i + 1] * 0.0025f) * desc.track_width;
        const float intensity = (1.0f + draws[2 * i] * 0.01f) * desc.track_depth * depths[i];
        ASSERT_EQ(wheels[i]->terrain_track_->getCount(), 1);
        EXPECT_FLOAT_EQ(wheels[i]->terrain_track_->getVertex(0).value, trackValue(width, intensity));
        EXPECT_FALSE(wheels[i]->terrain_track_->isDirty());
    }
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(wheels[i]->terrain_track_->getCount(), 0) << i;
        EXPECT_TRUE(wheels[i]->terrain_track_->isDirty()) << i;
    }
    // A metre further on, the first wheel lays the edges of its track across the travel.
    for (VehicleWheel* w : wheels) w->contact_point_ += Point3D(0.0f, 0.0f, 1.0f);
    c->updateTerrainTracks();
    const TerrainTrack* first = wheels[0]->terrain_track_.get();
    ASSERT_EQ(first->getCount(), 3);
    const float width = (1.0f + draws[5] * 0.0025f) * wheels[0]->getDesc().track_width;
    EXPECT_NEAR(first->getVertex(1).position[0], VertexTrailManager::track_width_ * width, 1e-5f);
    EXPECT_NEAR(first->getVertex(0).position[0], -VertexTrailManager::track_width_ * width, 1e-5f);
    EXPECT_EQ(first->getVertex(0).side, 1.0f);
    // The car's reference renderer gives the track a buffer, which the upload fills.
    ASSERT_TRUE(first->getVertexBuffer().valid());
    wheels[0]->terrain_track_->upload();
    EXPECT_TRUE(first->isUploaded());
    EXPECT_TRUE(first->getBound().Contains(Point3D(0.0f, 0.0f, 1.0f)));
}

}  // namespace
