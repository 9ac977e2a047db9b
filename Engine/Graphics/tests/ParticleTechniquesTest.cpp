// The particle effects and techniques on the GPU device: the stage each
// fetched effect draws at, the shared technique of both passes, the light a
// batch gets in and out of terrain shadow, untextured batches, a technique
// whose shader failed, a batch of sprites drawn over the ground, and the
// particle textures that are broken.
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "FileIO/ResourceEngine.h"
#include "Renderer/EffectTools.h"
#include "Renderer/Texture.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/environment/Environment.h"
#include "RendererDX9/ImageLoaderDX.h"
#include "Graphics/gfx/techniques/particles/ParticleEffects.h"
#include "Graphics/gfx/techniques/particles/ParticleTechniques.h"
#include "Graphics/gfx/techniques/particles/ParticleTextures.h"
#include "Graphics/tests/AssetSpecialFixture.h"
#include "Graphics/tools/ParticleSprites.h"
#include "TestSupport/LogCapture.h"

namespace {

using particle_sprites::Sprite;

// Runs the particle techniques under an Environment with a fixed ambient colour, diffuse colour
// and sun, and compares their state and pixels with values worked out by hand. Tests of stages and
// sharing fetch effects from the gfx registry; the others build a technique on the stack, call
// Init and then either step through Begin, FillBuffer and End or queue a batch and play it with
// execute. Light and depth settings must be in place before Begin, which takes them over. The
// registry and the static members of PostEffectEngine are shared between tests, so they are put
// back afterwards. Tests that need a shader or pixels are skipped without a GPU device.
class ParticleTechniquesTest : public AssetSpecialFixture {
protected:
    void SetUp() override {
        AssetSpecialFixture::SetUp();
        PostEffectEngine::use_post_particles_ = 1;
        environment_ = std::make_unique<Environment>();
        // With the overwrite on, particles take exactly the two colours below, which lets the
        // tests compute the expected light.
        environment_->setOverwriteParticleColors(true);
        environment_->setOverwriteParticleAmbientColor(kAmbient);
        environment_->setOverwriteParticleDiffuseColor(kDiffuse);
        environment_->SetSunLightDirectionDynamic(Point3D(0, -1, 0));
        // A value of 1 means no terrain shadow, so tests that never call setShadow get the whole
        // diffuse light.
        setShadow(1.0f);
    }
    void TearDown() override {
        // The registry is emptied first, while the environment and the base fixture its effects
        // may use still exist.
        gfx::Shutdown();
        environment_.reset();
        PostEffectEngine::use_post_particles_ = 1;
        AssetSpecialFixture::TearDown();
    }

    // The environment hands its local illumination out for the terrain to fill in.
    void setShadow(float shadow) {
        // The getter returns a const reference, hence the cast. The value runs from 0 in full
        // shadow to 1 in full light.
        const_cast<GlobalIlluminationObject&>(environment_->GetLocalIllumination()).shadow_ = shadow;
    }

    // Init comes once, after the last Register, so GetEffect then returns effects that already
    // have their techniques. An effect added here also needs a row in the hand-written table of
    // the stage test to be checked there.
    static void registerAllParticleEffects() {
        gfx::Register(new Particle2DEffect());
        gfx::Register(new Particle2DDiffuseEffect());
        gfx::Register(new Particle2DFluidDust());
        gfx::Register(new Particle2DFullscreenEffect());
        gfx::Register(new Particle2DHardEffect());
        gfx::Register(new Particle2DIlluminationEffect());
        gfx::Register(new Particle2DOrthoEffect());
        gfx::Register(new Particle2DPostEffect());
        gfx::Register(new Particle2DRefractedEffect());
        gfx::Register(new Particle2DSharpGlow());
        gfx::Register(new Particle2DSharpGlowFlareEffect());
        gfx::Register(new Particle2DVolumeEffect());
        gfx::Register(new ParticleDebris());
        gfx::Register(new ParticleEmissiveEffect());
        gfx::Register(new ParticleSoftGlowEffect());
        gfx::Init();
    }

