// The sky box: its own sun, its orientation, its settings block and the sun
// the environment takes from it.
#include <gtest/gtest.h>

#include <cmath>

#include "FileIO/Settings.h"
#include "Kernel/matrix_t.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyBox.h"
#include "TestSupport/LogCapture.h"

namespace {

// These tests read the box's state through its getters and draw nothing. The fixture makes a fresh
// environment and box for each test, and the box takes the weather from that environment without
// being given it. Setters on the box trigger the recalculation of its sun, so the order of reads
// and sets matters in the tests below.
float length(const Point3D& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

class SkyBoxTest : public ::testing::Test {
protected:
    Environment environment_;
    ref_ptr<Sky::SkyBox> box_{new Sky::SkyBox()};
};

TEST_F(SkyBoxTest, ANewBoxKeepsItsStoredSunUntilItsFirstRecalculation) {
    EXPECT_EQ(Sky::SkyBox::current(), box_.get());
    // The stored vector is about 4900 long, so scaling it to 1000 gives roughly (-56.1, 474.0,
    // -878.7). The direction still points straight down here, whatever the position says, because
    // nothing has been recalculated yet.
    const Point3D start(-274.672f, 2322.53f, -4305.86f);
    const Point3D expected = start * (1000.0f / length(start));
    EXPECT_TRUE(box_->getSunPosition().compare(expected, 1e-3f));
    EXPECT_TRUE(box_->getSunDirection().compare(Point3D(0, -1, 0)));
    EXPECT_FLOAT_EQ(box_->getSunTheta(), 1.07699f);
    box_->setSunTheta(1.6f);
    EXPECT_LT(box_->getSunPosition().y, 0.0f);
    // 1.6 is past a right angle, so the position drops below the horizon, but the direction uses
    // an angle held at 1.553343. Its y is therefore about -0.0175 and still points down; the
    // unheld angle would give +0.029.
    EXPECT_NEAR(box_->getSunDirection().y, -std::cos(1.553343f), 1e-5f);
    EXPECT_NEAR(length(box_->getSunDirection()), 1.0f, 1e-5f);
}

TEST_F(SkyBoxTest, TheSunSizeShrinksWithBadWeather) {
    EXPECT_FLOAT_EQ(box_->getSunSize(), 1001.0f);
    environment_.setBadWeatherFactor(1.0f);
    EXPECT_FLOAT_EQ(box_->getSunSize(), 1.0f);
}

TEST_F(SkyBoxTest, AQuarterTurnWithoutTerrainIsTheYRotationScaledBy500) {
    box_->setRotationYAxis(90.0f);
    matrix_t rotation;
    MatrixRotateY(rotation, 90.0f * 0.017453292f);
    // Skipping 3 and 7 leaves the nine elements of the upper 3 x 3 part, which hold the rotation
    // and the scale.
    for (int i = 0; i < 11; ++i) {
        if (i % 4 == 3) continue;
        EXPECT_NEAR(box_->getModelMatrix().m[i], rotation.m[i] * 500.0f, 1e-3f) << i;
    }
}

TEST_F(SkyBoxTest, ABlockWithoutAFogStartResetsTheThreeFogDistances) {
    box_->setFogStartDistance(10.0f);
    box_->setFogFadeoutCurveFactor(3.0f);
    LogCapture log;
    Settings block;
    ASSERT_TRUE(
        block.loadFromString("fog_end_distance_ = 900.0\nfog_density_ = 0.3\nsky_gamma_ = nan.0\n"
                             "environment_map_path_ = \"../x.dds\"\n"));
    // The missing start discards the given end of 900 as well, leaving 2000, while the density of
    // 0.3 is still taken.
    box_->loadFromSettings(block);
    EXPECT_EQ(box_->getFogStartDistance(), 0.0f);
    EXPECT_EQ(box_->getFogEndDistance(), 2000.0f);
    EXPECT_EQ(box_->getFogFadeoutCurveFactor(), 1.0f);
    EXPECT_FLOAT_EQ(box_->getFogDensity(), 0.3f);
    EXPECT_EQ(box_->getSkyGamma(), 1.0f);
    EXPECT_TRUE(box_->getSkyBoxTextureName().empty());
    EXPECT_TRUE(log.has({"\"sky_gamma_\"", "refused"}) || log.has({"'sky_gamma_'", "not a finite number"}));
    EXPECT_TRUE(log.has({"\"environment_map_path_\"", "refused"}));

    Settings saved;
    // A start other than the reset value of 0 is needed, or a lost key would look the same as a
    // saved one.
    box_->setFogStartDistance(5.0f);
    box_->saveToSettings(saved);
    ref_ptr<Sky::SkyBox> other(new Sky::SkyBox());
    other->loadFromSettings(saved);
    EXPECT_EQ(other->getFogStartDistance(), 5.0f);
    EXPECT_FLOAT_EQ(other->getFogDensity(), 0.3f);
    EXPECT_TRUE(other->getSunPosition().compare(box_->getSunPosition()));
}

}  // namespace
