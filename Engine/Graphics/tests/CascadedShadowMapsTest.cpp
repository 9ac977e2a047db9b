// The sun's cascades on the reference device: the atlas, the fitting rules,
// the depth jobs they queue, the shadow matrices they publish, and the
// frame pass over the viewports. Projections are checked against glm.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/mat4x4.hpp>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/RenderProfiler.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/Texture2XBox.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/AbstractHeightField.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/CascadedShadowMaps.h"
#include "Graphics/gfx/ShadowDepthMask.h"
#include "Graphics/gfx/ShadowMapEngine.h"
#include "Graphics/gfx/techniques/lights/FullScreenLightTechniques.h"
#include "Graphics/tests/RenderTargetFloats.h"

namespace {

constexpr int kSmallResolution = 64;
const Point3D kSunDown(0.0f, -1.0f, 0.0f);

class ViewCamera : public AbstractCamera {
public:
    ViewCamera() : AbstractCamera("shadow_test_view") {}
    void FrameMove(const FrameContext&) override {}
};

// A camera at the position looking along +z (its forward row is -z), with a 90 degree square lens.
ref_ptr<AbstractCamera> lookingAlongZ(const Point3D& position) {
    ref_ptr<ViewCamera> camera = new ViewCamera();
    camera->setPerspective(90.0f, 1.0f, 0.5f, 1000.0f);
    matrix_t m;
    m.setSideways(Point3D(1.0f, 0.0f, 0.0f));
    m.setUpward(Point3D(0.0f, 1.0f, 0.0f));
    m.setForward(Point3D(0.0f, 0.0f, -1.0f));
    m.setTrans(position);
    camera->SetCameraMatrix(m);
    camera->CalculateFrustumFromProjectionMatrix();
    return ref_ptr<AbstractCamera>(camera.get());
}

// A camera at the eye looking along the unit direction, level, with a 60 degree lens.
ref_ptr<ViewCamera> lookingAlong(const Point3D& eye, const Point3D& direction) {
    matrix_t frame;
    frame.makeLookAt(eye, Point3D(0.0f, 1.0f, 0.0f), eye + direction);
    ref_ptr<ViewCamera> view = new ViewCamera();
    view->setPerspective(60.0f, 1.5f, 0.5f, 1000.0f);
    view->SetCameraMatrix(frame);
    view->CalculateFrustumFromProjectionMatrix();
    return view;
}

Point3D textureCoords(const matrix_t& m, const Point3D& p) {
    const Point4D h = m.transform4D(p);
    return Point3D(h.x / h.w, h.y / h.w, h.z / h.w);
}

std::vector<SceneRenderJob*> shadowJobs(Scene3D& scene) {
    std::vector<SceneRenderJob*> out;
    for (SceneRenderJob* job : scene.getQueuedJobs(Scene3D::RJS_DEFAULT)) {
        if (job->kind_ == SceneRenderJob::KIND_SHADOW_MAP) out.push_back(job);
    }
    return out;
}

class CascadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
        gfx_ = std::make_unique<GraphicsEngine>();
        RendererXBox* renderer = new RendererXBox();
        gfx_->setRenderer(renderer);
        ASSERT_TRUE(renderer->initialize(64, 64, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_HIGH, false,
                                         false, false));
        cameras_ = std::make_unique<CameraEngine>(GraphicsEngine::kMaxViewports);
        scene().setCameraEngine(cameras_.get());
        gfx::GetNumEffects();
    }
    void TearDown() override {
        if (gfx_) scene().clearRenderJobs();
        engine_.reset();
        cascades_.reset();
        environment_.reset();
        gfx_.reset();
        cameras_.reset();
        gfx::Shutdown();
        platform::d3d9::clearDeviceKind();
    }
    Scene3D& scene() { return *gfx_->getScene3D(); }
    AbstractRenderer* renderer() { return gfx_->getRenderer(); }
    CascadedShadowMaps& cascades(int resolution = kSmallResolution) {
        cascades_ = std::make_unique<CascadedShadowMaps>();
        EXPECT_TRUE(cascades_->init(renderer(), resolution));
        return *cascades_;
    }

    // The cascades' jobs for a view tilted down and aside under a slanted sun; empty where the update fails.
    std::vector<SceneRenderJob*> tiltedViewJobs(CascadedShadowMaps& maps, ref_ptr<ViewCamera>& view) {
        view = lookingAlong(Point3D(3.0f, 2.0f, -5.0f), Point3D(0.6f, -0.1f, 0.8f) * (1.0f / std::sqrt(1.01f)));
        Point3D sun(0.3f, -0.8f, 0.2f);
        sun.normalize();
        if (!maps.update(scene(), sun, view.get(), 0)) return {};
        return shadowJobs(scene());
    }

    // The eight corners of the view's slice that a cascade's partition shadows.
    static void sliceCorners(const ViewCamera& view, const CSMPartition& partition, Point3D corners[8]) {
        const matrix_t& pose = view.GetCameraMatrix();
        AbstractCamera::CalculateFrustumPoints(view.getPosition(), -pose.getForward(), pose.getSideways(),
                                               pose.getUpward(), view.getFOV(), view.getAspectRatio(), partition.near_,
                                               partition.far_, corners);
    }

    std::unique_ptr<GraphicsEngine> gfx_;
    std::unique_ptr<CameraEngine> cameras_;
    std::unique_ptr<CascadedShadowMaps> cascades_;
    std::unique_ptr<ShadowMapEngine> engine_;
    std::unique_ptr<Environment> environment_;
};

TEST(TextureSpaceMatrix, MapsClipCornersToTextureCorners) {
    matrix_t out;
    makeTextureSpaceMatrix(out, matrix_t::IDENTITY, matrix_t::IDENTITY);
    const Point3D a = out * Point3D(-1.0f, 1.0f, 0.25f);
    const Point3D b = out * Point3D(1.0f, -1.0f, 0.5f);
    EXPECT_FLOAT_EQ(a.x, 0.0f);
    EXPECT_FLOAT_EQ(a.y, 0.0f);
    EXPECT_FLOAT_EQ(a.z, 0.25f);
    EXPECT_FLOAT_EQ(b.x, 1.0f);
    EXPECT_FLOAT_EQ(b.y, 1.0f);
    EXPECT_FLOAT_EQ(b.z, 0.5f);
}

TEST(TextureSpaceMatrix, AppliesWorldThenViewThenProjection) {
    matrix_t world;
    world.setTrans(1.0f, 0.0f, 0.0f);
    matrix_t view;
    view.setScale(0.5f);
    matrix_t projection;
    projection.setTrans(0.0f, 0.0f, 0.25f);
    matrix_t out;
    makeTextureSpaceMatrix(out, world, view, projection);
    // (1, 2, 0) -> world (2, 2, 0) -> view (1, 1, 0) -> clip (1, 1, 0.25) -> texture (1, 0, 0.25).
    const Point3D p = out * Point3D(1.0f, 2.0f, 0.0f);
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.y, 0.0f, 1e-6f);
    EXPECT_NEAR(p.z, 0.25f, 1e-6f);
}

TEST(CascadeFitting, WindowGrowsAtOnceAndShrinksOutsideTheBand) {
    const struct {
        float extent;
        float stored;
    } steps[] = {{100.0f, 105.0f}, {100.0f, 105.0f}, {96.0f, 105.0f}, {95.0f, 99.75f}, {106.0f, 111.3f}};
    float stored = 0.0f;
    for (const auto& step : steps) {
        stored = CascadedShadowMapRenderer::stabiliseExtent(stored, step.extent);
        EXPECT_NEAR(stored, step.stored, 1e-4f) << "extent " << step.extent;
    }
}

TEST(CascadeFitting, SnapOffsetsMoveOntoTheThreeCellGrid) {
    const struct {
        float projected;
        float offset;
    } cases[] = {{100.5f, (99.0f - 100.5f) / 512.0f}, {-1.0f, (-3.0f + 1.0f) / 512.0f}, {99.0f, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(CascadedShadowMapRenderer::snapOffset(c.projected), c.offset) << c.projected;
    }
}

TEST(CascadeFitting, AnchorMovesOnlyBeyondThreeHundredUnits) {
    const Point3D anchor(10.0f, 0.0f, 0.0f);
    const Point3D near(10.0f, 0.0f, 299.9f);
    const Point3D far(10.0f, 0.0f, 300.1f);
    EXPECT_TRUE(CascadedShadowMapRenderer::updateAnchor(anchor, near).compare(anchor));
    EXPECT_TRUE(CascadedShadowMapRenderer::updateAnchor(anchor, far).compare(far));
}

TEST(CascadeFitting, LightBasisIsOrthonormalForEveryDirection) {
    const float nan = std::nanf("");
    const struct {
        Point3D direction;
        bool degenerate;
    } cases[] = {
        {Point3D(0.0f, -1.0f, 0.0f), false}, {Point3D(0.3f, -1.0f, 0.2f), false}, {Point3D(1.0f, 0.0f, 0.0f), false},
        {Point3D(-4.0f, 0.0f, 0.0f), false}, {Point3D(0.0f, 0.0f, 0.0f), true},   {Point3D(nan, 1.0f, 0.0f), true},
    };
    for (const auto& c : cases) {
        bool degenerate = !c.degenerate;
        const matrix_t m = CascadedShadowMapRenderer::lightBasis(c.direction, &degenerate);
        EXPECT_EQ(degenerate, c.degenerate);
        const Point3D rows[3] = {m.getSidewaysFast(), m.getUpwardFast(), m.getForwardFast()};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(rows[i].mag_exact(), 1.0f, 1e-5f) << "row " << i;
            for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(VectorDot(rows[i], rows[j]), 0.0f, 1e-5f);
        }
        // Every basis has the handedness of the ordinary one.
        EXPECT_NEAR(VectorDot(rows[0].cross(rows[1]), rows[2]), -1.0f, 1e-5f);
        const Point3D looking = -rows[2];
        const Point3D expected = c.degenerate ? Point3D(0.0f, -1.0f, 0.0f) : c.direction.getNormalized();
        EXPECT_TRUE(looking.compare(expected, 1e-5f));
    }
}