    // Each sprite becomes four vertices, so callers queue 4, 8 or 12 vertices for one, two or
    // three sprites. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    ref_ptr<VertexBuffer> sprites(const std::vector<Sprite>& list) {
        ref_ptr<VertexBuffer> vb = particle_sprites::spriteBuffer(*renderer_, list, "sprites");
        EXPECT_TRUE(vb);
        return vb;
    }

    // Writes the target as a PNG to the path held by the named environment variable and does
    // nothing when it is not set. It is an aid for looking at the picture and has no influence on
    // the test's result.
    void dump(const ref_ptr<AbstractRenderTarget>& target, const char* variable) {
        const char* path = std::getenv(variable);
        if (!path) return;
        std::vector<unsigned char> rgba(static_cast<size_t>(kSize * kSize * 4));
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const Point3D p = pixel(target, x, y);
                unsigned char* o = &rgba[static_cast<size_t>((y * kSize + x) * 4)];
                // Adding 0.5 before the cast rounds to the nearest byte: 0.25 gives 63.75 + 0.5 =
                // 64.25 and so 64. The channels are expected to lie between 0 and 1.
                o[0] = static_cast<unsigned char>(p.x * 255.0f + 0.5f);
                o[1] = static_cast<unsigned char>(p.y * 255.0f + 0.5f);
                o[2] = static_cast<unsigned char>(p.z * 255.0f + 0.5f);
                // Alpha is fixed at opaque so that the picture can be viewed whatever the target's
                // own alpha holds.
                o[3] = 255;
            }
        }
        stbi_write_png(path, kSize, kSize, 4, rgba.data(), kSize * 4);
    }

    const Point3D kAmbient{0.2f, 0.2f, 0.2f};
    // The three channels differ, so a swapped channel shows up in the comparisons. Together with
    // the ambient colour they give 0.8, 0.6 and 0.4 in full light, which stays below 1 and is not
    // clipped.
    const Point3D kDiffuse{0.6f, 0.4f, 0.2f};
    std::unique_ptr<Environment> environment_;
};

TEST_F(ParticleTechniquesTest, EachFetchedEffectDrawsAtTheStageOfItsKind) {
    registerAllParticleEffects();
    struct Case {
        const char* effect;
        int stage;
        int priority;
    } cases[] = {
        {"Particle2DSharpGlowFlareEffect", 23, 9},
        {"ParticleSoftGlowEffect", 23, 30},
        {"Particle2DSharpGlow", 29, 9},
        {"ParticleEmissiveEffect", 29, 30},
        {"Particle2DFluidDust", 24, 30},
        {"ParticleDebris", 10, 30},
        {"Particle2DEffect", 25, 30},
        {"Particle2DDiffuseEffect", 25, 30},
        {"Particle2DHardEffect", 25, 30},
        {"Particle2DVolumeEffect", 25, 30},
        {"Particle2DFullscreenEffect", 29, 9},
        {"Particle2DIlluminationEffect", 29, 30},
        {"Particle2DRefractedEffect", 31, 40},
        {"Particle2DOrthoEffect", 25, 30},
        {"Particle2DPostEffect", 25, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        Effect* effect = gfx::GetEffect(c.effect);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->GetEffectComponentMask(), 1u);
        Technique* t = effect->getSupportedTechnique(Effect::TT_FORWARD);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getTechniqueStage(), c.stage);
        EXPECT_EQ(t->GetPriority(), c.priority);
        EXPECT_EQ(t->GetQuality(), QS_MEDIUM);
        // Stage, priority and quality are known without a device; only the shader needs one.
        if (gl_) {
            EXPECT_TRUE(dynamic_cast<ParticleShaderTechnique*>(t)->getShader()) << "its shader loads";
        }
    }
    // The moved techniques are filed under their new stages: their batches run there.
    for (const auto& [effect, stage] : {std::pair{"Particle2DFluidDust", 24}, std::pair{"ParticleDebris", 10}}) {
        Technique* t = gfx::GetEffect(effect)->getSupportedTechnique(Effect::TT_FORWARD);
        // An empty batch with no buffer is enough, since it is only counted and never played.
        t->addDrawCommandLegacyVBParams(nullptr, 0, 0, EffectParams());
        EXPECT_EQ(gfx::CountDrawCommands(25, 25), 0u) << effect;
        EXPECT_EQ(gfx::CountDrawCommands(stage, stage), 1u) << effect;
        // Clears the queue so that the next round counts from zero and no batch without a buffer
        // is left to be drawn.
        gfx::ClearDrawCommands();
    }
}

