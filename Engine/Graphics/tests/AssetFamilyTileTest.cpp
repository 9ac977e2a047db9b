// The custom-colour, emissive, glass and LOD techniques drawn through the
// frame on the GPU device, each checked for the property its name promises:
// the tint reaches the colour, emissive light ignores the sun, glass is
// blended over what lies behind it, and the reflection-pass LOD keeps nothing
// below the mirror height.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/techniques/assets/AssetVehicleTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetBoundGlowTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetCustomColorTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetEmissiveTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetGlassTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetIceIconLodTechniques.h"
#include "Graphics/tests/AssetTileFixture.h"

namespace {

using namespace asset_tiles;

// Eight-bit output: a channel is exact to one step, a few steps after blending.
constexpr float kStep = 1.0f / 255.0f;
// Pixels this close (in the ray's discriminant) to the silhouette are left out:
// there a rasterised and a traced edge disagree.
constexpr float kSilhouetteMargin = 0.1f;

// Every effect of the families, for the shader build check.
void registerEveryFamilyEffect() {
    gfx::Register(new AssetCustomColorEffect());
    gfx::Register(new AssetDefaultStaticLightEffect());
    gfx::Register(new AssetEmissiveEffect());
    gfx::Register(new AssetEmissiveFullEffect());
    gfx::Register(new AssetEmissiveCustomColorEffect());
    gfx::Register(new AssetEmissiveReflectionEffect());
    gfx::Register(new AssetEmissiveTransparentEffect());
    gfx::Register(new AssetEmissiveTransparentMotionEffect());
    gfx::Register(new AssetEmissiveVolumeTransparentEffect());
    gfx::Register(new AssetEmissiveCameraAlignedEffect());
    gfx::Register(new AssetEmissiveFluidEffect());
    gfx::Register(new AssetGlassEffect());
    gfx::Register(new AssetGlassMorphEffect());
    gfx::Register(new AssetGlassNormalEffect());
    gfx::Register(new AssetGlassNormalMorphEffect());
    gfx::Register(new AssetTransparentEffect());
    gfx::Register(new AssetIceEffect());
    gfx::Register(new AssetIceFullEffect());
    gfx::Register(new AssetLodEffect());
    gfx::Register(new AssetBoundEffect());
    gfx::Register(new AssetGlowEffect());
}

void registerFamilies() {
    gfx::Register(new AssetVehicleEffect());
    gfx::Register(new AssetCustomColorEffect());
    gfx::Register(new AssetEmissiveEffect());
    gfx::Register(new AssetGlassEffect());
    gfx::Register(new AssetLodEffect());
}

float channelDistance(const Point3D& a, const Point3D& b) {
    return std::fmax(std::fabs(a.x - b.x), std::fmax(std::fabs(a.y - b.y), std::fabs(a.z - b.z)));
}

// A large box behind the tile's sphere, drawn in one emissive colour before
// the sphere: a backdrop that a blended technique must let through.
class BackdropEntity : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(BackdropEntity)
    static constexpr float kScale = 8.0f;
    static constexpr float kDistanceBehind = 8.0f;

    BackdropEntity() : AbstractEntity("asset_family_backdrop", static_cast<ERenderStage>(TileEntity::kStage)) {
        model_.set(kScale, 0, 0, 0, 0, kScale, 0, 0, 0, 0, kScale, 0, 0, 0, -kDistanceBehind, 1);
    }
    void Init(const char*) override {}
    void Render() override {
        if (!technique_ || Effect::getEffectType() != Effect::TT_FORWARD) return;
        EffectParams params = params_;
        params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model_, 1});
        technique_->addDrawCommand(chunk_, params);
    }

    Technique* technique_ = nullptr;
    const GeoChunk* chunk_ = nullptr;
    EffectParams params_;
    matrix_t model_;
};

class AssetFamilyTileTest : public TileTest {
protected:
    using Prepare = std::function<void(TileSession&, EffectParams&)>;

