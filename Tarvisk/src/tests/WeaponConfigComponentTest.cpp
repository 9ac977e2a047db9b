// The weapon configuration component: what its listener reads from a
// definition, the laser's ray against the physics scene, how the beam is
// placed and bent, its light, and what the listener keeps and draws.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Asset/AssetInstance.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectParams.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/Technique.h"
#include "Renderer/GeoChunk.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/LightScene.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "TestSupport/TempFolder.h"
#include "TestSupport/LogCapture.h"
#include "Kernel/Thread.h"
#include "Tarvisk/NativeThreadOS.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"
#include "WeaponFixture.h"

namespace {

using Axis = WeaponConfigComponent::eOrientationAxis;

// The three checks are non-fatal, so a failure reports every wrong axis under the same label.
// Passing 0 as eps asks for exact equality, as the colour checks do.
void weaponConfigComponentExpectNear(const Point3D& p, float x, float y, float z, float eps, const std::string& what) {
    EXPECT_NEAR(p.x, x, eps) << what;
    EXPECT_NEAR(p.y, y, eps) << what;
    EXPECT_NEAR(p.z, z, eps) << what;
}

// A listener and an asset instance to give components to; a light scene for their lights.
class WeaponConfigListenerTest : public ::testing::Test {
protected:
    // The components are released while the light scene still exists. Members go in reverse order
    // of declaration, so the listener and the instance are destroyed before lights_.
    void TearDown() override { listener_->onReleaseComponentsFromLevel(); }
    // The newest component is the last in the listener's list. The plain pointer returned here
    // stays valid as long as the listener or the instance holds the component, so a test that
    // releases both must not use it afterwards.
    WeaponConfigComponent* create(const ComponentParamList& params) {
        ByteReader none;
        EXPECT_TRUE(listener_->onCreateComponent(instance_.get(), params, none, 0));
        return listener_->getComponents().back().get();
    }