TEST_F(ParticleTechniquesTest, BothPassesOfAnEffectShareOneTechnique) {
    registerAllParticleEffects();
    for (const char* name : {"Particle2DSharpGlowFlareEffect", "ParticleSoftGlowEffect", "ParticleEmissiveEffect",
                             "Particle2DFluidDust", "ParticleDebris"}) {
        Effect* effect = gfx::GetEffect(name);
        ASSERT_NE(effect, nullptr) << name;
        Technique* forward = effect->getSupportedTechnique(Effect::TT_FORWARD);
        ASSERT_NE(forward, nullptr) << name;
        // The pointers are compared, so a second technique with equal settings would fail here.
        EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_DEFERRED), forward) << name;
    }
    // The plain glow made on demand and the flare's glow are two techniques.
    EXPECT_NE(gfx::GetEffect("Particle2DSharpGlow")->getSupportedTechnique(Effect::TT_FORWARD),
              gfx::GetEffect("Particle2DSharpGlowFlareEffect")->getSupportedTechnique(Effect::TT_FORWARD));
    // The plain particle effect has a forward technique only and answers null for the deferred
    // pass.
    EXPECT_EQ(gfx::GetEffect("Particle2DEffect")->getSupportedTechnique(Effect::TT_DEFERRED), nullptr);
    // An effect registered later under a known key reuses the technique.
    ref_ptr<Effect> again(new ParticleSoftGlowEffect());
    // This effect does not go through gfx::Register, so Init is called by hand; it finds the
    // technique the registered effect already made.
    again->Init(QS_MEDIUM);
    EXPECT_EQ(again->getSupportedTechnique(Effect::TT_FORWARD),
              gfx::GetEffect("ParticleSoftGlowEffect")->getSupportedTechnique(Effect::TT_FORWARD));
}

TEST_F(ParticleTechniquesTest, ParticlesInTerrainShadowKeepHalfTheirDiffuseLight) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    Particle2DTechnique soft;
    soft.Init();
    Particle2DPostTechnique post;
    post.Init();
    ASSERT_TRUE(soft.getShader());
    ASSERT_TRUE(post.getShader());
    // Going from 1 to 0 and back up to 0.5 shows that each Begin starts from the environment's
    // colour; scaling the previous result would drift after the first step.
    for (const float shadow : {1.0f, 0.0f, 0.5f}) {
        SCOPED_TRACE(shadow);
        setShadow(shadow);
        for (ParticleShaderTechnique* t :
             {static_cast<ParticleShaderTechnique*>(&soft), static_cast<ParticleShaderTechnique*>(&post)}) {
            // Begin takes over the light, so an empty pair of calls is enough to read it back
            // without drawing.
            t->Begin();
            t->End();
            // Shadow 0 gives the factor 0.5 and a red diffuse of 0.3; shadow 0.5 gives 0.75 and
            // 0.45. The ambient part is not scaled and stays at 0.2.
            const float scale = (shadow + 1.0f) * 0.5f;
            EXPECT_NEAR(t->getDiffuseColor().x, kDiffuse.x * scale, 1e-6f);
            EXPECT_NEAR(t->getDiffuseColor().z, kDiffuse.z * scale, 1e-6f);
            EXPECT_NEAR(t->getAmbientColor().y, kAmbient.y, 1e-6f);
        }
    }
    // The soft technique hands on the sun's direction as it is, pointing down, unlike the turned
    // sprites, which use the direction towards the light.
    EXPECT_NEAR(soft.getDiffuseDirection().y, -1.0f, 1e-6f);
}

