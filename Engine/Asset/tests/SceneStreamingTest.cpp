// What the mesh scene does for the rest of the engine: its per-frame upkeep
// ticks the streamed mesh bases, it makes meshes load through the resource
// engine, and it draws the level's ambient-occlusion fields with every job.
// Also the texture size cap that a base hands to its managed textures.
#include <gtest/gtest.h>

#include <memory>

#include "FileIO/ResourceEngine.h"
#include "Renderer/Effect.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Technique.h"
#include "SceneTestSupport.h"

#include "Asset/AOFScene.h"
#include "Asset/lighting/LightingCooker.h"
#include "Asset/ms3d/M3DFileLoader.h"
#include "Asset/ms3d/M3DScene.h"
#include "Asset/ms3d/StreamedM3DFileLoader.h"
#include "Scene/FrameClock.h"

namespace {

class SceneStreamingTest : public TriangleBaseFixture {
protected:
    void SetUp() override {
        TriangleBaseFixture::SetUp();
        original_ = makeBase(meshVertexDescription(), 30, 45, IndexBuffer::INDEX_16);
        path_ = writeFile("crate.m3d", cook(*original_, 0));
    }
    void TearDown() override {
        scene_ = nullptr;
        M3DBase::setStreamedBaseSet(nullptr);
        Effect::setEffectType(Effect::TT_FORWARD);
        TriangleBaseFixture::TearDown();
    }
    ref_ptr<StreamedM3DFileLoader> loader() {
        return ref_ptr<StreamedM3DFileLoader>(new StreamedM3DFileLoader(path_, "", "default.mcfg", 0, 0, 1.0f, 0));
    }

    ref_ptr<M3DBase> original_;
    std::string path_;
    ref_ptr<M3DScene> scene_;
};

}  // namespace

TEST_F(SceneStreamingTest, UpkeepKeepsABaseForSixtyIdleFramesAndUnbuildsItOnTheSixtyFirst) {
    scene_ = new M3DScene();
    ref_ptr<M3DBase> base(new M3DBase());
    ASSERT_TRUE(base->initializeStreaming(loader(), true));
    // No memory manager: the request runs the loader's stages inline.
    ASSERT_NE(base->getLoadedVertexBuffer(), nullptr);
    ASSERT_TRUE(base->isLoaded());
    EXPECT_TRUE(scene_->hasStreamedM3DBase(base.get())) << "a streamed build joins the scene's set";
    EXPECT_EQ(scene_->getNumStreamedM3DBases(), 1u);

    for (int i = 0; i < 60; ++i) scene_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_TRUE(base->isLoaded()) << "sixty idle frames keep it";
    EXPECT_EQ(base->getIdleCounter(), 60);
    base->buildAllResourcesStreamed(10.0f);
    EXPECT_EQ(base->getIdleCounter(), 0) << "a request resets the count";
    for (int i = 0; i < 60; ++i) scene_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_TRUE(base->isLoaded());
    scene_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_EQ(base->getLoadState(), M3DBase::LOAD_NOT_BUILT) << "the sixty-first idle frame unbuilds";
    EXPECT_EQ(base->getVertexBuffer(), nullptr);
    EXPECT_FALSE(scene_->hasStreamedM3DBase(base.get()));

    // Built again on the next request, and then it stays while it is asked for.
    ASSERT_NE(base->getLoadedVertexBuffer(), nullptr);
    EXPECT_TRUE(scene_->hasStreamedM3DBase(base.get()));
    for (int i = 0; i < 200; ++i) {
        base->buildAllResourcesStreamed(1.0f);
        scene_->FrameMoveNoPhysic(FrameClock::frame());
    }
    EXPECT_TRUE(base->isLoaded());

    // The scene's set is the one bases join only while the scene lives.
    EXPECT_NE(M3DBase::getStreamedBaseSet(), nullptr);
    scene_ = nullptr;
    EXPECT_EQ(M3DBase::getStreamedBaseSet(), nullptr);
    EXPECT_EQ(M3DScene::getInstance(), nullptr);
}

TEST_F(SceneStreamingTest, AnInstanceRequestingEveryFrameKeepsItsBase) {
    scene_ = new M3DScene();
    ref_ptr<M3DBase> base(new M3DBase());
    ASSERT_TRUE(base->initializeStreaming(loader(), true));
    ref_ptr<M3DInstance> inst(base->createInstance());
    scene_->addInstanceDynamic(inst);
    ref_ptr<AbstractCamera> camera = makeCamera(Point3D(0, 0, 40));
    // First draw: the base is requested; without a memory manager it is not
    // queued, so the geometry comes with the blocking build below.
    ASSERT_NE(base->getLoadedVertexBuffer(), nullptr);
    for (int i = 0; i < 100; ++i) {
        scene_->FrameMoveNoPhysic(FrameClock::frame());
        scene_->UpdateFromCamera(camera.get());
    }
    EXPECT_TRUE(base->isLoaded()) << "drawn every frame, never idle";
    EXPECT_EQ(scene_->getNumRendererdDynamicInstances(), 1);
    // Out of view it idles out after sixty-one frames.
    inst->setInvisible(true);
    for (int i = 0; i < 61; ++i) {
        scene_->FrameMoveNoPhysic(FrameClock::frame());
        scene_->UpdateFromCamera(camera.get());
    }
    EXPECT_EQ(base->getLoadState(), M3DBase::LOAD_NOT_BUILT);
}