    // Each tile is drawn by a session of its own: a session's meshes are made for its first frame.
    bool tile(const std::function<Technique*()>& pick, const Prepare& prepare, TileImage& out, bool deferred = false) {
        if (!startSession(deferred, registerFamilies)) return false;
        TileRequest request;
        request.technique = pick();
        request.shape = Shape::Sphere;
        if (prepare) prepare(*session_, request.params);
        EXPECT_NE(request.technique, nullptr);
        const bool drawn = request.technique && session_->render(request, out);
        if (drawn) {
            dumpTile("ASSET_FAMILY_TILE_DUMP",
                     std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                         std::to_string(tiles_++),
                     out);
        }
        return drawn;
    }
    static std::function<Technique*()> forwardOf(const char* effect) {
        return [effect] { return techniqueOf(gfx::GetEffect(effect), Effect::TT_FORWARD, QS_MEDIUM); };
    }
    static std::function<Technique*()> registered(const char* key) {
        return [key] { return gfx::GetTechnique(key); };
    }
    static Prepare albedo(const Point3D& colour, const Prepare& more = nullptr) {
        return [colour, more](TileSession& session, EffectParams& params) {
            params.Set(EffectParams::TEXTURE_PARAM_0, session.solidTexture(colour).get());
            if (more) more(session, params);
        };
    }
    // Calls check(x, y, hit) for every pixel that shows the sphere; the number of them.
    template <typename F>
    int forSphere(const TileImage& image, F check, float margin = kSilhouetteMargin) {
        const TileView view;
        int n = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                Point3D hit;
                if (!hitSphere(view.eye, pixelRay(view, x, y), hit, margin)) continue;
                check(x, y, hit);
                ++n;
            }
        }
        return n;
    }
    // The lit and the unlit tile of a glowing sphere both show the glow colour, to within two steps.
    void expectBothTilesGlow(const TileImage& bright, const TileImage& dark, const Point3D& glow) {
        float worst = 0.0f;
        const int pixels = forSphere(bright, [&](int x, int y, const Point3D&) {
            worst = std::fmax(worst, channelDistance(bright.at(x, y), glow));
            worst = std::fmax(worst, channelDistance(dark.at(x, y), glow));
        });
        ASSERT_GT(pixels, TileView::kSize * TileView::kSize / 8);
        EXPECT_LE(worst, 2.0f * kStep);
    }

    int tiles_ = 0;
};

TEST_F(AssetFamilyTileTest, CustomColourTintsTheLitAlbedo) {
    const Point3D colour(0.8f, 0.8f, 0.8f);
    const Point3D tint(1.0f, 0.25f, 0.5f);
    TileImage untinted, tinted;
    if (!tile(forwardOf("AssetCustomColorEffect"), albedo(colour), untinted)) GTEST_SKIP() << "no GPU device";
    ASSERT_TRUE(tile(forwardOf("AssetCustomColorEffect"),
                     albedo(colour, [&](TileSession&, EffectParams& p) { p.Set(EffectParams::POINT3D_PARAM_2, tint); }),
                     tinted));
    Point3D sumPlain, sumTinted;
    const int pixels = forSphere(tinted, [&](int x, int y, const Point3D&) {
        sumPlain += untinted.at(x, y);
        sumTinted += tinted.at(x, y);
    });
    ASSERT_GT(pixels, TileView::kSize * TileView::kSize / 8);
    // Without a tint the technique tints with white: the plain render is the lit albedo.
    EXPECT_GT(sumPlain.y / pixels, 0.2f);
    EXPECT_NEAR(sumTinted.x / sumPlain.x, tint.x, 0.03f);
    EXPECT_NEAR(sumTinted.y / sumPlain.y, tint.y, 0.03f);
    EXPECT_NEAR(sumTinted.z / sumPlain.z, tint.z, 0.03f);
}