TEST_F(ParticleTechniquesTest, TurnedSpritesTakeTheSunInTheViewsFrameAndTheirWholeLight) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    Particle2DTurnRoundTechnique turned;
    turned.Init();
    ASSERT_TRUE(turned.getShader());
    EXPECT_EQ(turned.getShader()->getTechniqueName(), "ParticleNormal");
    EXPECT_EQ(turned.getTechniqueStage(), TS_PARTICLES);
    // Looking down, the light from above (the sun shines down) lies along the view's third axis, whose world
    // direction is the view matrix's third row (0, 1, 0): the inverse of a rotation is its transpose.
    setShadow(0.0f);
    // The light comes from (0, 1, 0), the reverse of the sun's direction; its product with the
    // view's third row (0, 1, 0) is 1 and with the other two rows 0.
    turned.Begin();
    turned.End();
    EXPECT_NEAR(turned.getTangentLightDirection().x, 0.0f, 1e-5f);
    EXPECT_NEAR(turned.getTangentLightDirection().y, 0.0f, 1e-5f);
    EXPECT_NEAR(turned.getTangentLightDirection().z, 1.0f, 1e-5f);
    // Under full shadow the soft technique would show 0.3 here; the turned one keeps 0.6.
    EXPECT_NEAR(turned.getDiffuseColor().x, kDiffuse.x, 1e-6f) << "terrain shadow does not dim turned sprites";
    EXPECT_NEAR(turned.getAmbientColor().y, kAmbient.y, 1e-6f);
    // A sun without a direction leaves the last one.
    environment_->SetSunLightDirectionDynamic(Point3D(0, 0, 0));
    // A zero vector has no length to normalise by. The expected 1 is what the first Begin left
    // behind, so both calls must be made on the same object.
    turned.Begin();
    turned.End();
    EXPECT_NEAR(turned.getTangentLightDirection().z, 1.0f, 1e-5f);
}

TEST_F(ParticleTechniquesTest, ShadedParticlesRankByTheirFeaturesAndOnlyThePlainOneRuns) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    struct Case {
        bool shadow, normalMap, sphere;
        int priority;
        const char* technique;
    };
    // The priority starts at 30 and gains 10 for the shadow, 10 for the normal map and 30 for the
    // sphere: shadow and normal map make 50, shadow and sphere 70. When both shadow and normal map
    // are set, the shadow decides which shader technique is used.
    const Case cases[] = {
        {false, false, false, 30, "ParticleNormal"},       {true, false, false, 40, "ParticleWithShadow"},
        {false, true, false, 40, "ParticleWithNormalmap"}, {true, true, false, 50, "ParticleWithShadow"},
        {false, false, true, 60, "ParticleSphereShaded"},  {true, false, true, 70, "ParticleSphereShadedWithShadow"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.technique + std::string(" ") + std::to_string(c.priority));
        Particle3DShadedTechnique shaded(c.shadow, c.normalMap, c.sphere);
        EXPECT_EQ(shaded.GetPriority(), c.priority);
        // The variants with features rank higher but report no hardware support, so the plain one
        // at 30 is the one that can be chosen.
        EXPECT_EQ(shaded.IsSupportedByHardware(), !c.shadow && !c.normalMap && !c.sphere);
        // Init loads the shader even for variants that report no support, which lets their stages
        // be checked here.
        shaded.Init();
        ASSERT_TRUE(shaded.getShader());
        EXPECT_EQ(shaded.getShader()->getTechniqueName(), c.technique);
        EXPECT_EQ(shaded.getShadowMapStage() != nullptr, c.shadow);
        // The shadow shader has no normal map stage, so asking for both features leaves this one
        // null.
        EXPECT_EQ(shaded.getNormalMapStage() != nullptr, c.normalMap && !c.shadow);
        EXPECT_NE(shaded.getTextureStage0(), nullptr);
        shaded.ReInit();
        EXPECT_TRUE(shaded.getShader()) << "a reload loads the shader again";
    }
}