TEST_F(SceneStreamingTest, SceneRegistersTheMeshLoaderWithTheResourceEngine) {
    ResourceEngine resources;
    ASSERT_EQ(resources.loadAs<M3DBase>(path_, false), nullptr) << "no mesh loader before the scene";
    scene_ = new M3DScene();
    ASSERT_NE(scene_->getFileLoader(), nullptr);
    ResourceLoaderParams params;
    params.flags_ = M3DFileLoader::kParamNoCache;
    ref_ptr<M3DBase> base = resources.loadAs<M3DBase>(path_, false, &params);
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(base->isLoaded());
    EXPECT_EQ(base->getNumMeshes(), 2);
    EXPECT_EQ(bytesOf(base->getVertexBuffer()), bytesOf(original_->getVertexBuffer()));
}

TEST_F(SceneStreamingTest, TextureSizeCapReachesEveryManagedTextureOfTheSlot) {
    ref_ptr<M3DBase> base =
        makeTriangleBase({MeshSpec{soup(4, 1, 2.0f, 1.0f), matrix_t()}, MeshSpec{soup(4, 2, 2.0f, 1.0f), matrix_t()}});
    ref_ptr<ManagedTexture2> diffuse0(new ManagedTexture2()), diffuse1(new ManagedTexture2()),
        normal0(new ManagedTexture2());
    base->getMesh(0)->getGeoChunk()->getEffectParams().Set(EffectParams::TEXTURE_PARAM_0, diffuse0.get());
    base->getMesh(1)->getGeoChunk()->getEffectParams().Set(EffectParams::TEXTURE_PARAM_0, diffuse1.get());
    base->getMesh(0)->getGeoChunk()->getEffectParams().Set(EffectParams::TEXTURE_PARAM_6, normal0.get());

    base->setTextureSizeCap(EffectParams::TEXTURE_PARAM_0, 256);
    EXPECT_EQ(diffuse0->getSizeLimit(), 256);
    EXPECT_EQ(diffuse1->getSizeLimit(), 256);
    EXPECT_EQ(normal0->getSizeLimit(), ManagedTexture2::kDefaultSizeLimit) << "another slot is left alone";
    base->setTextureSizeCap(EffectParams::TEXTURE_PARAM_6, 0xFFFFFFFFu);
    EXPECT_EQ(normal0->getSizeLimit(), INT32_MAX) << "held within what the builders take";
    base->setTextureSizeCap(EffectParams::TEXTURE_PARAM_0, 0);
    EXPECT_EQ(diffuse0->getSizeLimit(), ManagedTexture2::kDefaultSizeLimit) << "0 gives back the default";
    // A slot no mesh fills is no error.
    base->setTextureSizeCap(EffectParams::TEXTURE_PARAM_4, 64);
    for (int m = 0; m < 2; ++m) base->getMesh(m)->getGeoChunk()->getEffectParams() = EffectParams();
}

TEST_F(SceneStreamingTest, AmbientOcclusionFieldsAreDrawnWithEveryCulledJob) {
    io_.addInterfaceMapping(IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, folder_ / "pmedia/", plain_, '\\'));
    // The crate of the set-up was made on the renderer made anew here.
    original_ = nullptr;
    remakeRendererWithPrimitives();
    RecordingTechnique technique("AOFCountingTechnique");
    ref_ptr<Effect> effect(new NamedEffect("AOCubeEffect"));
    effect->overwriteSupportedTechnique(&technique, Effect::TT_FORWARD);
    ASSERT_TRUE(gfx::Register(effect.get()));
    ref_ptr<M3DBase> base = makeTriangleBase({MeshSpec{soup(4, 1, 2.0f, 1.0f), matrix_t()}});
    base->setFileName("media:/crate.m3d");
    ref_ptr<M3DInstance> first(new M3DInstance(base)), second(new M3DInstance(base));

    scene_ = new M3DScene();
    AOFScene* aof = scene_->getAOFScene();
    ASSERT_NE(aof, nullptr);
    ASSERT_EQ(aof->getEffect(), effect.get());
    aof->registerAOField(first, 8, 1.0f, 1.0f, {});
    aof->registerAOField(second, 8, 1.0f, 1.0f, {});
    ASSERT_EQ(aof->getNumFields(), 2u);
    ref_ptr<AbstractCamera> camera = makeCamera(Point3D(0, 0, 40));
    scene_->UpdateFromCamera(camera.get());
    effect->executeDrawCommands();
    ASSERT_EQ(technique.draws.size(), 2u);
    EXPECT_EQ(technique.draws[0].second.Get(EffectParams::MATRIX4_ARRAY_PARAM_0).matrices_, &first->getPose());
    EXPECT_EQ(technique.draws[1].second.Get(EffectParams::MATRIX4_ARRAY_PARAM_0).matrices_, &second->getPose());

    aof->unregisterAOField(first);
    technique.draws.clear();
    // Terrain-cache jobs cull nothing and draw no fields.
    Effect::setEffectType(Effect::TT_TERRAIN_CACHE_0);
    scene_->UpdateFromCamera(camera.get());
    Effect::setEffectType(Effect::TT_FORWARD);
    effect->executeDrawCommands();
    EXPECT_TRUE(technique.draws.empty());
    scene_->UpdateFromCamera(camera.get());
    effect->executeDrawCommands();
    ASSERT_EQ(technique.draws.size(), 1u);
    EXPECT_EQ(technique.draws[0].second.Get(EffectParams::MATRIX4_ARRAY_PARAM_0).matrices_, &second->getPose());
    scene_ = nullptr;
    // The field was computed with a cooker made for it.
    LightingCooker::deleteInstance();
    gfx::Shutdown();
}
