// What the headless deferred demonstration draws: its boxes through an
// effect of their own (the G-buffer pass and the sun cascades' depth), the
// entity that queues them, and the effects its frame needs. Shared by the
// demo program and the shadow-pass benchmark.
#pragma once

#include <cstdio>
#include <iterator>
#include <string>

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/Shader.h"
#include "Renderer/ShaderCompilation.h"
#include "Scene/AbstractEntity.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/DefaultPostEffect.h"
#include "Graphics/gfx/techniques/lights/LightEffects.h"
#include "Graphics/gfx/techniques/post/FogPostEffect.h"
#include "Graphics/gfx/techniques/post/LinearDepthPostEffect.h"
#include "Graphics/tools/DeferredDemoScene.h"

namespace deferred_demo {

constexpr const char* kEffectFile = "DeferredDemoScene";
constexpr const char* kSceneEffectName = "DeferredDemoSceneEffect";
// Entity stage of the boxes: one of the scene's colour stages.
constexpr int kSceneStage = 5;

// Draws the boxes with one technique of the demo's effect file. The
// G-buffer technique fills the deferred colour pass; the depth technique
// writes the sun cascades' depth until the asset depth techniques draw them.
class BoxTechnique : public Technique {
public:
    BoxTechnique(const char* shaderTechnique, bool depth)
        : Technique(QS_LOW, 0, TS_TERRAIN), shader_technique_(shaderTechnique), depth_(depth) {}
    void Init() override {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        if (renderer) {
            shader_ = createShaderFromFile(renderer, "korvanemedia:/shader/", kEffectFile, shader_technique_, {}, false,
                                           AbstractPrimitives::positionOnlyLayout());
        }
        if (shader_ && shader_->getPassCount() <= 0) shader_ = nullptr;
        if (!shader_) {
            std::fprintf(stderr, "the demo's technique %s could not be loaded\n", shader_technique_);
            return;
        }
        mvp_ = shader_->createVariable("ModelViewProjectionMatrix", matrix_t());
        min_ = shader_->createVariable("BoundMinPos", Point3D());
        max_ = shader_->createVariable("BoundMaxPos", Point3D(1, 1, 1));
        if (depth_) {
            bias_offset_ = shader_->createVariable("DepthBiasOffset", EffectTools::kDefaultDepthPassConstantA);
            bias_w_mult_ = shader_->createVariable("DepthBiasWMult", EffectTools::kDefaultDepthPassConstantB);
        } else {
            albedo_ = shader_->createVariable("Albedo", Point4D(1, 1, 1, 1));
            camera_ = shader_->createVariable("CameraPosition", Point4D(0, 0, 0, 1));
        }
    }
    void Begin() override {
        if (!shader_) return;
        if (depth_ && Effect::Tools()) {
            // The bias of the depth job being drawn, taken as the asset depth techniques take it.
            bias_offset_->set(Effect::Tools()->getDepthPassConstantA());
            bias_w_mult_->set(Effect::Tools()->getDepthPassConstantB());
        }
        shader_->begin(false, 0);
    }
    void FillBuffer(const GeoChunk*, const EffectParams& params) override {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
        const int index = static_cast<int>(params.Get(EffectParams::FLOAT_PARAM_0));
        if (!shader_ || !primitives || !primitives->getUnitBoxChunk() || index < 0 ||
            index >= static_cast<int>(std::size(kBoxes)))
            return;
        const Box& box = kBoxes[index];
        if (const matrix_t* m = renderer->getWorldViewProjectionMatrix()) mvp_->set(*m);
        min_->set(box.min);
        max_->set(box.max);
        if (!depth_) {
            if (const matrix_t* c = renderer->getCameraMatrix()) {
                camera_->set(Point4D(c->getTrans().x, c->getTrans().y, c->getTrans().z, 1));
            }
            albedo_->set(Point4D(box.albedo.x, box.albedo.y, box.albedo.z, 1));
        }
        shader_->commitChanges();
        primitives->getUnitBoxChunk()->draw();
    }
    void End() override {
        if (shader_) shader_->end();
    }
    bool IsSupportedByHardware() override { return true; }

private:
    const char* shader_technique_;
    bool depth_;
    ref_ptr<Shader> shader_;
    ShaderVariable<matrix_t>* mvp_ = nullptr;
    ShaderVariable<Point3D>* min_ = nullptr;
    ShaderVariable<Point3D>* max_ = nullptr;
    ShaderVariable<Point4D>* albedo_ = nullptr;
    ShaderVariable<Point4D>* camera_ = nullptr;
    ShaderVariable<float>* bias_offset_ = nullptr;
    ShaderVariable<float>* bias_w_mult_ = nullptr;
};

class DemoSceneEffect : public Effect {
public:
    DemoSceneEffect() : Effect(0) {}
    Effect* Clone() override { return new DemoSceneEffect(); }
    const char* GetName() const override { return kSceneEffectName; }
    void DefineTechniques() override {
        AddTechnique(new BoxTechnique("GBufferBox", false), "GBufferBoxTechnique", TT_DEFERRED);
        AddTechnique(new BoxTechnique("DepthBox", true), "DepthBoxTechnique", TT_SHADOW_DEPTH);
    }
};

class DemoScene : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(DemoScene)
    DemoScene() : AbstractEntity("deferred_demo_scene", kSceneStage) {}
    void Init(const char*) override {}
    void Render() override {
        if (Effect::getEffectType() == Effect::TT_DEFERRED) drawBoxes();
    }
    // Every box casts the sun's shadow, the floor included.
    void RenderDepth() override {
        if (Effect::getEffectType() == Effect::TT_SHADOW_DEPTH) drawBoxes();
    }

private:
    static void drawBoxes() {
        Effect* effect = gfx::GetEffect(kSceneEffectName);
        if (!effect) return;
        for (size_t i = 0; i < std::size(kBoxes); ++i) {
            EffectParams params = EffectParams::createEmptyEffectParams();
            params.Set(EffectParams::FLOAT_PARAM_0, static_cast<float>(i));
            effect->addDrawCommand(nullptr, params);
        }
    }
};