TEST_F(ParticleTechniquesTest, TheDepthParametersCarryThePostParticleSwitch) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    Particle2DTechnique soft;
    soft.Init();
    ASSERT_TRUE(soft.getShader());
    for (const int on : {0, 1}) {
        // The switch is set before Begin, which copies it into z as 0 or 1 for the shader.
        PostEffectEngine::use_post_particles_ = on;
        soft.Begin();
        soft.End();
        // Checked with an ASSERT because the next line reads through the pointer.
        ASSERT_NE(soft.getLinearDepthParamsVariable()->get(), nullptr);
        EXPECT_FLOAT_EQ(soft.getLinearDepthParamsVariable()->get()->z, static_cast<float>(on));
    }
}

TEST_F(ParticleTechniquesTest, AnUntexturedBatchIsDrawnWithoutTheLastBatchsTexture) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    ref_ptr<AbstractRenderTarget> red = filled("red", 1, 0, 0, 1);
    // The batch parameters carry a bare pointer, so the target must stay alive while they are in
    // use.
    Texture* texture = red->getTexture(0).get();
    Particle2DTechnique soft;
    Particle2DOrthoTechnique ortho;
    Particle2DSharpGlowTechnique glow;
    // The casts give the list a single element type, which the three different technique classes
    // do not share by themselves.
    for (ParticleShaderTechnique* t :
         {static_cast<ParticleShaderTechnique*>(&soft), static_cast<ParticleShaderTechnique*>(&ortho),
          static_cast<ParticleShaderTechnique*>(&glow)}) {
        t->Init();
        ASSERT_TRUE(t->getShader());
        ASSERT_NE(t->getTextureStage0(), nullptr);
        EffectParams textured;
        textured.Set(EffectParams::VOID_PARAM_1, texture);
        t->Begin();
        // FillBuffer sets the batch's texture on the stage; no vertex buffer is needed to see
        // that.
        t->FillBuffer(nullptr, textured);
        EXPECT_EQ(t->getTextureStage0()->getTexture().get(), texture);
        // Parameters without a texture must clear the stage, or this batch would be drawn with the
        // red texture of the one before.
        t->FillBuffer(nullptr, EffectParams());
        EXPECT_EQ(t->getTextureStage0()->getTexture().get(), nullptr);
        t->End();
    }
}

TEST_F(ParticleTechniquesTest, ATechniqueWhoseShaderFailedDrawsNothing) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    // The replacement has to be in place before Init, which is when the shader is loaded.
    useOwnEffectFile("Particle2D", "technique ParticleSoft { pass P0 { vertex { not glsl } } }");
    Particle2DTechnique broken;
    broken.Init();
    EXPECT_FALSE(broken.getShader());
    EXPECT_FALSE(broken.drawsQueuedRanges());
    ref_ptr<VertexBuffer> vb = sprites({Sprite{Point3D(0, 0, 0), 3.0f, {1, 1, 1, 1}}});
    ref_ptr<AbstractRenderTarget> out = filled("ground", 0.25f, 0.5f, 0.75f, 1);
    // The count is read after the sprite buffer and the background are made, so only the batch
    // itself could raise it.
    const UINT drawsBefore = platform::d3d9::drawCount(renderer_->getDevice());
    broken.addDrawCommandLegacyVBParams(vb.get(), 0, 4, EffectParams());
    execute(broken, out);
    EXPECT_EQ(platform::d3d9::drawCount(renderer_->getDevice()), drawsBefore);
    // The queue empties although nothing is drawn; otherwise batches would pile up for as long as
    // the shader is broken.
    EXPECT_EQ(broken.numDrawCommands(), 0u) << "the batch is dropped";
    // Played from a recorded job, the batch is dropped too.
    broken.addDrawCommandLegacyVBParams(vb.get(), 0, 4, EffectParams());
    DrawCommandChunk recorded;
    // Moves the queued batch into a chunk, the way a recorded job holds it.
    broken.pullDrawCommands(recorded);
    // The chunk plays its commands without the execute helper, so the scene and the target have to
    // be opened and closed here.
    renderer_->beginScene();
    out->bind(false);
    recorded.execute();
    out->unbind(false);
    renderer_->endScene(false);
    EXPECT_EQ(platform::d3d9::drawCount(renderer_->getDevice()), drawsBefore);
    // The sprite was white and lay over the centre, so an unchanged green of 0.5 confirms that
    // nothing reached the target. The margin is one byte step, as 0.5 falls between 127 and 128.
    const Point3D centre = pixel(out, kSize / 2, kSize / 2);
    EXPECT_NEAR(centre.y, 0.5f, 1.0f / 255.0f);
}

