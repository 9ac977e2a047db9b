// The static-lit metal techniques (plain and LOD) drawn through the frame on the GPU
// device with a baked light buffer as the lighting cooker writes it: four
// bytes a vertex, (0, ambient occlusion, sun visibility, 1). The baked terms
// shade: under the ambient light alone every channel falls to the baked
// occlusion's share of the unbaked picture, under the sun alone to the baked
// visibility's share, so the baked picture is darker but never tinted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Graphics/gfx/StaticLitObject.h"
#include "Graphics/gfx/techniques/assets/AssetMetalEffects.h"
#include "Graphics/tests/AssetTileRender.h"
#include "TestSupport/TempFolder.h"

namespace {

using namespace asset_tiles;

std::string staticLightTileMediaRoot() { return std::string(TARVISK_TEST_SOURCE_DIR) + "/../.."; }

constexpr uint8_t kOcclusionByte = 102;  // 0.4
constexpr uint8_t kSunByte = 51;         // 0.2

class BakedSphere : public StaticLitObject {
public:
    LitObjectHandle* getLitObjectHandle() const override { return nullptr; }
    ref_ptr<VertexBuffer> getStaticLightingBuffer() const override { return light_; }
    ref_ptr<VertexBuffer> light_;
};

void registerStaticLitEffects() {
    gfx::Register(new AssetMetalStaticEffect());
    gfx::Register(new AssetMetalStaticLODEffect());
}

class StaticLightTileTest : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override {
        object_.light_ = nullptr;
        mesh_ = Mesh();
        session_.reset();
        Effect::setEffectType(Effect::TT_FORWARD);
    }

    // How the sphere's instance stands: unbaked, baked, or unbaked while another instance of its base is baked (the
    // base then declares the second stream, which this instance leaves unbound).
    enum class Light { Unbaked, Baked, UnbakedBesideABakedOne };

    // The sphere as a mesh instance carries it: the mesh layout on stream 0 and, when baked, the baked colour on
    // stream 1.
    bool makeSphere(Light light) {
        static const VertexElement colour("Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_COLOR, 1);
        static const VertexDescription declaration = [] {
            VertexDescription d;
            for (const VertexElement* e : AbstractPrimitives::meshVertexLayout()->getElements()) d.addElement(e);
            d.addElement(&colour);
            return d;
        }();
        static const VertexDescription stream = [] {
            VertexDescription d;
            d.addElement(&colour);
            return d;
        }();
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        std::vector<MeshVertex> v;
        std::vector<uint16_t> idx;
        sphereGeometry(1.0f, kSphereDetail, v, idx);
        mesh_ = makeChunk(renderer, v, idx, "static-lit sphere");
        if (!mesh_) return false;
        if (light == Light::Unbaked) return true;
        mesh_.vertices->setDeclarationLayout(&declaration);
        if (light == Light::UnbakedBesideABakedOne) return true;
        object_.light_ = ref_ptr<VertexBuffer>(
            renderer->createVertexBuffer(VertexBuffer::USAGE_STATIC, "static-lit sphere light", false, 2));
        if (!object_.light_) return false;
        object_.light_->setVertexDescription(&stream);
        object_.light_->Allocate(static_cast<unsigned>(v.size()));
        auto* bytes = static_cast<uint8_t*>(object_.light_->LockVertices("static-lit sphere light"));
        if (!bytes) return false;
        for (size_t i = 0; i < v.size(); ++i) {
            const uint8_t baked[4] = {0, kOcclusionByte, kSunByte, 255};
            std::memcpy(bytes + 4 * i, baked, 4);
        }
        object_.light_->UnlockVertices();
        object_.light_->Upload(false);
        return true;
    }

    // One tile of the sphere under the given light, with or without the baked buffer.
    bool tile(const Point3D& sun, const Point3D& ambient, Light light, TileImage& out) {
        object_.light_ = nullptr;
        mesh_ = Mesh();
        session_.reset();
        session_ = std::make_unique<TileSession>(false, folder_.root() / "tiles", registerStaticLitEffects,
                                                 staticLightTileMediaRoot());
        if (!session_->ok()) return false;
        session_->lighting().sun_colour = sun;
        session_->lighting().ambient = ambient;
        if (!makeSphere(light)) return false;
        TileRequest request;
        request.technique = techniqueOf(gfx::GetEffect(GetParam()), Effect::TT_FORWARD, QS_MEDIUM);
        EXPECT_NE(request.technique, nullptr) << GetParam();
        if (!request.technique) return false;
        request.chunk = mesh_.chunk.get();
        request.params.Set(EffectParams::TEXTURE_PARAM_0, session_->solidTexture(Point3D(1.0f, 1.0f, 1.0f)).get());
        // A material without a cube-map amount: no mirrored environment over the albedo.
        request.params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0.0f, 0.0f, 0.0f));
        if (light != Light::Unbaked)
            request.params.Set(EffectParams::VOID_PARAM_0, static_cast<void*>(static_cast<LitObject*>(&object_)));
        return session_->render(request, out);
    }

    // Every pixel of the baked picture against share times the unbaked one, channel by channel; the pixels that
    // are lit enough to tell.
    int expectShare(const TileImage& plain, const TileImage& baked, float share) {
        int compared = 0;
        for (int y = 0; y < plain.height; ++y) {
            for (int x = 0; x < plain.width; ++x) {
                const Point3D p = plain.at(x, y), b = baked.at(x, y);
                if (std::fmin(p.x, std::fmin(p.y, p.z)) < 0.3f) continue;
                ++compared;
                for (int c = 0; c < 3; ++c) {
                    const float want = (&p.x)[c] * share, got = (&b.x)[c];
                    if (std::fabs(got - want) > 3.0f / 255.0f) {
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << got * 255.0f
                                      << " where " << want * 255.0f << " (" << share << " of the unbaked picture)";
                        return compared;
                    }
                }
            }
        }
        return compared;
    }

    TempFolder folder_;
    std::unique_ptr<TileSession> session_;
    Mesh mesh_;
    BakedSphere object_;
};