TEST_F(CascadeTest, AtlasHoldsThreeCascadesAndAMapPerViewport) {
    CascadedShadowMaps& maps = cascades(1024);
    ref_ptr<CascadedShadowMapRenderer> r = maps.getRenderer();
    ASSERT_TRUE(r->getTarget());
    const RenderTargetDesc& desc = r->getTarget()->getDesc();
    EXPECT_EQ(desc.width, 3072u);
    EXPECT_EQ(desc.height, 1024u);
    EXPECT_EQ(desc.color_format, Texture::FORMAT_R32F);
    EXPECT_TRUE(desc.has_depth);
    EXPECT_STREQ(desc.name, "cascaded shadow map");
    ASSERT_EQ(maps.getCount(), 3);
    const ViewportDesc& second = maps.getPartitions()[1]->viewport_;
    EXPECT_EQ(std::lround(second.x * desc.width), 1024);
    EXPECT_EQ(std::lround((second.x + second.width) * desc.width) - 1, 2047);
    // Split-screen players 2 to 4 get maps of their own, before and after a frame.
    std::set<Texture*> maps0;
    for (int job = 0; job < EffectTools::kNumJobs; ++job) {
        Effect::Tools()->setCurrentJobIndex(job);
        ref_ptr<Texture> map = Effect::Tools()->getJobShadowMap(0);
        ASSERT_TRUE(map) << "job " << job;
        maps0.insert(map.get());
    }
    EXPECT_EQ(maps0.size(), 4u);
    Effect::Tools()->setCurrentJobIndex(0);
}

