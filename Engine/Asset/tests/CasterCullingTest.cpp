// The mesh scene culled from the job cameras that draw casters off the main
// view: every face camera of an environment capture and every cascade camera
// of the sun's shadow. Casters on every side must each be drawn where they lie.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "Graphics/cameras/PositionCamera.h"
#include "Asset/ms3d/M3DScene.h"
#include "Renderer/Effect.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/CascadedShadowMaps.h"
#include "Graphics/gfx/EnvironmentMapEngine.h"
#include "Scene/FrameClock.h"
#include "SceneTestSupport.h"

namespace {

constexpr int kCascadeResolution = 64;
constexpr int kFineCascadeResolution = 512;
// Entries 2 and 3 are the vertical sides. The cascade test picks its up vector by those two
// indices, so the order of this table matters.
const Point3D kSides[6] = {Point3D(1, 0, 0),  Point3D(-1, 0, 0), Point3D(0, 1, 0),
                           Point3D(0, -1, 0), Point3D(0, 0, 1),  Point3D(0, 0, -1)};

// The engine, the camera engine and the mesh scene are built anew for each test on the reference
// device. Tests add casters, run one frame move over the scene and then cull it from one job
// camera at a time through visibleFrom.
class CasterCullingTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Shutdown();
        // The device kind is chosen before the renderer is created and initialized. TearDown
        // clears it again so that the choice does not reach tests of other fixtures.
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
        gfx_ = std::make_unique<GraphicsEngine>();
        RendererXBox* renderer = new RendererXBox();
        gfx_->setRenderer(renderer);
        ASSERT_TRUE(renderer->initialize(64, 64, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_HIGH, false,
                                         false, false));
        // Scene3D receives a bare pointer to this object, so the camera engine has to outlive
        // gfx_.
        cameras_ = std::make_unique<CameraEngine>(GraphicsEngine::kMaxViewports);
        gfx_->getScene3D()->setCameraEngine(cameras_.get());
        scene_ = new M3DScene();
        scene_->setCullDistanceMutliplier(1.0f);
    }
    void TearDown() override {
        // The order matters: the scene reference goes first, the render jobs are cleared while the
        // graphics engine still exists, and the camera engine is freed after the engine that
        // points to it.
        scene_ = nullptr;
        if (gfx_) gfx_->getScene3D()->clearRenderJobs();
        gfx_.reset();
        cameras_.reset();
        gfx::Shutdown();
        platform::d3d9::clearDeviceKind();
    }
    // A caster of the scene, static or moving.
    BoxObject* addCaster(const Point3D& centre, bool isStatic) {
        ref_ptr<BoxObject> caster(new BoxObject(AABB(centre, 2.0f, 2.0f, 2.0f), 0.0f, 5000.0f));
        if (isStatic)
            scene_->addInstanceStatic(ref_ptr<M3DSceneObject>(caster.get()));
        else
            scene_->addInstanceDynamic(ref_ptr<M3DSceneObject>(caster.get()));
        // The fixture keeps a reference for the rest of the test, so the bare pointer returned
        // here stays valid after the scene itself is dropped.
        casters_.push_back(caster);
        return caster.get();
    }
    // Culls the scene from the camera and copies the keys of the visible set. The copy lets a
    // caller hold one camera's result while the next cull changes the scene's own set.
    std::vector<M3DSceneObject*> visibleFrom(AbstractCamera* camera) {
        scene_->UpdateFromCamera(camera);
        std::vector<M3DSceneObject*> out;
        for (const auto& entry : scene_->getVisible()) out.push_back(entry.first);
        return out;
    }

    std::unique_ptr<GraphicsEngine> gfx_;
    std::unique_ptr<CameraEngine> cameras_;
    ref_ptr<M3DScene> scene_;
    std::vector<ref_ptr<BoxObject>> casters_;
};

TEST_F(CasterCullingTest, AnEnvironmentCaptureDrawsEveryCasterAroundItInExactlyOneFace) {
    const Point3D at(7.0f, 8.0f, 9.0f);
    std::vector<BoxObject*> casters;
    for (const Point3D& side : kSides) {
        // Each side gets a static caster 20 units out and a moving one 40 units out. For side (1,
        // 0, 0) they lie at (27, 8, 9) and (47, 8, 9), on the axis of one face and well away from
        // the edges between faces.
        casters.push_back(addCaster(at + side * 20.0f, true));
        casters.push_back(addCaster(at + side * 40.0f, false));
    }
    scene_->FrameMoveNoPhysic(FrameClock::frame());
    EnvironmentMapEngine engine(gfx_.get(), [] { return 0.0; });
    for (bool withDestination : {true, false}) {
        SCOPED_TRACE(withDestination ? "with a destination" : "without a destination");
        // Counts in how many of the faces a caster was visible. A caster missed by all of them
        // reads as 0 through operator[], and one seen by two faces reads as 2, so both mistakes
        // fail the check for 1.
        std::map<M3DSceneObject*, int> seen;
        for (int face = 0; face < EnvironmentMapEngine::kNumFaces; ++face) {
            const unsigned index = static_cast<unsigned>(face);
            if (withDestination) {
                engine.updateEnvironmentMapFace(ref_ptr<TextureCube>(), at, index, false);
            } else {
                // The capture at a viewport's camera builds its faces this way.
                engine.getFaceCamera(face)->SetCameraMatrix(EnvironmentMapEngine::faceCameraMatrix(index, at, false));
                // The frustum is recomputed after the matrix is set; otherwise the cull could
                // still use the planes of the camera's former placement.
                engine.getFaceCamera(face)->CalculateFrustumFromProjectionMatrix();
            }
            for (M3DSceneObject* o : visibleFrom(engine.getFaceCamera(face))) ++seen[o];
        }
        gfx_->getScene3D()->clearRenderJobs();
        for (size_t i = 0; i < casters.size(); ++i) EXPECT_EQ(seen[casters[i]], 1) << "caster " << i;
    }
}

