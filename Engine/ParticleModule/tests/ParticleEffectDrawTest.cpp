// The legacy particles drawn through the particle effects: the engine's table
// of effects fetched by name, the shared vertex fill grouped by stage and
// effect far to near, the ranges queued per group when the post-particle pass
// asks for them, the flat drawing of groups whose effect is missing, and on
// the GPU device a bullet sprite drawn by the soft particle technique from its
// cell of the stage's atlas.
#include <d3d9_platform.h>
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Graphics/tests/FloorViewFixture.h"
#include "FileIO/ResourceEngine.h"
#include "Renderer/EffectRegistry.h"
#include "Graphics/environment/Environment.h"
#include "RendererDX9/ImageLoaderDX.h"
#include "Graphics/gfx/techniques/particles/ParticleEffects.h"
#include "Graphics/gfx/techniques/particles/ParticleTextures.h"
#include "Graphics/gfx/techniques/post/PostParticleEffects.h"
#include "ParticleModule/CParticleSystemOld.h"
#include "ParticleModule/ParticleFlatDrawer.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "ParticleModule/WeaponParticleUpdaters.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// Keeps what it is asked to draw instead of drawing it.
class RecordingTechnique : public Technique {
public:
    // The stage is passed through to the base class, so gfx::CountDrawCommands finds the queued
    // commands when its stage range includes it.
    explicit RecordingTechnique(TechniqueStage stage) : Technique(QS_MEDIUM, 10, stage) {}
    void Init() override {}
    void Begin() override {}
    void FillBuffer(const GeoChunk*, const EffectParams&) override {}
    void End() override {}
    // Says yes on any hardware, so that a test never depends on the device's shader support to get
    // its technique from getSupportedTechnique.
    bool IsSupportedByHardware() override { return true; }
    // A queued particle group leaves one entry here and one in ranges(), so it counts as two
    // commands in gfx::CountDrawCommands: three groups give six.
    uint32_t plainCommands() const { return draw_commands_.size(); }
    const std::list<LegacyParamDrawCommand>& ranges() const { return legacy_param_commands_; }
};

// An effect whose one technique records. It stands in for a real particle effect under the same
// name, so the engine's lookup by name finds it and the test can compare pointers.
class RecordingEffect : public Effect {
public:
    RecordingEffect(std::string name, TechniqueStage stage) : Effect(1u), name_(std::move(name)), stage_(stage) {}
    // The clone gets a technique of its own when its techniques are defined, so commands recorded
    // by this effect are not seen through the clone.
    Effect* Clone() override { return new RecordingEffect(name_, stage_); }
    const char* GetName() const override { return name_.c_str(); }
    // The type TT_FORWARD must be the one recording() asks for, or the recorded commands could not
    // be reached.
    void DefineTechniques() override { AddTechnique(new RecordingTechnique(stage_), name_ + " recording", TT_FORWARD); }
    const RecordingTechnique* recording() const {
        // The downcast holds because DefineTechniques adds nothing but a RecordingTechnique. A
        // null result passes through the cast as null, which is why the caller asserts on it
        // before reading.
        return static_cast<const RecordingTechnique*>(getSupportedTechnique(TT_FORWARD));
    }

private:
    // Kept as a string of the effect's own, since GetName hands out a pointer into it.
    std::string name_;
    TechniqueStage stage_;
};

// A muzzle fixed at the origin and pointing along +z, so a flash can be emitted without a weapon.
struct Muzzle : WeaponMuzzle {
    Point3D getPosition() const override { return Point3D(0, 0, 0); }
    Point3D getDirection() const override { return Point3D(0, 0, 1); }
};

// Adds a particle engine, its systems and, for the atlas test, resources and an environment to the
// floor view. The engine pointer of the process is put back after each test.
class ParticleEffectDrawTest : public FloorViewFixture {
protected:
    ParticleEffectDrawTest() : FloorViewFixture("particle_effect_draw_cache") {}
    // The order counts: systems go before the engine that made them, and everything goes before
    // the base class tears down. Left to the member destructors, these objects would outlive
    // FloorViewFixture::TearDown.
    void TearDown() override {
        for (CParticleSystemOld* system : systems_) delete system;
        systems_.clear();
        engine_.reset();
        // Set only after the engine is destroyed, because the end of an engine can itself change
        // instance_.
        ParticleSystemEngine::instance_ = previous_;
        particle_textures::forgetFailures();
        resources_.reset();
        environment_.reset();
        FloorViewFixture::TearDown();
    }