TEST_F(CascadeTest, UpdateQueuesThreeDepthJobsAndRefreshesTheArrays) {
    CascadedShadowMaps& maps = cascades();
    ref_ptr<AbstractCamera> view = lookingAlongZ(Point3D(5.0f, 2.0f, -3.0f));
    ASSERT_TRUE(maps.update(scene(), kSunDown, view.get(), 2));
    EXPECT_EQ(maps.getSplitDistances(), (std::vector<float>{16.0f, 80.0f, 256.0f}));
    ASSERT_EQ(maps.getAtlasOffsets().size(), 3u);
    EXPECT_FLOAT_EQ(maps.getAtlasOffsets()[0], 0.0f);
    EXPECT_FLOAT_EQ(maps.getAtlasOffsets()[1], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(maps.getAtlasOffsets()[2], 2.0f / 3.0f);

    const std::vector<SceneRenderJob*> jobs = shadowJobs(scene());
    ASSERT_EQ(jobs.size(), 3u);
    const float biasW[3] = {0.0173f, 0.025f, 0.025f};
    Effect::Tools()->setCurrentJobIndex(2);
    for (int i = 0; i < 3; ++i) {
        const SceneRenderJob& job = *jobs[static_cast<size_t>(i)];
        EXPECT_EQ(job.viewport_index_, 2);
        EXPECT_EQ(job.color_index_, 2);
        EXPECT_EQ(job.target_.get(), maps.getRenderer()->getTarget().get());
        // Within the cascade's third of the atlas, in the texels the viewport truncates to.
        const int atlasWidth = maps.getRenderer()->getAtlasWidth();
        const int left = static_cast<int>(job.viewport_.x * atlasWidth);
        EXPECT_GE(left, i * kSmallResolution);
        EXPECT_LE(left + static_cast<int>(job.viewport_.width * atlasWidth), (i + 1) * kSmallResolution);
        // The first cascade clears the whole atlas for all three.
        EXPECT_EQ(job.clear_, i == 0);
        EXPECT_EQ(job.clear_whole_target_, i == 0);
        EXPECT_FLOAT_EQ(job.clear_color_[0], 1.0f);
        // The bias the depth techniques add, A + B w with w = 1, is the partition's offset and w factor as a
        // distance along the light: the shadow matrix's depth step over one metre along the light measures it.
        const Point3D at(5.0f, 0.0f, 10.0f);
        const float depthPerMetre =
            std::fabs(textureCoords(job.job_matrix_, at + kSunDown).z - textureCoords(job.job_matrix_, at).z);
        ASSERT_GT(depthPerMetre, 0.0f);
        const float biasMetres = (job.depth_pass_constant_a_ + job.depth_pass_constant_b_) / depthPerMetre;
        EXPECT_NEAR(biasMetres, 0.00003f + biasW[i], 1e-3f * biasW[i]) << "cascade " << i;
        EXPECT_NEAR(job.depth_pass_constant_a_ / job.depth_pass_constant_b_, 0.00003f / biasW[i], 1e-6f);
        EXPECT_EQ(job.job_matrix_slot_, i);
        EXPECT_EQ(std::memcmp(job.job_matrix_.m, Effect::Tools()->getJobMatrix(i)->m, sizeof(job.job_matrix_.m)), 0);
        EXPECT_EQ(job.camera_.get(), maps.getRenderer()->getCamera(i, 2).get());
        EXPECT_TRUE(job.camera_->getPosition().compare(view->getPosition()));
        EXPECT_STREQ(job.camera_->getTypeName().c_str(), "ShadowCascadeCam");
        // The light camera looks along the light.
        EXPECT_TRUE((-job.camera_matrix_.getForward()).compare(kSunDown, 1e-5f));
    }
    Effect::Tools()->setCurrentJobIndex(0);
}

// Fills a colour map of the atlas and its depth with one value, as an earlier frame might have left them.
void fillAtlas(AbstractRenderTarget& target, int map, float value) {
    target.setViewport(ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
    target.setCurrentTextureIndex(map);
    target.bind(true);
    target.clear(value, 0.0f, 0.0f, 0.0f);
    target.unbind(true);
}

// One clear of the whole atlas stands for the three clears of the cascades' thirds: after a frame's jobs every
// texel of the view's map is at the cleared depth, whatever was there, and another view's map is untouched.
TEST_F(CascadeTest, AFrameClearsEveryTexelOfItsViewsMapAndNoOtherMap) {
    CascadedShadowMaps& maps = cascades();
    AbstractRenderTarget& atlas = *maps.getRenderer()->getTarget();
    fillAtlas(atlas, 1, 0.25f);
    fillAtlas(atlas, 0, 0.5f);
    const std::vector<float> stale = renderTargetFloats(atlas, 1), otherBefore = renderTargetFloats(atlas, 0);
    ASSERT_EQ(stale.size(), size_t(3 * kSmallResolution) * kSmallResolution);
    ASSERT_LT(*std::max_element(stale.begin(), stale.end()), 0.5f);
    ref_ptr<AbstractCamera> view = lookingAlongZ(Point3D(5.0f, 2.0f, -3.0f));
    ASSERT_TRUE(maps.update(scene(), kSunDown, view.get(), 1));
    ASSERT_EQ(shadowJobs(scene()).size(), 3u);
    scene().executeRenderJobs();
    Effect::setEffectType(Effect::TT_FORWARD);
    const std::vector<float> cleared = renderTargetFloats(atlas, 1);
    ASSERT_EQ(cleared.size(), stale.size());
    EXPECT_EQ(std::count(cleared.begin(), cleared.end(), 1.0f), static_cast<long>(cleared.size()));
    EXPECT_EQ(renderTargetFloats(atlas, 0), otherBefore);
    Effect::Tools()->setCurrentJobIndex(0);
}

// Camera at the origin looking along +z, sun straight down: a slice from n to
// f spans x in [-f, f], z in [n, f], height in [-f, f], so each cascade's
// window, depth and reach are known in closed form.
TEST_F(CascadeTest, ProjectionsAgreeWithAnIndependentOrthographicMatrix) {
    CascadedShadowMaps& maps = cascades();
    ref_ptr<AbstractCamera> view = lookingAlongZ(Point3D(0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(maps.update(scene(), kSunDown, view.get(), 0));
    const std::vector<SceneRenderJob*> jobs = shadowJobs(scene());
    ASSERT_EQ(jobs.size(), 3u);
    const float shadowDistance = 256.0f;
    for (int i = 0; i < 3; ++i) {
        const CSMPartition& p = *maps.getPartitions()[static_cast<size_t>(i)];
        const float n = p.near_, f = p.far_;
        const float width = 1.05f * 2.0f * f;
        const float height = 1.05f * (f - n);
        const float depth = 2.0f * f;
        const float reach = std::hypot(shadowDistance - f, 0.5f * shadowDistance - 0.5f * (n + f));
        const float farDist = depth + 200.0f + reach;
        const glm::mat4 expected =
            glm::orthoLH_ZO(-0.5f * width, 0.5f * width, -0.5f * height, 0.5f * height, 0.0f, farDist);
        const matrix_t& got = jobs[static_cast<size_t>(i)]->projection_;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(got(r, c), expected[r][c], 1e-5f) << "cascade " << i << " at " << r << "," << c;
            }
        }
        // The slice's centre falls inside the cascade's texture.
        const Point3D centre(0.0f, 0.0f, 0.5f * (n + f));
        const Point3D uv = textureCoords(jobs[static_cast<size_t>(i)]->job_matrix_, centre);
        EXPECT_GT(uv.x, 0.0f);
        EXPECT_LT(uv.x, 1.0f);
        EXPECT_GT(uv.y, 0.0f);
        EXPECT_LT(uv.y, 1.0f);
    }
}

// Each cascade's camera carries the side of its texels across the light, the finer of its window's two: the
// terrain draws no finer ground than its texels can hold.
TEST_F(CascadeTest, EachCascadeCameraCarriesTheFinerSideOfItsTexels) {
    CascadedShadowMaps& maps = cascades();
    ref_ptr<AbstractCamera> view = lookingAlongZ(Point3D(0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(maps.update(scene(), kSunDown, view.get(), 0));
    const float size = static_cast<float>(maps.getRenderer()->getCascadeSize());
    ASSERT_GT(size, 0.0f);
    for (int i = 0; i < 3; ++i) {
        const CSMPartition& p = *maps.getPartitions()[static_cast<size_t>(i)];
        // The window's sides, as the independent projection above has them.
        const float width = 1.05f * 2.0f * p.far_;
        const float height = 1.05f * (p.far_ - p.near_);
        const ref_ptr<ShadowCascadeCam> camera = maps.getRenderer()->getCamera(i);
        ASSERT_TRUE(camera);
        EXPECT_NEAR(camera->getTexelSize(), std::min(width, height) / size, 1e-4f * width / size) << "cascade " << i;
    }
}

// The corners seen along the light (x across, y up, a window of 16 texels of one unit round the axis) give the
// texels round them, rounded out and widened by the margin, rows counted from the top; the window bounds them.
TEST(CascadeFitting, ReadRectHoldsTheCornersWidenedAndRoundedOutWithinTheWindow) {
    using Rect = CascadedShadowMapRenderer::TexelRect;
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        Point3D low, high;
        float margin;
        Rect expected;
    } cases[] = {
        {"between texels", Point3D(-2.5f, -1.0f, 3.0f), Point3D(3.2f, 4.0f, -7.0f), 0.0f, {5, 12, 4, 9}},
        {"on texel edges", Point3D(-2.0f, -1.0f, 0.0f), Point3D(3.0f, 4.0f, 0.0f), 0.0f, {6, 11, 4, 9}},
        {"widened", Point3D(-2.5f, -1.0f, 3.0f), Point3D(3.2f, 4.0f, -7.0f), 1.0f, {4, 13, 3, 10}},
        {"one point", Point3D(0.5f, 0.5f, 0.0f), Point3D(0.5f, 0.5f, 0.0f), 0.0f, {8, 9, 7, 8}},
        {"past the window", Point3D(-30.0f, -2.0f, 0.0f), Point3D(1.0f, 30.0f, 0.0f), 0.5f, {0, 10, 0, 11}},
        {"not finite", Point3D(-inf, 0.0f, 0.0f), Point3D(1.0f, 1.0f, 0.0f), 0.0f, {0, 16, 0, 16}},
    };
    matrix_t identity;
    for (const auto& c : cases) {
        const Point3D corners[4] = {c.low, c.high, Point3D(c.low.x, c.high.y, c.low.z),
                                    Point3D(c.high.x, c.low.y, c.high.z)};
        const Rect got = CascadedShadowMapRenderer::readRect(corners, 4, identity, 8.0f, 8.0f, 16, c.margin);
        EXPECT_EQ(got.column0, c.expected.column0) << c.name;
        EXPECT_EQ(got.column1, c.expected.column1) << c.name;
        EXPECT_EQ(got.row0, c.expected.row0) << c.name;
        EXPECT_EQ(got.row1, c.expected.row1) << c.name;
    }
    // The light view places the corners: moved one unit right, the rectangle moves a texel.
    matrix_t right;
    right.setTrans(1.0f, 0.0f, 0.0f);
    const Point3D corners[2] = {Point3D(-2.5f, -1.0f, 0.0f), Point3D(3.2f, 4.0f, 0.0f)};
    const Rect moved = CascadedShadowMapRenderer::readRect(corners, 2, right, 8.0f, 8.0f, 16, 0.0f);
    EXPECT_EQ(moved.column0, 6);
    EXPECT_EQ(moved.column1, 13);
    // A window of no texels has no rectangle.
    EXPECT_TRUE(CascadedShadowMapRenderer::readRect(corners, 2, identity, 8.0f, 8.0f, 0, 0.0f).empty());
}

// A rectangle's viewport truncates to its texels in every place of a wide atlas, and its projection puts a point
// where the whole window's puts it, at the same depth.
TEST(CascadeFitting, ARectanglesViewportAndProjectionKeepEveryPointsTexel) {
    const int size = 1024, atlas = 3 * size;
    const ViewportDesc third{2.0f / 3.0f, 0.0f, 1.0f / 3.0f, 1.0f, 0.0f, 1.0f};
    for (int c0 = 0; c0 < size; c0 += 37) {
        for (int w = 1; c0 + w <= size; w += 101) {
            const CascadedShadowMapRenderer::TexelRect rect{c0, c0 + w, size - w, size};
            const ViewportDesc v = CascadedShadowMapRenderer::rectViewport(third, rect, atlas, size);
            ASSERT_EQ(static_cast<int>(v.x * atlas), 2 * size + c0);
            ASSERT_EQ(static_cast<int>(v.width * atlas), w);
            ASSERT_EQ(static_cast<int>(v.y * size), size - w);
            ASSERT_EQ(static_cast<int>(v.height * size), w);
        }
    }
    const glm::mat4 window = glm::orthoLH_ZO(-20.0f, 20.0f, -10.0f, 10.0f, 0.0f, 300.0f);
    matrix_t projection;
    std::memcpy(projection.m, &window[0][0], sizeof projection.m);
    const CascadedShadowMapRenderer::TexelRect rect{100, 612, 300, 1000};
    const matrix_t crop = CascadedShadowMapRenderer::cropProjection(projection, rect, size);
    for (const Point3D& p : {Point3D(-15.0f, 3.0f, 10.0f), Point3D(0.1f, -9.0f, 250.0f), Point3D(-0.2f, 0.0f, 1.0f)}) {
        const Point4D a = projection.transform4D(p), b = crop.transform4D(p);
        // Texels across from the window's left and down from its top.
        const float column = (a.x / a.w + 1.0f) * 0.5f * size, row = (1.0f - a.y / a.w) * 0.5f * size;
        const float cropColumn = rect.column0 + (b.x / b.w + 1.0f) * 0.5f * (rect.column1 - rect.column0);
        const float cropRow = rect.row0 + (1.0f - b.y / b.w) * 0.5f * (rect.row1 - rect.row0);
        EXPECT_NEAR(cropColumn, column, 1e-3f);
        EXPECT_NEAR(cropRow, row, 1e-3f);
        EXPECT_FLOAT_EQ(b.z / b.w, a.z / a.w);
    }
    const CascadedShadowMapRenderer::TexelRect none{5, 5, 0, 10};
    EXPECT_EQ(std::memcmp(CascadedShadowMapRenderer::cropProjection(projection, none, size).m, projection.m,
                          sizeof projection.m),
              0);
}

// A tilted view under a slanted sun: each cascade draws a rectangle smaller than its window, and every point of its
// slice, and a margin of texels round it, falls inside it on the texel the lookup's matrix reads it from.
TEST_F(CascadeTest, EachCascadeDrawsOnlyTheTexelsItsSliceIsReadFrom) {
    const int size = 1024;
    CascadedShadowMaps& maps = cascades(size);
    ref_ptr<ViewCamera> view;
    const std::vector<SceneRenderJob*> jobs = tiltedViewJobs(maps, view);
    ASSERT_EQ(jobs.size(), 3u);
    const int atlas = maps.getRenderer()->getAtlasWidth();
    for (int i = 0; i < 3; ++i) {
        const SceneRenderJob& job = *jobs[static_cast<size_t>(i)];
        const int x = static_cast<int>(job.viewport_.x * atlas), w = static_cast<int>(job.viewport_.width * atlas);
        const int y = static_cast<int>(job.viewport_.y * size), h = static_cast<int>(job.viewport_.height * size);
        EXPECT_GE(x, i * size) << "cascade " << i;
        EXPECT_LE(x + w, (i + 1) * size) << "cascade " << i;
        EXPECT_GE(y, 0) << "cascade " << i;
        EXPECT_LE(y + h, size) << "cascade " << i;
        EXPECT_LT(static_cast<long>(w) * h, static_cast<long>(size) * size * 95 / 100) << "cascade " << i;
        matrix_t lightView;
        MatrixInverse(lightView, job.camera_matrix_);
        Point3D corners[8];
        sliceCorners(*view, *maps.getPartitions()[static_cast<size_t>(i)], corners);
        Point3D centre;
        for (const Point3D& c : corners) centre += c * 0.125f;
        for (const Point3D& c : corners) {
            for (float toward : {0.0f, 0.3f}) {
                const Point3D q = c + (centre - c) * toward;
                // Where the lookup reads it: atlas texels across, rows down.
                const Point3D t = textureCoords(job.job_matrix_, q);
                const float column = static_cast<float>(i * size) + t.x * size, row = t.y * size;
                // Where the job draws it.
                const Point4D clip = job.projection_.transform4D(lightView * q);
                const float drawnColumn = x + (clip.x / clip.w + 1.0f) * 0.5f * w;
                const float drawnRow = y + (1.0f - clip.y / clip.w) * 0.5f * h;
                EXPECT_NEAR(drawnColumn, column, 0.01f) << "cascade " << i;
                EXPECT_NEAR(drawnRow, row, 0.01f) << "cascade " << i;
                // The lookup's reach round the point lies inside, unless the window ends first.
                const float reach = 2.0f;
                if (column - reach > i * size) {
                    EXPECT_GE(column - reach, x) << "cascade " << i;
                }
                if (column + reach < (i + 1) * size) {
                    EXPECT_LE(column + reach, x + w) << "cascade " << i;
                }
                if (row - reach > 0.0f) {
                    EXPECT_GE(row - reach, y) << "cascade " << i;
                }
                if (row + reach < size) {
                    EXPECT_LE(row + reach, y + h) << "cascade " << i;
                }
            }
        }
    }
}

// Whether (x, y) lies inside one of the clip-space triangles, edges counted in.
bool underMask(const std::vector<Point3D>& triangles, float x, float y) {
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const Point3D& a = triangles[t];
        const Point3D& b = triangles[t + 1];
        const Point3D& c = triangles[t + 2];
        const auto edge = [&](const Point3D& p, const Point3D& q) {
            return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
        };
        const float e0 = edge(a, b), e1 = edge(b, c), e2 = edge(c, a);
        if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) return true;
    }
    return false;
}

// Walls along a light straight down the z axis, seen through a view that takes world x and y to clip x and y: the
// mask covers every point of the clip square beyond one of the walls, none inside them all, and lies on the near
// plane; an inside point the walls do not hold, or too few walls, give no mask.
TEST(ShadowDepthMask, TheTrianglesCoverWhatLiesBeyondAWallAndNothingInsideThemAll) {
    const Point3D light(0.0f, 0.0f, 1.0f);
    const matrix_t flat;
    const auto plane = [](float nx, float ny, float w) {
        const float l = std::sqrt(nx * nx + ny * ny);
        return Point4D(nx / l, ny / l, 0.0f, w);
    };
    const struct {
        const char* name;
        std::vector<Point4D> walls;
    } cases[] = {
        {"a square of half 0.5", {plane(1, 0, 0.5f), plane(-1, 0, 0.5f), plane(0, 1, 0.5f), plane(0, -1, 0.5f)}},
        {"a slanted triangle off the centre", {plane(1, 0.3f, 0.2f), plane(-0.7f, 1, 0.6f), plane(-0.4f, -1, 0.9f)}},
        {"walls beyond the square on two sides",
         {plane(1, 0, 3.0f), plane(-1, 0, 0.25f), plane(0, 1, 0.9f), plane(0, -1, 2.5f)}},
    };
    for (const auto& c : cases) {
        const Point3D inside(0.0f, 0.0f, 0.0f);
        const std::vector<Point3D> mask = shadow_depth_mask::outsideWalls(c.walls, light, flat, inside);
        ASSERT_FALSE(mask.empty()) << c.name;
        ASSERT_EQ(mask.size() % 3, 0u) << c.name;
        for (const Point3D& v : mask) EXPECT_EQ(v.z, 0.0f) << c.name;
        int beyond = 0, within = 0;
        for (int i = 0; i <= 40; ++i)
            for (int j = 0; j <= 40; ++j) {
                const float x = -1.0f + i * 0.05f, y = -1.0f + j * 0.05f;
                float nearest = 1e9f;
                for (const Point4D& w : c.walls) nearest = std::min(nearest, w.x * x + w.y * y + w.w);
                // Points on a wall's line may fall either way.
                if (std::fabs(nearest) < 1e-4f) continue;
                const bool outside = nearest < 0.0f;
                (outside ? beyond : within)++;
                EXPECT_EQ(underMask(mask, x, y), outside) << c.name << " at " << x << ", " << y;
            }
        EXPECT_GT(beyond, 0) << c.name;
        EXPECT_GT(within, 0) << c.name;
    }
    const std::vector<Point4D> square = cases[0].walls;
    EXPECT_TRUE(shadow_depth_mask::outsideWalls(square, light, flat, Point3D(0.9f, 0.0f, 0.0f)).empty());
    EXPECT_TRUE(shadow_depth_mask::outsideWalls({square[0], square[1]}, light, flat, Point3D()).empty());
}

// The cascades of a tilted view under a slanted sun each carry a mask: it covers part of the job's rectangle, and
// no point of the slice, nor one within the lookup's reach of it, lies beneath it.
TEST_F(CascadeTest, EachCascadeMasksOnlyWhatItsSliceNeverReads) {
    const int size = 1024;
    CascadedShadowMaps& maps = cascades(size);
    ref_ptr<ViewCamera> view;
    const std::vector<SceneRenderJob*> jobs = tiltedViewJobs(maps, view);
    ASSERT_EQ(jobs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const SceneRenderJob& job = *jobs[static_cast<size_t>(i)];
        ASSERT_FALSE(job.depth_mask_.empty()) << "cascade " << i;
        matrix_t lightView;
        MatrixInverse(lightView, job.camera_matrix_);
        Point3D corners[8];
        sliceCorners(*view, *maps.getPartitions()[static_cast<size_t>(i)], corners);
        // Two texels of the rectangle in clip units: the lookup's reach of a gather and a little more.
        const float w = job.viewport_.width * maps.getRenderer()->getAtlasWidth();
        const float reach = 2.0f * 2.0f / w;
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b)
                for (float t : {0.0f, 0.25f, 0.5f}) {
                    const Point3D q = corners[a] + (corners[b] - corners[a]) * t;
                    const Point4D clip = job.projection_.transform4D(lightView * q);
                    for (const float dx : {-reach, 0.0f, reach})
                        for (const float dy : {-reach, 0.0f, reach}) {
                            EXPECT_FALSE(underMask(job.depth_mask_, clip.x / clip.w + dx, clip.y / clip.w + dy))
                                << "cascade " << i << ", corners " << a << " and " << b;
                        }
                }
        int covered = 0;
        for (int gx = 0; gx <= 20; ++gx)
            for (int gy = 0; gy <= 20; ++gy) covered += underMask(job.depth_mask_, -1 + gx * 0.1f, -1 + gy * 0.1f);
        EXPECT_GT(covered, 20) << "cascade " << i << ": the mask covers almost nothing of its rectangle";
    }
}