TEST_F(ParticleTechniquesTest, ABatchOfSoftParticlesIsLitByTheParticleLight) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    Particle2DTechnique soft;
    soft.Init();
    ASSERT_TRUE(soft.getShader());
    const float texel[3] = {0.8f, 0.6f, 0.4f};
    ref_ptr<AbstractRenderTarget> smoke = filled("smoke", texel[0], texel[1], texel[2], 1);
    EffectParams params;
    params.Set(EffectParams::VOID_PARAM_1, smoke->getTexture(0).get());
    // Two sprites on the ground, left and right of the centre; the right one is tinted and half transparent.
    const Sprite left{Point3D(-4, 0, 0), 2.5f, {1, 1, 1, 1}};
    // Tint and alpha are both 0.5 but act on different things: the tint halves only green, the
    // alpha mixes all three channels with the ground.
    const Sprite right{Point3D(4, 0, 0), 2.5f, {1, 0.5f, 1, 0.5f}};
    ref_ptr<VertexBuffer> vb = sprites({left, right});
    struct Case {
        float shadow;
        const char* dumpVariable;
    } cases[] = {{1.0f, "PARTICLE_DRAW_DUMP"}, {0.0f, "PARTICLE_DRAW_DUMP_SHADOW"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shadow);
        setShadow(c.shadow);
        const float background[3] = {0.1f, 0.1f, 0.1f};
        // A new background for each case, because the half transparent sprite blends with what is
        // already there.
        ref_ptr<AbstractRenderTarget> out = filled("ground", background[0], background[1], background[2], 1);
        soft.addDrawCommandLegacyVBParams(vb.get(), 0, 8, params);
        execute(soft, out);
        dump(out, c.dumpVariable);
        const float scale = (c.shadow + 1.0f) * 0.5f;
        // In full light this is 0.8, 0.6, 0.4; in full shadow the diffuse part is halved and it is
        // 0.5, 0.4, 0.3.
        const float light[3] = {kAmbient.x + kDiffuse.x * scale, kAmbient.y + kDiffuse.y * scale,
                                kAmbient.z + kDiffuse.z * scale};
        // x = 4 lies a fifth of the half-width right of the centre at the ground's distance of 10.
        const int leftX = kSize / 2 - kSize / 5, rightX = kSize / 2 + kSize / 5, y = kSize / 2;
        // The sample offset kSize / 5 equals 4/10 of kSize / 2, matching a sprite 4 units aside at
        // a distance of 10.
        const Point3D l = pixel(out, leftX, y), r = pixel(out, rightX, y);
        const float lExpected[3] = {texel[0] * light[0], texel[1] * light[1], texel[2] * light[2]};
        const float rColour[3] = {1, 0.5f, 1};
        float rExpected[3];
        // In full light red is 0.8 * 1 * 0.8 * 0.5 + 0.1 * 0.5 = 0.37, and green, which is also
        // tinted, is 0.6 * 0.5 * 0.6 * 0.5 + 0.05 = 0.14.
        for (int i = 0; i < 3; ++i) rExpected[i] = texel[i] * rColour[i] * light[i] * 0.5f + background[i] * 0.5f;
        // Two byte steps are allowed, since both the texture and the target round their colours.
        EXPECT_NEAR(l.x, lExpected[0], 2.0f / 255.0f);
        EXPECT_NEAR(l.y, lExpected[1], 2.0f / 255.0f);
        EXPECT_NEAR(l.z, lExpected[2], 2.0f / 255.0f);
        EXPECT_NEAR(r.x, rExpected[0], 2.0f / 255.0f);
        EXPECT_NEAR(r.y, rExpected[1], 2.0f / 255.0f);
        EXPECT_NEAR(r.z, rExpected[2], 2.0f / 255.0f);
        // Between the sprites and in the corners the ground stays as it was.
        for (const Point3D& p : {pixel(out, kSize / 2, y), pixel(out, 1, 1), pixel(out, kSize - 2, kSize - 2)}) {
            EXPECT_NEAR(p.x, background[0], 1.0f / 255.0f);
        }
    }
}