TEST_F(CasterCullingTest, EveryCascadeDrawsTheCastersOfItsSliceForAViewOnEverySide) {
    CascadedShadowMaps maps;
    ASSERT_TRUE(maps.init(gfx_->getRenderer(), kCascadeResolution));
    const Point3D eye(10.0f, 3.0f, -4.0f);
    // A caster in the middle of every slice of a view along each side.
    std::map<std::pair<int, int>, BoxObject*> casters;
    for (int side = 0; side < 6; ++side) {
        for (int i = 0; i < CascadedShadowMaps::kPartitionCount; ++i) {
            // The slice bounds are read before any call to update, so this relies on init having
            // set them already.
            const ref_ptr<CSMPartition>& partition = maps.getPartitions()[static_cast<size_t>(i)];
            // The caster sits on the view axis halfway through the slice: bounds of 10 and 30, for
            // instance, put it 20 units from the eye.
            const Point3D middle = eye + kSides[side] * (0.5f * (partition->near_ + partition->far_));
            // Static and moving casters alternate by parity. Side 0 has a static one in slice 0
            // and a moving one in slice 1, and side 1 has them the other way round, so both kinds
            // appear in each slice.
            casters[{side, i}] = addCaster(middle, (side + i) % 2 == 0);
        }
    }
    scene_->FrameMoveNoPhysic(FrameClock::frame());
    for (const Point3D& sun : {Point3D(0.0f, -1.0f, 0.0f), Point3D(0.3f, -1.0f, 0.4f), Point3D(-0.8f, -0.5f, 0.1f)}) {
        for (int side = 0; side < 6; ++side) {
            SCOPED_TRACE(testing::Message() << "view " << side);
            ref_ptr<AbstractCamera> view(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
            view->setPerspective(60.0f, 1.5f, 0.5f, 1000.0f);
            matrix_t frame;
            // A view along y cannot use y as its up vector, because the two would be parallel and
            // the look-at frame would have no sideways axis. Sides 2 and 3 take x instead.
            const Point3D up = side == 2 || side == 3 ? Point3D(1.0f, 0.0f, 0.0f) : Point3D(0.0f, 1.0f, 0.0f);
            frame.makeLookAt(eye, up, eye + kSides[side]);
            view->SetCameraMatrix(frame);
            view->CalculateFrustumFromProjectionMatrix();
            // The cascade cameras read below are fitted to this view and sun by update, so it must
            // run again for each pair.
            ASSERT_TRUE(maps.update(*gfx_->getScene3D(), sun, view.get(), 0));
            for (int i = 0; i < CascadedShadowMaps::kPartitionCount; ++i) {
                const std::vector<M3DSceneObject*> visible = visibleFrom(maps.getRenderer()->getCamera(i).get());
                int found = 0;
                // Other casters may rightly be visible too, for example one standing between the
                // sun and this slice. The count therefore covers just the caster placed in this
                // slice.
                for (M3DSceneObject* o : visible) found += o == casters[{side, i}];
                EXPECT_EQ(found, 1) << "cascade " << i;
            }
            gfx_->getScene3D()->clearRenderJobs();
        }
    }
}

// Under a sun ahead of the view its shadows fall back towards the eye: a caster low in the first slice shadows
// only that slice, so the later cascades leave it out, static or moving.
TEST_F(CasterCullingTest, TheLaterCascadesLeaveOutACasterWhoseShadowFallsOnlyOnTheFirstSlice) {
    CascadedShadowMaps maps;
    // Texels fine enough that the reach the lookup is given round a slice stays short of the first slice's casters.
    ASSERT_TRUE(maps.init(gfx_->getRenderer(), kFineCascadeResolution));
    const Point3D eye(10.0f, 3.0f, -4.0f);
    // The view looks along +z while the light travels down and towards -z. From the caster 2 below
    // the eye at depth 8, the shadow ray reaches the eye's depth 6 below it, so it runs away from
    // the deeper slices.
    const Point3D sun = Point3D(0.0f, -0.5f, -1.0f).getNormalized();
    BoxObject* low[2] = {addCaster(eye + Point3D(0.0f, -2.0f, 8.0f), true),
                         addCaster(eye + Point3D(1.0f, -2.0f, 9.0f), false)};
    scene_->FrameMoveNoPhysic(FrameClock::frame());
    ref_ptr<AbstractCamera> view(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
    view->setPerspective(60.0f, 1.5f, 0.5f, 1000.0f);
    matrix_t frame;
    frame.makeLookAt(eye, Point3D(0.0f, 1.0f, 0.0f), eye + Point3D(0.0f, 0.0f, 1.0f));
    view->SetCameraMatrix(frame);
    view->CalculateFrustumFromProjectionMatrix();
    ASSERT_TRUE(maps.update(*gfx_->getScene3D(), sun, view.get(), 0));
    for (int i = 0; i < CascadedShadowMaps::kPartitionCount; ++i) {
        std::map<M3DSceneObject*, int> seen;
        for (M3DSceneObject* o : visibleFrom(maps.getRenderer()->getCamera(i).get())) ++seen[o];
        // Absent casters read as 0 from the map, so the one expression checks presence in cascade
        // 0 and absence in the later ones.
        for (BoxObject* caster : low) EXPECT_EQ(seen[caster], i == 0 ? 1 : 0) << "cascade " << i;
    }
    gfx_->getScene3D()->clearRenderJobs();
}

}  // namespace