    // Recording effects under the table's names, all but the missing one.
    std::map<std::string, RecordingEffect*> registerRecording(const std::string& missing = "") {
        // Gives the tests the registered pointers by name. A name that was left out has no entry,
        // and reading it with [] yields null.
        std::map<std::string, RecordingEffect*> made;
        // The stage of each entry decides under which part of the pass its commands are queued and
        // counted.
        const std::pair<const char*, TechniqueStage> names[] = {
            {"Particle2DEffect", TS_PARTICLES},
            {"Particle2DFullscreenEffect", TS_POSTFOG_PARTICLE_STAGE},
            {"Particle2DDiffuseEffect", TS_PARTICLES},
            {"Particle2DVolumeEffect", TS_PARTICLES},
            {"Particle2DRefractedEffect", TS_REFRACTIVE_PARTICLE_STAGE},
            {"Particle2DHardEffect", TS_PARTICLES},
            {"Particle2DIlluminationEffect", TS_POSTFOG_PARTICLE_STAGE},
            {"Particle2DSharpGlow", TS_POSTFOG_PARTICLE_STAGE},
            {"ParticleEmissiveEffect", TS_POSTFOG_PARTICLE_STAGE},
            {"ParticleSoftGlowEffect", TS_GLOW_PARTICLE_STAGE},
            {"Particle2DSharpGlowFlareEffect", TS_GLOW_PARTICLE_STAGE}};
        for (const auto& [name, stage] : names) {
            if (missing == name) continue;
            auto* effect = new RecordingEffect(name, stage);
            gfx::Register(effect);
            made[name] = effect;
        }
        // Runs once all effects are registered. Tests call this helper before they make the
        // engine, so its table is filled from a complete registry.
        gfx::Init();
        return made;
    }
    void makeEngine() {
        engine_ = std::make_unique<ParticleSystemEngine>();
        engine_->Init();
    }
    // The effect comes before the stage here and in createParticleSystem, while
    // getStageEffectCount and getStageEffectFirstSlot take the stage first: system(bullets, 8, 1)
    // is read back as (1, 8). The updater is handed over with the call; no test deletes one.
    CParticleSystemOld* system(AbstractParticleUpdaterOld* updater, int32_t effect, int32_t stage) {
        CParticleSystemOld* s = engine_->createParticleSystem(300, 7, updater, effect, stage);
        systems_.push_back(s);
        return s;
    }
    // One particle frame with every system asked to be moved and drawn.
    void frame(float dt) {
        // The requests must come before the engine's step, which carries them out for all systems
        // together. They are made anew for every frame.
        for (CParticleSystemOld* s : systems_) {
            s->deferedFrameMove(true, true);
            s->deferedRender();
        }
        engine_->frameMoveLegacyParticles(dt);
    }
    static Point3D at(const ParticleVertex& v) { return Point3D(v.position[0], v.position[1], v.position[2]); }

    // Read when the fixture is constructed, before a test makes its own engine.
    ParticleSystemEngine* previous_ = ParticleSystemEngine::instance_;
    std::unique_ptr<ParticleSystemEngine> engine_;
    // Owning pointers: the test deletes them, and has to do so before engine_ goes.
    std::vector<CParticleSystemOld*> systems_;
    std::unique_ptr<ResourceEngine> resources_;
    std::unique_ptr<Environment> environment_;
};