TEST_F(ParticleTechniquesTest, SoftParticlesFadeWhereTheyMeetTheScene) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    Particle2DTechnique soft;
    soft.Init();
    ASSERT_TRUE(soft.getShader());
    // Without a viewport camera the technique assumes planes at 0.1 and 1000; the view uses them too.
    constexpr float kNearPlane = 0.1f, kFarPlane = 1000.0f;
    // The planes must match those the technique assumes, or the distance worked out below would
    // differ from the one in the shader.
    renderer_->setPerspective(90.0f, 1.0f, kNearPlane, kFarPlane);
    // The scene's depth as a byte plane stores it, and the distance it stands for.
    const float stored = 252.0f / 255.0f;
    // Turns stored depth back into distance: 0.1 * 1000 / (1000 - 0.98824 * 999.9) is about 100 /
    // 11.86 = 8.43. With the eye 10 units up, the scene's surface lies near a height of 1.57.
    const float sceneDistance = kNearPlane * kFarPlane / (kFarPlane - stored * (kFarPlane - kNearPlane));
    ref_ptr<AbstractRenderTarget> depth = filled("depth", stored, stored, stored, 1);
    // The depth is handed over in two places, here and through the effect tools, and both are
    // cleared again after the draw.
    PostEffectEngine::last_screen_depth_ = depth->getTexture(0);
    gfx::GetNumEffects();  // the registry holds the effect tools
    Effect::Tools()->setEffectRenderTarget(depth);
    ref_ptr<AbstractRenderTarget> white = filled("white", 1, 1, 1, 1);
    EffectParams params;
    params.Set(EffectParams::VOID_PARAM_1, white->getTexture(0).get());
    // Well in front of the scene, just in front of it, and behind it; the eye looks down from 10 units up.
    const float highDistance = sceneDistance - 2.0f;
    // The distance is turned into a height below the eye: 10 - 6.43 puts this sprite at about
    // 3.57.
    const Sprite high{Point3D(-2, kEyeHeight - highDistance, 0), 1.0f, {1, 1, 1, 1}};
    // Only 0.1 in front of the surface, so it falls inside the fade.
    const Sprite low{Point3D(0, kEyeHeight - (sceneDistance - 0.1f), 0), 1.0f, {1, 1, 1, 1}};
    // One unit behind the surface, at a height of about 0.57.
    const Sprite under{Point3D(2, kEyeHeight - (sceneDistance + 1.0f), 0), 1.0f, {1, 1, 1, 1}};
    ref_ptr<VertexBuffer> vb = sprites({high, low, under});
    ref_ptr<AbstractRenderTarget> out = filled("ground", 0, 0, 0, 1);
    soft.addDrawCommandLegacyVBParams(vb.get(), 0, 12, params);
    execute(soft, out);
    dump(out, "PARTICLE_SOFT_DUMP");
    // Both are static and would carry this depth into later tests. The test's only ASSERT stands
    // before they are set, so an early return cannot skip the clearing.
    Effect::Tools()->setEffectRenderTarget(ref_ptr<AbstractRenderTarget>());
    PostEffectEngine::last_screen_depth_ = nullptr;
    // The texture is white and there is no shadow, so full strength is 0.2 + 0.6 = 0.8.
    const float lit = kAmbient.x + kDiffuse.x;
    // Nearer sprites appear further from the centre, so each sample uses its own sprite's
    // distance: 2 / 6.43 puts this one about 0.31 of the half-width to the left.
    const int across = static_cast<int>(2.0f / highDistance * (kSize / 2));
    const float highShown = pixel(out, kSize / 2 - across, kSize / 2).x;
    const float lowShown = pixel(out, kSize / 2, kSize / 2).x;
    const float underShown =
        pixel(out, kSize / 2 + static_cast<int>(2.0f / (sceneDistance + 1.0f) * (kSize / 2)), kSize / 2).x;
    EXPECT_NEAR(highShown, lit, 2.0f / 255.0f);
    EXPECT_GT(lowShown, 2.0f / 255.0f) << "a sprite just above the ground shows a little";
    // Less than 0.72 counts as softened, well away from the full 0.8.
    EXPECT_LT(lowShown, lit * 0.9f) << "and is softened where it meets it";
    // Behind the surface the fade has reached zero and the black ground stays.
    EXPECT_LT(underShown, 2.0f / 255.0f);
}