// The mask drawn over the left half of the screen: a later draw at any depth is refused there and drawn elsewhere,
// the mask writes no colour, and the states it sets are back as they were.
TEST_F(CascadeTest, TheMaskRefusesLaterDrawsBeneathItWritesNoColourAndKeepsTheStates) {
    auto* xbox = dynamic_cast<RendererXBox*>(renderer());
    ASSERT_NE(xbox, nullptr);
    IDirect3DDevice9* device = xbox->getDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    const D3DCOLOR blue = 0xFF0000FF, white = 0xFFFFFFFF;
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, blue, 1.0f, 0), D3D_OK);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    const std::vector<Point3D> left = {Point3D(-1, -1, 0), Point3D(0, -1, 0), Point3D(0, 1, 0),
                                       Point3D(-1, -1, 0), Point3D(0, 1, 0),  Point3D(-1, 1, 0)};
    ASSERT_TRUE(shadow_depth_mask::draw(device, left));
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } kept[] = {{D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                {D3DRS_CULLMODE, D3DCULL_CCW},
                {D3DRS_COLORWRITEENABLE, 0xF},
                {D3DRS_ZENABLE, D3DZB_TRUE}};
    for (const auto& k : kept) {
        DWORD value = 0;
        ASSERT_EQ(platform::d3d9::heldRenderState(device, k.state, &value), D3D_OK);
        EXPECT_EQ(value, k.value) << "state " << k.state;
    }
    // A quad over the whole screen, halfway into the depth.
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR colour;
    };
    static const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    device->SetVertexDeclaration(declaration);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const float edge = 64.0f - 0.5f;
    const Vertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1.0f, white},
                            {edge, -0.5f, 0.5f, 1.0f, white},
                            {-0.5f, edge, 0.5f, 1.0f, white},
                            {edge, edge, 0.5f, 1.0f, white}};
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    device->EndScene();
    declaration->Release();
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    IDirect3DSurface9* plain = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(back, plain), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(plain->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            if (x == 31 || x == 32) continue;
            D3DCOLOR c = 0;
            std::memcpy(&c, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
            wrong += (c & 0xFFFFFF) != ((x < 32 ? blue : white) & 0xFFFFFF);
        }
    plain->UnlockRect();
    plain->Release();
    back->Release();
    EXPECT_EQ(wrong, 0) << "pixels neither the cleared colour beneath the mask nor the quad's beside it";
}