TEST_F(ParticleEffectDrawTest, TheTableHoldsTheNamedEffectsAndAMissingOneIsSaidOnce) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    std::map<std::string, RecordingEffect*> effects = registerRecording("Particle2DRefractedEffect");
    // Opened before the engine is made, since the missing effect is reported while the table is
    // first filled.
    LogCapture log;
    makeEngine();
    // Effects 8 and 9 have a secondary effect, and Particle2DSharpGlow is the main effect of both
    // 7 and 9. Row 4 is empty because its effect was left out above.
    const struct {
        int32_t index;
        const char* main;
        const char* secondary;
    } table[] = {{0, "Particle2DEffect", nullptr},
                 {1, "Particle2DFullscreenEffect", nullptr},
                 {2, "Particle2DDiffuseEffect", nullptr},
                 {3, "Particle2DVolumeEffect", nullptr},
                 {4, nullptr, nullptr},
                 {5, "Particle2DHardEffect", nullptr},
                 {6, "Particle2DIlluminationEffect", nullptr},
                 {7, "Particle2DSharpGlow", nullptr},
                 {8, "ParticleEmissiveEffect", "ParticleSoftGlowEffect"},
                 {9, "Particle2DSharpGlow", "Particle2DSharpGlowFlareEffect"}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.index);
        // The null test comes first because a std::string key cannot be built from a null pointer.
        EXPECT_EQ(engine_->getParticleEffect(row.index), row.main ? effects[row.main] : nullptr);
        EXPECT_EQ(engine_->getSecondaryParticleEffect(row.index), row.secondary ? effects[row.secondary] : nullptr);
    }
    // An index just past the ten rows yields null.
    EXPECT_EQ(engine_->getParticleEffect(10), nullptr);
    // The frames and the particle pass look again only when the registry changes, and say nothing more.
    auto* updater = new MuzzleFlashUpdater();
    // The system uses effect 4, the missing one, so the frames below really hold particles whose
    // effect cannot be found.
    system(updater, 4, 1);
    Muzzle muzzle;
    updater->emit(MuzzleFlashParams(), &muzzle);
    for (int i = 0; i < 3; ++i) {
        frame(1.0f);
        engine_->createRenderCommands();
    }
    // One message names the missing effect, and the next check shows that no other effect was
    // reported.
    EXPECT_EQ(log.count("Particle2DRefractedEffect"), 1u);
    EXPECT_EQ(log.count("is not registered"), 1u);
    EXPECT_EQ(gfx::CountDrawCommands(TS_TEXTURE_JOBS, TS_POST_EFFECT), 0u);
    // The post-particle pass reaches this engine.
    EXPECT_EQ(PostParticleTechnique::create_render_commands_, &ParticleSystemEngine::createRenderCommandsOfInstance);
    // The pass calls the engine through a static function pointer, so the engine has to take it
    // back when it is destroyed; otherwise the pass would call into an engine that is gone.
    engine_.reset();
    EXPECT_EQ(PostParticleTechnique::create_render_commands_, nullptr);
}

