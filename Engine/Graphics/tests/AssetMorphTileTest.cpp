// A morph chunk drawn through the frame on the GPU device: its first stream is
// a small box, its second stream (position and normal) a large one, and the
// morph techniques blend the two by the morph value. At 0 the tile covers the
// pixels of the small box, at 1 those of the large one, each as the default
// technique draws that box on its own. The metal technique's clipping switch
// keeps nothing below the reflection's mirror height.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/assets/AssetGlassTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetMetalTechnique.h"
#include "Graphics/tests/AssetTileFixture.h"

namespace {

using namespace asset_tiles;

constexpr float kSmallHalf = 0.3f;
constexpr float kLargeHalf = 0.7f;
// A pixel belongs to the shape when a channel differs from the frame's corner by more than this.
constexpr float kCoverageThreshold = 8.0f / 255.0f;
// Rasterised edges of two draws of one shape agree to within a few pixels.
constexpr float kMaxMismatchShare = 0.03f;
const Point3D kAssetMorphTileAlbedo(0.9f, 0.85f, 0.2f);
// Pixels this close (in the ray's discriminant) to the sphere's silhouette are left out.
constexpr float kAssetMorphTileSilhouetteMargin = 0.1f;

// The metal technique with only its morph switch on; no effect of the families keeps one.
class MetalMorphTileEffect : public Effect {
public:
    static constexpr const char* kName = "MetalMorphTileEffect";
    MetalMorphTileEffect() : Effect(0xA13) {}
    Effect* Clone() override { return new MetalMorphTileEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override {
        AddTechnique(new AssetMetalTechnique(false, false, false, true, AssetMetalTechnique::SK_NONE, false),
                     "asset morph tile metal", TT_FORWARD);
    }
};

// The metal technique with only its clipping switch on.
class MetalClipTileEffect : public Effect {
public:
    static constexpr const char* kName = "MetalClipTileEffect";
    MetalClipTileEffect() : Effect(0xA13) {}
    Effect* Clone() override { return new MetalClipTileEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override {
        AddTechnique(new AssetMetalTechnique(false, false, true, false, AssetMetalTechnique::SK_NONE, false),
                     "asset clip tile metal", TT_FORWARD);
    }
};

void registerMorphEffects() {
    gfx::Register(new AssetDefaultEffect());
    gfx::Register(new AssetGlassMorphEffect());
    gfx::Register(new MetalMorphTileEffect());
    gfx::Register(new MetalClipTileEffect());
}

// The small box in the first stream, the large one's positions and normals in the second.
MorphMesh makeMorphBox(AbstractRenderer* renderer) {
    std::vector<MeshVertex> small, large;
    std::vector<uint16_t> idx;
    boxGeometry(kSmallHalf, small, idx);
    boxGeometry(kLargeHalf, large, idx);
    std::vector<MorphTargetVertex> target;
    for (const MeshVertex& v : large) target.push_back({v.x, v.y, v.z, v.nx, v.ny, v.nz});
    return makeMorphChunk(renderer, small, target, idx);
}

std::vector<bool> coverage(const TileImage& image) {
    const Point3D background = image.at(0, 0);
    std::vector<bool> mask(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Point3D p = image.at(x, y);
            const float d = std::fmax(std::fabs(p.x - background.x),
                                      std::fmax(std::fabs(p.y - background.y), std::fabs(p.z - background.z)));
            mask[static_cast<size_t>(y) * image.width + x] = d > kCoverageThreshold;
        }
    }
    return mask;
}

size_t countOf(const std::vector<bool>& mask) {
    size_t n = 0;
    for (bool b : mask) n += b ? 1 : 0;
    return n;
}

size_t mismatches(const std::vector<bool>& a, const std::vector<bool>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
}

class AssetMorphTileTest : public TileTest {
protected:
    void TearDown() override {
        mesh_ = MorphMesh();
        TileTest::TearDown();
    }
    bool start() {
        mesh_ = MorphMesh();
        return startSession(false, registerMorphEffects);
    }
    // The default technique's tile of a plain box of the half size.
    bool plainBox(float half, TileImage& out) {
        if (!start()) return false;
        Mesh box = makeBox(session_->renderer(), half);
        if (!box) return false;
        TileRequest request;
        request.technique = techniqueOf(gfx::GetEffect("AssetDefaultEffect"), Effect::TT_FORWARD, QS_MEDIUM);
        request.chunk = box.chunk.get();
        request.params.Set(EffectParams::TEXTURE_PARAM_0, session_->solidTexture(kAssetMorphTileAlbedo).get());
        const bool drawn = request.technique && session_->render(request, out);
        return drawn;
    }
    bool morphBox(float morph, const std::function<Technique*()>& pick, TileImage& out) {
        if (!start()) return false;
        mesh_ = makeMorphBox(session_->renderer());
        if (!mesh_.chunk) return false;
        TileRequest request;
        request.technique = pick();
        request.chunk = mesh_.chunk.get();
        request.params.Set(EffectParams::TEXTURE_PARAM_0, session_->solidTexture(kAssetMorphTileAlbedo).get());
        request.params.Set(EffectParams::FLOAT_PARAM_4, morph);
        // No environment reflected (the metal's cube-map amount 0): the lit albedo shows the shape.
        request.params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0, 1, 1));
        return request.technique && session_->render(request, out);
    }

