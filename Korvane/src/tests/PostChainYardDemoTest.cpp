// The headless post-chain program on the yard: its log matches the golden
// file, and each picture with one effect off differs from the picture with
// every effect on where that effect works, judged with masks of depth (the
// far band above the yard against the near ground), edges and brightness; the
// program's glowing quad glows round itself and its refractive quad shows the
// picture under it moved, against the picture without the quads.
#ifdef POST_CHAIN_YARD_DEMO_PROGRAM

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/CachedProgramRun.h"
#include "YardDemoRun.h"
#include "YardPicture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPostChainYardDemoWidth = 640;
constexpr int kPostChainYardDemoHeight = 360;

struct PostChainYardDemoPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    int at(int x, int y, int c) const { return rgb[(static_cast<size_t>(y) * width + x) * 3 + c]; }
    float grey(int x, int y) const { return (at(x, y, 0) + at(x, y, 1) + at(x, y, 2)) / 3.0f; }
    // The largest step in grey to a neighbour across or down.
    float edge(int x, int y) const {
        const float gx = x > 0 && x + 1 < width ? std::fabs(grey(x + 1, y) - grey(x - 1, y)) : 0.0f;
        const float gy = y > 0 && y + 1 < height ? std::fabs(grey(x, y + 1) - grey(x, y - 1)) : 0.0f;
        return std::max(gx, gy);
    }
    // The largest step in grey to one of the four next pixels: a stair step's one-pixel jump, which smoothing
    // spreads over the pixels along the edge.
    float step(int x, int y) const {
        float most = 0.0f;
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            const int u = x + dx, v = y + dy;
            if (u >= 0 && u < width && v >= 0 && v < height) most = std::max(most, std::fabs(grey(u, v) - grey(x, y)));
        }
        return most;
    }
};

PostChainYardDemoPicture postChainYardDemoLoad(const fs::path& path) {
    return yard_picture::load<PostChainYardDemoPicture>(path);
}

// The mean largest channel change between the pictures over the pixels the mask takes, and the mean signed grey
// change (b - a) there.
struct Change {
    float size = 0.0f;
    float brighter = 0.0f;
    int pixels = 0;
};

Change change(const PostChainYardDemoPicture& a, const PostChainYardDemoPicture& b,
              const std::function<bool(int, int)>& mask) {
    Change c;
    double size = 0.0, signedSum = 0.0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (!mask(x, y)) continue;
            int most = 0;
            for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(a.at(x, y, k) - b.at(x, y, k)));
            size += most;
            signedSum += b.grey(x, y) - a.grey(x, y);
            ++c.pixels;
        }
    }
    if (c.pixels > 0) {
        c.size = static_cast<float>(size / c.pixels);
        c.brighter = static_cast<float>(signedSum / c.pixels);
    }
    return c;
}

// The steps to the neighbours over the mask against its brightness: how sharp
// that part of the picture is, whatever exposure the bloom chose for it.
float sharpness(const PostChainYardDemoPicture& p, const std::function<bool(int, int)>& mask) {
    double steps = 0.0, brightness = 0.0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (!mask(x, y)) continue;
            steps += p.edge(x, y);
            brightness += p.grey(x, y);
        }
    }
    return brightness > 0.0 ? static_cast<float>(steps / brightness) : 0.0f;
}

class PostChainYardDemoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const CachedProgramRun run =
            yard_demo::run(POST_CHAIN_YARD_DEMO_CACHE, POST_CHAIN_YARD_DEMO_PROGRAM,
                           std::string(" --golden \"") + POST_CHAIN_YARD_DEMO_GOLDEN + "\" --size 640x360",
                           {POST_CHAIN_YARD_DEMO_GOLDEN});
        report_ = run.output;
        status_ = run.status;
        if (run.status != 0) return;
        for (const char* name :
             {"all", "fog_off", "dof_off", "motion_blur_off", "ssao_off", "smaa_off", "bloom_off", "quads_off"})
            pictures_[name] = postChainYardDemoLoad(run.folder / ("work/post_chain_" + std::string(name) + ".png"));
    }
    static void TearDownTestSuite() { pictures_.clear(); }
    void SetUp() override {
        ASSERT_EQ(status_, 0) << report_;
        for (const auto& [name, picture] : pictures_) {
            ASSERT_EQ(picture.width, kPostChainYardDemoWidth) << name;
            ASSERT_EQ(picture.height, kPostChainYardDemoHeight) << name;
        }
    }
    // A rectangle of the log, "(x0, y0) to (x1, y1)" after the text.
    static bool rectangle(const std::string& text, float r[4]) {
        const size_t at = report_.find(text);
        if (at == std::string::npos) return false;
        return std::sscanf(report_.c_str() + report_.find('(', at), "(%f, %f) to (%f, %f)", &r[0], &r[1], &r[2],
                           &r[3]) == 4;
    }
    const PostChainYardDemoPicture& all() { return pictures_["all"]; }
    const PostChainYardDemoPicture& off(const std::string& run) { return pictures_[run]; }

    // The far band: the hills and the sky above the yard's far edge.
    static bool far(int, int y) { return y < kPostChainYardDemoHeight * 3 / 10; }
    // The near ground, closer than the depth of field's sharp range: the bottom tenth.
    static bool nearGround(int, int y) { return y >= kPostChainYardDemoHeight * 9 / 10; }

    static std::string report_;
    static int status_;
    static std::map<std::string, PostChainYardDemoPicture> pictures_;
};