TEST_F(ParticleEffectDrawTest, AMuzzleFlashAndABulletSpriteAreQueuedThroughTheirEffects) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    std::map<std::string, RecordingEffect*> effects = registerRecording();
    makeEngine();
    auto* flashes = new MuzzleFlashUpdater();
    auto* bullets = new BulletParticleUpdater();
    CParticleSystemOld* flashSystem = system(flashes, 0, 1);
    system(bullets, 8, 1);
    // The system hands out the engine's one shared buffer, in which each group has its own range
    // of slots.
    EXPECT_EQ(flashSystem->GetVertexBuffer().get(), engine_->getSharedVertexBuffer());
    EXPECT_EQ(flashSystem->GetEffect(), effects["Particle2DEffect"]);
    Muzzle muzzle;
    flashes->emit(MuzzleFlashParams(), &muzzle);  // a directional flash, four spikes and a smoke puff
    BulletParticleParams bullet;
    bullet.position = Point3D(0, 0, 30);
    bullet.direction = Point3D(0, 0, 1);
    ASSERT_NE(bullets->emit(bullet), nullptr);
    frame(1.0f);
    // One directional flash, four spikes and one smoke puff make six quads, and the bullet is the
    // seventh.
    EXPECT_EQ(engine_->getNumRenderedParticles(), 7);
    EXPECT_EQ(engine_->getStageEffectCount(1, 0), 6);
    EXPECT_EQ(engine_->getStageEffectCount(1, 8), 1);
    EXPECT_EQ(engine_->getStageEffectFirstSlot(1, 0), 0);
    // Slots follow on from group to group: effect 0 fills slots 0 to 5, so effect 8 starts at slot
    // 6.
    EXPECT_EQ(engine_->getStageEffectFirstSlot(1, 8), 6);
    // The directional flash takes one of the atlas cells 16 to 19: the third row of eight.
    int flashCells = 0;
    const ParticleVertex* v = engine_->getSharedVertices();
    // Each quad has four vertices, so quad q starts at vertex 4 * q. The third row begins at t =
    // 2/8 = 0.25, which a float holds exactly, so comparing with == works here.
    for (int q = 0; q < 6; ++q) {
        const float u = v[4 * q].uv[0], t = v[4 * q].uv[1];
        flashCells += t == 0.25f && u >= 0.0f && u < 0.5f ? 1 : 0;
    }
    EXPECT_EQ(flashCells, 5);  // the directional flash and the spikes; the smoke is cell 0

    engine_->createRenderCommands();
    const EffectParams& atlas = engine_->getStageParams(1);
    // The ranges count vertices and their end is exclusive: six quads give 0 to 24, and the bullet
    // in slot 6 gives 24 to 28. Effect 8 queues that same range twice, for its main and its
    // secondary effect.
    const struct {
        const char* effect;
        int32_t first, last;
    } expected[] = {
        {"Particle2DEffect", 0, 24}, {"ParticleEmissiveEffect", 24, 28}, {"ParticleSoftGlowEffect", 24, 28}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.effect);
        const RecordingTechnique* t = effects[e.effect]->recording();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->plainCommands(), 1u);
        // An assertion rather than an expectation, because front() on an empty list is undefined.
        ASSERT_EQ(t->ranges().size(), 1u);
        const LegacyParamDrawCommand& range = t->ranges().front();
        EXPECT_EQ(range.buffer.get(), engine_->getSharedVertexBuffer());
        EXPECT_EQ(range.first, e.first);
        EXPECT_EQ(range.last, e.last);
        // The queued range has to carry the parameters of its own stage, here those of stage 1.
        EXPECT_EQ(range.params.Get(EffectParams::VOID_PARAM_1), atlas.Get(EffectParams::VOID_PARAM_1));
    }
    EXPECT_EQ(gfx::CountDrawCommands(TS_TEXTURE_JOBS, TS_POST_EFFECT), 6u);
    gfx::ClearDrawCommands();
    // Disabled, the engine queues nothing.
    engine_->enableEngine(false);
    engine_->createRenderCommands();
    EXPECT_EQ(gfx::CountDrawCommands(TS_TEXTURE_JOBS, TS_POST_EFFECT), 0u);
}

TEST_F(ParticleEffectDrawTest, OnlyAGroupWithoutItsEffectIsDrawnFlatByTheEntity) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    // Without the effects the flat drawer draws one frame and nothing is queued. With them the
    // flash group is queued as one plain command and one range, and the flat drawer finds nothing
    // to do.
    const struct {
        bool registered;
        int drawnFlat;
        unsigned queued;
    } cases[] = {{false, 1, 0u}, {true, 0, 2u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.registered);
        // The unregistered case has to run first, since the loop has no step that takes the
        // effects out of the registry again.
        if (c.registered) registerRecording();
        engine_ = std::make_unique<ParticleSystemEngine>();
        engine_->Init("");
        auto* flashes = new MuzzleFlashUpdater();
        system(flashes, 0, 1);
        Muzzle muzzle;
        flashes->emit(MuzzleFlashParams(), &muzzle);
        frame(1.0f);
        ref_ptr<AbstractRenderTarget> out = filled("colour", 0.0f, 0.0f, 0.0f, 1.0f);
        viewFloorFromAbove();
        renderer_->beginScene();
        out->bind(false);
        engine_->createRenderCommands();
        EXPECT_EQ(gfx::CountDrawCommands(TS_TEXTURE_JOBS, TS_POST_EFFECT), c.queued);
        // Emptied before the flat drawer runs, so commands of this case are not counted in the
        // next.
        gfx::ClearDrawCommands();
        engine_->getFlatDrawer()->Render();
        out->unbind(false);
        renderer_->endScene(false);
        EXPECT_EQ(engine_->getDrawnFrames(), c.drawnFlat);
        // Deleted before the engine, and dropped from the list so that frame() does not touch them
        // in the next case.
        for (CParticleSystemOld* s : systems_) delete s;
        systems_.clear();
        engine_.reset();
    }
}