TEST_F(AssetFamilyTileTest, EachPaintZoneOfTheMaskTakesItsBodyColour) {
    const Point3D colour(0.8f, 0.8f, 0.8f);
    // The car's colour block: Color0, Color1, Color2.
    static const float kBlock[9] = {1.0f, 0.25f, 0.5f, 0.3f, 1.0f, 0.6f, 0.5f, 0.5f, 1.0f};
    TileImage plain;
    if (!tile(forwardOf("AssetVehicleEffect"), albedo(colour), plain)) GTEST_SKIP() << "no GPU device";
    const Point3D masks[3] = {Point3D(1, 0, 0), Point3D(0, 1, 0), Point3D(0, 0, 1)};
    for (int zone = 0; zone < 3; ++zone) {
        SCOPED_TRACE(zone);
        TileImage painted;
        ASSERT_TRUE(tile(forwardOf("AssetVehicleEffect"),
                         albedo(colour,
                                [&](TileSession& session, EffectParams& p) {
                                    p.Set(EffectParams::VOID_PARAM_1, const_cast<float*>(kBlock));
                                    p.Set(EffectParams::TEXTURE_PARAM_4, session.solidTexture(masks[zone]).get());
                                }),
                         painted));
        Point3D sumPlain, sumPainted;
        const int pixels = forSphere(painted, [&](int x, int y, const Point3D&) {
            sumPlain += plain.at(x, y);
            sumPainted += painted.at(x, y);
        });
        ASSERT_GT(pixels, TileView::kSize * TileView::kSize / 8);
        // The lit albedo times the zone's colour: the light formula is the same for both renders.
        EXPECT_NEAR(sumPainted.x / sumPlain.x, kBlock[3 * zone], 0.03f);
        EXPECT_NEAR(sumPainted.y / sumPlain.y, kBlock[3 * zone + 1], 0.03f);
        EXPECT_NEAR(sumPainted.z / sumPlain.z, kBlock[3 * zone + 2], 0.03f);
    }
}

// A body that brings no colour mask takes the car's first colour over its albedo, forward as in the G-buffer,
// however dark the trim colours, with a morph value and no morph target.
TEST_F(AssetFamilyTileTest, ABodyWithoutAMaskTakesItsFirstCarColourInEveryPass) {
    const Point3D colour(0.8f, 0.8f, 0.8f);
    static const float kBlock[9] = {1.0f, 0.25f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    struct Pass {
        Effect::TechniqueType type;
        bool deferred;
    };
    for (const Pass& pass : {Pass{Effect::TT_FORWARD, false}, Pass{Effect::TT_DEFERRED, true}}) {
        SCOPED_TRACE(pass.deferred ? "G-buffer" : "forward");
        const Effect::TechniqueType type = pass.type;
        auto of = [type] { return techniqueOf(gfx::GetEffect("AssetVehicleEffect"), type, QS_MEDIUM); };
        auto body = [&](const float* block) {
            return albedo(colour, [block](TileSession&, EffectParams& p) {
                p.Set(EffectParams::FLOAT_PARAM_4, 1.0f);
                p.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0, 0, 0));
                if (block) p.Set(EffectParams::VOID_PARAM_1, const_cast<float*>(block));
            });
        };
        TileImage plain, painted;
        if (!tile(of, body(nullptr), plain, pass.deferred)) GTEST_SKIP() << "no GPU device";
        ASSERT_TRUE(tile(of, body(kBlock), painted, pass.deferred));
        Point3D sumPlain, sumPainted;
        const int pixels = forSphere(painted, [&](int x, int y, const Point3D&) {
            sumPlain += plain.at(x, y);
            sumPainted += painted.at(x, y);
        });
        ASSERT_GT(pixels, TileView::kSize * TileView::kSize / 8);
        EXPECT_GT(sumPlain.y / pixels, 0.1f);
        EXPECT_NEAR(sumPainted.x / sumPlain.x, kBlock[0], 0.05f);
        EXPECT_NEAR(sumPainted.y / sumPlain.y, kBlock[1], 0.05f);
        EXPECT_NEAR(sumPainted.z / sumPlain.z, kBlock[2], 0.05f);
    }
}

TEST_F(AssetFamilyTileTest, EmissiveShowsItsTextureWhateverTheLight) {
    const Point3D glow(0.9f, 0.4f, 0.1f);
    auto lit = [&](const Point3D& sun, const Point3D& ambient) {
        return albedo(glow, [sun, ambient](TileSession& session, EffectParams&) {
            session.lighting().sun_colour = sun;
            session.lighting().ambient = ambient;
        });
    };
    TileImage bright, dark;
    if (!tile(forwardOf("AssetEmissiveEffect"), lit(Point3D(1, 1, 1), Point3D(0.4f, 0.4f, 0.4f)), bright))
        GTEST_SKIP() << "no GPU device";
    ASSERT_TRUE(tile(forwardOf("AssetEmissiveEffect"), lit(Point3D(0, 0, 0), Point3D(0, 0, 0)), dark));
    expectBothTilesGlow(bright, dark, glow);
}