// Every point of a slice, seen by a tilted camera under a slanted sun, lies
// inside its cascade: texture coordinates in 0..1 and a depth in 0..1 once
// the matrix's z is negated (the depth job's view looks the other way).
// A square of corners seen from straight above: its outline's walls keep what lies over the square or within the
// margin of it, whatever its height, and drop what lies beyond; corners without an area give no walls.
TEST(CascadeFitting, CasterWallsHoldTheOutlineAndTheMarginRoundIt) {
    const matrix_t down = CascadedShadowMapRenderer::lightBasis(kSunDown);
    const Point3D square[8] = {Point3D(-1, 0, -1), Point3D(1, 0, -1),   Point3D(1, 0, 1),   Point3D(-1, 0, 1),
                               Point3D(0, 5, 0),   Point3D(0.5f, 0, 0), Point3D(-1, 0, -1), Point3D(1, 2, 1)};
    ref_ptr<ShadowCascadeCam> camera = new ShadowCascadeCam();
    camera->setCasterWalls(CascadedShadowMapRenderer::casterWalls(square, 8, down, 0.5f));
    EXPECT_EQ(camera->getCasterWalls().size(), 4u);
    const struct {
        Point3D centre;
        bool kept;
    } boxes[] = {{Point3D(0, 0, 0), true},        {Point3D(0, 300, 0), true},     {Point3D(1.4f, -50, 0), true},
                 {Point3D(-1.4f, 0, 1.4f), true}, {Point3D(1.8f, 0, 0), false},   {Point3D(0, 0, -1.8f), false},
                 {Point3D(-9, 0, 0), false},      {Point3D(1.8f, 9, 1.8f), false}};
    for (const auto& b : boxes) {
        AABB box;
        box.Set(b.centre, 0.2f, 0.2f, 0.2f);
        EXPECT_EQ(camera->mayShadowSlice(box), b.kept) << b.centre.x << ", " << b.centre.y << ", " << b.centre.z;
    }
    // Along a line, or all in one point, the outline has no area: nothing is dropped.
    const Point3D line[3] = {Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(2, 0, 0)};
    EXPECT_TRUE(CascadedShadowMapRenderer::casterWalls(line, 3, down, 0.5f).empty());
    EXPECT_TRUE(CascadedShadowMapRenderer::casterWalls(square, 2, down, 0.5f).empty());
    camera->setCasterWalls({});
    AABB far;
    far.Set(Point3D(-900, 0, 900), 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(camera->mayShadowSlice(far));
}

// A slice from 16 to 80 units ahead of an eye 2 units over flat ground at height 0, with a 60 degree square lens
// looking along +z: each caster is kept when the light carries its shadow, from it down to the ground, into the
// slice, and dropped when the shadow stays before the slice's near face or beyond its far face. A ground that is
// not known leaves the shadow endless; a cliff under the shadow lets it reach further than the ground under the
// caster would.
TEST(CascadeFitting, TheSliceKeepsTheCastersWhoseShadowTheLightCarriesIntoIt) {
    const Point3D eye(0.0f, 2.0f, 0.0f);
    Point3D slice[8];
    AbstractCamera::CalculateFrustumPoints(eye, Point3D(0, 0, 1), Point3D(1, 0, 0), Point3D(0, 1, 0), 60.0f, 1.0f,
                                           16.0f, 80.0f, slice);
    const std::vector<Point4D> faces = CascadedShadowMapRenderer::sliceFaces(slice, 0.5f);
    EXPECT_EQ(faces.size(), 6u);
    const ShadowCascadeCam::GroundFloor flat = [](float, float, float, float, float& lowest) {
        lowest = 0.0f;
        return true;
    };
    const ShadowCascadeCam::GroundFloor unknown = [](float, float, float, float, float&) { return false; };
    // Flat ground up to z = 12, a cliff down to -50 beyond.
    const ShadowCascadeCam::GroundFloor cliff = [](float, float, float, float maxZ, float& lowest) {
        lowest = maxZ > 12.0f ? -50.0f : 0.0f;
        return true;
    };
    const Point3D towardsEye = Point3D(0.0f, -1.0f, -1.0f).getNormalized();
    const Point3D awayFromEye = Point3D(0.0f, -1.0f, 1.0f).getNormalized();
    const struct {
        const char* what;
        Point3D centre;
        Point3D light;
        const ShadowCascadeCam::GroundFloor* ground;
        bool kept;
    } casters[] = {
        {"inside the slice", Point3D(0, 1, 40), towardsEye, &flat, true},
        {"inside the slice, the ground unknown", Point3D(3, 1, 60), awayFromEye, &unknown, true},
        {"beyond the far face, its shadow reaching back", Point3D(0, 20, 90), towardsEye, &flat, true},
        {"beyond the far face, its shadow short of it", Point3D(0, 1, 90), towardsEye, &flat, false},
        {"beyond the far face, its shadow going on", Point3D(0, 20, 90), awayFromEye, &flat, false},
        {"before the near face, its shadow falling back", Point3D(0, 1, 8), towardsEye, &flat, false},
        {"before the near face, its shadow short of it", Point3D(0, 1, 8), awayFromEye, &flat, false},
        {"before the near face, the ground unknown", Point3D(0, 1, 8), awayFromEye, &unknown, true},
        {"high above before the near face, a long shadow", Point3D(0, 30, 8), awayFromEye, &flat, true},
        {"high above beyond the far face, a long shadow", Point3D(0, 60, 130), towardsEye, &flat, true},
        {"over a cliff before the near face", Point3D(0, 3, 11), awayFromEye, &cliff, true},
        {"before the cliff and the near face", Point3D(0, 1, 4), awayFromEye, &cliff, false},
    };
    for (const auto& c : casters) {
        ref_ptr<ShadowCascadeCam> camera = new ShadowCascadeCam();
        camera->setSliceSweep(faces, c.light, *c.ground);
        AABB box;
        box.Set(c.centre, 0.4f, 0.4f, 0.4f);
        EXPECT_EQ(camera->mayShadowSlice(box), c.kept) << c.what;
    }
    // A slice from the eye has no near face; corners that are not finite give no faces.
    Point3D first[8];
    AbstractCamera::CalculateFrustumPoints(eye, Point3D(0, 0, 1), Point3D(1, 0, 0), Point3D(0, 1, 0), 60.0f, 1.0f, 0.0f,
                                           16.0f, first);
    EXPECT_EQ(CascadedShadowMapRenderer::sliceFaces(first, 0.5f).size(), 5u);
    first[3].x = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(CascadedShadowMapRenderer::sliceFaces(first, 0.5f).empty());
    float lowest = 0.0f;
    EXPECT_FALSE(CascadedShadowMapRenderer::lowestTerrainGround(-1.0f, -1.0f, 1.0f, 1.0f, lowest));
}

// A terrain that is nothing but its height field.
class HeightFieldTerrain : public AbstractTerrain {
public:
    ENTITY_TYPE_OPERATIONS(HeightFieldTerrain)
    void Init(const char*) override {}
    void Render() override {}
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    AbstractHeightField* getHeightField() override { return &field_; }

    HeightFieldT<float*> field_{129, 129};
};

// The lowest ground of a rectangle is the lowest height sample over it and a coarse chunk's step round it, read
// from the current terrain; off the grid, over too many samples or without a terrain it is not known.
TEST_F(CascadeTest, TheLowestGroundIsTheTerrainsLowestSampleRoundTheRectangle) {
    AbstractTerrain* saved = AbstractTerrain::current_terrain_;
    ref_ptr<HeightFieldTerrain> terrain = new HeightFieldTerrain();
    AbstractTerrain::current_terrain_ = terrain.get();
    // Samples a unit apart from -64 to 64 on both axes, all at 5 but one at -3 at x = 30, z = 0.
    terrain->field_.setVertexSpacing(1.0f);
    terrain->field_.setCenter(Point3D(0.0f, 0.0f, 0.0f));
    for (uint32_t r = 0; r < 129; ++r) {
        for (uint32_t c = 0; c < 129; ++c) terrain->field_.setHeightAt(c, r, 5.0f);
    }
    terrain->field_.setHeightAt(94, 64, -3.0f);
    const struct {
        float minX, minZ, maxX, maxZ;
        bool known;
        float lowest;
    } rects[] = {{-2, -2, 2, 2, true, 5.0f},     {10, -1, 12, 1, true, 5.0f},   {14, -1, 15, 1, true, -3.0f},
                 {40, 10, 44, 14, true, -3.0f},  {50, 20, 52, 22, false, 0.0f}, {60, -1, 62, 1, false, 0.0f},
                 {-40, -40, 40, 40, false, 0.0f}};
    for (const auto& r : rects) {
        float lowest = 0.0f;
        const bool known = CascadedShadowMapRenderer::lowestTerrainGround(r.minX, r.minZ, r.maxX, r.maxZ, lowest);
        EXPECT_EQ(known, r.known) << r.minX << ", " << r.minZ;
        if (known && r.known) {
            EXPECT_FLOAT_EQ(lowest, r.lowest) << r.minX << ", " << r.minZ;
        }
    }
    AbstractTerrain::current_terrain_ = saved;
    terrain = nullptr;
}

// The part of a slice over a height: the corners above it and where the edges cross it, all at or above it.
TEST(CascadeFitting, ThePartOfASliceAboveAHeightHoldsItsCornersAboveAndTheEdgesCrossings) {
    Point3D slice[8];
    AbstractCamera::CalculateFrustumPoints(Point3D(0, 2, 0), Point3D(0, 0, 1), Point3D(1, 0, 0), Point3D(0, 1, 0),
                                           60.0f, 1.0f, 16.0f, 80.0f, slice);
    const std::vector<Point3D> above = CascadedShadowMapRenderer::sliceAbove(slice, 0.0f);
    // The four upper corners, and the four side edges of the near and far quads crossing the ground.
    ASSERT_EQ(above.size(), 8u);
    int onGround = 0;
    for (const Point3D& p : above) {
        EXPECT_GE(p.y, -1e-4f);
        onGround += std::fabs(p.y) < 1e-4f;
    }
    EXPECT_EQ(onGround, 4);
    EXPECT_EQ(CascadedShadowMapRenderer::sliceAbove(slice, -100.0f).size(), 8u);
    EXPECT_TRUE(CascadedShadowMapRenderer::sliceAbove(slice, 100.0f).empty());
    EXPECT_TRUE(CascadedShadowMapRenderer::sliceAbove(slice, std::numeric_limits<float>::quiet_NaN()).empty());
}

// Over flat ground a level view's slices reach far under it, where no lit pixel lies: under a sun from the side
// each cascade draws fewer texels than it does without the ground, and still every point of its slice at or above
// the ground on the texel the lookup reads it from, with the lookup's reach round it.
TEST_F(CascadeTest, ACascadeOverTheGroundDrawsOnlyTheTexelsOfItsSliceAboveIt) {
    const int size = 1024;
    CascadedShadowMaps& maps = cascades(size);
    const ref_ptr<ViewCamera> view = lookingAlong(Point3D(0.0f, 2.0f, 0.0f), Point3D(0.0f, 0.0f, 1.0f));
    const Point3D sun = Point3D(1.0f, -1.0f, 0.2f).getNormalized();
    struct Drawn {
        ViewportDesc viewport_;
        matrix_t job_matrix_;
    };
    const auto areas = [&](std::vector<Drawn>& jobs) {
        jobs.clear();
        EXPECT_TRUE(maps.update(scene(), sun, view.get(), 0));
        for (SceneRenderJob* job : shadowJobs(scene())) jobs.push_back({job->viewport_, job->job_matrix_});
        scene().clearRenderJobs();
    };
    std::vector<Drawn> without, with;
    areas(without);
    AbstractTerrain* saved = AbstractTerrain::current_terrain_;
    ref_ptr<HeightFieldTerrain> terrain = new HeightFieldTerrain();
    terrain->field_.resize(257, 257);
    terrain->field_.setVertexSpacing(4.0f);
    terrain->field_.setCenter(Point3D(0.0f, 0.0f, 0.0f));
    for (uint32_t r = 0; r < 257; ++r) {
        for (uint32_t c = 0; c < 257; ++c) terrain->field_.setHeightAt(c, r, 0.0f);
    }
    AbstractTerrain::current_terrain_ = terrain.get();
    areas(with);
    AbstractTerrain::current_terrain_ = saved;
    ASSERT_EQ(without.size(), 3u);
    ASSERT_EQ(with.size(), 3u);
    const int atlas = maps.getRenderer()->getAtlasWidth();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "cascade " << i);
        const Drawn& job = with[static_cast<size_t>(i)];
        const auto area = [&](const Drawn& j) {
            return static_cast<double>(j.viewport_.width * atlas) * static_cast<double>(j.viewport_.height * size);
        };
        EXPECT_LT(area(job), 0.9 * area(without[static_cast<size_t>(i)]));
        const float x = job.viewport_.x * atlas, w = job.viewport_.width * atlas;
        const float y = job.viewport_.y * size, h = job.viewport_.height * size;
        Point3D corners[8];
        sliceCorners(*view, *maps.getPartitions()[static_cast<size_t>(i)], corners);
        std::vector<Point3D> points = CascadedShadowMapRenderer::sliceAbove(corners, 0.0f);
        ASSERT_GE(points.size(), 4u);
        const size_t n = points.size();
        for (size_t a = 0; a < n; ++a) {
            for (size_t b = a + 1; b < n; ++b) points.push_back((points[a] + points[b]) * 0.5f);
        }
        for (const Point3D& q : points) {
            const Point3D t = textureCoords(job.job_matrix_, q);
            const float column = static_cast<float>(i * size) + t.x * size, row = t.y * size;
            // The lookup's reach round the point lies inside, unless the window ends first.
            const float reach = 2.0f;
            if (column - reach > i * size) {
                EXPECT_GE(column - reach, x);
            }
            if (column + reach < (i + 1) * size) {
                EXPECT_LE(column + reach, x + w);
            }
            if (row - reach > 0.0f) {
                EXPECT_GE(row - reach, y);
            }
            if (row + reach < size) {
                EXPECT_LE(row + reach, y + h);
            }
        }
    }
}