TEST_F(ParticleEffectDrawTest, TheFillWritesEachStageAndEffectFarToNearAndAnEmptyFrameDrawsNothing) {
    // The fill needs no device: without a renderer the engine writes vertices of its own.
    renderer_.reset();
    // Made only after the renderer is gone, so the engine finds none and falls back to its own
    // vertex memory.
    makeEngine();
    EXPECT_EQ(engine_->getSharedVertexBuffer(), nullptr);
    ASSERT_NE(engine_->getSharedVertices(), nullptr);
    // The two names tell groups apart, not distances: near holds the depths 1, 5 and 3 and far
    // holds 2 and 4.
    auto* near = new BulletParticleUpdater();
    auto* far = new BulletParticleUpdater();
    system(near, 1, 1);
    system(far, 5, 0);
    // Emitted with groups and depths mixed, so the order of the slots can only come from the
    // grouping and the sort.
    const struct {
        BulletParticleUpdater* updater;
        float z;
        int32_t frame;
    } emitted[] = {{near, 1, 3}, {far, 2, 9}, {near, 5, 70}, {far, 4, 10}, {near, 3, 0}};
    for (const auto& e : emitted) {
        BulletParticleParams params;
        params.orientation = AbstractParticleUpdaterOld::ORIENT_BILLBOARD;
        params.position = Point3D(0, 0, e.z);
        params.image_frame = e.frame;
        params.red = e.z;  // tells the particles apart in the vertices
        ASSERT_NE(e.updater->emit(params), nullptr);
    }
    frame(1.0f);  // the camera stands at the origin
    EXPECT_EQ(engine_->getNumRenderedParticles(), 5);
    EXPECT_EQ(engine_->getStageEffectCount(0, 5), 2);
    EXPECT_EQ(engine_->getStageEffectFirstSlot(0, 5), 0);
    EXPECT_EQ(engine_->getStageEffectCount(1, 1), 3);
    // The two quads of stage 0 fill slots 0 and 1, so stage 1 starts at slot 2 although its system
    // was made first.
    EXPECT_EQ(engine_->getStageEffectFirstSlot(1, 1), 2);
    // Stage 0 before stage 1, each farthest first; the frame picks the cell (70 is the last, 63).
    const struct {
        float z;
        // The left and top edges of the cell, with eight cells to a row. Frame 10 is column 2 of
        // row 1, giving 2/8 = 0.25 and 1/8 = 0.125; frame 70 is held at 63, column 7 of row 7,
        // giving 0.875 twice.
        float u, t;
    } slots[] = {{4, 0.25f, 0.125f}, {2, 0.125f, 0.125f}, {5, 0.875f, 0.875f}, {3, 0.0f, 0.0f}, {1, 0.375f, 0.0f}};
    const ParticleVertex* v = engine_->getSharedVertices();
    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE(s);
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(at(v[4 * s + k]).z, slots[s].z);
            EXPECT_FLOAT_EQ(at(v[4 * s + k]).x, 0.0f);
            EXPECT_FLOAT_EQ(v[4 * s + k].color[0], slots[s].z);
        }
        // A billboard's first corner is the cell's top right, its second the top left.
        EXPECT_FLOAT_EQ(v[4 * s + 1].uv[0], slots[s].u);
        EXPECT_FLOAT_EQ(v[4 * s + 1].uv[1], slots[s].t);
        // A cell is 1/8 = 0.125 wide and high, so the opposite edges lie that much further on.
        EXPECT_FLOAT_EQ(v[4 * s].uv[0], slots[s].u + 0.125f);
        EXPECT_FLOAT_EQ(v[4 * s + 2].uv[1], slots[s].t + 0.125f);
    }
    // Once the last particle has ended no quad of it is left to draw.
    frame(2000.0f);
    // The group counts must fall to zero as well as the live count, or the ranges of the previous
    // frame would be drawn again.
    EXPECT_EQ(engine_->getNumLiveParticles(), 0);
    EXPECT_EQ(engine_->getNumRenderedParticles(), 0);
    EXPECT_EQ(engine_->getStageEffectCount(0, 5), 0);
    EXPECT_EQ(engine_->getStageEffectCount(1, 1), 0);
}

