// A car seen from afar: its livery, loaded from a picture file as the car's
// model loads it, is drawn by the vehicle techniques through the frame on the
// GPU device with many texels to a pixel. The loaded texture carries its whole
// chain of smaller levels, and the far body shows the paint's average, as a
// body painted that one colour shows, not a scatter of its stripes' light and
// dark texels.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Graphics/gfx/techniques/assets/AssetVehicleTechniques.h"
#include "Graphics/tests/AssetTileFixture.h"
#include "Renderer/Texture2.h"

namespace {

using namespace asset_tiles;

// The livery's edge and its light paint and dark trim levels (of 255).
constexpr int kLiveryEdge = 512;
constexpr uint8_t kPaint = 232, kDark = 34;
// Off the sphere's rim, where few texels fall on a pixel and a traced and a rasterised edge disagree.
constexpr float kInnerMargin = 0.3f;

void registerVehicle() { gfx::Register(new AssetVehicleEffect()); }

float channelMean(const Point3D& p) { return (p.x + p.y + p.z) / 3.0f; }

class DistantLiveryTileTest : public TileTest {
protected:
    // A livery of one-texel light and dark squares, written as a picture file into the session's cache folder and
    // loaded as a car's model loads its pictures (the default description: compressed, with its smaller levels).
    ref_ptr<ManagedTexture2> loadCheckedLivery() {
        std::vector<uint8_t> rgba(static_cast<size_t>(kLiveryEdge) * kLiveryEdge * 4);
        for (int y = 0; y < kLiveryEdge; ++y) {
            for (int x = 0; x < kLiveryEdge; ++x) {
                uint8_t* t = &rgba[4 * (static_cast<size_t>(y) * kLiveryEdge + x)];
                t[0] = t[1] = t[2] = (x + y) % 2 ? kDark : kPaint;
                t[3] = 255;
            }
        }
        const std::string file = (folder_.root() / "tiles" / "cache" / "checked_livery.png").string();
        if (!stbi_write_png(file.c_str(), kLiveryEdge, kLiveryEdge, 4, rgba.data(), kLiveryEdge * 4)) return {};
        ResourceEngine* resources = ResourceEngine::getInstance();
        if (!resources) return {};
        ref_ptr<Texture> texture = resources->loadTexture("pmedia:/checked_livery.png", TextureLoadDesc());
        if (!texture) return {};
        held_.push_back(texture);
        ref_ptr<ManagedTexture2> managed(new ManagedTexture2());
        managed->setManagedTexture(texture);
        return managed;
    }

    bool draw(Effect::TechniqueType type, ManagedTexture2* albedo, TileImage& out) {
        TileRequest request;
        request.technique = techniqueOf(gfx::GetEffect("AssetVehicleEffect"), type, QS_MEDIUM);
        request.shape = Shape::Sphere;
        request.params.Set(EffectParams::TEXTURE_PARAM_0, albedo);
        request.params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0, 0, 0));
        EXPECT_NE(request.technique, nullptr);
        const bool drawn = request.technique && session_->render(request, out);
        if (drawn)
            dumpTile(
                "DISTANT_LIVERY_TILE_DUMP",
                std::string(type == Effect::TT_DEFERRED ? "g" : "f") + (albedo == average_ ? "_average" : "_checked"),
                out);
        return drawn;
    }

    std::vector<ref_ptr<Texture>> held_;
    ManagedTexture2* average_ = nullptr;
};

TEST_F(DistantLiveryTileTest, AFarLiveryShowsItsPaintsAverageNotScatteredTexels) {
    struct Pass {
        Effect::TechniqueType type;
        bool deferred;
        const char* name;
    };
    for (const Pass& pass : {Pass{Effect::TT_FORWARD, false, "forward"}, Pass{Effect::TT_DEFERRED, true, "G-buffer"}}) {
        SCOPED_TRACE(pass.name);
        if (!startSession(pass.deferred, registerVehicle)) GTEST_SKIP() << "no GPU device";
        const ref_ptr<ManagedTexture2> checked = loadCheckedLivery();
        ASSERT_TRUE(checked) << "the livery picture loads";
        auto* texture = dynamic_cast<Texture2*>(checked->getTexture().get());
        ASSERT_NE(texture, nullptr);
        // Every level down to one texel, so that the sampler has a level of the size each distance asks for.
        const int edge = static_cast<int>(std::max(texture->getWidth(), texture->getHeight()));
        int full = 1;
        for (int e = edge; e > 1; e /= 2) ++full;
        EXPECT_EQ(texture->getNumMipLevels(), full) << "a " << edge << " texel livery";

        const float mean = (kPaint + kDark) * 0.5f / 255.0f;
        const ref_ptr<ManagedTexture2> average = session_->solidTexture(Point3D(mean, mean, mean));
        average_ = average.get();
        TileImage far, plain;
        ASSERT_TRUE(draw(pass.type, checked.get(), far));
        ASSERT_TRUE(draw(pass.type, average.get(), plain));
        // The sphere spans about 40 pixels, its livery 512 texels round and 512 from pole to pole: several texels
        // to a pixel everywhere inside its rim.
        const TileView view;
        std::vector<float> off;
        float lit = 0.0f;
        for (int y = 0; y < far.height; ++y) {
            for (int x = 0; x < far.width; ++x) {
                Point3D hit;
                if (!hitSphere(view.eye, pixelRay(view, x, y), hit, kInnerMargin)) continue;
                off.push_back(std::fabs(channelMean(far.at(x, y)) - channelMean(plain.at(x, y))));
                lit += channelMean(plain.at(x, y));
            }
        }
        ASSERT_GT(off.size(), 400u);
        ASSERT_GT(lit / off.size(), 0.1f) << "the body is lit";
        std::sort(off.begin(), off.end());
        float sum = 0.0f;
        for (float d : off) sum += d;
        // Texels sampled one by one would put each pixel anywhere between the light and the dark paint (the two lie
        // 0.78 apart before the light): the mean and the 95th percentile stay within a few steps.
        EXPECT_LT(sum / off.size(), 4.0f / 255.0f);
        EXPECT_LT(off[off.size() * 95 / 100], 10.0f / 255.0f);
        average_ = nullptr;
        held_.clear();
    }
}

}  // namespace