// Each cascade camera keeps every caster over its slice, however far up the light it stands, and drops what
// casts only elsewhere: the view reads a cascade only for points of its own slice.
TEST_F(CascadeTest, EachCascadeCameraKeepsOnlyTheCastersOfItsSlice) {
    CascadedShadowMaps& maps = cascades();
    const Point3D eye(10.0f, 3.0f, -4.0f);
    const Point3D looks[3] = {Point3D(0, 0, 1), Point3D(0.6f, -0.1f, -0.8f), Point3D(-1, 0.2f, 0)};
    const Point3D suns[3] = {kSunDown, Point3D(0.3f, -1.0f, 0.4f), Point3D(-0.8f, -0.5f, 0.1f)};
    for (const Point3D& sun : suns) {
        const Point3D toSun = -sun.getNormalized();
        for (const Point3D& look : looks) {
            const Point3D direction = look.getNormalized();
            ref_ptr<ViewCamera> view = lookingAlong(eye, direction);
            ASSERT_TRUE(maps.update(scene(), sun, view.get(), 0));
            const Point3D side = view->GetCameraMatrix().getSideways();
            for (int i = 0; i < CascadedShadowMaps::kPartitionCount; ++i) {
                SCOPED_TRACE(testing::Message() << "cascade " << i);
                const CSMPartition& partition = *maps.getPartitions()[static_cast<size_t>(i)];
                const ref_ptr<ShadowCascadeCam> camera = maps.getRenderer()->getCamera(i);
                ASSERT_GE(camera->getCasterWalls().size(), 3u);
                const float middle = 0.5f * (partition.near_ + partition.far_);
                for (const float up : {0.0f, 20.0f, 150.0f}) {
                    for (const float across : {-0.4f, 0.0f, 0.4f}) {
                        AABB caster;
                        caster.Set(eye + direction * middle + side * (across * middle) + toSun * up, 0.1f, 0.1f, 0.1f);
                        EXPECT_TRUE(camera->mayShadowSlice(caster)) << "up " << up << ", across " << across;
                    }
                }
                // Under a sun straight overhead nothing casts onto a slice from behind the eye, nor from the
                // ground of the first slice onto the last.
                if (sun.compare(kSunDown)) {
                    AABB behind, first;
                    behind.Set(eye - direction * 100.0f, 0.1f, 0.1f, 0.1f);
                    first.Set(eye + direction * 8.0f, 0.1f, 0.1f, 0.1f);
                    EXPECT_FALSE(camera->mayShadowSlice(behind));
                    if (i == CascadedShadowMaps::kPartitionCount - 1) {
                        EXPECT_FALSE(camera->mayShadowSlice(first));
                    }
                }
            }
            scene().clearRenderJobs();
        }
    }
}

TEST_F(CascadeTest, EveryPointOfASliceFallsInsideItsCascade) {
    CascadedShadowMaps& maps = cascades();
    ref_ptr<ViewCamera> view = new ViewCamera();
    view->setPerspective(60.0f, 16.0f / 9.0f, 1.0f, 200.0f);
    const Point3D eye(0.0f, 11.0f, 16.0f);
    Point3D back = eye - Point3D(0.0f, 0.0f, -6.0f);
    back.normalize();
    Point3D side = Point3D(0.0f, 1.0f, 0.0f).cross(back);
    side.normalize();
    matrix_t pose;
    pose.setSideways(side);
    pose.setUpward(back.cross(side));
    pose.setForward(back);
    pose.setTrans(eye);
    view->SetCameraMatrix(pose);
    view->CalculateFrustumFromProjectionMatrix();
    Point3D sun(0.3f, -0.8f, 0.2f);
    sun.normalize();
    ASSERT_TRUE(maps.update(scene(), sun, view.get(), 0));
    const std::vector<SceneRenderJob*> jobs = shadowJobs(scene());
    ASSERT_EQ(jobs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const CSMPartition& p = *maps.getPartitions()[static_cast<size_t>(i)];
        Point3D corners[8];
        AbstractCamera::CalculateFrustumPoints(eye, -back, pose.getSideways(), pose.getUpward(), 60.0f, 16.0f / 9.0f,
                                               p.near_, p.far_, corners);
        Point3D centre;
        for (const Point3D& c : corners) centre += c * 0.125f;
        for (const Point3D& c : corners) {
            for (float toward : {0.01f, 0.5f}) {
                const Point3D q = c + (centre - c) * toward;
                const Point3D t = textureCoords(jobs[static_cast<size_t>(i)]->job_matrix_, q);
                EXPECT_GE(t.x, 0.0f) << "cascade " << i;
                EXPECT_LE(t.x, 1.0f) << "cascade " << i;
                EXPECT_GE(t.y, 0.0f) << "cascade " << i;
                EXPECT_LE(t.y, 1.0f) << "cascade " << i;
                EXPECT_GE(-t.z, 0.0f) << "cascade " << i;
                EXPECT_LE(-t.z, 1.0f) << "cascade " << i;
            }
        }
    }
}

// Casters in the middle of every slice, for a view looking along each axis
// and suns from several sides: each cascade camera keeps the caster of its
// own slice and drops one placed behind it, towards the sun.
TEST_F(CascadeTest, EveryCascadeCameraSeesTheMiddleOfItsSlice) {
    CascadedShadowMaps& maps = cascades();
    const Point3D looks[6] = {Point3D(1, 0, 0),  Point3D(-1, 0, 0),      Point3D(0, 0.2f, 1),
                              Point3D(0, 0, -1), Point3D(0.6f, 0, 0.8f), Point3D(-0.6f, -0.1f, -0.8f)};
    const Point3D suns[3] = {kSunDown, Point3D(0.3f, -1.0f, 0.4f), Point3D(-0.8f, -0.5f, 0.1f)};
    const Point3D eye(10.0f, 3.0f, -4.0f);
    for (const Point3D& sun : suns) {
        for (const Point3D& look : looks) {
            const Point3D direction = look.getNormalized();
            ref_ptr<ViewCamera> view = lookingAlong(eye, direction);
            ASSERT_TRUE((-view->GetCameraMatrix().getForward()).getNormalized().compare(direction, 1e-4f));
            ASSERT_TRUE(maps.update(scene(), sun, view.get(), 0));
            for (int i = 0; i < CascadedShadowMaps::kPartitionCount; ++i) {
                const ref_ptr<CSMPartition>& partition = maps.getPartitions()[static_cast<size_t>(i)];
                const ref_ptr<ShadowCascadeCam> camera = maps.getRenderer()->getCamera(i);
                AABB caster;
                caster.Set(eye + direction * (0.5f * (partition->near_ + partition->far_)), 1.0f, 1.0f, 1.0f);
                EXPECT_EQ(camera->getFrustum().AABBInFrustum(caster), Frustum::CULL_INSIDE) << "cascade " << i;
                EXPECT_EQ(camera->AABBInFrustum(caster), AbstractCamera::CULL_INSIDE) << "cascade " << i;
                // Behind the light camera, further towards the sun.
                const matrix_t& light = camera->GetCameraMatrix();
                AABB behind;
                behind.Set(light.getTrans() + light.getForward().getNormalized() * 50.0f, 1.0f, 1.0f, 1.0f);
                EXPECT_EQ(camera->getFrustum().AABBInFrustum(behind), Frustum::CULL_OUTSIDE) << "cascade " << i;
            }
            scene().clearRenderJobs();
        }
    }
}