TEST_F(ParticleEffectDrawTest, ABulletSpriteShowsInTheParticleStageInItsAtlasCellsColour) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    // An atlas of the test's own: cell 9 red, every other cell blue.
    TempFolder media("particle_atlas_media");
    // The folder has to exist first, since stbi_write_png creates only the file.
    std::filesystem::create_directories(media.root() / "particles");
    constexpr int kAtlas = 64, kCell = kAtlas / 8;
    std::vector<unsigned char> rgba(kAtlas * kAtlas * 4);
    for (int y = 0; y < kAtlas; ++y) {
        for (int x = 0; x < kAtlas; ++x) {
            // With cells of 8 pixels, cell 9 is column 1 of row 1 and covers pixels 8 to 15 both
            // ways. Blue neighbours make any sampling outside the cell visible.
            const bool red = (y / kCell) * 8 + x / kCell == 9;
            unsigned char* o = &rgba[static_cast<size_t>((y * kAtlas + x) * 4)];
            o[0] = red ? 255 : 0, o[1] = 0, o[2] = red ? 0 : 255, o[3] = 255;
        }
    }
    const std::string atlas = (media.root() / "particles" / "particles_atlas.png").string();
    ASSERT_NE(stbi_write_png(atlas.c_str(), kAtlas, kAtlas, 4, rgba.data(), kAtlas * 4), 0);
    // Points media:/ at the temporary folder. This has to be in place before the engine looks for
    // the atlas.
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc("media:/", media.root().string() + "/", plain_, '/'));
    ResourceEngine::setImportTexturesEnabled(true);
    resources_ = std::make_unique<ResourceEngine>();
    resources_->addLoader(new ImageLoaderDX());
    // Clears what earlier tests without an atlas may have left behind, so the texture is looked
    // for afresh.
    particle_textures::forgetFailures();
    // The soft particle is lit by the environment's particle colours: here they add up to 1.
    environment_ = std::make_unique<Environment>();
    environment_->setOverwriteParticleColors(true);
    environment_->setOverwriteParticleAmbientColor(Point3D(0.5f, 0.5f, 0.5f));
    environment_->setOverwriteParticleDiffuseColor(Point3D(0.5f, 0.5f, 0.5f));
    const_cast<GlobalIlluminationObject&>(environment_->GetLocalIllumination()).shadow_ = 1.0f;
    // The real effect this time, registered under effect 0, the one the system below uses.
    gfx::Register(new Particle2DEffect());
    gfx::Init();
    makeEngine();
    auto* bullets = new BulletParticleUpdater();
    system(bullets, 0, 1);
    BulletParticleParams params;
    params.orientation = AbstractParticleUpdaterOld::ORIENT_HORIZONTAL;
    params.length = 2.0f;  // a square of 4 by 4 units on the floor: a fifth of the 20-unit view
    params.red = params.green = params.blue = 1.0f;
    params.image_frame = 9;
    params.direction = Point3D(0, 0, 1);
    ASSERT_NE(bullets->emit(params), nullptr);
    // Two steps bring the sprite's age to 99 + 2 = 101 ms.
    frame(99.0f);  // past the sprite's fade-in
    frame(2.0f);

    ref_ptr<AbstractRenderTarget> out = filled("colour", 0.0f, 0.0f, 0.0f, 1.0f);
    viewFloorFromAbove();
    renderer_->beginScene();
    out->bind(false);
    // As the post-particle pass does: the engine's commands, then the particle stages.
    engine_->createRenderCommands();
    // Draws the commands just queued, so it must follow createRenderCommands and run while the
    // target is bound.
    gfx::ExecuteDrawCommands(TS_GLOW_PARTICLE_STAGE, TS_REFRACTIVE_PARTICLE_STAGE, false);
    out->unbind(false);
    renderer_->endScene(false);
    const Point3D centre = pixel(out, kSize / 2, kSize / 2);
    EXPECT_GT(centre.x, 0.9f);
    EXPECT_LT(centre.y, 0.1f);
    EXPECT_LT(centre.z, 0.1f) << "the sprite shows its own cell, not its neighbours";
    EXPECT_LT(pixel(out, 2, 2).x, 0.05f);
    // The expected 164 is 12.8 squared, 163.84, rounded; the margin of 40 leaves room for pixels
    // at the edges of the square.
    int red = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) red += pixel(out, x, y).x > 0.5f ? 1 : 0;
    }
    // 4 by 4 units at 3.2 pixels a unit: about 12.8 by 12.8 pixels.
    EXPECT_NEAR(red, 164, 40);
}

}  // namespace