std::string PostChainYardDemoTest::report_;
int PostChainYardDemoTest::status_ = -1;
std::map<std::string, PostChainYardDemoPicture> PostChainYardDemoTest::pictures_;

TEST_F(PostChainYardDemoTest, TheLogMatchesTheGoldenFileAndNamesTheWholeChain) {
    for (const char* effect :
         {"LinearDepthPostEffect: on", "SSAmbientOcclusionPostEffect: on", "FogPostEffect: on", "DepthOfField: on",
          "MotionBlurPostEffect: on", "BloomPostEffect: on", "AntiAliasingPostEffect: on"})
        EXPECT_NE(report_.find(effect), std::string::npos) << effect;
}

TEST_F(PostChainYardDemoTest, FogOffSharpensTheFarHillsMoreThanTheNearGround) {
    const Change farBand = change(all(), off("fog_off"), far);
    const Change nearBand = change(all(), off("fog_off"), nearGround);
    EXPECT_GT(farBand.size, 2.0f * nearBand.size) << "far " << farBand.size << ", near " << nearBand.size;
}

// The bloom's exposure follows the picture's luminance, so any change shifts the whole picture's brightness a
// little; sharpness against brightness keeps to where the blur works.
TEST_F(PostChainYardDemoTest, DepthOfFieldOffSharpensTheFarField) {
    const PostChainYardDemoPicture& sharp = off("dof_off");
    const float farGain = sharpness(sharp, far) / sharpness(all(), far);
    const float nearGain = sharpness(sharp, nearGround) / sharpness(all(), nearGround);
    EXPECT_GT(farGain, 1.1f);
    EXPECT_GT(farGain, nearGain + 0.05f) << "far " << farGain << ", near " << nearGain;
}

TEST_F(PostChainYardDemoTest, MotionBlurOffDropsTheSmearAtTheEdges) {
    const PostChainYardDemoPicture& sharp = off("motion_blur_off");
    const auto edges = [&](int x, int y) { return sharp.edge(x, y) > 40.0f; };
    const auto flat = [&](int x, int y) { return sharp.edge(x, y) < 4.0f; };
    const Change atEdges = change(all(), sharp, edges), onFlat = change(all(), sharp, flat);
    EXPECT_GT(atEdges.size, 2.0f * onFlat.size) << "edges " << atEdges.size << ", flat " << onFlat.size;
}

TEST_F(PostChainYardDemoTest, AmbientOcclusionOffLiftsTheShadeOnTheGround) {
    const PostChainYardDemoPicture& open = off("ssao_off");
    const Change ground = change(all(), open, nearGround);
    EXPECT_GT(ground.brighter, 10.0f);
}

// The copies between the passes are exact, so the two pictures differ by more than a rounding (the last pass
// writing the picture differs) only where the smoothing worked: beside the stepped picture's edges, each of those
// pixels closer to its neighbours with the smoothing on.
TEST_F(PostChainYardDemoTest, AntiAliasingOffRestoresTheStairStepsAtEdges) {
    const PostChainYardDemoPicture &stepped = off("smaa_off"), &smooth = all();
    const auto differs = [&](int x, int y) {
        for (int k = 0; k < 3; ++k) {
            if (std::abs(stepped.at(x, y, k) - smooth.at(x, y, k)) > 1) return true;
        }
        return false;
    };
    // Within a pixel of a step of more than a tenth of the range (the edge detection's threshold).
    const auto besideAnEdge = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = std::clamp(x + dx, 0, stepped.width - 1), v = std::clamp(y + dy, 0, stepped.height - 1);
                if (stepped.edge(u, v) > 25.0f) return true;
            }
        }
        return false;
    };
    int changed = 0, awayFromEdges = 0;
    for (int y = 0; y < stepped.height; ++y) {
        for (int x = 0; x < stepped.width; ++x) {
            if (!differs(x, y)) continue;
            ++changed;
            if (!besideAnEdge(x, y)) ++awayFromEdges;
        }
    }
    EXPECT_GT(changed, 100) << "the smoothing changes the edges";
    EXPECT_LE(awayFromEdges, changed / 10) << "of " << changed << " changed pixels, away from the edges";
    double steppedSteps = 0.0, smoothSteps = 0.0;
    for (int y = 0; y < stepped.height; ++y) {
        for (int x = 0; x < stepped.width; ++x) {
            if (!differs(x, y)) continue;
            steppedSteps += stepped.step(x, y);
            smoothSteps += smooth.step(x, y);
        }
    }
    ASSERT_GT(smoothSteps, 0.0);
    EXPECT_GT(steppedSteps / smoothSteps, 1.1) << "the steps where the smoothing worked";
}