TEST_P(StaticLightTileTest, TheBakedOcclusionScalesTheAmbientLight) {
    const Point3D dark(0.0f, 0.0f, 0.0f), ambient(0.8f, 0.8f, 0.8f);
    TileImage plain, baked;
    if (!tile(dark, ambient, Light::Unbaked, plain)) GTEST_SKIP() << "no GPU device";
    ASSERT_TRUE(tile(dark, ambient, Light::Baked, baked));
    EXPECT_GT(expectShare(plain, baked, kOcclusionByte / 255.0f), 1000);
}

TEST_P(StaticLightTileTest, TheBakedSunVisibilityScalesTheSun) {
    const Point3D sun(0.9f, 0.9f, 0.9f), dark(0.0f, 0.0f, 0.0f);
    TileImage plain, baked;
    if (!tile(sun, dark, Light::Unbaked, plain)) GTEST_SKIP() << "no GPU device";
    ASSERT_TRUE(tile(sun, dark, Light::Baked, baked));
    EXPECT_GT(expectShare(plain, baked, kSunByte / 255.0f), 500);
}

TEST_P(StaticLightTileTest, AnUnbakedInstanceOfABakedBaseDrawsAsAnUnbakedOne) {
    const Point3D sun(0.6f, 0.6f, 0.6f), ambient(0.3f, 0.3f, 0.3f);
    TileImage plain, beside;
    if (!tile(sun, ambient, Light::Unbaked, plain)) GTEST_SKIP() << "no GPU device";
    ASSERT_TRUE(tile(sun, ambient, Light::UnbakedBesideABakedOne, beside));
    EXPECT_GT(expectShare(plain, beside, 1.0f), 1000);
}

INSTANTIATE_TEST_SUITE_P(Techniques, StaticLightTileTest,
                         ::testing::Values("AssetMetalStaticEffect", "AssetMetalStaticLODEffect"));

}  // namespace