TEST_F(CascadeTest, AnchorStaysOnTheTexelGridWhileTheCameraMoves) {
    CascadedShadowMaps& maps = cascades();
    const Point3D sun(0.3f, -1.0f, 0.4f);
    ref_ptr<AbstractCamera> view = lookingAlongZ(Point3D(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(maps.update(scene(), sun, view.get(), 0));
    const CascadeFitState* fit = maps.getRenderer()->getFitState(1);
    ASSERT_NE(fit, nullptr);
    const Point3D anchor = fit->anchor;
    scene().clearRenderJobs();
    for (float step : {0.37f, 1.91f, 4.2f}) {
        view = lookingAlongZ(Point3D(step, 1.0f, 0.5f * step));
        ASSERT_TRUE(maps.update(scene(), sun, view.get(), 0));
        EXPECT_TRUE(maps.getRenderer()->getFitState(1)->anchor.compare(anchor));
        const std::vector<SceneRenderJob*> jobs = shadowJobs(scene());
        ASSERT_EQ(jobs.size(), 3u);
        const Point3D uv = textureCoords(jobs[1]->job_matrix_, anchor);
        for (float cells : {512.0f * uv.x, 512.0f * uv.y}) {
            EXPECT_NEAR(cells / 3.0f, std::round(cells / 3.0f), 2e-3f) << "step " << step;
        }
        scene().clearRenderJobs();
    }
}

TEST_F(CascadeTest, FittingStateBelongsToThePartitionAndEveryViewSharesIt) {
    CascadedShadowMaps& maps = cascades();
    ref_ptr<AbstractCamera> first = lookingAlongZ(Point3D(0.0f, 0.0f, 0.0f));
    ref_ptr<AbstractCamera> second = lookingAlongZ(Point3D(2000.0f, 0.0f, 0.0f));
    second->setFOV(88.0f);
    ASSERT_TRUE(maps.update(scene(), kSunDown, first.get(), 0));
    const CascadeFitState before = *maps.getRenderer()->getFitState(2);
    const std::vector<SceneRenderJob*> firstJobs = shadowJobs(scene());
    ASSERT_EQ(firstJobs.size(), 3u);
    const matrix_t firstMatrix = firstJobs[2]->job_matrix_;
    scene().clearRenderJobs();

    // The second view's slightly narrower slice lies inside the shrink band
    // of the first view's window, so its projection inherits that window; its
    // far-away face centre moves the shared anchor.
    ASSERT_TRUE(maps.update(scene(), kSunDown, second.get(), 1));
    const CascadeFitState* shared = maps.getRenderer()->getFitState(2);
    ASSERT_NE(shared, nullptr);
    EXPECT_FLOAT_EQ(shared->width, before.width);
    EXPECT_FLOAT_EQ(shared->height, before.height);
    EXPECT_FALSE(shared->anchor.compare(before.anchor));
    const std::vector<SceneRenderJob*> secondJobs = shadowJobs(scene());
    ASSERT_EQ(secondJobs.size(), 3u);
    // The window's scale terms; the depth range is the second view's own.
    EXPECT_FLOAT_EQ(secondJobs[2]->job_matrix_(0, 0), firstMatrix(0, 0));
    EXPECT_FLOAT_EQ(secondJobs[2]->job_matrix_(2, 1), firstMatrix(2, 1));
    scene().clearRenderJobs();
}

// Split screen queues every view's cascades before any is drawn: each job keeps a camera of its own view, so the
// first view's ground is culled with its own slice's frustum and walls, not the last view's.
TEST_F(CascadeTest, EachViewsJobsCullWithTheirOwnViewsCascadeCameras) {
    CascadedShadowMaps& maps = cascades();
    const Point3D eyes[2] = {Point3D(0.0f, 2.0f, 0.0f), Point3D(2000.0f, 2.0f, 0.0f)};
    ref_ptr<AbstractCamera> views[2] = {lookingAlongZ(eyes[0]), lookingAlongZ(eyes[1])};
    for (int v = 0; v < 2; ++v) ASSERT_TRUE(maps.update(scene(), kSunDown, views[v].get(), v));
    const std::vector<SceneRenderJob*> jobs = shadowJobs(scene());
    ASSERT_EQ(jobs.size(), 6u);
    std::set<const AbstractCamera*> cameras;
    for (const SceneRenderJob* job : jobs) {
        const int v = job->viewport_index_;
        ASSERT_TRUE(v == 0 || v == 1);
        const int i = job->job_matrix_slot_;
        const CSMPartition& partition = *maps.getPartitions()[static_cast<size_t>(i)];
        const auto* camera = dynamic_cast<const ShadowCascadeCam*>(job->camera_.get());
        ASSERT_NE(camera, nullptr);
        cameras.insert(camera);
        AABB own, other;
        own.Set(eyes[v] + Point3D(0.0f, 0.0f, 0.5f * (partition.near_ + partition.far_)), 0.5f, 0.5f, 0.5f);
        other.Set(eyes[1 - v] + Point3D(0.0f, 0.0f, 0.5f * (partition.near_ + partition.far_)), 0.5f, 0.5f, 0.5f);
        EXPECT_NE(camera->AABBInFrustum(own), AbstractCamera::CULL_OUTSIDE) << "view " << v << ", cascade " << i;
        EXPECT_TRUE(camera->mayShadowSlice(own)) << "view " << v << ", cascade " << i;
        EXPECT_FALSE(camera->mayShadowSlice(other)) << "view " << v << ", cascade " << i;
    }
    EXPECT_EQ(cameras.size(), 6u);
    // The renderer names each view's cameras, the first view's by default.
    for (const SceneRenderJob* job : jobs) {
        EXPECT_EQ(job->camera_.get(), maps.getRenderer()->getCamera(job->job_matrix_slot_, job->viewport_index_).get());
    }
    EXPECT_EQ(maps.getRenderer()->getCamera(1).get(), maps.getRenderer()->getCamera(1, 0).get());
    EXPECT_EQ(maps.getRenderer()->getCamera(0, CascadedShadowMapRenderer::kMaxViewports), nullptr);
    EXPECT_EQ(maps.getRenderer()->getCamera(CascadedShadowMaps::kPartitionCount, 0), nullptr);
    scene().clearRenderJobs();
}

TEST_F(CascadeTest, DegenerateLightsStillGiveFiniteMatrices) {
    CascadedShadowMaps& maps = cascades();
    ref_ptr<AbstractCamera> view = lookingAlongZ(Point3D(1.0f, 2.0f, 3.0f));
    for (const Point3D& light : {Point3D(1.0f, 0.0f, 0.0f), Point3D(0.0f, 0.0f, 0.0f)}) {
        ASSERT_TRUE(maps.update(scene(), light, view.get(), 0));
        for (SceneRenderJob* job : shadowJobs(scene())) {
            EXPECT_FALSE(job->job_matrix_.isInvalid());
            EXPECT_FALSE(job->camera_matrix_.isInvalid());
            EXPECT_FALSE(job->projection_.isInvalid());
        }
        scene().clearRenderJobs();
    }
}

// The sun's lookup takes every cascade's coordinates from the first cascade's, scaled and moved along each axis:
// the cascades of one view must share the light's basis for that to hold.
TEST_F(CascadeTest, EveryCascadeIsTheFirstScaledAndMovedAlongItsAxes) {
    CascadedShadowMaps& maps = cascades();
    ref_ptr<AbstractCamera> view = lookingAlongZ(Point3D(5.0f, 2.0f, -3.0f));
    for (const Point3D& light : {kSunDown, Point3D(0.4f, -0.7f, 0.3f), Point3D(-0.9f, -0.2f, 0.1f)}) {
        ASSERT_TRUE(maps.update(scene(), light, view.get(), 0));
        const std::vector<SceneRenderJob*> jobs = shadowJobs(scene());
        ASSERT_EQ(jobs.size(), 3u);
        const matrix_t& first = jobs[0]->job_matrix_;
        for (const SceneRenderJob* job : jobs) {
            Point3D scale, shift;
            ASSERT_TRUE(SunShadowLookup::scaledFromFirst(first, job->job_matrix_, scale, shift));
            for (const Point3D& p :
                 {Point3D(5.0f, 2.0f, 10.0f), Point3D(-20.0f, 0.0f, 60.0f), Point3D(40.0f, -3.0f, 150.0f)}) {
                const Point4D a = first.transform4D(p);
                const Point4D b = job->job_matrix_.transform4D(p);
                EXPECT_NEAR(b.x, a.x * scale.x + shift.x, 1e-4f);
                EXPECT_NEAR(b.y, a.y * scale.y + shift.y, 1e-4f);
                EXPECT_NEAR(b.z, a.z * scale.z + shift.z, 1e-4f);
            }
        }
        scene().clearRenderJobs();
    }
}

TEST(SunShadowLookupTest, OnlyAnAxisScaleAndShiftOfTheFirstCountsAsScaled) {
    matrix_t first;
    first.setTrans(0.5f, 0.25f, -0.1f);
    matrix_t scaled = first;
    scaled(0, 0) = 0.25f;
    scaled(1, 1) = 3.0f;
    scaled(3, 0) = 0.75f;
    matrix_t turned = first;  // the x axis mixes in world y
    turned(1, 0) = 0.3f;
    matrix_t projective = first;  // w depends on the point
    projective(2, 3) = 0.5f;
    matrix_t flat = first;  // the first matrix loses its x axis
    flat(0, 0) = 0.0f;
    struct Case {
        const char* name;
        const matrix_t& from;
        const matrix_t& to;
        bool scaled;
    };
    const Case cases[] = {{"itself", first, first, true},
                          {"scaled and moved", first, scaled, true},
                          {"turned", first, turned, false},
                          {"projective", first, projective, false},
                          {"projective first", projective, first, false},
                          {"first without an axis", flat, first, false},
                          {"both without it", flat, flat, true}};
    for (const Case& c : cases) {
        Point3D scale(9.0f, 9.0f, 9.0f), shift(9.0f, 9.0f, 9.0f);
        EXPECT_EQ(SunShadowLookup::scaledFromFirst(c.from, c.to, scale, shift), c.scaled) << c.name;
    }
    Point3D scale, shift;
    ASSERT_TRUE(SunShadowLookup::scaledFromFirst(first, scaled, scale, shift));
    EXPECT_FLOAT_EQ(scale.x, 0.25f);
    EXPECT_FLOAT_EQ(scale.y, 3.0f);
    EXPECT_FLOAT_EQ(scale.z, 1.0f);
    EXPECT_FLOAT_EQ(shift.x, 0.75f - 0.25f * 0.5f);
    EXPECT_FLOAT_EQ(shift.y, 0.25f - 3.0f * 0.25f);
    EXPECT_FLOAT_EQ(shift.z, 0.0f);
}

TEST_F(CascadeTest, RefusesJobIndicesWithoutAMap) {
    CascadedShadowMaps& maps = cascades();
    ref_ptr<AbstractCamera> view = lookingAlongZ(Point3D(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(maps.update(scene(), kSunDown, view.get(), 4));
    EXPECT_FALSE(maps.update(scene(), kSunDown, view.get(), -1));
    EXPECT_FALSE(maps.update(scene(), kSunDown, nullptr, 0));
    EXPECT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 0u);
}

TEST_F(CascadeTest, UnusableResolutionLeavesNoCascades) {
    for (int resolution : {0, -5}) {
        CascadedShadowMaps maps;
        EXPECT_FALSE(maps.init(renderer(), resolution));
        EXPECT_EQ(maps.getCount(), 0);
        ref_ptr<AbstractCamera> view = lookingAlongZ(Point3D(0.0f, 0.0f, 0.0f));
        EXPECT_FALSE(maps.update(scene(), kSunDown, view.get(), 0));
    }
    EXPECT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 0u);
}

TEST_F(CascadeTest, FramePassSkipsViewportsWithoutCameraOrWidth) {
    environment_ = std::make_unique<Environment>();
    environment_->SetSunLightDirectionStatic(kSunDown);
    engine_ = std::make_unique<ShadowMapEngine>(gfx_.get());
    ASSERT_TRUE(engine_->init(renderer(), kSmallResolution));
    EXPECT_EQ(engine_->getShadowMode(), 1);
    gfx_->SetViewport(0, ViewportDesc{0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f});
    gfx_->SetViewport(1, ViewportDesc{0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f});
    gfx_->SetViewport(2, ViewportDesc{0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f});
    gfx_->SetViewport(3, ViewportDesc{0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 1.0f});
    for (int i = 0; i < 3; ++i) cameras_->SetViewportCamera(i, lookingAlongZ(Point3D(10.0f * i, 0.0f, 0.0f)));
    engine_->renderShadowFrame(scene());
    const std::vector<SceneRenderJob*> jobs = shadowJobs(scene());
    ASSERT_EQ(jobs.size(), 6u);
    for (size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(jobs[i]->viewport_index_, static_cast<int>(i / 3));
    // Only the jobs whose cascades the frame queued have maps to read.
    EXPECT_TRUE(engine_->hasShadowMaps(0));
    EXPECT_TRUE(engine_->hasShadowMaps(1));
    EXPECT_FALSE(engine_->hasShadowMaps(2));
    EXPECT_FALSE(engine_->hasShadowMaps(3));
    EXPECT_FALSE(engine_->hasShadowMaps(-1));
    EXPECT_FALSE(engine_->hasShadowMaps(4));
}

TEST_F(CascadeTest, AFrameWithoutShadowViewsLeavesNoMapToRead) {
    engine_ = std::make_unique<ShadowMapEngine>(gfx_.get());
    ASSERT_TRUE(engine_->init(renderer(), kSmallResolution));
    EXPECT_EQ(ShadowMapEngine::instance(), engine_.get());
    ref_ptr<AbstractCamera> view = lookingAlongZ(Point3D(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(engine_->renderShadowMapsForCamera(scene(), kSunDown, view.get(), 3));
    EXPECT_TRUE(engine_->hasShadowMaps(3));
    EXPECT_FALSE(engine_->hasShadowMaps(0));
    engine_->skipShadowFrame();
    EXPECT_FALSE(engine_->hasShadowMaps(3));
    // A job index no map exists for is refused and marks nothing.
    EXPECT_FALSE(engine_->renderShadowMapsForCamera(scene(), kSunDown, view.get(), 4));
    EXPECT_FALSE(engine_->hasShadowMaps(4));
    engine_.reset();
    EXPECT_EQ(ShadowMapEngine::instance(), nullptr);
}

TEST_F(CascadeTest, FramePassWithoutCascadesOrSunQueuesNothing) {
    cameras_->SetViewportCamera(0, lookingAlongZ(Point3D(0.0f, 0.0f, 0.0f)));
    engine_ = std::make_unique<ShadowMapEngine>(gfx_.get());
    engine_->renderShadowFrame(scene());
    EXPECT_FALSE(engine_->renderShadowMapsForCamera(scene(), kSunDown, cameras_->GetViewportCamera(0).get(), 0));
    ASSERT_TRUE(engine_->init(renderer(), kSmallResolution));
    engine_->renderShadowFrame(scene());  // no environment: no sun
    EXPECT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 0u);
    EXPECT_TRUE(engine_->renderShadowMapsForCamera(scene(), kSunDown, cameras_->GetViewportCamera(0).get(), 3));
    EXPECT_EQ(shadowJobs(scene()).size(), 3u);
}

struct PassCount : ProfilerPassObserver {
    void passBegun(int pass) override { begun.push_back(pass); }
    void passEnded(int) override {}
    std::vector<int> begun;
};

class ShadowEngineInstallTest : public ::testing::Test {
protected:
    void SetUp() override { platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference); }
    void TearDown() override {
        if (gfx_) gfx_->Shutdown();
        gfx_.reset();
        cameras_.reset();
        environment_.reset();
        gfx::Shutdown();
        // The shadow jobs leave the depth technique type current.
        Effect::setEffectType(Effect::TT_FORWARD);
        platform::d3d9::clearDeviceKind();
    }
    std::unique_ptr<GraphicsEngine> gfx_;
    std::unique_ptr<CameraEngine> cameras_;
    std::unique_ptr<Environment> environment_;
};

TEST_F(ShadowEngineInstallTest, GraphicsEngineSetsUpTheCascadesAtStart) {
    gfx_ = std::make_unique<GraphicsEngine>();
    cameras_ = std::make_unique<CameraEngine>(GraphicsEngine::kMaxViewports);
    gfx_->getScene3D()->setCameraEngine(cameras_.get());
    ApplicationSettings settings;
    settings.resolution_width_ = 64;
    settings.resolution_height_ = 64;
    settings.use_render_thread_ = false;
    settings.use_game_deferred_effects_ = false;
    settings.shadow_map_resolution_ = kSmallResolution;
    ASSERT_TRUE(gfx_->Initialize(settings));
    auto* engine = dynamic_cast<ShadowMapEngine*>(gfx_->getShadowMapEngine());
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(engine->getCascadedShadowMaps(), nullptr);
    EXPECT_EQ(CascadedShadowMaps::instance, engine->getCascadedShadowMaps());
    EXPECT_EQ(engine->getCascadedShadowMaps()->getRenderer()->getAtlasWidth(), 3 * kSmallResolution);
    // A frame with a camera and a sun queues the cascades and draws them with the scene.
    environment_ = std::make_unique<Environment>();
    environment_->SetSunLightDirectionStatic(kSunDown);
    cameras_->SetViewportCamera(0, lookingAlongZ(Point3D(0.0f, 1.0f, 0.0f)));
    engine->renderShadowFrame(*gfx_->getScene3D());
    EXPECT_EQ(shadowJobs(*gfx_->getScene3D()).size(), 3u);
    PassCount passes;
    gfx_->getScene3D()->setPassObserver(&passes);
    gfx_->getScene3D()->executeRenderJobs();
    gfx_->getScene3D()->setPassObserver(nullptr);
    EXPECT_EQ(std::count(passes.begun.begin(), passes.begun.end(), static_cast<int>(RenderProfiler::PS_SHADOWMAP)), 1);
    EXPECT_EQ(gfx_->getScene3D()->getQueuedJobCount(Scene3D::RJS_DEFAULT), 0u);
}

}  // namespace