// In the G-buffer the colour mask marks the glowing part; with the emissive
// material id there the lighting pass adds the albedo unlit.
TEST_F(AssetFamilyTileTest, EmissiveGBufferGlowIgnoresTheLightToo) {
    const Point3D glow(0.2f, 0.7f, 0.5f);
    auto lit = [&](const Point3D& sun, const Point3D& ambient) {
        return albedo(glow, [sun, ambient](TileSession& session, EffectParams& p) {
            session.lighting().sun_colour = sun;
            session.lighting().ambient = ambient;
            p.Set(EffectParams::TEXTURE_PARAM_4, session.solidTexture(Point3D(1, 1, 1)).get());
            p.Set(EffectParams::FLOAT_PARAM_1, deferredMaterialId("EMISSIVE_MATERIAL"));
        });
    };
    auto deferredOf = [] { return techniqueOf(gfx::GetEffect("AssetEmissiveEffect"), Effect::TT_DEFERRED, QS_MEDIUM); };
    TileImage bright, dark;
    if (!tile(deferredOf, lit(Point3D(1, 1, 1), Point3D(0.4f, 0.4f, 0.4f)), bright, true))
        GTEST_SKIP() << "no GPU device";
    ASSERT_TRUE(tile(deferredOf, lit(Point3D(0, 0, 0), Point3D(0, 0, 0)), dark, true));
    expectBothTilesGlow(bright, dark, glow);
}

TEST_F(AssetFamilyTileTest, GlassIsBlendedOverWhatLiesBehindIt) {
    const Point3D behind(0.1f, 0.3f, 0.9f);
    auto faded = [&](float fade) {
        return albedo(Point3D(0.9f, 0.9f, 0.2f), [fade, behind](TileSession& session, EffectParams& p) {
            p.Set(EffectParams::FLOAT_PARAM_3, fade);
            ref_ptr<BackdropEntity> backdrop(new BackdropEntity());
            backdrop->technique_ = techniqueOf(gfx::GetEffect("AssetEmissiveEffect"), Effect::TT_FORWARD, QS_MEDIUM);
            backdrop->chunk_ = session.chunkOf(Shape::Box);
            backdrop->params_.Set(EffectParams::TEXTURE_PARAM_0, session.solidTexture(behind).get());
            session.graphics()->addEntity(ref_ptr<AbstractEntity>(backdrop.get()));
        });
    };
    TileImage solid, blended;
    if (!tile(forwardOf("AssetGlassEffect"), faded(1.0f), solid)) GTEST_SKIP() << "no GPU device";
    ASSERT_TRUE(tile(forwardOf("AssetGlassEffect"), faded(0.5f), blended));
    // The backdrop fills the frame around the pane.
    EXPECT_LE(channelDistance(solid.at(0, 0), behind), 2.0f * kStep);
    EXPECT_LE(channelDistance(blended.at(0, 0), behind), 2.0f * kStep);
    const TileView view;
    float worst = 0.0f, lift = 0.0f;
    // Where the pane faces the eye its Fresnel reflection (and so its extra opacity) is negligible.
    const int pixels = forSphere(
        solid,
        [&](int x, int y, const Point3D& hit) {
            Point3D toEye = view.eye - hit;
            toEye.normalize();
            if (hit.dot(toEye) < 0.7f) return;
            const Point3D expected = solid.at(x, y) * 0.5f + behind * 0.5f;
            worst = std::fmax(worst, channelDistance(blended.at(x, y), expected));
            lift = std::fmax(lift, channelDistance(solid.at(x, y), behind));
        },
        0.5f);
    ASSERT_GT(pixels, 50);
    // The opaque pane hides the backdrop; at half opacity it shows it half.
    EXPECT_GT(lift, 0.3f);
    EXPECT_LE(worst, 3.0f * kStep);
}