TEST_F(ParticleTechniquesTest, BrokenParticleTexturesGiveTheDefaultTextureSaidOnce) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    ResourceEngine::setImportTexturesEnabled(true);
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc("particletex:/", own_.root().string() + "/", plain_, '/'));
    // The engine is made inside the test so that it can be destroyed at its end, after the
    // textures it loaded are released.
    auto resources = std::make_unique<ResourceEngine>();
    resources->addLoader(new ImageLoaderDX());
    // Failures are remembered by name across calls, so a name that failed earlier would not be
    // logged again and the count below would be 0.
    particle_textures::forgetFailures();
    // A real image, then one cut short, one that is text, and one that is not there.
    const unsigned char white[4 * 4 * 4] = {255};
    const std::string good = (own_.root() / "good.png").string();
    // The row length of 16 is four pixels of four bytes. What the picture shows does not matter,
    // only that it can be decoded.
    ASSERT_NE(stbi_write_png(good.c_str(), 4, 4, 4, white, 16), 0);
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The front half still begins with the PNG signature, so the file looks like an image until it
    // is decoded. The stream is a temporary that closes at the end of the statement, so the bytes
    // are on disk before anything is loaded.
    std::ofstream(own_.root() / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(own_.root() / "text.png") << "this is not an image";
    ref_ptr<Texture> loaded = particle_textures::load("particletex:/good.png");
    ASSERT_TRUE(loaded);
    // Guards the checks below: if a good file also gave the default texture, they would prove
    // nothing.
    EXPECT_FALSE(resources->isDefaultTexture(loaded.get()));
    for (const char* name : {"particletex:/cut.png", "particletex:/text.png", "particletex:/missing.png"}) {
        SCOPED_TRACE(name);
        // A fresh capture for each name, so the count of one holds per texture and not for all
        // three together.
        LogCapture log;
        // The second and third load must still return the default texture while adding no further
        // message.
        for (int i = 0; i < 3; ++i) {
            ref_ptr<Texture> texture = particle_textures::load(name);
            ASSERT_TRUE(texture);
            EXPECT_TRUE(resources->isDefaultTexture(texture.get()));
        }
        EXPECT_EQ(log.count("particles show the default texture"), 1u);
    }
    // Clears the remembered names so that a later test starts without them.
    particle_textures::forgetFailures();
    // The reference is dropped before the engine goes, so that no loaded texture outlives it.
    loaded = nullptr;
    resources.reset();
}

}  // namespace