// A camera at the eye looking at the point; the camera looks down its negated forward row.
inline matrix_t cameraPose(const Point3D& eye, const Point3D& at) {
    Point3D back = eye - at;
    back.normalize();
    Point3D side = Point3D(0, 1, 0).cross(back);
    side.normalize();
    const Point3D up = back.cross(side);
    matrix_t m;
    m.setSideways(side);
    m.setUpward(up);
    m.setForward(back);
    m.setTrans(eye);
    return m;
}

// The light and post effects of a deferred frame.
inline void registerFrameEffects() {
    gfx::Register(new DirectionalLightingEffect());
    gfx::Register(new SpotLightEffect());
    gfx::Register(new SpotLightShadowEffect());
    gfx::Register(new PointLightEffect());
    gfx::Register(new CameraPointLightEffect());
    gfx::Register(new AmbientLightEffect());
    gfx::Register(new SpotLightConeEffect());
    gfx::Register(new HemisphereLightEffect());
    gfx::Register(new AmbientBlobLightEffect());
    gfx::Register(new ShadowDebugLightingEffect());
    gfx::Register(new CylinderLightEffect());
    gfx::Register(new AmbientBlobCylinderLightEffect());
    gfx::Register(new VolumePointLightEffect());
    gfx::Register(new LightProbeLightEffect());
    gfx::Register(new DefaultPostEffect());
    gfx::Register(new LinearDepthPostEffect());
    gfx::Register(new FogPostEffect());
}

// Every effect the demo frame draws with.
inline void registerDemoEffects() {
    registerFrameEffects();
    gfx::Register(new DemoSceneEffect());
}

// The demo's fog at the end of the post chain. The default chain may hold the
// fog already; it is applied once.
inline void applyDemoFog(PostEffectEngine* post) {
    if (!post) return;
    bool chained = false;
    for (PostEffect* effect : post->getPostEffects()) {
        chained = chained || (effect && std::string(effect->GetName()) == FogPostEffect::kName);
    }
    if (!chained) post->registerPostEffect(FogPostEffect::kName, true, QS_MEDIUM, PostEffectEngine::kAppend);
    post->enablePostEffect(FogPostEffect::kName);
    if (PostEffect* fog = post->getPostEffect(FogPostEffect::kName)) {
        fog->getEffectParams().Set(FogPostEffect::kColor, kFogColour);
        fog->getEffectParams().Set(FogPostEffect::kDensity, kFogDensity);
        fog->getEffectParams().Set(FogPostEffect::kStart, kFogStart);
        fog->getEffectParams().Set(FogPostEffect::kMaxAmount, kFogMax);
    }
}

}  // namespace deferred_demo
