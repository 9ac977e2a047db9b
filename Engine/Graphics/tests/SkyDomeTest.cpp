// The sky dome: its hemisphere, the colours it samples from the environment
// and the sun it publishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyDome.h"

namespace {

class SkyDomeTest : public ::testing::Test {
protected:
    Environment environment_;
    ref_ptr<Sky::SkyDome> dome_{new Sky::SkyDome()};
};

TEST_F(SkyDomeTest, TheHemisphereHasItsVerticesAndASkirtBelowTheHorizon) {
    EXPECT_EQ(Sky::SkyDome::current(), dome_.get());
    EXPECT_EQ(dome_->getVertexCount(), 1632);
    ASSERT_EQ(dome_->getPositions().size(), 1632u);
    EXPECT_EQ(dome_->GetRenderStage(), 2);
    // The first quad starts at the zenith; the last band's lower ring is dropped.
    EXPECT_NEAR(dome_->getPositions()[0].y, 5000.0f, 1e-2f);
    const Point3D& skirt = dome_->getPositions()[1631];
    EXPECT_NEAR(skirt.y, -5000.0f * std::sin(60.0f * 0.017453292f), 1e-1f);
    EXPECT_NEAR(std::hypot(skirt.x, skirt.z), 5000.0f * std::cos(60.0f * 0.017453292f), 1e-1f);
    EXPECT_NEAR(std::hypot(std::hypot(skirt.x, skirt.z), skirt.y), 5000.0f, 1e-1f) << "on the sphere";
    for (size_t i = 0; i < dome_->getPositions().size(); ++i) {
        const float z = dome_->getDirections()[2 * i];
        ASSERT_GE(z, 0.0f);
        ASSERT_LE(z, 1.5707964f);
    }
}

// A level camera (the front end's) with the widest field of view sees the dome down to the bottom of the screen:
// no ray leaves below the skirt onto the empty sky target (drawn black, in steps of its texels), even with the
// camera tipped down a little; and the skirt stays within the cameras' far plane.
TEST_F(SkyDomeTest, TheSkirtCoversALevelViewToTheBottomOfTheScreenWithinTheFarPlane) {
    constexpr float kDegrees = 0.017453292f;
    // The steepest ray of a level view is the bottom edge's middle, half the field of view below the horizon.
    const float bottom = 0.5f * AbstractCamera::kDefaultFov * kDegrees;
    const float tipped = 15.0f * kDegrees;
    float lowest = 0.0f, farthest = 0.0f;
    for (const Point3D& p : dome_->getPositions()) {
        lowest = std::min(lowest, std::atan2(p.y, std::hypot(p.x, p.z)));
        farthest = std::max(farthest, p.mag());
    }
    EXPECT_LT(lowest, -(bottom + tipped)) << lowest / kDegrees << " degrees";
    EXPECT_LT(farthest, AbstractCamera::kDefaultFar);
}

TEST_F(SkyDomeTest, ColoursAreTheEnvironmentsSkyAndTheAverageItsAmbientSky) {
    environment_.getSkyGradient().setSkyBaseCol(Point3D(0.2f, 0.3f, 0.4f));
    dome_->updateSkyColors();
    float r = 0, g = 0, b = 0;
    environment_.GetSkyColorNoNightScale(dome_->getDirections()[40], dome_->getDirections()[41], r, g, b);
    EXPECT_FLOAT_EQ(dome_->getColours()[20].x, r);
    EXPECT_FLOAT_EQ(dome_->getColours()[20].z, b);
    Point3D sum(0, 0, 0);
    for (const Point3D& c : dome_->getColours()) sum += c;
    EXPECT_NEAR(dome_->getAverageSkyColor().y, sum.y / 1632.0f, 1e-5f);
    environment_.UpdateLightCondition();
    EXPECT_NEAR(environment_.GetAmbientSkyColor().y, dome_->getAverageSkyColor().y, 1e-6f);

    // Overwriting the horizon colour leaves the dome's own colours.
    const Point3D before = dome_->getColours()[100];
    environment_.SetHorizontColor(RGB_float{9, 9, 9});
    EXPECT_TRUE(dome_->getColours()[100].compare(before));
}

TEST_F(SkyDomeTest, TheSunGrowsWithTheFirstCameraAndVanishesInFullBadWeather) {
    EXPECT_EQ(dome_->getSunSize(), 0.0f);
    dome_->UpdateFromCamera(nullptr);
    EXPECT_EQ(dome_->getSunSize(), 1000.0f);
    environment_.setBadWeatherFactor(1.0f);
    EXPECT_EQ(dome_->getSunSize(), 0.0f);
    dome_->UpdateSun(nullptr);
    const Point3D& sun = dome_->getSunPosition();
    EXPECT_NEAR(std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z), 1000.0f, 1e-2f);
}

TEST(SkyDomeLife, OnlyTheCurrentDomeClearsThePointer) {
    ref_ptr<Sky::SkyDome> first(new Sky::SkyDome());
    ref_ptr<Sky::SkyDome> second(new Sky::SkyDome());
    first = nullptr;
    EXPECT_EQ(Sky::SkyDome::current(), second.get());
    second = nullptr;
    EXPECT_EQ(Sky::SkyDome::current(), nullptr);
}

}  // namespace