    MorphMesh mesh_;
};

TEST_F(AssetMorphTileTest, TheMorphValueBlendsTheChunkIntoItsTargetShape) {
    TileImage small, large;
    if (!plainBox(kSmallHalf, small)) GTEST_SKIP() << "no GPU device";
    ASSERT_TRUE(plainBox(kLargeHalf, large));
    const std::vector<bool> smallMask = coverage(small), largeMask = coverage(large);
    ASSERT_GT(countOf(smallMask), 100u);
    ASSERT_GT(countOf(largeMask), 2 * countOf(smallMask));

    const std::function<Technique*()> glass = [] {
        return techniqueOf(gfx::GetEffect("AssetGlassMorphEffect"), Effect::TT_FORWARD, QS_MEDIUM);
    };
    const std::function<Technique*()> metal = [] {
        return techniqueOf(gfx::GetEffect(MetalMorphTileEffect::kName), Effect::TT_FORWARD, QS_MEDIUM);
    };
    const struct {
        float morph;
        const std::function<Technique*()>* pick;
        const std::vector<bool>* expected;
        const char* name;
    } cases[] = {{0.0f, &glass, &smallMask, "glass, morph 0: the first stream"},
                 {1.0f, &glass, &largeMask, "glass, morph 1: the target"},
                 {0.0f, &metal, &smallMask, "metal, morph 0: the first stream"},
                 {1.0f, &metal, &largeMask, "metal, morph 1: the target"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TileImage image;
        ASSERT_TRUE(morphBox(c.morph, *c.pick, image));
        const std::vector<bool> mask = coverage(image);
        const size_t wrong = mismatches(mask, *c.expected);
        std::fprintf(stderr, "%s: %zu pixels covered, %zu differ from the plain box\n", c.name, countOf(mask), wrong);
        EXPECT_LE(static_cast<float>(wrong), kMaxMismatchShare * static_cast<float>(countOf(*c.expected)));
    }
}

TEST_F(AssetMorphTileTest, TheClippingMetalKeepsNothingBelowTheMirrorHeight) {
    constexpr float kMirrorHeight = 0.2f;
    constexpr float kNearTheCut = 0.05f;
    TileImage images[2];
    const float heights[2] = {kMirrorHeight, RenderjobEngine::kNoClipValue};
    for (int i = 0; i < 2; ++i) {
        if (!start()) GTEST_SKIP() << "no GPU device";
        if (auto* jobs = dynamic_cast<RenderjobEngine*>(session_->graphics()->getRenderjobEngine()))
            jobs->setReflectionClipValue(heights[i]);
        TileRequest request;
        request.technique = techniqueOf(gfx::GetEffect(MetalClipTileEffect::kName), Effect::TT_FORWARD, QS_MEDIUM);
        ASSERT_NE(request.technique, nullptr);
        request.shape = Shape::Sphere;
        request.params.Set(EffectParams::TEXTURE_PARAM_0, session_->solidTexture(kAssetMorphTileAlbedo).get());
        request.params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0, 1, 1));
        ASSERT_TRUE(session_->render(request, images[i]));
    }
    const TileImage& clipped = images[0];
    const TileImage& whole = images[1];
    const Point3D background = whole.at(0, 0);
    auto distance = [](const Point3D& a, const Point3D& b) {
        return std::fmax(std::fabs(a.x - b.x), std::fmax(std::fabs(a.y - b.y), std::fabs(a.z - b.z)));
    };
    const TileView view;
    int below = 0, above = 0, dropped = 0, kept = 0, drawnWhole = 0;
    for (int y = 0; y < whole.height; ++y) {
        for (int x = 0; x < whole.width; ++x) {
            Point3D hit;
            if (!hitSphere(view.eye, pixelRay(view, x, y), hit, kAssetMorphTileSilhouetteMargin) ||
                std::fabs(hit.y - kMirrorHeight) < kNearTheCut)
                continue;
            if (distance(whole.at(x, y), background) > kCoverageThreshold) ++drawnWhole;
            if (hit.y < kMirrorHeight) {
                ++below;
                if (distance(clipped.at(x, y), background) <= kCoverageThreshold) ++dropped;
            } else {
                ++above;
                if (distance(clipped.at(x, y), whole.at(x, y)) <= 2.0f / 255.0f) ++kept;
            }
        }
    }
    ASSERT_GT(below, 50);
    ASSERT_GT(above, 50);
    // Without a mirror height the whole sphere is drawn; with one, only what lies above it.
    EXPECT_EQ(drawnWhole, below + above);
    EXPECT_EQ(dropped, below);
    EXPECT_EQ(kept, above);
}

}  // namespace