TEST_F(PostChainYardDemoTest, BloomOffTakesTheGlowFromTheBrightParts) {
    const PostChainYardDemoPicture& plain = off("bloom_off");
    const auto bright = [&](int x, int y) { return all().grey(x, y) > 200.0f; };
    const auto dark = [&](int x, int y) { return all().grey(x, y) < 100.0f; };
    const Change glow = change(all(), plain, bright), rest = change(all(), plain, dark);
    EXPECT_LT(glow.brighter, 0.0f);
    EXPECT_GT(glow.size, rest.size) << "bright " << glow.size << ", dark " << rest.size;
}

// Around the glowing quad the picture is brighter than without the program's quads (its glow), on it much
// brighter, and far from both quads the picture is the same but for the exposure's drift.
TEST_F(PostChainYardDemoTest, TheGlowingQuadGlowsAroundItself) {
    float q[4], r[4];
    ASSERT_TRUE(rectangle("glowing quad: pixels", q)) << report_;
    ASSERT_TRUE(rectangle("refractive quad: pixels", r)) << report_;
    const auto within = [](const float b[4], float margin, int x, int y) {
        return x + 0.5f > b[0] - margin && x + 0.5f < b[2] + margin && y + 0.5f > b[1] - margin &&
               y + 0.5f < b[3] + margin;
    };
    const auto on = [&](int x, int y) { return within(q, -2.0f, x, y); };
    const auto ring = [&](int x, int y) { return within(q, 12.0f, x, y) && !within(q, 2.0f, x, y); };
    const auto away = [&](int x, int y) { return !within(q, 80.0f, x, y) && !within(r, 80.0f, x, y); };
    const Change square = change(off("quads_off"), all(), on), glow = change(off("quads_off"), all(), ring),
                 rest = change(off("quads_off"), all(), away);
    ASSERT_GT(square.pixels, 0);
    ASSERT_GT(glow.pixels, 0);
    EXPECT_GT(square.brighter, 40.0f);
    EXPECT_GT(glow.brighter, 4.0f) << "the glow round the square";
    EXPECT_GT(glow.brighter, 4.0f * std::fabs(rest.brighter)) << "far from the quads " << rest.brighter;
    EXPECT_LT(rest.size, 3.0f);
}

// Under the refractive quad the picture is the one without the quads moved by the quad's shift (bar the blur
// and smear of the passes after it, which follow the depth that did not move); beside it, unmoved.
// The program's hemisphere and spot are posed to shine down on the ground they are aimed at; posed facing away
// (as a camera's pose keeps its view direction behind it), both light it by nothing.
TEST_F(PostChainYardDemoTest, TheHemisphereAndTheSpotLightTheGroundTheyAreAimedAt) {
    for (const char* light : {"the hemisphere", "the spot"}) {
        const std::string text = std::string(light) + " lights the ground it is aimed at by ";
        const size_t at = report_.find(text);
        ASSERT_NE(at, std::string::npos) << report_;
        float lit = 0.0f;
        ASSERT_EQ(std::sscanf(report_.c_str() + at + text.size(), "%f", &lit), 1);
        EXPECT_GT(lit, 0.1f) << light;
    }
}

TEST_F(PostChainYardDemoTest, UnderTheRefractiveQuadThePictureIsMovedAndBesideItNot) {
    float r[4];
    ASSERT_TRUE(rectangle("refractive quad: pixels", r)) << report_;
    float shift = 0.0f;
    const size_t at = report_.find("showing the picture ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(report_.c_str() + at, "showing the picture %f pixels", &shift), 1);
    const PostChainYardDemoPicture &bent = all(), &plain = off("quads_off");
    const int dx = static_cast<int>(std::lround(shift));
    double moved = 0.0, unmoved = 0.0;
    int n = 0;
    for (int y = static_cast<int>(r[1]) + 4; y < static_cast<int>(r[3]) - 4; ++y) {
        for (int x = static_cast<int>(r[0]) + 4; x < static_cast<int>(r[2]) - 4; ++x, ++n) {
            moved += std::fabs(bent.grey(x, y) - plain.grey(x + dx, y));
            unmoved += std::fabs(bent.grey(x, y) - plain.grey(x, y));
        }
    }
    ASSERT_GT(n, 0);
    EXPECT_GT(unmoved / n, 4.0) << "the picture under the quad has detail to move";
    // The moved picture is far closer than the unmoved one (about half its difference with the yard's baked rocks
    // beside the crate, which leave less detail under the quad than unbaked ones did).
    EXPECT_LT(moved, 0.6 * unmoved) << "moved " << moved / n << ", unmoved " << unmoved / n;
    float q[4];
    ASSERT_TRUE(rectangle("glowing quad: pixels", q)) << report_;
    const auto beside = [&](int x, int y) {
        const bool nearGlow = x > q[0] - 80.0f && x < q[2] + 80.0f && y > q[1] - 80.0f && y < q[3] + 80.0f;
        return (x > r[2] + 40.0f || y < r[1] - 40.0f) && !nearGlow;
    };
    EXPECT_LT(change(plain, bent, beside).size, 3.0f);
}

}  // namespace

#endif  // POST_CHAIN_YARD_DEMO_PROGRAM