    std::unique_ptr<LightScene> lights_ = std::make_unique<LightScene>();
    ref_ptr<AssetInstance> instance_{new AssetInstance(nullptr, matrix_t(), "gun")};
    ref_ptr<WeaponConfigComponentListener> listener_ = WeaponConfigComponentListener::createInstance();
};

TEST_F(WeaponConfigListenerTest, ParametersAreReadWithTheirDefaults) {
    // An empty parameter list shows the defaults: no laser, -1 shots before a reload and no
    // ammunition paths. The component is held both by the instance and by the listener.
    WeaponConfigComponent* plain = create({});
    EXPECT_EQ(plain->getComponentType(), AssetComponent::COMPONENT_WEAPON_CONFIG);
    EXPECT_EQ(WeaponConfigComponent::getComponentTypeStatic(), 11);
    EXPECT_TRUE(plain->needFrameMove());
    EXPECT_FALSE(plain->hasLaser());
    EXPECT_EQ(plain->getNumberOfShotsBeforeReload(), -1);
    EXPECT_TRUE(plain->getAttachedEventNodeAmmoTypes().empty());
    ASSERT_EQ(instance_->getAllComponents().size(), 1u);
    EXPECT_EQ(instance_->getAllComponents()[0].get(), plain);
    EXPECT_STREQ(listener_->getComponentName(), "WeaponConfigComponent");

    // The instance was made without an asset, so the mesh name cannot be found. The laser is still
    // created, with its end light, and a missing mesh is no reason to refuse the component.
    WeaponConfigComponent* laser = create({{"use_laser_", "-1"},
                                           {"shots_before_reload_", "3"},
                                           {"laser_orientation_axis_", "4"},
                                           {"laser_attach_mesh_name_", "laser_origin"}});
    EXPECT_TRUE(laser->hasLaser()) << "any value but 0 gives a laser";
    EXPECT_EQ(laser->getNumberOfShotsBeforeReload(), 3);
    EXPECT_FLOAT_EQ(laser->getBeamWidth(), 1.0f) << "no \"laser_scale_\": the width stays 1.0";
    EXPECT_EQ(laser->getBeamAxis(), WeaponConfigComponent::AXIS_UPWARD);
    EXPECT_EQ(laser->getAttachMeshIndex(), 0) << "no such mesh: index 0 and no mesh instance";
    EXPECT_FALSE(laser->getAttachMeshInstance());
    EXPECT_FALSE(laser->getEndParticle());
    ASSERT_TRUE(laser->getEndLight());
    EXPECT_FLOAT_EQ(laser->getEndLight()->getRadius(), 0.5f);
    EXPECT_EQ(listener_->getComponents().size(), 2u);
}

// The numbers are tried from 0 upwards. With 0 and 2 given, the search ends at the missing 1 and
// gives one path; with 1 alone it ends at once and gives none. An empty value still counts as
// present, so the search goes on to the next number. A value is cut at its first space.
TEST_F(WeaponConfigListenerTest, AmmunitionPathsStopAtTheFirstMissingNumberAndSkipEmptyValues) {
    const struct {
        ComponentParamList params;
        std::vector<std::string> paths;
    } cases[] = {
        {{{"AttachedEventNode_ammo_types_0", "nodes/a.tscene"}, {"AttachedEventNode_ammo_types_2", "nodes/c"}},
         {"nodes/a.tscene"}},
        {{{"AttachedEventNode_ammo_types_0", ""}, {"AttachedEventNode_ammo_types_1", "nodes/b.tscene"}},
         {"nodes/b.tscene"}},
        {{{"AttachedEventNode_ammo_types_0", "nodes/a.tscene trailing words"}}, {"nodes/a.tscene"}},
        {{{"AttachedEventNode_ammo_types_1", "nodes/b.tscene"}}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(create(c.params)->getAttachedEventNodeAmmoTypes(), c.paths);
}

// A refused parameter does not refuse the component: it is created with the width left at 1.0 and
// without the texture or particle. Not a number, infinity and a negative width are turned down,
// and so are paths that climb out of the media folder or start at the root.
TEST_F(WeaponConfigListenerTest, BadNumbersAndNamesLeavingTheMediaAreRefusedAndLogged) {
    const struct {
        ComponentParamList params;
        const char* logged;
    } cases[] = {
        {{{"use_laser_", "1"}, {"laser_scale_", "nan"}}, "laser_scale_"},
        {{{"use_laser_", "1"}, {"laser_scale_", "inf"}}, "laser_scale_"},
        {{{"use_laser_", "1"}, {"laser_scale_", "-0.5"}}, "laser_scale_"},
        {{{"use_laser_", "1"}, {"laser_texture_", "../../etc/beam.dds"}}, "laser_texture_"},
        {{{"use_laser_", "1"}, {"laser_texture_", "/etc/beam.dds"}}, "laser_texture_"},
        {{{"use_laser_", "1"}, {"laser_particle_", "../outside.pfx"}}, "laser_particle_"},
    };
    for (const auto& c : cases) {
        // The capture is made anew for each case, so a line logged by an earlier case cannot
        // satisfy this check.
        LogCapture log;
        WeaponConfigComponent* component = create(c.params);
        EXPECT_TRUE(log.has({c.logged})) << c.logged;
        EXPECT_FLOAT_EQ(component->getBeamWidth(), 1.0f);
        EXPECT_FALSE(component->getBeamTexture());
        EXPECT_FALSE(component->getEndParticle());
    }
    LogCapture log;
    // The counterpart to the refusals: a valid width is taken over and nothing is logged about it.
    EXPECT_FLOAT_EQ(create({{"use_laser_", "1"}, {"laser_scale_", "0.25"}})->getBeamWidth(), 0.25f);
    EXPECT_FALSE(log.has({"laser_scale_"}));
}

TEST_F(WeaponConfigListenerTest, TheLightStartsOffAndLeavesTheLightSceneWithItsComponent) {
    // The test keeps its own reference to the light, so the light outlives its component. The
    // scene must therefore drop it when the component goes, not when the last reference does.
    ref_ptr<PointLight> light = create({{"use_laser_", "1"}})->getEndLight();
    ASSERT_TRUE(light);
    EXPECT_FALSE(light->isEnabled()) << "the sight is off until the turret shows it";
    ASSERT_EQ(lights_->getDynamicLights().size(), 1u);
    EXPECT_EQ(lights_->getDynamicLights().front().get(), light.get());
    // Rendering follows only for a laser with a particle effect; this one keeps its light off.
    listener_->getComponents().back()->setEnableRendering(true);
    EXPECT_FALSE(light->isEnabled());
    EXPECT_FALSE(listener_->getComponents().back()->isRenderingEnabled());
    // Both holders have to let go of the component, the listener here and the instance on the next
    // line, before the light scene is expected to be empty.
    listener_->onReleaseComponentsFromLevel();
    instance_->removeAllComponents();
    EXPECT_TRUE(lights_->getDynamicLights().empty());
}

// Two components belong to one instance and a third to another, so releasing the first instance
// must remove both of its own and leave the third. A null instance is accepted when releasing but
// refused when creating.
TEST_F(WeaponConfigListenerTest, AReleasedInstanceTakesItsComponentsOutOfTheListener) {
    ref_ptr<AssetInstance> other(new AssetInstance(nullptr, matrix_t(), "other"));
    create({});
    create({});
    ByteReader none;
    ASSERT_TRUE(listener_->onCreateComponent(other.get(), {}, none, 0));
    WeaponConfigComponent* kept = listener_->getComponents().back().get();
    EXPECT_TRUE(listener_->onReleaseComponentsFromInstance(instance_.get()));
    ASSERT_EQ(listener_->getComponents().size(), 1u);
    EXPECT_EQ(listener_->getComponents()[0].get(), kept);
    EXPECT_TRUE(listener_->onReleaseComponentsFromInstance(nullptr));
    EXPECT_FALSE(listener_->onCreateComponent(nullptr, {}, none, 0));
}

// A laser on a one-mesh model in a physics scene.
class LaserTest : public weapon_test::WeaponFixture {
protected:
    // The physics scene of the base fixture is set up first. The model has a single mesh, so index
    // 0 is the one that place() passes.
    void SetUp() override {
        WeaponFixture::SetUp();
        ref_ptr<M3DBase> base(new M3DBase());
        M3DMeshDesc desc;
        desc.name = "laser_origin";
        base->addMesh(desc);
        model_ = new M3DInstance(base);
        laser_ = new WeaponConfigComponent();
    }
    // The laser and its model are dropped before the base fixture takes down the physics scene,
    // the reverse of the order in SetUp.
    void TearDown() override {
        laser_ = nullptr;
        model_ = nullptr;
        WeaponFixture::TearDown();
    }
    // Loads the laser anew with a width of 0.5 on mesh 0. It can be called repeatedly on the same
    // component, which the axis test uses to change the axis; the beam itself is placed by the
    // next onFrameMove.
    void place(const matrix_t& pose, Axis axis = WeaponConfigComponent::AXIS_FORWARD) {
        model_->setPose(pose);
        laser_->loadLaser("", 0.5f, model_, 0, axis, "");
    }
    // A static wall across the z axis, its near face at z.
    void wallAt(float z) { body(physx::PxBoxGeometry(5.0f, 5.0f, 0.5f), Point3D(0, 0, z + 0.5f), false); }

    std::unique_ptr<LightScene> lights_ = std::make_unique<LightScene>();
    ref_ptr<M3DInstance> model_;
    ref_ptr<WeaponConfigComponent> laser_;
};

// With nothing to hit, the length is the full 1000. The light sits 0.1 short of the end, hence
// 999.9, and the beam's middle is at 1000 / 2 = 500.
TEST_F(LaserTest, AMissRunsAThousandUnitsWithItsLight999Point9Away) {
    place(matrix_t());
    laser_->onFrameMove(nullptr);
    EXPECT_FLOAT_EQ(laser_->getLastLaserLength(), 1000.0f);
    weaponConfigComponentExpectNear(laser_->getBeamDirection(), 0, 0, 1, 1e-6f, "along +z");
    weaponConfigComponentExpectNear(laser_->getEndLight()->getPosition(), 0, 0, 999.9f, 1e-3f, "light");
    // The beam's matrix: width on the side and up axes, the length forward, centred half way.
    const matrix_t& beam = laser_->getBeamPose();
    weaponConfigComponentExpectNear(beam.getForwardFast(), 0, 0, 1000.0f, 1e-3f, "forward row");
    weaponConfigComponentExpectNear(beam.getTrans(), 0, 0, 500.0f, 1e-3f, "middle");
    EXPECT_NEAR(beam.getSidewaysFast().mag(), 0.5f, 1e-6f);
    EXPECT_NEAR(beam.getUpwardFast().mag(), 0.5f, 1e-6f);
    // The chunk holds a pointer to the beam's matrix, not a copy, so moving the beam changes what
    // the chunk draws without setting the parameter again. Whoever keeps the chunk longer than the
    // component would be left with a dangling pointer.
    const matrix4_array& matrices = laser_->getBeamChunk()->getEffectParams().Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    EXPECT_EQ(matrices.matrices_, &laser_->getBeamPose());
    EXPECT_EQ(matrices.count_, 1u);
}

// The first wall fills z from 2 to 3 and lies behind the ray's start at 4, so it is passed over.
// The ray travels 16 to the second wall, and the 4 skipped are added back to give 20.
TEST_F(LaserTest, AWallTwoAheadIsNotSeenAndTheNextOneEndsTheBeam) {
    wallAt(2.0f);
    wallAt(20.0f);
    place(matrix_t());
    laser_->onFrameMove(nullptr);
    EXPECT_NEAR(laser_->getLastLaserLength(), 20.0f, 1e-3f) << "the ray starts four units ahead";
    weaponConfigComponentExpectNear(laser_->getEndLight()->getPosition(), 0, 0, 19.9f, 1e-3f, "light");
    Point3D end;
    // From an origin at z = 10 the ray starts at 14 and travels 6 to the wall at 20; with the 4
    // skipped that makes 10.
    EXPECT_NEAR(laser_->getLaserLength(Point3D(0, 0, 10), Point3D(0, 0, 1), end), 10.0f, 1e-3f)
        << "the distance counts from the origin, not from the ray's start";
    weaponConfigComponentExpectNear(end, 0, 0, 20.0f, 1e-3f, "hit");
}

TEST_F(LaserTest, OrientationAxesTakeTheMeshPoseRows) {
    // Rows: sideways (0,1,0), upward (1,0,0), forward (0,0,-1)... a turned mesh, translated.
    matrix_t pose;
    pose.setSideways(Point3D(0, 1, 0));
    pose.setUpward(Point3D(1, 0, 0));
    pose.setForward(Point3D(0, 0, -1));
    pose.setTrans(Point3D(3, 0, 0));
    // Axes 3, 4 and 5 are the forward, upward and sideways rows as they are, and 0, 1 and 2 are
    // the same rows negated. For example, forward is (0,0,-1), so axis 0 gives (0,0,1). The
    // translation of 3 must not appear in any direction.
    const struct {
        int32_t axis;
        Point3D direction;
    } cases[] = {{0, Point3D(0, 0, 1)},  {1, Point3D(-1, 0, 0)}, {2, Point3D(0, -1, 0)},
                 {3, Point3D(0, 0, -1)}, {4, Point3D(1, 0, 0)},  {5, Point3D(0, 1, 0)}};
    for (const auto& c : cases) {
        place(pose, static_cast<Axis>(c.axis));
        laser_->onFrameMove(nullptr);
        weaponConfigComponentExpectNear(laser_->getBeamDirection(), c.direction.x, c.direction.y, c.direction.z, 1e-6f,
                                        "axis " + std::to_string(c.axis));
    }
    // An unknown axis keeps the last direction.
    place(pose, static_cast<Axis>(9));
    // The expected (0,1,0) is what axis 5, the last case above, left in the same component.
    // Loading the laser again does not reset the direction, so this check depends on the order of
    // the cases.
    laser_->onFrameMove(nullptr);
    weaponConfigComponentExpectNear(laser_->getBeamDirection(), 0, 1, 0, 1e-6f, "axis 9");
}

TEST_F(LaserTest, AnAimingRayWithinTheCosineBendsTheBeamToItsHit) {
    wallAt(30.0f);
    place(matrix_t());
    // Nearly the beam's way (cosine above 0.99): the beam runs to where the aiming ray hits.
    Point3D aim(0.1f, 0.0f, 1.0f);
    aim.normalize();
    // The beam runs along +z, so the z part of the unit aiming ray is the cosine between the two.
    // Here it is 1 / sqrt(1.01), about 0.995, which is above the limit.
    ASSERT_GT(aim.z, 0.99f);
    laser_->setCrossHairInfo(Point3D(-3.0f, 0.0f, 0.0f), aim);
    laser_->onFrameMove(nullptr);
    // The wall's near face is the plane z = 30, and the factor 30 / aim.z is how far a unit ray
    // must go to cover 30 along z.
    const Point3D hit = Point3D(-3.0f, 0.0f, 0.0f) + aim * (30.0f / aim.z);
    Point3D bent = hit;
    bent.normalize();
    weaponConfigComponentExpectNear(laser_->getBeamDirection(), bent.x, bent.y, bent.z, 1e-4f, "bent");
    EXPECT_NEAR(laser_->getLastLaserLength(), hit.mag(), 1e-3f);
    // Past the cosine the beam keeps its own axis.
    Point3D wide(0.2f, 0.0f, 1.0f);
    wide.normalize();
    // 1 / sqrt(1.04) is about 0.981, just under the limit, so this ray is ignored and the beam
    // measures the 30 to the wall along its own axis.
    ASSERT_LT(wide.z, 0.99f);
    laser_->setCrossHairInfo(Point3D(-3.0f, 0.0f, 0.0f), wide);
    laser_->onFrameMove(nullptr);
    weaponConfigComponentExpectNear(laser_->getBeamDirection(), 0, 0, 1, 1e-6f, "not bent");
    EXPECT_NEAR(laser_->getLastLaserLength(), 30.0f, 1e-3f);
    // A cross-hair at exactly the origin disables the bending.
    laser_->setCrossHairInfo(Point3D(0, 0, 0), aim);
    laser_->onFrameMove(nullptr);
    weaponConfigComponentExpectNear(laser_->getBeamDirection(), 0, 0, 1, 1e-6f, "zero cross-hair");
}

TEST_F(LaserTest, AVerticalBeamHasNoWidthAndTheColourReachesTheLightOnlyAtTheNextUpdate) {
    // The mesh's forward row points along +y, which sends the beam straight up.
    matrix_t up;
    up.setSideways(Point3D(1, 0, 0));
    up.setUpward(Point3D(0, 0, -1));
    up.setForward(Point3D(0, 1, 0));
    place(up);
    // The colour goes to two places at different times: into the chunk's parameter at once, and
    // into the light at the next onFrameMove. Until then the light keeps its red.
    laser_->setLaserColor(Point3D(0, 1, 0));
    weaponConfigComponentExpectNear(laser_->getBeamChunk()->getEffectParams().Get(EffectParams::POINT3D_PARAM_2), 0, 1,
                                    0, 0, "chunk");
    weaponConfigComponentExpectNear(laser_->getEndLight()->getColor(), 1, 0, 0, 0, "light before the update");
    laser_->onFrameMove(nullptr);
    weaponConfigComponentExpectNear(laser_->getEndLight()->getColor(), 0, 1, 0, 0, "light after the update");
    // For this direction the side and up rows have no length at all, although place() asked for a
    // width of 0.5, so a beam straight up covers no area.
    EXPECT_FLOAT_EQ(laser_->getBeamPose().getSidewaysFast().mag(), 0.0f);
    EXPECT_FLOAT_EQ(laser_->getBeamPose().getUpwardFast().mag(), 0.0f);
    // Without a laser every laser call is ignored.
    ref_ptr<WeaponConfigComponent> none(new WeaponConfigComponent());
    none->setLaserColor(Point3D(0, 0, 1));
    none->updateLaser(5.0f);
    none->renderLaser();
    weaponConfigComponentExpectNear(none->getLaserColor(), 1, 1, 1, 0, "no laser");
    EXPECT_FLOAT_EQ(none->getLastLaserLength(), 0.0f);
}

}  // namespace

namespace {

// Stands in for the beam's effect and keeps what each queued draw points at.
class BeamTechnique : public Technique {
public:
    BeamTechnique() : Technique(QS_MEDIUM, 1, TS_POSTFOG) {}
    void Init() override {}
    void Begin() override {}
    void FillBuffer(const GeoChunk*, const EffectParams&) override {}
    void End() override {}
    bool IsSupportedByHardware() override { return true; }
    uint32_t queued() const { return draw_commands_.size(); }
    const matrix4_array& queuedMatrices(uint32_t i) const {
        return draw_commands_[i].params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    }
};

class BeamEffect : public Effect {
public:
    explicit BeamEffect(BeamTechnique** made) : Effect(1u), made_(made) {}
    Effect* Clone() override { return new BeamEffect(made_); }
    const char* GetName() const override { return "AssetEmissiveVolumeTransparentEffect"; }
    void DefineTechniques() override {
        // Both render modes share the one registered under the key.
        for (TechniqueType type : {TT_FORWARD, TT_DEFERRED}) AddTechnique(new BeamTechnique(), "BeamTechnique", type);
        *made_ = static_cast<BeamTechnique*>(gfx::GetTechnique("BeamTechnique"));
    }

private:
    BeamTechnique** made_;
};

// The engine on the GL device with its media in a folder of the test's own,
// where a particle effect for the laser's end is written.
class LaserDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::getInstance().setOutputTargets(0);
        // The game's and the engine's media by links, beside a folder of the test's own.
        namespace fs = std::filesystem;
        const fs::path source(TARVISK_SOURCE_DIR);
        // Tarvisk/media is a real folder with links inside, not a link itself, so the particle
        // file written under fx lands in the temporary folder and not in the source tree.
        fs::create_directories(folder_.root() / "Tarvisk/media/fx");
        fs::create_directory_symlink(source / "Korvane", folder_.root() / "Korvane");
        for (const fs::directory_entry& entry : fs::directory_iterator(source / "Tarvisk/media"))
            fs::create_symlink(entry.path(), folder_.root() / "Tarvisk/media" / entry.path().filename());
        const std::string failed = engine_.start(folder_.root() / "work", folder_.root().string(), 64, 64);
        // gtest still runs TearDown after a skip in SetUp, which is why TearDown has to cope with
        // a missing graphics engine and a null technique_.
        if (!failed.empty()) GTEST_SKIP() << failed;
        gfx::Register(new BeamEffect(&technique_));
        gfx::Init();
        particles_ = std::make_unique<ParticleSystemEngine>();
        particles_->Init();
        ref_ptr<ParticleEffectType> glow(new ParticleEffectType());
        glow->setLife(500);
        ASSERT_TRUE(glow->writeFile(IO_MEDIA_PREFIX + "fx/laser_end.pfx"));
        ref_ptr<M3DBase> base(new M3DBase());
        M3DMeshDesc desc;
        desc.name = "laser_origin";
        base->addMesh(desc);
        model_ = new M3DInstance(base);
        ComponentParamList params = {{"use_laser_", "1"}, {"laser_particle_", "fx/laser_end.pfx"}};
        ByteReader none;
        ASSERT_TRUE(listener_->onCreateComponent(instance_.get(), params, none, 0));
        laser_ = listener_->getComponents().back();
        // The instance has no asset, so creating the component found no mesh. Loading again ties
        // the laser to the model's mesh 0, while the component stays in the listener's list, where
        // render() reaches it.
        laser_->loadLaser("", 0.5f, model_, 0, WeaponConfigComponent::AXIS_FORWARD, "fx/laser_end.pfx");
        ASSERT_TRUE(laser_->getEndParticle());
        ASSERT_NE(technique_, nullptr);
    }
    // The render thread is stopped first, so nothing is playing draws while they are cleared. The
    // queue is emptied before the laser is dropped, because a queued draw can point straight at
    // its beam matrix. The engine ends after everything that was created on it has gone.
    void TearDown() override {
        if (GraphicsEngine* graphics = GraphicsEngine::current()) graphics->setUseRenderThread(false);
        if (technique_) technique_->clearDrawCommands();
        listener_->onReleaseComponentsFromLevel();
        laser_ = nullptr;
        instance_ = nullptr;
        model_ = nullptr;
        particles_.reset();
        engine_.end();
        Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
    }

    TempFolder folder_;
    demo_engine::HeadlessEngine engine_;
    BeamTechnique* technique_ = nullptr;
    std::unique_ptr<ParticleSystemEngine> particles_;
    ref_ptr<M3DInstance> model_;
    ref_ptr<AssetInstance> instance_{new AssetInstance(nullptr, matrix_t(), "gun")};
    ref_ptr<WeaponConfigComponentListener> listener_ = WeaponConfigComponentListener::createInstance();
    ref_ptr<WeaponConfigComponent> laser_;

    void runWithTheRenderThread();
};

// A draw needs two things: rendering enabled, and one onFrameMove to give the beam a pose.
// Enabling switches the light on at once, even before the beam is placed. After hiding, the count
// stays at 1 because the queue is never played, so it shows that no second draw was added.
TEST_F(LaserDrawTest, OnlyAShownAndPlacedBeamIsDrawn) {
    listener_->render();
    EXPECT_EQ(technique_->queued(), 0u) << "not shown";
    laser_->setEnableRendering(true);
    EXPECT_TRUE(laser_->getEndLight()->isEnabled());
    listener_->render();
    EXPECT_EQ(technique_->queued(), 0u) << "shown, but never placed";
    laser_->onFrameMove(nullptr);
    listener_->render();
    ASSERT_EQ(technique_->queued(), 1u);
    EXPECT_EQ(technique_->queuedMatrices(0).matrices_, &laser_->getBeamPose()) << "drawn on this thread";
    laser_->setEnableRendering(false);
    EXPECT_FALSE(laser_->getEndLight()->isEnabled());
    listener_->render();
    EXPECT_EQ(technique_->queued(), 1u);
}

TEST_F(LaserDrawTest, WithTheRenderThreadTheRecordedDrawKeepsItsOwnCopyOfTheBeam) {
    GraphicsEngine* graphics = GraphicsEngine::current();
    ASSERT_NE(graphics, nullptr);
    // The render thread is started through the program's native thread interface.
    NativeThreadOS threads;
    Thread::setThreadOSInterface(&threads);
    graphics->setUseRenderThread(true);
    const bool started = graphics->getUseRenderThread();
    // The checks that can end a test early are in a function of their own: a failing ASSERT
    // returns from that function alone, and the thread is still stopped below.
    if (started) runWithTheRenderThread();
    // The thread is stopped before its interface is taken away, and both happen before the local
    // threads object is destroyed. Whether it started is checked last, so a failure cannot skip
    // this.
    graphics->setUseRenderThread(false);
    Thread::setThreadOSInterface(nullptr);
    EXPECT_TRUE(started);
}

void LaserDrawTest::runWithTheRenderThread() {
    laser_->setEnableRendering(true);
    laser_->onFrameMove(nullptr);
    // Copied by value, since the live pose is about to change and the recorded draw is compared
    // with how it was.
    const matrix_t drawn = laser_->getBeamPose();
    listener_->render();
    ASSERT_EQ(technique_->queued(), 1u);
    // This copies the pointer and the count, not the matrix. The address must differ from the live
    // pose, unlike in the test without the thread, where the two are the same.
    const matrix4_array recorded = technique_->queuedMatrices(0);
    ASSERT_NE(recorded.matrices_, nullptr);
    EXPECT_NE(recorded.matrices_, &laser_->getBeamPose());
    // The next frame moves the beam while the render thread may still play the recorded one.
    laser_->updateLaser(12.0f);
    // Shows that the live beam really moved; otherwise the comparison below would also pass for a
    // draw that shares the beam's matrix.
    EXPECT_NE(laser_->getBeamPose()(2, 2), drawn(2, 2));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(recorded.matrices_[0][i], drawn[i]) << i;
}

}  // namespace