TEST_F(AssetFamilyTileTest, TheReflectionLodKeepsNothingBelowTheMirrorHeight) {
    constexpr float kMirrorHeight = 0.2f;
    const Prepare mirrored = albedo(Point3D(0.7f, 0.7f, 0.7f), [](TileSession& session, EffectParams&) {
        if (auto* jobs = dynamic_cast<RenderjobEngine*>(session.graphics()->getRenderjobEngine()))
            jobs->setReflectionClipValue(kMirrorHeight);
    });
    TileImage clipped, whole;
    if (!tile(registered("AssetLodTechnique(true)"), mirrored, clipped)) GTEST_SKIP() << "no GPU device";
    ASSERT_TRUE(tile(registered(AssetLodEffect::kForwardKey), mirrored, whole));
    const Point3D backdrop = whole.at(0, 0);
    int below = 0, above = 0, kept = 0, dropped = 0, unclipped = 0;
    forSphere(whole, [&](int x, int y, const Point3D& hit) {
        // Keep off the cut, where a pixel centre and the traced point may fall apart.
        if (std::fabs(hit.y - kMirrorHeight) < 0.05f) return;
        if (channelDistance(whole.at(x, y), backdrop) > 4.0f * kStep) ++unclipped;
        if (hit.y < kMirrorHeight) {
            ++below;
            if (channelDistance(clipped.at(x, y), backdrop) <= 2.0f * kStep) ++dropped;
        } else {
            ++above;
            if (channelDistance(clipped.at(x, y), whole.at(x, y)) <= 2.0f * kStep) ++kept;
        }
    });
    ASSERT_GT(below, 50);
    ASSERT_GT(above, 50);
    EXPECT_EQ(dropped, below);
    EXPECT_EQ(kept, above);
    // The forward LOD, even while a mirror height is set, never clips.
    EXPECT_EQ(unclipped, below + above);
}

// Every technique the families keep at either quality builds its shader on the
// GPU device, in the deferred engine where the G-buffer techniques are kept.
TEST_F(AssetFamilyTileTest, EveryFamilyShaderBuildsOnTheGpuDevice) {
    if (!startSession(true, registerEveryFamilyEffect)) GTEST_SKIP() << "no GPU device: " << session_->failure();
    int checked = 0;
    for (ETechniqueQualityType quality : {QS_MEDIUM, QS_LOW}) {
        gfx::SetEffectTechniqueQualityType(quality);
        gfx::ReInit();
        for (const char* name : {"AssetCustomColorEffect",
                                 "AssetDefaultStaticLightEffect",
                                 "AssetEmissiveEffect",
                                 "AssetEmissiveFullEffect",
                                 "AssetEmissiveCustomColorEffect",
                                 "AssetEmissiveReflectionEffect",
                                 "AssetEmissiveTransparentEffect",
                                 "AssetEmissiveTransparentMotionEffect",
                                 "AssetEmissiveVolumeTransparentEffect",
                                 "AssetEmissiveCameraAlignedEffect",
                                 "AssetEmissiveFluidEffect",
                                 "AssetGlassEffect",
                                 "AssetGlassMorphEffect",
                                 "AssetGlassNormalEffect",
                                 "AssetGlassNormalMorphEffect",
                                 "AssetTransparentEffect",
                                 "AssetIceEffect",
                                 "AssetIceFullEffect",
                                 "AssetLodEffect",
                                 "AssetBoundEffect",
                                 "AssetGlowEffect"}) {
            Effect* effect = gfx::GetEffect(name);
            ASSERT_NE(effect, nullptr) << name;
            for (int type = 0; type < Effect::kNumTechniqueTypes; ++type) {
                for (Technique* t : effect->getCandidates(static_cast<Effect::TechniqueType>(type))) {
                    auto* shaded = dynamic_cast<AbstractShaderTechnique*>(t);
                    ASSERT_NE(shaded, nullptr) << name;
                    if (!shaded->isInited()) shaded->Init();
                    EXPECT_TRUE(shaded->getShader()) << name << " type " << type << " " << t->getRegisteredName();
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 40);
}

}  // namespace
