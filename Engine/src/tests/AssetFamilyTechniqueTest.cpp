// The custom-colour, static-light, emissive, glass, ice, icon, LOD,
// out-of-bounds and glow asset families on the reference device: what each
// effect registers (key text, class, stage, pass, shader technique), and the
// values each technique hands its shader per frame and per chunk.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/FileIO/DefaultIOInterface.h"
#include "Core/FileIO/IOEngine.h"
#include "Core/Kernel/Point2D.h"
#include "Core/Kernel/Point4D.h"
#include "Core/Renderer/AbstractPrimitives.h"
#include "Core/Renderer/AbstractRenderTarget.h"
#include "Core/Renderer/EffectRegistry.h"
#include "Core/Renderer/EffectTools.h"
#include "Core/Renderer/GeoChunk.h"
#include "Core/Renderer/IndexBuffer.h"
#include "Core/Renderer/ManagedTexture2.h"
#include "Core/Renderer/MaterialConfig.h"
#include "Core/Renderer/RendererDX9/src/RendererXBox.h"
#include "Core/Renderer/ShaderAccess.h"
#include "Core/Renderer/Texture2.h"
#include "Core/Renderer/VertexBuffer.h"
#include "Core/Renderer/VertexDescription.h"
#include "Core/Renderer/VertexElement.h"
#include "Engine/GraphicsEngine.h"
#include "Engine/OutOfBoundsBounce.h"
#include "Engine/gfx/DeferredLightingEngine.h"
#include "Engine/gfx/RenderjobEngine.h"
#include "Engine/gfx/StaticLitObject.h"
#include "Engine/gfx/techniques/assets/AssetBoundGlowTechniques.h"
#include "Engine/gfx/techniques/assets/AssetCustomColorTechniques.h"
#include "Engine/gfx/techniques/assets/AssetDepthTechnique.h"
#include "Engine/gfx/techniques/assets/AssetEmissiveTechniques.h"
#include "Engine/gfx/techniques/assets/AssetFamilySupport.h"
#include "Engine/gfx/techniques/assets/AssetGlassTechniques.h"
#include "Engine/gfx/techniques/assets/AssetIceIconLodTechniques.h"
#include "Engine/gfx/techniques/assets/AssetMetalEffects.h"
#include "Engine/gfx/techniques/assets/AssetMetalTechnique.h"
#include "Engine/gfx/techniques/assets/AssetMorphTechniques.h"
#include "Engine/gfx/techniques/assets/AssetReflectionTechniques.h"
#include "Engine/gfx/techniques/assets/AssetSimpleColorEffects.h"
#include "Engine/gfx/techniques/assets/AssetVertexColorTechniques.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// Each test runs a 32 by 32 renderer, asks for an effect by class name, and reads shader
// variables, texture stages or device call counts back to see what a draw did. The usual path goes
// from a MaterialConfig through MapMaterialToEffectParams into EffectParams, from there through
// Begin, FillBuffer and End, and then to a read of the shader. Effects asked for through the
// fixture are registered with gfx and reused within the test, while tests that need another
// quality level build private instances with the same factory. Static state such as the motion
// accumulator, the volume clock and the bounce positions outlives a test, so TearDown resets it.
constexpr int kSize = 32;

// The build has to define TARVISK_TEST_SOURCE_DIR as a string. Two levels above it must lie the
// directory that holds Korvane/media, because SetUp maps that folder for the shader and media
// files.
std::string sourceRoot() { return std::string(TARVISK_TEST_SOURCE_DIR) + "/../.."; }

// Every instantiation has the same signature, so its address fits the function pointer in a table
// row and each row can carry its own expected class.
template <typename T>
bool isA(Technique* t) {
    // A null technique gives false instead of a crash, and a subclass of T gives true.
    return dynamic_cast<T*>(t) != nullptr;
}

// One registration of an effect: where its key leads and what it loads.
struct Row {
    // Doubles as the lookup name for makeFamilyEffect and as the text that GetName must return.
    const char* effect;
    // Compared as exact text, blanks included: "AssetIceTechnique( TS_STAGE_7)" has one after the
    // bracket, and a key without it would be a different key.
    const char* key;
    bool (*is)(Technique*);
    // The number getTechniqueStage must return. It can't be worked out from the stage named in the
    // key: TS_POSTFOG_PARTICLE_STAGE stands in keys that end at 27 for the emissive techniques and
    // at 29 for the glass ones, and TS_STAGE_7 gives 10 for ice but 11 for the emissive
    // reflection.
    int stage;
    // Picks the candidate list of the effect in which the technique has to appear.
    Effect::TechniqueType type;
    // Base name of the shader file, without folder or extension. The test adds both the leading
    // slash and the ending.
    const char* file;
    // Technique name inside that file. The name alone doesn't identify a shader, since both ice
    // rows load an "AssetIceEffect", one from SpecialAssets and one from SpecialAssetsDeferred.
    const char* technique;
};

// The table lists candidates, not selections, so low-quality techniques stand beside medium ones
// for the same effect and type. One key may appear in several rows: the transparent emissive
// effect offers the same technique for both the forward and the deferred type, and the full
// emissive effect repeats the keys of the plain one. A new row also needs its effect in
// makeFamilyEffect, or the registration test stops at its null check.
const Row kRows[] = {
    // Custom colour and static light.
    {"AssetCustomColorEffect", "AssetCustomColorTechnique(TS_STAGE_6)", isA<AssetCustomColorTechnique>, 10,
     Effect::TT_FORWARD, "Assets", "CustomColorEffect"},
    {"AssetCustomColorEffect", "AssetCustomColorDeferredTechnique(TS_STAGE_6)", isA<AssetCustomColorDeferredTechnique>,
     10, Effect::TT_DEFERRED, "AssetsDeferred", "CustomColorDeferredEffect"},
    {"AssetDefaultStaticLightEffect", "AssetDefaultStaticLightTechnique", isA<AssetDefaultStaticLightTechnique>, 14,
     Effect::TT_FORWARD, "Assets", "BasicStaticLightEffect"},
    {"AssetDefaultStaticLightEffect", "AssetDepthTechnique(true, false)", isA<AssetDepthTechnique>, 10,
     Effect::TT_SHADOW_DEPTH, "AssetsDepth", "AssetDepth"},
    // Emissive.
    {"AssetEmissiveEffect", "AssetEmissiveTechnique(false, TS_STAGE_5, false, false, false, false)",
     isA<AssetEmissiveTechnique>, 9, Effect::TT_FORWARD, "Assets", "EmissiveEffect"},
    {"AssetEmissiveEffect", "AssetEmissiveDeferredTechnique( TS_STAGE_5, false)", isA<AssetEmissiveDeferredTechnique>,
     9, Effect::TT_DEFERRED, "AssetsDeferred", "EmissiveDeferredEffect"},
    {"AssetEmissiveFullEffect", "AssetEmissiveTechnique(false, TS_STAGE_5, false, false, false, false)",
     isA<AssetEmissiveTechnique>, 9, Effect::TT_FORWARD, "Assets", "EmissiveEffect"},
    {"AssetEmissiveFullEffect", "AssetEmissiveDeferredTechnique( TS_STAGE_5, false)",
     isA<AssetEmissiveDeferredTechnique>, 9, Effect::TT_DEFERRED, "AssetsDeferred", "EmissiveDeferredEffect"},
    {"AssetEmissiveFullEffect", "AssetDepthTechnique(false, false)", isA<AssetDepthTechnique>, 10,
     Effect::TT_SHADOW_DEPTH, "AssetsDepth", "AssetStaticDepth"},
    {"AssetEmissiveCustomColorEffect", "AssetEmissiveTechnique(false, TS_STAGE_6, false, false, false, false)",
     isA<AssetEmissiveTechnique>, 10, Effect::TT_FORWARD, "Assets", "EmissiveEffect"},
    {"AssetEmissiveCustomColorEffect", "AssetEmissiveDeferredTechnique( TS_STAGE_6, true)",
     isA<AssetEmissiveDeferredTechnique>, 10, Effect::TT_DEFERRED, "AssetsDeferred",
     "EmissiveCustomColorDeferredEffect"},
    {"AssetEmissiveReflectionEffect", "AssetEmissiveDeferredReflectionTechnique(TS_STAGE_7)",
     isA<AssetEmissiveDeferredReflectionTechnique>, 11, Effect::TT_DEFERRED_REFLECTION, "AssetsDeferred",
     "EmissiveDeferredReflectionEffect"},
    {"AssetEmissiveTransparentEffect",
     "AssetEmissiveTechnique(false, TS_POSTFOG_PARTICLE_STAGE, false, false, false, false)",
     isA<AssetEmissiveTechnique>, 27, Effect::TT_FORWARD, "Assets", "EmissiveTransparentEffect"},
    {"AssetEmissiveTransparentEffect",
     "AssetEmissiveTechnique(false, TS_POSTFOG_PARTICLE_STAGE, false, false, false, false)",
     isA<AssetEmissiveTechnique>, 27, Effect::TT_DEFERRED, "Assets", "EmissiveTransparentEffect"},
    {"AssetEmissiveTransparentMotionEffect",
     "AssetEmissiveTechnique(false, TS_POSTFOG_PARTICLE_STAGE, false, false, true, false)", isA<AssetEmissiveTechnique>,
     27, Effect::TT_DEFERRED, "Assets", "EmissiveTransparentMotionEffect"},
    {"AssetEmissiveVolumeTransparentEffect",
     "AssetEmissiveTechnique(false, TS_POSTFOG_PARTICLE_STAGE, true, true, false, false)", isA<AssetEmissiveTechnique>,
     27, Effect::TT_FORWARD, "Assets", "EmissiveTransparentCustomColorVolumeEffect"},
    {"AssetEmissiveCameraAlignedEffect",
     "AssetEmissiveTechnique(false, TS_POSTFOG_PARTICLE_STAGE, false, false, false, true)", isA<AssetEmissiveTechnique>,
     27, Effect::TT_FORWARD, "Assets", "EmissiveTransparentCameraAlignedEffect"},
    {"AssetEmissiveFluidEffect", "AssetEmissiveFluidTechnique( TS_STAGE_6)", isA<AssetEmissiveFluidTechnique>, 11,
     Effect::TT_FORWARD, "SpecialAssets", "AssetEmissiveFluidEffect"},
    // Glass.
    {"AssetGlassEffect", "AssetGlassTechnique(false, false, false, TS_STAGE_10)", isA<AssetGlassTechnique>, 15,
     Effect::TT_FORWARD, "Assets", "GlassEffect"},
    {"AssetGlassEffect", "AssetGlassDeferredTechnique(true, false, false, TS_PREFOG)", isA<AssetGlassDeferredTechnique>,
     26, Effect::TT_DEFERRED, "AssetsDeferred", "GlassNormalDeferredEffect"},
    {"AssetGlassMorphEffect", "AssetGlassTechnique(false, false, true, TS_STAGE_9)", isA<AssetGlassTechnique>, 14,
     Effect::TT_FORWARD, "Assets", "GlassMorphEffect"},
    {"AssetGlassMorphEffect", "AssetGlassLowTechnique(false, false, true, TS_STAGE_9)", isA<AssetGlassLowTechnique>, 14,
     Effect::TT_FORWARD, "AssetsLow", "GlassMorphLowEffect"},
    {"AssetGlassMorphEffect", "AssetGlassDeferredTechnique(false, false, true, TS_STAGE_9)",
     isA<AssetGlassDeferredTechnique>, 14, Effect::TT_DEFERRED, "AssetsDeferred", "GlassMorphDeferredEffect"},
    {"AssetGlassNormalEffect", "AssetGlassTechnique(true, false, false, TS_STAGE_10)", isA<AssetGlassTechnique>, 15,
     Effect::TT_FORWARD, "Assets", "GlassNormalEffect"},
    {"AssetGlassNormalEffect", "AssetGlassLowTechnique(true, false, false, TS_STAGE_10)", isA<AssetGlassLowTechnique>,
     15, Effect::TT_FORWARD, "AssetsLow", "GlassNormalLowEffect"},
    {"AssetGlassNormalEffect", "AssetGlassDeferredTechnique(true, false, false, TS_PREFOG)",
     isA<AssetGlassDeferredTechnique>, 26, Effect::TT_DEFERRED, "AssetsDeferred", "GlassNormalDeferredEffect"},
    {"AssetGlassNormalMorphEffect", "AssetGlassTechnique(true, false, true, TS_STAGE_10)", isA<AssetGlassTechnique>, 15,
     Effect::TT_FORWARD, "Assets", "GlassNormalMorphEffect"},
    {"AssetGlassNormalMorphEffect", "AssetGlassLowTechnique(true, false, true, TS_STAGE_10)",
     isA<AssetGlassLowTechnique>, 15, Effect::TT_FORWARD, "AssetsLow", "GlassNormalMorphLowEffect"},
    {"AssetGlassNormalMorphEffect", "AssetGlassDeferredTechnique(true, false, true, TS_PREFOG)",
     isA<AssetGlassDeferredTechnique>, 26, Effect::TT_DEFERRED, "AssetsDeferred", "GlassNormalMorphDeferredEffect"},
    {"AssetTransparentEffect", "AssetGlassTechnique(false, true, false, TS_POSTFOG_PARTICLE_STAGE)",
     isA<AssetGlassTechnique>, 29, Effect::TT_FORWARD, "Assets", "GlassTransparentEffect"},
    {"AssetTransparentEffect", "AssetGlassDeferredTechnique(false, true, false, TS_POSTFOG_PARTICLE_STAGE)",
     isA<AssetGlassDeferredTechnique>, 29, Effect::TT_DEFERRED, "AssetsDeferred",
     "GlassNormalParticleBlendDeferredEffect"},
    {"AssetTransparentEffect", "AssetGlassLowTechnique(false, true, false, TS_STAGE_10)", isA<AssetGlassLowTechnique>,
     29, Effect::TT_FORWARD, "AssetsLow", "GlassTransparentLowEffect"},
    // Ice and LOD.
    {"AssetIceEffect", "AssetIceTechnique( TS_STAGE_7)", isA<AssetIceTechnique>, 10, Effect::TT_FORWARD,
     "SpecialAssets", "AssetIceEffect"},
    {"AssetIceEffect", "AssetIceDeferredTechnique( TS_STAGE_7)", isA<AssetIceDeferredTechnique>, 10,
     Effect::TT_DEFERRED, "SpecialAssetsDeferred", "AssetIceEffect"},
    {"AssetIceFullEffect", "AssetDepthTechnique(false, false)", isA<AssetDepthTechnique>, 10, Effect::TT_SHADOW_DEPTH,
     "AssetsDepth", "AssetStaticDepth"},
    {"AssetLodEffect", AssetLodEffect::kForwardKey, isA<AssetLodTechnique>, 14, Effect::TT_FORWARD, "Assets",
     "LODEffect"},
    {"AssetLodEffect", "AssetLodTechnique(true)", isA<AssetLodTechnique>, 14, Effect::TT_ENVIRONMENT, "Assets",
     "LODClipEffect"},
    {"AssetLodEffect", "AssetDefaultLowTechnique(QS_LOW, 10, TS_STAGE_6)", isA<AssetDefaultLowTechnique>, 10,
     Effect::TT_FORWARD, "AssetsLow", "BasicEffectLow"},
    // Out of bounds and glow.
    {"AssetBoundEffect", "AssetBoundTechnique()", isA<AssetBoundTechnique>, 29, Effect::TT_FORWARD, "SpecialAssets",
     "OutOfBoundEffect"},
    {"AssetGlowEffect", "AssetGlowTechnique(TS_REFRACTIVE_PARTICLE_STAGE)", isA<AssetGlowTechnique>, 31,
     Effect::TT_DEFERRED, "SpecialAssets", "AssetGlowEffect"},
};

// Maps a class name to a new instance and returns null for a name it doesn't know. The caller
// takes over the raw pointer: the fixture's effect() passes it to gfx::Register, and tests that
// want a private copy put it in a unique_ptr.
Effect* makeFamilyEffect(const std::string& name) {
// The # operator turns the class name into the string it is compared with, so name and class can't
// drift apart when a line is added.
#define FAMILY_EFFECT(Name) \
    if (name == #Name) return new Name();
    // The whole string is compared, so the order of these lines doesn't matter even where one name
    // begins like another, as with AssetGlassEffect and AssetGlassMorphEffect.
    FAMILY_EFFECT(AssetCustomColorEffect)
    FAMILY_EFFECT(AssetDefaultStaticLightEffect)
    FAMILY_EFFECT(AssetEmissiveEffect)
    FAMILY_EFFECT(AssetEmissiveFullEffect)
    FAMILY_EFFECT(AssetEmissiveCustomColorEffect)
    FAMILY_EFFECT(AssetEmissiveReflectionEffect)
    FAMILY_EFFECT(AssetEmissiveTransparentEffect)
    FAMILY_EFFECT(AssetEmissiveTransparentMotionEffect)
    FAMILY_EFFECT(AssetEmissiveVolumeTransparentEffect)
    FAMILY_EFFECT(AssetEmissiveCameraAlignedEffect)
    FAMILY_EFFECT(AssetEmissiveFluidEffect)
    FAMILY_EFFECT(AssetGlassEffect)
    FAMILY_EFFECT(AssetGlassMorphEffect)
    FAMILY_EFFECT(AssetGlassNormalEffect)
    FAMILY_EFFECT(AssetGlassNormalMorphEffect)
    FAMILY_EFFECT(AssetTransparentEffect)
    FAMILY_EFFECT(AssetIceEffect)
    FAMILY_EFFECT(AssetIceFullEffect)
    FAMILY_EFFECT(AssetIconEffect)
    FAMILY_EFFECT(AssetLodEffect)
    FAMILY_EFFECT(AssetBoundEffect)
    FAMILY_EFFECT(AssetGlowEffect)
    FAMILY_EFFECT(AssetMetalEffect)
    FAMILY_EFFECT(AssetMetalClipEffect)
    FAMILY_EFFECT(AssetMetalLODEffect)
    FAMILY_EFFECT(AssetMetalMorphEffect)
    FAMILY_EFFECT(AssetMetalSkinningRegEffect)
    FAMILY_EFFECT(AssetMetalSkinningTexEffect)
    FAMILY_EFFECT(AssetMetalStaticClipEffect)
    FAMILY_EFFECT(AssetMetalStaticEffect)
    FAMILY_EFFECT(AssetMetalStaticLODEffect)
    FAMILY_EFFECT(AssetMetalTwoMaterialEffect)
    FAMILY_EFFECT(AssetMetalVclEffect)
    FAMILY_EFFECT(AssetMetalDecalEffect)
    FAMILY_EFFECT(AssetMorphEffect)
    FAMILY_EFFECT(AssetOutlineEffect)
    FAMILY_EFFECT(AssetVertexColorEffect)
    FAMILY_EFFECT(AssetVertexColorEmissiveEffect)
    FAMILY_EFFECT(AssetVoidEffect)
    FAMILY_EFFECT(AssetSnowEffect)
    FAMILY_EFFECT(AssetSolidColorEffect)
    FAMILY_EFFECT(AssetReflectionEffect)
#undef FAMILY_EFFECT
    return nullptr;
}

// A lit object with (or without) baked lighting, as a mesh instance is one.
class BakedObject : public StaticLitObject {
public:
    // Offers no handle, so a technique that draws this object gets nothing from it but the buffer
    // below.
    LitObjectHandle* getLitObjectHandle() const override { return nullptr; }
    // Returning a ref_ptr by value gives the technique a reference of its own for as long as it
    // keeps the result.
    ref_ptr<VertexBuffer> getStaticLightingBuffer() const override { return light_; }
    // Null stands for an object without baked lighting. Tests switch this field between draws of
    // one object to compare the two cases.
    ref_ptr<VertexBuffer> light_;
};

// A chunk that holds its buffers (a chunk itself does not).
struct OwnedChunk {
    // GeoChunk is handed raw pointers to both buffers, so this struct has to live as long as the
    // chunk is drawn.
    ref_ptr<VertexBuffer> vertices;
    ref_ptr<IndexBuffer> indices;
    // Declared last and therefore destroyed first, so the struct lets go of the chunk before it
    // releases the buffers the chunk points to.
    ref_ptr<GeoChunk> chunk;
};

// The helpers fall into four groups. effect, selected and loaded fetch techniques; texture,
// triangleChunk and lightBuffer build input; drawOnce and streamCallsOfOneDraw draw; value,
// stageTexture and draws read the result. Textures and chunks are returned as raw pointers that
// stay valid until TearDown, because the fixture holds the references.
class AssetFamilyTechniqueTest : public ::testing::Test {
protected:
    // The order counts. File mappings have to exist before any shader is loaded, and the device
    // kind has to be set before the renderer creates its device.
    void SetUp() override {
        IOEngine::createInstance();
        // A single interface object serves both prefixes below. The fixture keeps its own
        // reference and drops it after the IO engine is gone.
        plain_ = new DefaultIOInterface(IOEngine::getInstance(), 3);
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("korvanemedia:/", sourceRoot() + "/Korvane/media/", plain_, '/'));
        // Paths under this prefix land in the temporary folder of the test instead of the source
        // tree.
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("pmedia:/", folder_.path() + "/", plain_, '/'));
        // A process-wide setting, undone in TearDown so that it doesn't reach tests of other
        // fixtures in the same run.
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
        graphics_ = std::make_unique<GraphicsEngine>();
        graphics_->setRenderMode(RENDER_MODE_DEFERRED);
        renderer_ = std::make_unique<RendererXBox>();
        // A fatal failure here makes gtest skip the test body but still run TearDown, which
        // therefore has to cope with a renderer that failed to initialize.
        ASSERT_TRUE(renderer_->initialize(kSize, kSize, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM,
                                          false, false, false));
        // The same level as the default argument of effect(), so the registry and the effects made
        // by the helpers agree.
        gfx::SetEffectTechniqueQualityType(QS_MEDIUM);
    }
    // Takes things down roughly in reverse: first what was made with the renderer, then the
    // technique registry, then the renderer and graphics engine, and the IO engine last.
    void TearDown() override {
        // This list and the two emissive clocks below are static members. Without the reset, a
        // value such as the 2048 that the motion test stores could leak into whichever test runs
        // next.
        OutOfBoundsBounce::positions_.clear();
        AssetEmissiveTechnique::motion_accumulator_ = 0.0f;
        AssetEmissiveTechnique::volume_clock_ = 0.0;
        // These references were obtained from the renderer, so they are given up while it still
        // exists.
        chunks_.clear();
        textures_.clear();
        // Registered techniques hold loaded shaders and bound textures, which is why the registry
        // closes before renderer_ is reset.
        gfx::Shutdown();
        Effect::setEffectType(Effect::TT_FORWARD);
        renderer_.reset();
        graphics_.reset();
        platform::d3d9::clearDeviceKind();
        IOEngine::deleteInstance();
        // Released after deleteInstance, so the interface outlives the engine whose mappings
        // referred to it.
        plain_ = nullptr;
    }

    // Returns the registered effect or makes, registers and initializes one. The quality argument
    // counts on the first request for a name only: asking for AssetIceEffect at QS_LOW after a
    // medium request returns the medium effect unchanged.
    Effect* effect(const std::string& name, ETechniqueQualityType quality = QS_MEDIUM) {
        if (Effect* known = gfx::GetEffect(name)) return known;
        Effect* made = makeFamilyEffect(name);
        // An unknown name gives null and registers nothing, so callers can check the result with
        // ASSERT_NE.
        if (!made) return nullptr;
        gfx::Register(made);
        made->Init(quality);
        return made;
    }
    // Gives the technique the effect has settled on for a type, as opposed to getCandidates, which
    // lists what was offered. Null means either an unknown effect or a type in which the effect
    // draws nothing.
    Technique* selected(const std::string& name, Effect::TechniqueType type) {
        Effect* e = effect(name);
        return e ? e->getSupportedTechnique(type) : nullptr;
    }
    // A technique that has loaded its shader.
    static AbstractShaderTechnique* loaded(Technique* t) {
        // A null argument, or a technique that isn't based on a shader, comes back as null.
        auto* shaded = dynamic_cast<AbstractShaderTechnique*>(t);
        // Init runs only while there is no shader, so calling this again on a shared technique
        // doesn't load it twice or disturb values from earlier draws.
        if (shaded && !shaded->getShader()) shaded->Init();
        return shaded;
    }
    // Reads the value a technique last gave to a shader variable. The result is null if there is
    // no shader, no variable of that name, or a variable of another type, so T has to match
    // exactly: asking for Point3D where the shader holds Point4D gives null. Tests that compare
    // across draws copy the value first, because the pointer refers to the variable's own storage.
    template <typename T>
    static const T* value(Technique* t, const char* name) {
        auto* shaded = dynamic_cast<AbstractShaderTechnique*>(t);
        if (!shaded || !shaded->getShader()) return nullptr;
        // Covers two failures in a single step, since casting a null lookup result and casting a
        // variable of the wrong type both give null.
        auto* v = dynamic_cast<ShaderVariable<T>*>(shaded->getShader()->lookupVariable(name));
        return v ? v->get() : nullptr;
    }
    // Null can mean an empty stage as well as a technique without a shader, so a test that expects
    // null should also establish that the shader is loaded. The result is a borrowed pointer meant
    // for comparison. The name has to be a stage of the shader, because the stage is used
    // directly.
    static Texture* stageTexture(Technique* t, const char* name) {
        auto* shaded = dynamic_cast<AbstractShaderTechnique*>(t);
        return shaded && shaded->getShader() ? shaded->getShader()->getTextureStage(name)->getTexture().get() : nullptr;
    }
    // One pass over one chunk (or none) with the parameters.
    static void drawOnce(Technique* t, const GeoChunk* chunk, const EffectParams& params) {
        // Variables keep their values after End, so tests read them once this returns. With a null
        // chunk the parameters are still sent but there is no geometry, which is enough for tests
        // that look at values alone.
        t->Begin();
        t->FillBuffer(chunk, params);
        t->End();
    }

    // A 2 x 2 texture, resident from the start.
    ManagedTexture2* texture(uint8_t grey) {
        // Four RGBA texels of one grey with full alpha. Different greys give tests textures that
        // are distinct objects.
        const uint8_t texels[16] = {grey, grey, grey, 255, grey, grey, grey, 255,
                                    grey, grey, grey, 255, grey, grey, grey, 255};
        // The array has room for the largest mip chain, but only level 0 is filled, matching the
        // level count of 1 passed below.
        TextureDesc::Level levels[TextureDesc::kMaxLevels];
        // Two texels of four bytes each make a row of 8 bytes.
        levels[0].row_pitch = 8;
        levels[0].data = texels;
        levels[0].size = sizeof texels;
        ref_ptr<Texture2> t = renderer_->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT,
                                                       Texture::TARGET_2D, 2, 2, levels, 1, "family test", false);
        ref_ptr<ManagedTexture2> managed(new ManagedTexture2(ref_ptr<Texture>(t.get())));
        // The stored reference keeps the raw pointer returned below alive, because the local one
        // ends with this method.
        textures_.push_back(managed);
        return managed.get();
    }

    // One triangle of the mesh layout.
    const GeoChunk* triangleChunk() {
        // Builds a chunk with vertices on stream 0 and nothing on stream 1. Static-light and morph
        // tests rely on that gap: they compare draws with an empty second stream against draws
        // where one is supplied.
        OwnedChunk owned;
        owned.vertices = renderer_->createVertexBuffer(VertexBuffer::USAGE_STATIC, "family chunk", false, 2);
        // The layout must describe the ten floats per vertex written below. If the mesh layout
        // changes, the array has to change with it.
        owned.vertices->setVertexDescription(AbstractPrimitives::meshVertexLayout());
        owned.vertices->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLES);
        owned.vertices->Allocate(3);
        // Three vertices of ten floats come to 120 bytes, copied in one block, so there can't be
        // any padding between the vertices.
        const float triangle[3][10] = {
            {0, 0, 0.5f, 0, 0, 0, 0, 0, 0, -1}, {1, 0, 0.5f, 1, 0, 0, 0, 0, 0, -1}, {0, 1, 0.5f, 0, 1, 0, 0, 0, 0, -1}};
        // A failed lock returns null and the copy is skipped, so the buffer then keeps whatever
        // content it had.
        if (void* p = owned.vertices->LockVertices("family chunk")) std::memcpy(p, triangle, sizeof triangle);
        owned.vertices->UnlockVertices();
        // Comes after the unlock, once the whole triangle has been written.
        owned.vertices->Upload(false);
        owned.indices = renderer_->createIndexBuffer(IndexBuffer::USAGE_STATIC, IndexBuffer::INDEX_16, 0, "family");
        owned.indices->Allocate(3);
        // The element type has to agree with INDEX_16 above. With 32-bit values the copy would be
        // twice the size of the buffer's three indices.
        const uint16_t order[3] = {0, 1, 2};
        if (void* p = owned.indices->LockIndices()) std::memcpy(p, order, sizeof order);
        owned.indices->UnlockIndices();
        owned.chunk = new GeoChunk();
        // Passes a raw pointer, which is why the buffers are kept in OwnedChunk next to the chunk.
        owned.chunk->setVertices(owned.vertices.get(), 0);
        owned.chunk->setIndices(owned.indices.get());
        // Covers the three indices allocated above, which is one triangle.
        owned.chunk->setRange(0, 3);
        // Stores copies of all three references before the method returns a raw pointer. Without
        // this, both the chunk and its buffers would be gone when the local struct ends.
        chunks_.push_back(owned);
        return owned.chunk.get();
    }
    // Three vertices of four colour bytes.
    ref_ptr<VertexBuffer> lightBuffer(const uint8_t (&bytes)[12]) {
        // Static because the description stores the address of this element and the buffer stores
        // the address of the description. As locals, both would dangle after the first return. The
        // parameter is a reference to an array of 12, so sizeof gives 12 and not the size of a
        // pointer, and an array of another length doesn't compile.
        static const VertexElement colour("Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_COLOR, 1);
        // The lambda runs on the first call only. Later buffers share the finished description,
        // and the element isn't added again.
        static const VertexDescription layout = [] {
            VertexDescription d;
            d.addElement(&colour);
            return d;
        }();
        ref_ptr<VertexBuffer> light(
            renderer_->createVertexBuffer(VertexBuffer::USAGE_STATIC, "family light", false, 2));
        light->setVertexDescription(&layout);
        light->Allocate(3);
        // Copies 12 bytes, which is three vertices of four bytes, matching the Allocate(3) above.
        if (void* p = light->LockVertices("family light")) std::memcpy(p, bytes, sizeof bytes);
        light->UnlockVertices();
        light->Upload(false);
        // Unlike chunks and textures, this buffer isn't kept by the fixture. The caller's
        // reference has to outlive the draws that use it.
        return light;
    }
    // The glow test calls this once to discard earlier records and again after its scene to
    // collect its own.
    std::vector<platform::d3d9::DrawRecord> draws() { return platform::d3d9::takeDrawRecords(renderer_->getDevice()); }
    // Draws one pass of the chunk in a scene; the stream-source calls it made (draws in drawCalls_).
    int streamCallsOfOneDraw(Technique* t, const GeoChunk* chunk, const EffectParams& params) {
        // The count covers the entire scene, including stream calls that don't come from the
        // technique. Tests therefore compare it with a baseline taken through this same helper and
        // don't expect an absolute number.
        IDirect3DDevice9* device = renderer_->getDevice();
        // Clears the device counters first, so that draws made earlier in the test aren't counted.
        platform::d3d9::resetCallCounts(device);
        renderer_->beginScene();
        drawOnce(t, chunk, params);
        renderer_->endScene(false);
        // Kept in a member because the return value is taken by the stream count. It's overwritten
        // by the next call, so check it straight away.
        drawCalls_ = platform::d3d9::callCount(device, "DrawIndexedPrimitive");
        return platform::d3d9::callCount(device, "SetStreamSource");
    }

    TempFolder folder_;
    // The fixture's own reference to the interface that is mapped under both prefixes.
    ref_ptr<IODirectInterface> plain_;
    std::unique_ptr<GraphicsEngine> graphics_;
    std::unique_ptr<RendererXBox> renderer_;
    // Keeps the chunks from triangleChunk and their buffers alive until TearDown.
    std::vector<OwnedChunk> chunks_;
    // Describes the latest streamCallsOfOneDraw and nothing else, since drawOnce on its own
    // doesn't touch it.
    int drawCalls_ = 0;
    // Owns what texture() returns as raw pointers.
    std::vector<ref_ptr<ManagedTexture2>> textures_;
};

// Returns a new object that the caller has to own, and every caller wraps it in a ref_ptr at once.
// Keys that aren't listed stay unset, which is how tests reach the fallback values.
MaterialConfig* material(const std::vector<std::pair<const char*, float>>& floats,
                         const std::vector<std::pair<const char*, const char*>>& strings = {}) {
    auto* m = new MaterialConfig();
    for (const auto& [key, value] : floats) m->setParam(key, value);
    // The explicit std::string selects the text form of setParam instead of leaving the choice to
    // a conversion from const char*.
    for (const auto& [key, value] : strings) m->setParam(key, std::string(value));
    return m;
}

// ASSERT_NE needs a function that returns void, and on failure it leaves this helper but not the
// test. A missing variable is thus reported without being dereferenced, and the caller carries on.
void expectPoint(const Point3D* got, const Point3D& want) {
    ASSERT_NE(got, nullptr);
    EXPECT_FLOAT_EQ(got->x, want.x);
    EXPECT_FLOAT_EQ(got->y, want.y);
    EXPECT_FLOAT_EQ(got->z, want.z);
}

}  // namespace

// ---- registration ----

TEST_F(AssetFamilyTechniqueTest, EachEffectRegistersItsTechniquesUnderTheirKeys) {
    // All rows run in one test on one fixture, so effects that recur in the table are built once
    // and then found in the registry.
    for (const Row& row : kRows) {
        // Adds effect and key to every failure message, because the line number alone is the same
        // for all rows.
        SCOPED_TRACE(std::string(row.effect) + " / " + row.key);
        Effect* e = effect(row.effect);
        // A fatal check ends the entire loop, so the rows after a missing effect aren't tested in
        // that run.
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->GetName(), row.effect);
        // One mask is expected for the whole table, and the metal test below checks the same
        // value.
        EXPECT_EQ(e->GetEffectComponentMask(), 0xA13u);
        // Looks the technique up by its text alone, without the effect. Finding it here and in the
        // candidate list below shows that both lead to one object.
        Technique* t = gfx::GetTechnique(row.key);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(row.is(t));
        EXPECT_EQ(t->getTechniqueStage(), row.stage);
        // Holds for every row here. The outline technique, which isn't in the table, has 15.
        EXPECT_EQ(t->GetPriority(), 10);
        const auto& candidates = e->getCandidates(row.type);
        // Looks in the candidates, not at the selected technique. The fixture runs at medium
        // quality, so a low technique such as AssetGlassLowTechnique would fail a check on the
        // selection although it is registered correctly.
        EXPECT_NE(std::find(candidates.begin(), candidates.end(), t), candidates.end());
        // Shader name and file can be read only after loading, which registration by itself
        // doesn't guarantee.
        AbstractShaderTechnique* shaded = loaded(t);
        ASSERT_NE(shaded, nullptr);
        ASSERT_TRUE(shaded->getShader());
        EXPECT_EQ(shaded->getShader()->getTechniqueName(), row.technique);
        // The slash in front separates names that end alike: "/Assets.hlsl_fx" isn't found in a
        // path ending in "/SpecialAssets.hlsl_fx", while "Assets.hlsl_fx" would be.
        EXPECT_NE(shaded->getShader()->getEffectFile().find(std::string("/") + row.file + ".hlsl_fx"),
                  std::string::npos);
    }
}

TEST_F(AssetFamilyTechniqueTest, EffectsWithTheSameKeysShareOneTechniqueObject) {
    Effect* ice = effect("AssetIceEffect");
    Effect* full = effect("AssetIceFullEffect");
    for (Effect::TechniqueType type : {Effect::TT_FORWARD, Effect::TT_DEFERRED, Effect::TT_SHADOW_DEPTH}) {
        // Without this check two effects that both offer nothing would pass the comparison below,
        // null being equal to null.
        ASSERT_NE(ice->getSupportedTechnique(type), nullptr);
        EXPECT_EQ(ice->getSupportedTechnique(type), full->getSupportedTechnique(type));
    }
    // Transparent glow is drawn by the forward technique in both render modes.
    Effect* transparent = effect("AssetEmissiveTransparentEffect");
    EXPECT_EQ(transparent->getSupportedTechnique(Effect::TT_FORWARD),
              transparent->getSupportedTechnique(Effect::TT_DEFERRED));
    // Ties the number 27 in the table to its constant. The key says TS_POSTFOG_PARTICLE_STAGE, yet
    // the technique reports TS_POSTFOG.
    EXPECT_EQ(transparent->getSupportedTechnique(Effect::TT_DEFERRED)->getTechniqueStage(), TS_POSTFOG);
    // The static-light technique is one object for every effect that asks for it.
    Technique* shared = selected("AssetDefaultStaticLightEffect", Effect::TT_FORWARD);
    ref_ptr<Effect> second(new AssetDefaultStaticLightEffect());
    // This second instance isn't registered with gfx. It still ends up with the same technique, so
    // sharing depends on the technique's key and not on the effect being known.
    second->Init(QS_MEDIUM);
    EXPECT_EQ(second->getSupportedTechnique(Effect::TT_FORWARD), shared);
    // The LOD effect's forward technique never clips; the reflection pass always does.
    auto* forward = dynamic_cast<AssetLodTechnique*>(selected("AssetLodEffect", Effect::TT_FORWARD));
    auto* reflection = dynamic_cast<AssetLodTechnique*>(selected("AssetLodEffect", Effect::TT_ENVIRONMENT));
    // Both casts are tested before use, since a null from either would crash the calls that
    // follow.
    ASSERT_TRUE(forward && reflection);
    EXPECT_FALSE(forward->clips());
    EXPECT_TRUE(reflection->clips());
}

TEST_F(AssetFamilyTechniqueTest, TheIconEffectAndTheLowIceEffectsDrawNothing) {
    Effect* icon = effect("AssetIconEffect");
    // The low level takes effect because this is the first request for the name in this test. An
    // earlier medium request would have been returned instead.
    Effect* ice = effect("AssetIceEffect", QS_LOW);
    Effect* lod = effect("AssetLodEffect", QS_LOW);
    // Goes through every technique type, so an effect that started to draw in some rarely used
    // pass would be noticed.
    for (int type = 0; type < Effect::kNumTechniqueTypes; ++type) {
        EXPECT_EQ(icon->getSupportedTechnique(static_cast<Effect::TechniqueType>(type)), nullptr);
        EXPECT_EQ(ice->getSupportedTechnique(static_cast<Effect::TechniqueType>(type)), nullptr);
    }
    // At low quality only the low technique of the LOD effect remains.
    EXPECT_TRUE(isA<AssetDefaultLowTechnique>(lod->getSupportedTechnique(Effect::TT_FORWARD)));
    // The clipping technique isn't selected at this level, so the effect has nothing to offer the
    // environment pass.
    EXPECT_EQ(lod->getSupportedTechnique(Effect::TT_ENVIRONMENT), nullptr);
}

// ---- custom colour and static light ----

TEST_F(AssetFamilyTechniqueTest, CustomColourWithoutATintDrawsWhiteAndWithoutCubeMapAmountReflectsNothing) {
    Technique* t = selected("AssetCustomColorEffect", Effect::TT_FORWARD);
    ASSERT_NE(t, nullptr);
    // Sets the rim value and nothing else, leaving both the tint and the cube-map amount to their
    // fallbacks.
    ref_ptr<MaterialConfig> m(material({{"rim", 0.25f}}));
    EffectParams params;
    t->MapMaterialToEffectParams(m.get(), &params);
    EXPECT_TRUE(params.readFlag(EffectParams::FLAG_3));
    // The x component carries the cube-map amount, and mapping a material that doesn't name one
    // writes 0 there.
    EXPECT_FLOAT_EQ(params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.0f);
    // Uses fresh parameters in which no tint has been set, so the white read next is the fallback
    // of the technique.
    drawOnce(t, nullptr, EffectParams());
    expectPoint(value<Point3D>(t, "TintColor"), Point3D(1, 1, 1));
    drawOnce(t, nullptr, params);
    ASSERT_NE((value<Point4D>(t, "ext_material_params")), nullptr);
    EXPECT_FLOAT_EQ(value<Point4D>(t, "ext_material_params")->x, 0.0f);
    // The rim value travels in y: 0.25 in the material, 0.25 in the lighting parameter and 0.25 in
    // the shader.
    EXPECT_FLOAT_EQ(value<Point4D>(t, "ext_material_params")->y, 0.25f);
    // This slot holds the tint. The same parameters are drawn again, so white gives way to the
    // colour because of this one change.
    params.Set(EffectParams::POINT3D_PARAM_2, Point3D(0.5f, 0.25f, 1.0f));
    drawOnce(t, nullptr, params);
    expectPoint(value<Point3D>(t, "TintColor"), Point3D(0.5f, 0.25f, 1.0f));
}

TEST_F(AssetFamilyTechniqueTest, CustomColourGBufferIdsFallBackToPlainDiffuseNeverTheUnsetMarker) {
    Technique* t = selected("AssetCustomColorEffect", Effect::TT_DEFERRED);
    ASSERT_NE(t, nullptr);
    drawOnce(t, nullptr, EffectParams());
    ASSERT_NE(value<float>(t, "MaterialId"), nullptr);
    // Two unset ids both become the plain diffuse id. An id taken straight from an unset parameter
    // would put a meaningless material into the G-buffer.
    EXPECT_FLOAT_EQ(*value<float>(t, "MaterialId"), deferredMaterialId("DIFFUSE_MATERIAL"));
    EXPECT_FLOAT_EQ(*value<float>(t, "SecondMaterialId"), deferredMaterialId("DIFFUSE_MATERIAL"));
    // The cube-map amount stays out of the deferred path.
    EXPECT_FLOAT_EQ(value<Point4D>(t, "ext_material_params")->x, 1.0f);
    ref_ptr<MaterialConfig> m(
        material({{"cubemap_amount", 0.7f}}, {{"SecondMaterialId", "DIFFUSE_METALLIC_MATERIAL"}}));
    EffectParams params;
    t->MapMaterialToEffectParams(m.get(), &params);
    // Mapping does store the 0.7, so the 1.0 read from the shader afterwards shows that the
    // deferred technique leaves it aside at draw time.
    EXPECT_FLOAT_EQ(params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.7f);
    drawOnce(t, nullptr, params);
    // The material gives the id by name, and the name has become a number by the time it reaches
    // the shader.
    EXPECT_FLOAT_EQ(*value<float>(t, "SecondMaterialId"), deferredMaterialId("DIFFUSE_METALLIC_MATERIAL"));
    EXPECT_FLOAT_EQ(value<Point4D>(t, "ext_material_params")->x, 1.0f);
}

TEST_F(AssetFamilyTechniqueTest, StaticLightDrawsTheObjectsBakedBufferAsTheSecondStream) {
    Technique* t = selected("AssetDefaultStaticLightEffect", Effect::TT_FORWARD);
    ASSERT_NE(t, nullptr);
    const GeoChunk* chunk = triangleChunk();
    const uint8_t baked[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    // Has to outlive every draw with these parameters, because they hold its bare address.
    BakedObject object;
    object.light_ = lightBuffer(baked);
    EffectParams params;
    // The cast to LitObject comes first because a void pointer forgets its type. The reader casts
    // back to the base class, and with inheritance the address of a base part may differ from that
    // of the whole object.
    params.Set(EffectParams::VOID_PARAM_0, static_cast<void*>(static_cast<LitObject*>(&object)));
    // Binding a stream and unbinding it after the draw are two stream calls beyond those of one stream.
    const int plain = streamCallsOfOneDraw(t, chunk, EffectParams());
    // The baseline comes from the same chunk without an object, so the difference of 2 belongs to
    // the baked buffer alone: one call to bind it and one to remove it.
    EXPECT_EQ(streamCallsOfOneDraw(t, chunk, params), plain + 2);
    // One draw call shows that the light arrives as an extra stream of the same draw and not as a
    // second draw on top.
    EXPECT_EQ(drawCalls_, 1);
    // The chunk is shared by every instance of its mesh: the buffer is bound for that draw only.
    EXPECT_EQ(chunk->getVertices(1), nullptr);

    // Without baked lighting the chunk is still drawn, from its first stream.
    object.light_ = nullptr;
    // Back at the baseline with the same object and parameters, so nothing of the earlier buffer
    // is left.
    EXPECT_EQ(streamCallsOfOneDraw(t, chunk, params), plain);
    EXPECT_EQ(drawCalls_, 1);
}

// ---- emissive ----

TEST_F(AssetFamilyTechniqueTest, TheMotionOffsetWrapsAt1024OnATwoDimensionalTexture) {
    struct Case {
        // Value before the call.
        float accumulator;
        // Whether the offset is measured against a two-dimensional texture, which is the case that
        // divides and wraps.
        bool twoDimensional;
        float offset;
        // The call may change its argument, so the value left behind is checked along with the
        // result.
        float after;
    };
    // For a two-dimensional texture the offset is the accumulator divided by 1024: 512 gives 0.5
    // and 1023 just under 1. From 1024 on, both offset and accumulator go to 0. This is a reset
    // and not a remainder, because 1500 gives 0 and not 476 / 1024. In the other case 1500 passes
    // through undivided and unchanged.
    const Case cases[] = {{512.0f, true, 0.5f, 512.0f},
                          {1023.0f, true, 1023.0f / 1024.0f, 1023.0f},
                          {1024.0f, true, 0.0f, 0.0f},
                          {1500.0f, true, 0.0f, 0.0f},
                          {1500.0f, false, 1500.0f, 1500.0f}};
    for (const Case& c : cases) {
        // A copy, because motionOffset takes a reference and writes to it while the table is
        // const.
        float accumulator = c.accumulator;
        EXPECT_FLOAT_EQ(AssetEmissiveTechnique::motionOffset(accumulator, c.twoDimensional), c.offset);
        EXPECT_FLOAT_EQ(accumulator, c.after);
    }
    // Through a draw: a two-dimensional map on "tex" and an accumulator past the wrap.
    Technique* t = selected("AssetEmissiveTransparentMotionEffect", Effect::TT_FORWARD);
    ASSERT_NE(t, nullptr);
    // Twice the wrap length, so the draw has to reset the static member itself and not only the
    // offset it sends.
    AssetEmissiveTechnique::motion_accumulator_ = 2048.0f;
    EffectParams params;
    // The texture decides which branch runs. Without a two-dimensional map the offset could be the
    // undivided 2048.
    params.Set(EffectParams::TEXTURE_PARAM_0, texture(200));
    drawOnce(t, nullptr, params);
    expectPoint(value<Point3D>(t, "DirtOffset"), Point3D(0, 0, 0));
    EXPECT_FLOAT_EQ(AssetEmissiveTechnique::motion_accumulator_, 0.0f);
}

TEST_F(AssetFamilyTechniqueTest, EmissiveMaterialColoursAndFluidColoursReachTheParameters) {
    Technique* custom = selected("AssetEmissiveCustomColorEffect", Effect::TT_DEFERRED);
    ASSERT_NE(custom, nullptr);
    // Green is left out deliberately to see what a missing channel gives next to two that are set.
    ref_ptr<MaterialConfig> tinted(material({{"CustomColor_r", 0.5f}, {"CustomColor_b", 0.25f}}));
    EffectParams params;
    custom->MapMaterialToEffectParams(tinted.get(), &params);
    const Point3D& tint = params.Get(EffectParams::POINT3D_PARAM_2);
    EXPECT_FLOAT_EQ(tint.x, 0.5f);
    // A missing channel becomes 0, and the two given channels keep their values. They are already
    // in the range 0 to 1 and aren't divided, unlike the fluid colours below.
    EXPECT_FLOAT_EQ(tint.y, 0.0f);
    EXPECT_FLOAT_EQ(tint.z, 0.25f);

    // Fluid colours are given from 0 to 255 and reach the shader divided by 255.
    Technique* fluid = selected("AssetEmissiveFluidEffect", Effect::TT_FORWARD);
    ASSERT_NE(fluid, nullptr);
    // Worked through: 255 / 255 = 1, 51 / 255 = 0.2 and 102 / 255 = 0.4. The channels that aren't
    // named come out as 0.
    ref_ptr<MaterialConfig> flowing(
        material({{"color_1_r", 255.0f}, {"color_1_g", 51.0f}, {"color_2_b", 102.0f}, {"emissive_scale", 3.0f}}));
    EffectParams fluidParams;
    fluid->MapMaterialToEffectParams(flowing.get(), &fluidParams);
    EXPECT_TRUE(fluidParams.readFlag(EffectParams::FLAG_3));
    drawOnce(fluid, nullptr, fluidParams);
    expectPoint(value<Point3D>(fluid, "EmissiveColor1"), Point3D(1.0f, 0.2f, 0.0f));
    expectPoint(value<Point3D>(fluid, "EmissiveColor2"), Point3D(0.0f, 0.0f, 0.4f));
    EXPECT_FLOAT_EQ(*value<float>(fluid, "EmissiveScale"), 3.0f);
    // Unset values give black and no glow, never the unset marker.
    drawOnce(fluid, nullptr, EffectParams());
    // The same technique has just drawn with colours, so black here also shows that a draw doesn't
    // inherit the values of the one before.
    expectPoint(value<Point3D>(fluid, "EmissiveColor1"), Point3D(0, 0, 0));
    EXPECT_FLOAT_EQ(*value<float>(fluid, "EmissiveScale"), 0.0f);
}

TEST_F(AssetFamilyTechniqueTest, FluidAndIceTimersCountPassesAndReachTheShaderOnePassLate) {
    for (const char* name : {"AssetEmissiveFluidEffect", "AssetIceEffect"}) {
        SCOPED_TRACE(name);
        Technique* t = selected(name, Effect::TT_FORWARD);
        ASSERT_NE(t, nullptr);
        // The start value is present before the first Begin.
        EXPECT_FLOAT_EQ(*value<float>(t, "AnimationTimer"), -512.0f);
        // The three passes upload -512.0, -511.9 and -511.8. The tolerance allows for rounding,
        // since 0.1 has no exact float form and is added repeatedly to a number near 512.
        for (int pass = 1; pass <= 3; ++pass) {
            t->Begin();
            // What this pass uploads is the value the previous End left.
            EXPECT_NEAR(*value<float>(t, "AnimationTimer"), -512.0f + 0.1f * (pass - 1), 1e-3f);
            // Lies between the read and End, so a step taken here would also show up in the next
            // pass. The timer counts passes, and the fluid and ice techniques behave alike.
            t->FillBuffer(nullptr, EffectParams());
            t->End();
        }
    }
}

TEST_F(AssetFamilyTechniqueTest, EmissiveGBufferIdsFallBackAndTheReflectionMapStaysWithoutOne) {
    Technique* t = selected("AssetEmissiveEffect", Effect::TT_DEFERRED);
    ASSERT_NE(t, nullptr);
    drawOnce(t, nullptr, EffectParams());
    EXPECT_FLOAT_EQ(*value<float>(t, "MaterialId"), deferredMaterialId("DIFFUSE_MATERIAL"));
    EXPECT_FLOAT_EQ(*value<float>(t, "SecondMaterialId"), deferredMaterialId("DIFFUSE_MATERIAL"));
    // Without a material the surface doesn't glow, since the factor falls back to 0.
    EXPECT_FLOAT_EQ(*value<float>(t, "EmissiveFactor"), 0.0f);

    Technique* reflection = selected("AssetEmissiveReflectionEffect", Effect::TT_DEFERRED_REFLECTION);
    ASSERT_NE(reflection, nullptr);
    // States the condition for what follows: with no render job engine there is nothing to supply
    // a reflection map.
    EXPECT_EQ(asset_family::renderjobEngine(), nullptr);
    drawOnce(reflection, nullptr, EffectParams());
    // The draw has to go through with the stage left empty.
    EXPECT_EQ(stageTexture(reflection, "reflection_map"), nullptr);
    // The fade value comes from the shared EffectTools and not from the parameters, so it's right
    // even for an empty draw.
    EXPECT_FLOAT_EQ(*value<float>(reflection, "CubeMapFadeVal"), Effect::Tools()->getEnvironmentBlend());
}

// ---- glass ----

TEST_F(AssetFamilyTechniqueTest, GlassWithoutDynamicCubeMapAmountMultipliesTheCubeMapByZero) {
    Technique* t = selected("AssetGlassEffect", Effect::TT_FORWARD);
    ASSERT_NE(t, nullptr);
    // Names the ordinary cube-map amount but not the dynamic one, which is the combination under
    // test.
    ref_ptr<MaterialConfig> m(material({{"cubemap_amount", 0.6f}}));
    EffectParams params;
    t->MapMaterialToEffectParams(m.get(), &params);
    drawOnce(t, nullptr, params);
    // Mapping a material writes an explicit 0 for the missing dynamic amount. The draw without any
    // mapping, further down, gets 1 instead, so a missing key and a missing material are two
    // different cases.
    EXPECT_FLOAT_EQ(*value<float>(t, "CubeMapMultAmount"), 0.0f);
    // The 0.6 from the material doesn't arrive in this component.
    EXPECT_FLOAT_EQ(value<Point4D>(t, "ext_material_params")->x, 0.0f);
    // No fade was given, so the glass is drawn at full strength.
    EXPECT_FLOAT_EQ(*value<float>(t, "FadeAmount"), 1.0f);
    // A draw without any of them: the defaults, never the unset marker.
    drawOnce(t, nullptr, EffectParams());
    EXPECT_FLOAT_EQ(*value<float>(t, "CubeMapMultAmount"), 1.0f);
    EXPECT_FLOAT_EQ(value<Point4D>(t, "ext_material_params")->x, 0.0f);
    Technique* deferred = selected("AssetGlassEffect", Effect::TT_DEFERRED);
    drawOnce(deferred, nullptr, EffectParams());
    // Glass uses 0 here in the deferred path, whereas the custom-colour technique uses 1 in the
    // same component.
    EXPECT_FLOAT_EQ(value<Point4D>(deferred, "ext_material_params")->x, 0.0f);
    EXPECT_FLOAT_EQ(*value<float>(deferred, "DamageAmount"), 0.0f);
}

TEST_F(AssetFamilyTechniqueTest, GlassBlendsFromTheNextCubeMapWhenOneIsBlendingIn) {
    ManagedTexture2* current = texture(10);
    ManagedTexture2* next = texture(20);
    // The techniques bind the underlying texture and not the managed wrapper, so the comparison
    // needs these pointers.
    ref_ptr<Texture> currentMap = current->requestTexture(1.0f), nextMap = next->requestTexture(1.0f);
    // One object shared by all techniques. Whatever is set here stays until it is replaced, hence
    // the cleanup at the end of the test.
    EffectTools* tools = Effect::Tools();
    tools->setEnvironmentCubeMap(currentMap);
    for (Effect::TechniqueType type : {Effect::TT_FORWARD, Effect::TT_DEFERRED}) {
        SCOPED_TRACE(type);
        Technique* t = selected("AssetGlassNormalEffect", type);
        ASSERT_NE(t, nullptr);
        // The previous round of the loop leaves nextMap set, so each round has to start by
        // clearing it.
        tools->setNextEnvironmentCubeMap(ref_ptr<Texture>());
        t->Begin();
        EXPECT_EQ(stageTexture(t, "cube_map"), currentMap.get());
        // With nothing blending in, both stages get the current map, and any blend between them
        // gives the same picture.
        EXPECT_EQ(stageTexture(t, "old_cube_map"), currentMap.get());
        t->End();
        tools->setNextEnvironmentCubeMap(nextMap);
        tools->setEnvironmentBlend(0.25f);
        t->Begin();
        EXPECT_EQ(stageTexture(t, "cube_map"), currentMap.get());
        // Despite its name, this stage receives the map that is coming in, while "cube_map" keeps
        // the current one.
        EXPECT_EQ(stageTexture(t, "old_cube_map"), nextMap.get());
        EXPECT_FLOAT_EQ(*value<float>(t, "CubeMapFadeVal"), 0.25f);
        t->End();
    }
    // Drops the references held by the shared tools and puts the blend back to 1, so later draws
    // don't see maps from this test.
    tools->setNextEnvironmentCubeMap(ref_ptr<Texture>());
    tools->setEnvironmentCubeMap(ref_ptr<Texture>());
    tools->setEnvironmentBlend(1.0f);
}

TEST_F(AssetFamilyTechniqueTest, MorphGlassDrawsTwoStreamsAndPlainGlassOne) {
    const GeoChunk* chunk = triangleChunk();
    // The bytes themselves aren't checked. What matters is that the chunk has a buffer on its
    // second stream.
    const uint8_t target[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ref_ptr<VertexBuffer> morph = lightBuffer(target);
    Technique* plainGlass = selected("AssetGlassEffect", Effect::TT_FORWARD);
    ASSERT_NE(plainGlass, nullptr);
    // One stream: the chunk without its morph target.
    const int oneStream = streamCallsOfOneDraw(plainGlass, chunk, EffectParams());
    // Casting const away is allowed because triangleChunk created the object as non-const. The
    // buffer is attached as a raw pointer, and the local reference keeps it alive.
    const_cast<GeoChunk*>(chunk)->setVertices(morph.get(), 1);
    struct Case {
        const char* effect;
        Effect::TechniqueType type;
        // Binding and unbinding the morph stream make 2, and a technique that ignores it makes 0.
        int extraStreamCalls;
    };
    // The last case is the important contrast: the chunk still carries a second stream, yet plain
    // glass doesn't bind it. The technique decides, not the chunk.
    for (const Case& c :
         {Case{"AssetGlassMorphEffect", Effect::TT_FORWARD, 2}, Case{"AssetGlassMorphEffect", Effect::TT_DEFERRED, 2},
          Case{"AssetGlassEffect", Effect::TT_FORWARD, 0}}) {
        SCOPED_TRACE(std::string(c.effect) + " " + std::to_string(c.type));
        Technique* t = selected(c.effect, c.type);
        ASSERT_NE(t, nullptr);
        EffectParams params;
        // The morph weight travels in this slot.
        params.Set(EffectParams::FLOAT_PARAM_4, 0.75f);
        EXPECT_EQ(streamCallsOfOneDraw(t, chunk, params), oneStream + c.extraStreamCalls);
        EXPECT_EQ(drawCalls_, 1);
        if (c.extraStreamCalls) {
            EXPECT_FLOAT_EQ(*value<float>(t, "MorphValue"), 0.75f);
        }
    }
    // The chunk stays in chunks_ until TearDown, while the morph buffer ends with this test.
    // Detaching it keeps the chunk from pointing at a released buffer.
    const_cast<GeoChunk*>(chunk)->setVertices(nullptr, 1);
    // The low morph glass takes the value too, or 0 without one.
    auto* low = loaded(gfx::GetTechnique("AssetGlassLowTechnique(false, false, true, TS_STAGE_9)"));
    // Fetched by its key, because at medium quality the effect offers this technique without
    // selecting it.
    ASSERT_NE(low, nullptr);
    drawOnce(low, nullptr, EffectParams());
    EXPECT_FLOAT_EQ(*value<float>(low, "MorphValue"), 0.0f);
}

// ---- ice ----

TEST_F(AssetFamilyTechniqueTest, IceWithoutColoursIsBlackAndItsUnsetValuesAreZero) {
    Technique* t = selected("AssetIceEffect", Effect::TT_FORWARD);
    ASSERT_NE(t, nullptr);
    // An empty material still goes through the mapping, so this covers missing keys. The draw with
    // fresh parameters at the end covers a draw that was never mapped.
    ref_ptr<MaterialConfig> none(material({}));
    EffectParams params;
    t->MapMaterialToEffectParams(none.get(), &params);
    drawOnce(t, nullptr, params);
    expectPoint(value<Point3D>(t, "Color1"), Point3D(0, 0, 0));
    expectPoint(value<Point3D>(t, "Color2"), Point3D(0, 0, 0));
    // Colour channels use the range 0 to 255, so 51 arrives as 0.2 and 255 as 1. Scale and amount
    // are passed on as they are.
    ref_ptr<MaterialConfig> coloured(
        material({{"color_1_r", 51.0f}, {"color_2_g", 255.0f}, {"depth_scale", 2.0f}, {"cube_map_amount", 0.5f}}));
    // Maps into the parameters used before, so the black written by the empty material has to be
    // replaced.
    t->MapMaterialToEffectParams(coloured.get(), &params);
    drawOnce(t, nullptr, params);
    expectPoint(value<Point3D>(t, "Color1"), Point3D(0.2f, 0, 0));
    expectPoint(value<Point3D>(t, "Color2"), Point3D(0, 1, 0));
    EXPECT_FLOAT_EQ(*value<float>(t, "DepthScale"), 2.0f);
    EXPECT_FLOAT_EQ(*value<float>(t, "CubeMapAmount"), 0.5f);
    // This material has no Fresnel key, and the value stays at 0 even though its neighbours are
    // set.
    EXPECT_FLOAT_EQ(*value<float>(t, "FresnelScale"), 0.0f);
    // The first colour's red and green ride in ext_material_params.
    EXPECT_FLOAT_EQ(value<Point4D>(t, "ext_material_params")->x, 0.2f);
    // Right after a draw with 2.0 and 0.5, an empty draw has to send zeros again and not leave the
    // old values standing.
    drawOnce(t, nullptr, EffectParams());
    EXPECT_FLOAT_EQ(*value<float>(t, "DepthScale"), 0.0f);
    EXPECT_FLOAT_EQ(*value<float>(t, "CubeMapAmount"), 0.0f);
    // Ice has no specular map.
    EXPECT_EQ(dynamic_cast<AssetIceTechnique*>(t)->getSpecularStage(), nullptr);
}

TEST_F(AssetFamilyTechniqueTest, IceGBufferLeavesUnsetMapsEmptyAndKeepsItsResolutionZero) {
    Technique* t = selected("AssetIceEffect", Effect::TT_DEFERRED);
    ASSERT_NE(t, nullptr);
    EffectParams params;
    // This slot feeds the colour mask. It is bound once first, so the empty stage after the next
    // draw proves that it was cleared.
    params.Set(EffectParams::TEXTURE_PARAM_4, texture(90));
    drawOnce(t, nullptr, params);
    EXPECT_NE(stageTexture(t, "color_mask"), nullptr);
    drawOnce(t, nullptr, EffectParams());
    // The stage name is streamed into the message, because the four checks share one line.
    for (const char* stage : {"tex", "norm", "spec", "color_mask"}) EXPECT_EQ(stageTexture(t, stage), nullptr) << stage;
    EXPECT_FLOAT_EQ(*value<float>(t, "MaterialId"), deferredMaterialId("DIFFUSE_MATERIAL"));
    EXPECT_FLOAT_EQ(*value<float>(t, "DepthScale"), 0.0f);
    // The deferred path sends 1 where the forward ice technique sends the red of the first colour.
    EXPECT_FLOAT_EQ(value<Point4D>(t, "ext_material_params")->x, 1.0f);
    const Point4D* resolution = value<Point4D>(t, "ScreenResolution");
    ASSERT_NE(resolution, nullptr);
    // Nothing fills the resolution, and the shader reads zeros for both components.
    EXPECT_FLOAT_EQ(resolution->x, 0.0f);
    EXPECT_FLOAT_EQ(resolution->y, 0.0f);
    EXPECT_FLOAT_EQ(*value<float>(t, "FresnelScale"), 0.0f);
}

// ---- LOD ----

TEST_F(AssetFamilyTechniqueTest, LodClipValueIsTheMirrorHeightDuringAReflectionElseMinus2000) {
    Technique* clipping = selected("AssetLodEffect", Effect::TT_ENVIRONMENT);
    Technique* plain = selected("AssetLodEffect", Effect::TT_FORWARD);
    ASSERT_TRUE(clipping && plain);
    for (Technique* t : {clipping, plain}) {
        // The clip value is read between Begin and End, before any chunk or parameters are
        // involved.
        t->Begin();
        // No reflection is being drawn, so the clipping technique and the plain one send the same
        // value.
        EXPECT_FLOAT_EQ(*value<float>(t, "ClipValue"), RenderjobEngine::kNoClipValue);
        t->End();
    }
    // Explains the expected value above: the fixture has no render job engine, and so no mirror
    // height to clip at.
    ASSERT_TRUE(graphics_->getRenderjobEngine() == nullptr);
    EXPECT_FLOAT_EQ(RenderjobEngine::kNoClipValue, -2000.0f);
}

// ---- out of bounds and glow ----

TEST_F(AssetFamilyTechniqueTest, TheBoundaryReadsTheBouncePositionOfItsJobAndTheOriginWithoutOne) {
    Technique* t = selected("AssetBoundEffect", Effect::TT_FORWARD);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->numPasses(), 1u);
    // Read before the first draw, so these two numbers are in place from loading on and don't
    // depend on the parameters.
    const Point2D* depth = value<Point2D>(t, "LinearDepthParams");
    ASSERT_NE(depth, nullptr);
    EXPECT_FLOAT_EQ(depth->x, 0.1f);
    EXPECT_FLOAT_EQ(depth->y, 1000.0f);
    struct Case {
        // Whether the list of bounce positions is filled or emptied before the draw.
        bool list;
        // Index of the current job, including values outside the list.
        int job;
        Point3D expected;
    };
    // Jobs 0 and 1 have entries of their own. Job 3 was given none, 4 and -1 test larger and
    // negative indices, and the last case has an empty list. All of these have to give the origin
    // instead of reading past the list.
    const Case cases[] = {{true, 0, {1, 2, 3}}, {true, 1, {4, 5, 6}},  {true, 3, {0, 0, 0}},
                          {true, 4, {0, 0, 0}}, {true, -1, {0, 0, 0}}, {false, 1, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        // Starts every case from the same state. It has to leave room for entries 0 and 1, which
        // are written by index right after.
        OutOfBoundsBounce::reset();
        if (c.list) {
            OutOfBoundsBounce::positions_[0] = Point3D(1, 2, 3);
            OutOfBoundsBounce::positions_[1] = Point3D(4, 5, 6);
        } else {
            OutOfBoundsBounce::positions_.clear();
        }
        // The technique learns its job from the shared tools and not from the parameters, so the
        // index has to be set before the draw and put back to 0 after the loop.
        Effect::Tools()->setCurrentJobIndex(c.job);
        drawOnce(t, nullptr, EffectParams());
        expectPoint(value<Point3D>(t, "BouncePosition"), c.expected);
    }
    Effect::Tools()->setCurrentJobIndex(0);
    // No colour with the draw: black.
    expectPoint(value<Point3D>(t, "Color1"), Point3D(0, 0, 0));
}

TEST_F(AssetFamilyTechniqueTest, AMultiPassGlowDrawsEachChunkOncePerPassInsideItsOwnPass) {
    Technique* t = selected("AssetGlowEffect", Effect::TT_DEFERRED);
    ASSERT_NE(t, nullptr);
    auto* glow = loaded(t);
    // The shader has two passes while the technique, on the next line, reports one. The caller
    // therefore goes through Begin and End once, and the technique runs both shader passes inside
    // FillBuffer.
    ASSERT_EQ(glow->getShader()->getPassCount(), 2);
    EXPECT_EQ(t->numPasses(), 1u);
    const GeoChunk* chunk = triangleChunk();
    // Discards records made so far, so the count below covers this scene only.
    draws();
    renderer_->beginScene();
    t->Begin();
    // Begin leaves the shader outside a pass, because each chunk opens its own.
    EXPECT_FALSE(glow->getShader()->isInPass());
    t->FillBuffer(chunk, EffectParams());
    // The pass is closed again when FillBuffer returns. A pass left open here would run into the
    // one started by the next chunk.
    EXPECT_FALSE(glow->getShader()->isInPass());
    t->FillBuffer(chunk, EffectParams());
    t->End();
    renderer_->endScene(false);
    const std::vector<platform::d3d9::DrawRecord> records = draws();
    // Two chunks times two shader passes gives four draws.
    ASSERT_EQ(records.size(), 4u);
    // Both passes add their light over the scene and keep the depth buffer as it is.
    for (const auto& r : records) {
        EXPECT_EQ(r.renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(TRUE));
        EXPECT_EQ(r.renderStates[D3DRS_ZWRITEENABLE], static_cast<DWORD>(FALSE));
    }
    // No tint was supplied, so the glow keeps its own colour.
    expectPoint(value<Point3D>(t, "TintColor"), Point3D(1, 1, 1));
}

TEST_F(AssetFamilyTechniqueTest, TheGlowTimerDriftsAPercentTowardARandomPointPerDraw) {
    Technique* t = selected("AssetGlowEffect", Effect::TT_DEFERRED);
    ASSERT_NE(t, nullptr);
    // An empty material maps its lighting value to 0, so nothing but the timer changes between the
    // draws below.
    ref_ptr<MaterialConfig> m(material({}));
    EffectParams params;
    t->MapMaterialToEffectParams(m.get(), &params);
    EXPECT_FLOAT_EQ(params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.0f);
    t->Begin();
    // A copy and not a pointer, since each draw overwrites the variable and the old value is
    // needed for the comparison.
    Point4D last = *value<Point4D>(t, "Timer");
    for (int draw = 0; draw < 50; ++draw) {
        // The step happens per draw and not per pass: one Begin surrounds all 50 calls. A null
        // chunk is enough to advance it.
        t->FillBuffer(nullptr, params);
        const Point4D now = *value<Point4D>(t, "Timer");
        // 0.99 x + 0.01 r with r in [0, 1]: within 1 % of the way to 0 or to 1.
        EXPECT_GE(now.x, 0.99f * last.x - 1e-6f);
        // From 0.5 the next value must lie between 0.495 and 0.505, reached with r = 0 and r = 1.
        // The small extra term allows for float rounding.
        EXPECT_LE(now.x, 0.99f * last.x + 0.01f + 1e-6f);
        EXPECT_GE(now.y, 0.99f * last.y - 1e-6f);
        EXPECT_LE(now.y, 0.99f * last.y + 0.01f + 1e-6f);
        // The third component carries the render size, here 32.
        EXPECT_FLOAT_EQ(now.z, static_cast<float>(kSize));
        last = now;
    }
    t->End();
    // The factor 0.99 alone can't bring a positive value to 0, and any random part above 0 lifts
    // it. The sum would be 0 only if the start and all the random numbers were 0.
    EXPECT_GT(last.x + last.y, 0.0f);
}

TEST_F(AssetFamilyTechniqueTest, SeeThroughGlassSamplesTheEffectRenderTargetInBothRenderModes) {
    RenderTargetDesc desc("family effect target");
    // Smaller than the 32 of the screen, so the size check below can tell whether the technique
    // reports the screen or this target.
    desc.width = 8;
    desc.height = 8;
    ref_ptr<AbstractRenderTarget> target = renderer_->createRenderTarget();
    ASSERT_TRUE(target->create(desc));
    // Handed over through the shared tools, the same way for both render modes. It has to be
    // withdrawn before the test ends.
    Effect::Tools()->setEffectRenderTarget(target);
    for (Effect::TechniqueType type : {Effect::TT_FORWARD, Effect::TT_DEFERRED}) {
        SCOPED_TRACE(type);
        Technique* t = selected("AssetTransparentEffect", type);
        ASSERT_NE(t, nullptr);
        drawOnce(t, nullptr, EffectParams());
        // The stage must hold the target's own first texture and not a copy, so the glass sees
        // what was last drawn there.
        EXPECT_EQ(stageTexture(t, "particles"), target->getTexture(0).get());
        const Point2D* size = value<Point2D>(t, "ScreenSize");
        ASSERT_NE(size, nullptr);
        // 32 is expected and not 8: ScreenSize describes the screen and not the sampled target.
        EXPECT_FLOAT_EQ(size->x, static_cast<float>(kSize));
    }
    // Removes the shared reference so that the target doesn't stay alive through the tools when
    // the renderer is torn down.
    Effect::Tools()->setEffectRenderTarget(ref_ptr<AbstractRenderTarget>());
}

TEST_F(AssetFamilyTechniqueTest, TheVolumeGlowDriftsWithTheSharedClock) {
    Technique* t = selected("AssetEmissiveVolumeTransparentEffect", Effect::TT_FORWARD);
    ASSERT_NE(t, nullptr);
    // Half of pi, where the sine is 1 and the cosine 0. That matches the expected offset of 1 in x
    // and 0 in z.
    constexpr double kQuarterTurn = 1.5707963267948966;
    AssetEmissiveTechnique::volume_clock_ = kQuarterTurn;
    // The offset is ready after Begin alone, so it is the same for all chunks drawn in the pass.
    t->Begin();
    const Point3D* offset = value<Point3D>(t, "DirtOffset");
    ASSERT_NE(offset, nullptr);
    EXPECT_NEAR(offset->x, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(offset->y, 0.0f);
    EXPECT_NEAR(offset->z, 0.0f, 1e-6f);
    t->FillBuffer(nullptr, EffectParams());
    t->End();
    // The tinted variant takes its tint from the draw, white without one.
    expectPoint(value<Point3D>(t, "TintColor"), Point3D(1, 1, 1));
}

// ---- metal ----

TEST_F(AssetFamilyTechniqueTest, EachMetalEffectSelectsByQualityAndLeavesTheMediumTypesEmptyAtLow) {
    struct Case {
        const char* effect;
        // Whether the medium effect offers a technique for the environment pass. Just three of the
        // effects do.
        bool environment;
    } cases[] = {{"AssetMetalEffect", true},
                 {"AssetMetalClipEffect", false},
                 {"AssetMetalLODEffect", false},
                 {"AssetMetalMorphEffect", false},
                 {"AssetMetalSkinningRegEffect", false},
                 {"AssetMetalSkinningTexEffect", false},
                 {"AssetMetalStaticClipEffect", false},
                 {"AssetMetalStaticEffect", true},
                 {"AssetMetalStaticLODEffect", false},
                 {"AssetMetalTwoMaterialEffect", true},
                 {"AssetMetalVclEffect", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        // Built directly and not registered, so the low and medium instances of one effect can
        // exist side by side. Through effect() the second request would return the first instance.
        std::unique_ptr<Effect> low(makeFamilyEffect(c.effect));
        ASSERT_NE(low, nullptr);
        EXPECT_STREQ(low->GetName(), c.effect);
        EXPECT_EQ(low->GetEffectComponentMask(), 0xA13u);
        low->Init(QS_LOW);
        EXPECT_NE(dynamic_cast<AssetMetalLowTechnique*>(low->getSupportedTechnique(Effect::TT_FORWARD)), nullptr);
        // At low quality the effect is left with its forward technique. A null entry means that it
        // isn't drawn in that pass.
        for (Effect::TechniqueType empty : {Effect::TT_DEFERRED, Effect::TT_SHADOW_DEPTH, Effect::TT_ENVIRONMENT}) {
            EXPECT_EQ(low->getSupportedTechnique(empty), nullptr) << empty;
        }
        std::unique_ptr<Effect> medium(makeFamilyEffect(c.effect));
        medium->Init(QS_MEDIUM);
        EXPECT_NE(dynamic_cast<AssetMetalTechnique*>(medium->getSupportedTechnique(Effect::TT_FORWARD)), nullptr);
        EXPECT_NE(dynamic_cast<AssetMetalDeferredTechnique*>(medium->getSupportedTechnique(Effect::TT_DEFERRED)),
                  nullptr);
        // Compares two truth values, so it fails both when an expected technique is missing and
        // when an unexpected one appears.
        EXPECT_EQ(medium->getSupportedTechnique(Effect::TT_ENVIRONMENT) != nullptr, c.environment);
    }
}

TEST_F(AssetFamilyTechniqueTest, MetalEffectsShareTechniquesByTextOnly) {
    EXPECT_EQ(selected("AssetMetalEffect", Effect::TT_FORWARD),
              selected("AssetMetalTwoMaterialEffect", Effect::TT_FORWARD));
    // The two effects share their forward technique but not the deferred one, because the second
    // material needs different work in the G-buffer pass.
    EXPECT_NE(selected("AssetMetalEffect", Effect::TT_DEFERRED),
              selected("AssetMetalTwoMaterialEffect", Effect::TT_DEFERRED));
    std::unique_ptr<Effect> low(makeFamilyEffect("AssetMetalTwoMaterialEffect"));
    std::unique_ptr<Effect> plainLow(makeFamilyEffect("AssetMetalEffect"));
    low->Init(QS_LOW);
    plainLow->Init(QS_LOW);
    // At low quality, too, the same key text leads to the same object, even for effects that were
    // never registered.
    EXPECT_EQ(low->getSupportedTechnique(Effect::TT_FORWARD), plainLow->getSupportedTechnique(Effect::TT_FORWARD));
    // The static clip and the decal texts both clip, yet are two keys and two techniques.
    Technique* staticClip = selected("AssetMetalStaticClipEffect", Effect::TT_FORWARD);
    Technique* decal = selected("AssetMetalDecalEffect", Effect::TT_FORWARD);
    ASSERT_NE(staticClip, nullptr);
    ASSERT_NE(decal, nullptr);
    EXPECT_NE(staticClip, decal);
    // Tells the two clipping techniques apart by their settings. If a shared key merged them, one
    // of the effects would be drawn with the wrong lighting.
    EXPECT_TRUE(static_cast<AssetMetalTechnique*>(staticClip)->getSwitches().static_light);
    EXPECT_FALSE(static_cast<AssetMetalTechnique*>(decal)->getSwitches().static_light);
    EXPECT_EQ(staticClip->getTechniqueStage(), TS_STAGE_7);
    // Skinned metal has a stage of its own, apart from plain metal at TS_STAGE_6 and the static
    // clip variant at TS_STAGE_7.
    EXPECT_EQ(selected("AssetMetalSkinningRegEffect", Effect::TT_FORWARD)->getTechniqueStage(), TS_SKINNED);
    EXPECT_EQ(selected("AssetMetalEffect", Effect::TT_FORWARD)->getTechniqueStage(), TS_STAGE_6);
}

TEST_F(AssetFamilyTechniqueTest, RegisterSkinningUploadsAtMost82Bones) {
    std::vector<matrix_t> bones(100);
    // Gives bone i a shift of i along x, so the matrices differ from one another.
    for (size_t i = 0; i < bones.size(); ++i) bones[i].setTrans(Point3D(static_cast<float>(i), 0, 0));
    const GeoChunk* chunk = triangleChunk();
    for (Effect::TechniqueType type : {Effect::TT_FORWARD, Effect::TT_DEFERRED}) {
        Technique* t = loaded(selected("AssetMetalSkinningRegEffect", type));
        ASSERT_NE(t, nullptr);
        // Above, at and below the limit: 100 is cut to 82, while 82 and 10 pass unchanged.
        for (uint32_t count : {100u, 82u, 10u}) {
            SCOPED_TRACE(count);
            EffectParams params;
            // Carries the address and the count only. The vector has to stay alive and must not be
            // resized while the parameters are in use.
            params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{bones.data(), count});
            drawOnce(t, chunk, params);
            const matrix4_array* uploaded = value<matrix4_array>(t, "BoneMatrices");
            ASSERT_NE(uploaded, nullptr);
            EXPECT_EQ(uploaded->count_, std::min(count, 82u));
            // The same address shows that the array isn't copied. It is the count that is limited,
            // so the bones after the first 82 are dropped.
            EXPECT_EQ(uploaded->matrices_, bones.data());
        }
    }
    std::unique_ptr<Effect> low(makeFamilyEffect("AssetMetalSkinningRegEffect"));
    low->Init(QS_LOW);
    Technique* t = loaded(low->getSupportedTechnique(Effect::TT_FORWARD));
    EffectParams params;
    params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{bones.data(), 100});
    drawOnce(t, chunk, params);
    ASSERT_NE(value<matrix4_array>(t, "BoneMatrices"), nullptr);
    // The low technique applies the same limit as the medium ones.
    EXPECT_EQ(value<matrix4_array>(t, "BoneMatrices")->count_, 82u);
}

TEST_F(AssetFamilyTechniqueTest, StaticLitMetalWithoutBakedLightDrawsOneStreamAtFactorZero) {
    Technique* t = loaded(selected("AssetMetalStaticEffect", Effect::TT_FORWARD));
    ASSERT_NE(t, nullptr);
    const GeoChunk* chunk = triangleChunk();
    const uint8_t baked[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    // Starts without a buffer, the reverse of the custom-family test above, so the factor has to
    // rise from 0 to 1 on the same technique.
    BakedObject object;
    EffectParams params;
    params.Set(EffectParams::VOID_PARAM_0, static_cast<void*>(static_cast<LitObject*>(&object)));
    const int plain = streamCallsOfOneDraw(t, chunk, EffectParams());
    // An object without light costs no stream call beyond those of a draw without any object.
    EXPECT_EQ(streamCallsOfOneDraw(t, chunk, params), plain);
    // A factor of 0 switches the baked light off in the shader, which matters since there is no
    // second stream to read.
    EXPECT_FLOAT_EQ(*value<float>(t, "StaticLightFactor"), 0.0f);
    object.light_ = lightBuffer(baked);
    // The two extra calls bind and remove the baked buffer within the one draw.
    EXPECT_EQ(streamCallsOfOneDraw(t, chunk, params), plain + 2);
    EXPECT_EQ(drawCalls_, 1);
    EXPECT_FLOAT_EQ(*value<float>(t, "StaticLightFactor"), 1.0f);
    // The shared chunk stays untouched here as well.
    EXPECT_EQ(chunk->getVertices(1), nullptr);
    // The low technique draws two streams either way; without baked light the second is left unbound.
    std::unique_ptr<Effect> low(makeFamilyEffect("AssetMetalStaticEffect"));
    low->Init(QS_LOW);
    Technique* lowT = loaded(low->getSupportedTechnique(Effect::TT_FORWARD));
    ASSERT_NE(lowT, nullptr);
    // The null result of value() serves as evidence here: this shader has no such variable, so it
    // can't switch the baked light off by a factor.
    EXPECT_EQ(value<float>(lowT, "StaticLightFactor"), nullptr);
    EXPECT_EQ(streamCallsOfOneDraw(lowT, chunk, params), plain + 2);
    object.light_ = nullptr;
    // Equal to the baseline of the medium technique, because an unset buffer isn't bound and
    // therefore needs no removal.
    EXPECT_EQ(streamCallsOfOneDraw(lowT, chunk, params), plain);
    EXPECT_EQ(drawCalls_, 1);
}

TEST_F(AssetFamilyTechniqueTest, TheDeferredDrawCacheSendsOnlyTheModelMatrixOfASecondPlainInstance) {
    Technique* t = loaded(selected("AssetMetalEffect", Effect::TT_DEFERRED));
    ASSERT_NE(t, nullptr);
    const GeoChunk* chunk = triangleChunk();
    ManagedTexture2* first = texture(100);
    ManagedTexture2* second = texture(200);
    // The parameters store the address of the matrix they are given, so both have to stay alive
    // until the last draw.
    matrix_t a, b;
    b.setTrans(Point3D(1, 2, 3));
    // The matrix comes in by reference and its address is stored, so the argument must be a named
    // object and not a temporary.
    auto params = [](ManagedTexture2* diffuse, const matrix_t& model) {
        EffectParams p;
        p.Set(EffectParams::TEXTURE_PARAM_0, diffuse);
        p.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
        return p;
    };
    IDirect3DDevice9* device = renderer_->getDevice();
    ShaderAccess* access = renderer_->getShaderAccess();
    auto* metal = static_cast<AssetMetalDeferredTechnique*>(t);
    // What one FillBuffer caused: parameter commits, texture bindings and draw calls.
    struct Counts {
        int commits, textures, draws;
    };
    auto fill = [&](const EffectParams& p) {
        platform::d3d9::resetCallCounts(device);
        // commits_ is a running total, so the earlier value is subtracted. The device counters
        // were just cleared and can be read directly.
        const int before = access->commits_;
        t->FillBuffer(chunk, p);
        return Counts{access->commits_ - before, platform::d3d9::callCount(device, "SetTexture"),
                      platform::d3d9::callCount(device, "DrawIndexedPrimitive")};
    };
    renderer_->beginScene();
    t->Begin();
    // The first draw after Begin finds an empty cache and sends everything.
    const Counts full = fill(params(first, a));
    // Same chunk and texture with another matrix, which is the case the cache is for: no commit,
    // no texture call and still one draw.
    const Counts cached = fill(params(first, b));
    // Compared at once, because the next draw overwrites the model matrix with a again.
    const bool movedToB = std::memcmp(metal->getModelMatrix()->get()->m, b.m, sizeof b.m) == 0;
    // A different texture means that the stored state no longer fits, so a full update is due.
    const Counts changed = fill(params(second, a));
    t->End();
    // A new Begin empties the cache: the same draw is a full update again.
    t->Begin();
    const Counts afterBegin = fill(params(second, a));
    t->End();
    renderer_->endScene(false);
    EXPECT_EQ(full.commits, 1);
    EXPECT_EQ(full.draws, 1);
    EXPECT_EQ(cached.commits, 0);
    EXPECT_EQ(cached.textures, 0);
    // The saving concerns state only. The second instance must still be drawn.
    EXPECT_EQ(cached.draws, 1);
    // Without this check a cache that forgot the matrix would pass as well, drawing the second
    // instance on top of the first.
    EXPECT_TRUE(movedToB);
    // Had the cache looked at the chunk alone, this would be 0 and the object would be drawn with
    // the wrong texture.
    EXPECT_EQ(changed.commits, 1);
    EXPECT_EQ(afterBegin.commits, 1);
}

TEST_F(AssetFamilyTechniqueTest, StaticLitDeferredInstancesWithBakedLightBothGetFullUpdates) {
    Technique* t = loaded(selected("AssetMetalStaticEffect", Effect::TT_DEFERRED));
    ASSERT_NE(t, nullptr);
    const GeoChunk* chunk = triangleChunk();
    const uint8_t baked[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    BakedObject object;
    object.light_ = lightBuffer(baked);
    ManagedTexture2* diffuse = texture(100);
    // The two draws differ in nothing but the fade, which makes them look alike to a cache that
    // ignores it.
    auto params = [&](float fade) {
        EffectParams p;
        p.Set(EffectParams::TEXTURE_PARAM_0, diffuse);
        p.Set(EffectParams::VOID_PARAM_0, static_cast<void*>(static_cast<LitObject*>(&object)));
        p.Set(EffectParams::FLOAT_PARAM_3, fade);
        return p;
    };
    renderer_->beginScene();
    t->Begin();
    t->FillBuffer(chunk, params(0.25f));
    // The factor is one minus the fade: 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(*value<float>(t, "StaticLightFactor"), 0.75f);
    t->FillBuffer(chunk, params(0.5f));
    // If the draw were served from the cache, the 0.75 of the draw before would still stand here.
    EXPECT_FLOAT_EQ(*value<float>(t, "StaticLightFactor"), 0.5f);
    // Without baked light the factor drops to 0.
    object.light_ = nullptr;
    t->FillBuffer(chunk, params(0.5f));
    // The fade is still 0.5, so it is the missing buffer that decides.
    EXPECT_FLOAT_EQ(*value<float>(t, "StaticLightFactor"), 0.0f);
    t->End();
    renderer_->endScene(false);
}

TEST_F(AssetFamilyTechniqueTest, TwoMaterialMetalDefaultsItsSecondIdToEmissiveAndMapsMaterialIds) {
    Technique* t = loaded(selected("AssetMetalTwoMaterialEffect", Effect::TT_DEFERRED));
    ASSERT_NE(t, nullptr);
    // Before any draw: the documented default, never the unset marker.
    ASSERT_NE(value<float>(t, "SecondMaterialId"), nullptr);
    EXPECT_FLOAT_EQ(*value<float>(t, "SecondMaterialId"), 1.0f);
    drawOnce(t, triangleChunk(), EffectParams());
    // After an empty draw the second id is the emissive one, whereas the vertex-colour and
    // custom-colour techniques fall back to other values.
    EXPECT_FLOAT_EQ(*value<float>(t, "SecondMaterialId"), deferredMaterialId("EMISSIVE_MATERIAL"));
    EffectParams set;
    // This slot holds the second id, and a value set here takes precedence over the default.
    set.Set(EffectParams::FLOAT_PARAM_1, deferredMaterialId("DIFFUSE_TERRAIN_MATERIAL"));
    drawOnce(t, triangleChunk(), set);
    EXPECT_FLOAT_EQ(*value<float>(t, "SecondMaterialId"), deferredMaterialId("DIFFUSE_TERRAIN_MATERIAL"));

    MaterialConfig bare;
    bare.setParam("MaterialId", std::string(""));
    EffectParams mapped;
    t->MapMaterialToEffectParams(&bare, &mapped);
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::FLOAT_PARAM_0), deferredMaterialId("DIFFUSE_MATERIAL"));
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::FLOAT_PARAM_1), deferredMaterialId(""));
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.0f);
    EffectParams forward;
    selected("AssetMetalEffect", Effect::TT_FORWARD)->MapMaterialToEffectParams(&bare, &forward);
    EXPECT_FLOAT_EQ(forward.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.0f);
    EXPECT_FLOAT_EQ(forward.Get(EffectParams::FLOAT_PARAM_0), 0.0f);
}

TEST_F(AssetFamilyTechniqueTest, LodMetalBindsNeitherTheCubeMapNorTheSpecularAndNormalMaps) {
    Technique* t = loaded(selected("AssetMetalLODEffect", Effect::TT_FORWARD));
    ASSERT_NE(t, nullptr);
    auto* metal = static_cast<AssetMetalTechnique*>(t);
    // Null means that the technique has no such stage at all. The two stages checked below do
    // exist and merely stay empty.
    EXPECT_EQ(metal->getCubeMapStage(), nullptr);
    EffectParams params;
    // Both maps are supplied on purpose, so empty stages show that the technique passes them over
    // and not that there was nothing to bind.
    params.Set(EffectParams::TEXTURE_PARAM_2, texture(50));
    params.Set(EffectParams::TEXTURE_PARAM_6, texture(60));
    drawOnce(t, triangleChunk(), params);
    EXPECT_EQ(metal->getSpecularStage()->getTexture().get(), nullptr);
    EXPECT_EQ(metal->getNormalStage()->getTexture().get(), nullptr);
    Technique* plain = loaded(selected("AssetMetalEffect", Effect::TT_FORWARD));
    // The plain metal technique has the stage, which rules out that the null above comes from the
    // lookup itself.
    EXPECT_NE(static_cast<AssetMetalTechnique*>(plain)->getCubeMapStage(), nullptr);
}

// ---- morph and outline ----

TEST_F(AssetFamilyTechniqueTest, MorphAndOutlineShareOneMorphDepthTechnique) {
    Technique* morphDepth = selected("AssetMorphEffect", Effect::TT_SHADOW_DEPTH);
    // Needed before the comparison below, which two null results would also satisfy.
    ASSERT_NE(morphDepth, nullptr);
    EXPECT_NE(dynamic_cast<AssetMorphDepthTechnique*>(morphDepth), nullptr);
    EXPECT_EQ(selected("AssetOutlineEffect", Effect::TT_SHADOW_DEPTH), morphDepth);
    // The shared object can be found by its key as well, which here has no argument list.
    EXPECT_EQ(gfx::GetTechnique("AssetMorphDepthTechnique"), morphDepth);
    Technique* morph = selected("AssetMorphEffect", Effect::TT_FORWARD);
    Technique* outline = selected("AssetOutlineEffect", Effect::TT_FORWARD);
    ASSERT_NE(morph, nullptr);
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(morph->getTechniqueStage(), TS_STAGE_9);
    EXPECT_EQ(outline->getTechniqueStage(), TS_STAGE_10);
    // Higher than the 10 expected throughout the table at the top.
    EXPECT_EQ(outline->GetPriority(), 15);
    EXPECT_EQ(morphDepth->getTechniqueStage(), TS_STAGE_6);
    // At the low level the medium techniques offered by name stay candidates only.
    std::unique_ptr<Effect> low(makeFamilyEffect("AssetMorphEffect"));
    low->Init(QS_LOW);
    // Null at low quality although the techniques are offered, because an offer still has to suit
    // the level to be selected.
    EXPECT_EQ(low->getSupportedTechnique(Effect::TT_FORWARD), nullptr);
    EXPECT_EQ(low->getSupportedTechnique(Effect::TT_SHADOW_DEPTH), nullptr);
}

TEST_F(AssetFamilyTechniqueTest, AMorphDrawWithoutWeightsSendsZeroAndDrawsTwoStreams) {
    Technique* t = loaded(selected("AssetMorphEffect", Effect::TT_FORWARD));
    ASSERT_NE(t, nullptr);
    const GeoChunk* chunk = triangleChunk();
    EffectParams weighted;
    // One slot for the morph weight and one for the damage. The weights are set first so that the
    // zeros after the next draw can't be left over from loading.
    weighted.Set(EffectParams::FLOAT_PARAM_4, 0.75f);
    weighted.Set(EffectParams::FLOAT_PARAM_2, 0.5f);
    drawOnce(t, chunk, weighted);
    EXPECT_FLOAT_EQ(*value<float>(t, "MorphValue"), 0.75f);
    EXPECT_FLOAT_EQ(*value<float>(t, "DamageAmount"), 0.5f);
    drawOnce(t, chunk, EffectParams());
    // An empty draw goes back to 0 and doesn't keep the shape of the object drawn before. The
    // morph depth technique in the next test behaves the other way.
    EXPECT_FLOAT_EQ(*value<float>(t, "MorphValue"), 0.0f);
    EXPECT_FLOAT_EQ(*value<float>(t, "DamageAmount"), 0.0f);

    MaterialConfig material;
    material.setParam("dirt_amount", 0.25f);
    material.setParam("back_light_amount", 0.4f);
    EffectParams mapped;
    t->MapMaterialToEffectParams(&material, &mapped);
    // In the lighting parameter, x takes the dirt amount and y stays 0 because the material names
    // no rim value.
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.25f);
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).y, 0.0f);
    // The meaning of a slot depends on the technique: here it holds the back light, while the
    // deferred metal technique keeps its material id there.
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::FLOAT_PARAM_0), 0.4f);
    EXPECT_FALSE(mapped.readFlag(EffectParams::FLAG_3));
    EffectParams outlined;
    selected("AssetOutlineEffect", Effect::TT_FORWARD)->MapMaterialToEffectParams(&material, &outlined);
    // The same material sets the flag for the outline but not for the morph technique, so the flag
    // comes from the technique.
    EXPECT_TRUE(outlined.readFlag(EffectParams::FLAG_3));
}

TEST_F(AssetFamilyTechniqueTest, AMorphDepthDrawWithoutAMatrixKeepsThePreviousOne) {
    auto* t = static_cast<AssetMorphDepthTechnique*>(loaded(selected("AssetMorphEffect", Effect::TT_SHADOW_DEPTH)));
    ASSERT_NE(t, nullptr);
    const GeoChunk* chunk = triangleChunk();
    matrix_t model;
    model.setTrans(Point3D(1, 2, 3));
    EffectParams placed;
    placed.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
    placed.Set(EffectParams::FLOAT_PARAM_4, 0.5f);
    drawOnce(t, chunk, placed);
    matrix_t expected;
    // The model matrix comes first and the camera second. Matrix products depend on their order,
    // so swapping the operands would give a different result.
    MatrixMultiply(expected, model, asset_shader::viewProjection(AbstractRenderer::getCurrentRenderer()));
    // A comparison bit by bit without tolerance. It holds as long as the technique multiplies the
    // same two matrices in the same order.
    EXPECT_EQ(std::memcmp(t->getMatrix().m, expected.m, sizeof expected.m), 0);
    EXPECT_FLOAT_EQ(t->getMorph(), 0.5f);
    // This technique doesn't fall back to a default: both the matrix and the weight of 0.5 remain.
    // A caller therefore has to supply them whenever the object changes.
    drawOnce(t, chunk, EffectParams());
    EXPECT_EQ(std::memcmp(t->getMatrix().m, expected.m, sizeof expected.m), 0);
    EXPECT_FLOAT_EQ(t->getMorph(), 0.5f);
    // The variable is called ModelMatrix but receives the product with the view and projection.
    EXPECT_EQ(std::memcmp(value<matrix_t>(t, "ModelMatrix")->m, expected.m, sizeof expected.m), 0);
}

TEST_F(AssetFamilyTechniqueTest, TheOutlineTintsItsBorderAndFadesFullyWithoutFadeValues) {
    auto* t = static_cast<AssetOutlineTechnique*>(loaded(selected("AssetOutlineEffect", Effect::TT_FORWARD)));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->getShader());
    EffectParams faded;
    // The fade is set below 1 first, so that the 1.0 after the empty draw proves a reset.
    faded.Set(EffectParams::FLOAT_PARAM_3, 0.25f);
    drawOnce(t, triangleChunk(), faded);
    EXPECT_FLOAT_EQ(*value<float>(t, "FadeAmount"), 0.25f);
    drawOnce(t, triangleChunk(), EffectParams());
    const Point3D tint = *t->getTintColor()->get();
    // The border colour in bytes is 204, 166, 0, which gives about 0.8, 0.65 and 0 in the shader.
    EXPECT_FLOAT_EQ(tint.x, 204.0f / 255.0f);
    EXPECT_FLOAT_EQ(tint.y, 166.0f / 255.0f);
    EXPECT_FLOAT_EQ(tint.z, 0.0f);
    EXPECT_FLOAT_EQ(*t->getBorderThickness()->get(), 0.011f);
    EXPECT_FLOAT_EQ(*value<float>(t, "FadeAmount"), 1.0f);
    // No terrain is current: the dirt colour keeps its value from Init.
    const Point4D dirt = *t->getDirtColor()->get();
    EXPECT_FLOAT_EQ(dirt.x + dirt.y + dirt.z + dirt.w, 0.0f);
    EXPECT_FLOAT_EQ(*value<float>(t, "VibrationAmount"), 0.0f);
    // Reported to the caller, who has to draw the object twice. The glow technique differs in that
    // it keeps its two shader passes to itself.
    EXPECT_EQ(t->numPasses(), 2u);
}

// ---- vertex colour, void, snow, solid colour ----

TEST_F(AssetFamilyTechniqueTest, VertexColourMaterialsMapTheirBytesAndFlawedValuesFallBackOnceLogged) {
    Technique* t = selected("AssetVertexColorEffect", Effect::TT_FORWARD);
    ASSERT_NE(t, nullptr);
    struct Case {
        const char* name;
        float r, g, b;
        // False leaves the blue channel out of the material altogether, which isn't the same as
        // giving it 0.
        bool set_b;
        // Channels are divided by 255: 128 gives 0.50196 and 64 gives 0.25098. A missing channel,
        // one that isn't a number, or one outside 0 to 255 becomes 0, while the others keep their
        // values.
        Point3D expected;
        // Whether the material has to be reported. Only the complete and valid one isn't.
        bool logged;
    } cases[] = {
        {"vc_plain", 255, 128, 0, false, Point3D(1.0f, 0.50196f, 0.0f), true},
        {"vc_full", 255, 128, 64, true, Point3D(1.0f, 0.50196f, 0.25098f), false},
        {"vc_nan", std::nanf(""), 128, 64, true, Point3D(0.0f, 0.50196f, 0.25098f), true},
        {"vc_past", 300, 128, 64, true, Point3D(0.0f, 0.50196f, 0.25098f), true},
        {"vc_negative", -1, 128, 64, true, Point3D(0.0f, 0.50196f, 0.25098f), true},
    };
    // Reports are once per material name and process: each run names its materials afresh.
    static int run = 0;
    // Grows with each run of the test within one process, as happens when gtest repeats tests.
    // Without it the second run would find its names already reported and see no log.
    const std::string suffix = "_" + std::to_string(run++);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name + suffix;
        MaterialConfig material;
        material.setMaterialName(name);
        material.setParam("color_r", c.r);
        material.setParam("color_g", c.g);
        if (c.set_b) material.setParam("color_b", c.b);
        // The second round maps the same material again and has to give the same colour, this time
        // silently.
        for (int round = 0; round < 2; ++round) {
            // Created anew in each round, so the second capture holds no messages from the first.
            LogCapture log;
            EffectParams params;
            t->MapMaterialToEffectParams(&material, &params);
            const Point3D tint = params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
            EXPECT_NEAR(tint.x, c.expected.x, 1e-5f);
            EXPECT_NEAR(tint.y, c.expected.y, 1e-5f);
            EXPECT_NEAR(tint.z, c.expected.z, 1e-5f);
            EXPECT_TRUE(params.readFlag(EffectParams::FLAG_3));
            // Logged the first time only.
            EXPECT_EQ(log.has({name}), c.logged && round == 0);
        }
    }
    // A channel given as text is no colour byte either.
    MaterialConfig text;
    text.setMaterialName("vc_text" + suffix);
    text.setParam("color_r", std::string("red"));
    text.setParam("color_g", 128.0f);
    text.setParam("color_b", 64.0f);
    LogCapture log;
    EffectParams params;
    t->MapMaterialToEffectParams(&text, &params);
    EXPECT_FLOAT_EQ(params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.0f);
    // The message has to name both the material and the channel, so that the faulty entry can be
    // found.
    EXPECT_TRUE(log.has({"vc_text" + suffix, "color_r"}));
}

TEST_F(AssetFamilyTechniqueTest, TheVertexColourEffectsShareTheirDeferredAndDepthTechniques) {
    auto* shadowed = dynamic_cast<AssetVertexColorTechnique*>(selected("AssetVertexColorEffect", Effect::TT_FORWARD));
    auto* plain =
        dynamic_cast<AssetVertexColorTechnique*>(selected("AssetVertexColorEmissiveEffect", Effect::TT_FORWARD));
    ASSERT_NE(shadowed, nullptr);
    ASSERT_NE(plain, nullptr);
    // The shadow setting is what separates the two effects. Their deferred and depth techniques
    // are the same objects.
    EXPECT_TRUE(shadowed->usesShadow());
    EXPECT_FALSE(plain->usesShadow());
    EXPECT_EQ(selected("AssetVertexColorEffect", Effect::TT_DEFERRED),
              selected("AssetVertexColorEmissiveEffect", Effect::TT_DEFERRED));
    // Written as an equivalence, since the depth technique may be absent: the effect has one
    // exactly when the key is registered.
    EXPECT_EQ(gfx::GetTechnique("AssetDepthTechnique(false, true)") != nullptr,
              selected("AssetVertexColorEffect", Effect::TT_SHADOW_DEPTH) != nullptr);
    // Two nulls count as equal here, so this holds with and without a depth technique.
    EXPECT_EQ(selected("AssetVertexColorEffect", Effect::TT_SHADOW_DEPTH),
              selected("AssetVertexColorEmissiveEffect", Effect::TT_SHADOW_DEPTH));
}

TEST_F(AssetFamilyTechniqueTest, DeferredVertexColourTakesDefaultsTheWhiteMaskAndThePassesCubeMap) {
    auto* t = static_cast<AssetVertexColorDeferredTechnique*>(
        loaded(selected("AssetVertexColorEffect", Effect::TT_DEFERRED)));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->getShader());
    // An unmapped draw: the documented defaults, never the unset marker.
    drawOnce(t, triangleChunk(), EffectParams());
    EXPECT_FLOAT_EQ(*t->getMaterialId()->get(), deferredMaterialId("DIFFUSE_MATERIAL"));
    EXPECT_FLOAT_EQ(*t->getSecondMaterialId()->get(), 1.0f);
    EffectParams mapped;
    // Two different ids, so a mix-up between the first and the second slot would be noticed.
    mapped.Set(EffectParams::FLOAT_PARAM_0, deferredMaterialId("DIFFUSE_METALLIC_MATERIAL"));
    mapped.Set(EffectParams::FLOAT_PARAM_1, deferredMaterialId("DIFFUSE_TERRAIN_MATERIAL"));
    drawOnce(t, triangleChunk(), mapped);
    EXPECT_FLOAT_EQ(*t->getMaterialId()->get(), deferredMaterialId("DIFFUSE_METALLIC_MATERIAL"));
    EXPECT_FLOAT_EQ(*t->getSecondMaterialId()->get(), deferredMaterialId("DIFFUSE_TERRAIN_MATERIAL"));
    // The default colour mask is one white texel, not a normal map.
    ASSERT_NE(t->getColorMaskStage(), nullptr);
    Texture* mask = t->getColorMaskStage()->getTexture().get();
    // The mask is examined only if the shader really samples this stage. Otherwise the size checks
    // are skipped.
    if (t->getColorMaskStage()->isUsedByShader()) {
        auto* texels = dynamic_cast<Texture2*>(mask);
        ASSERT_NE(texels, nullptr);
        EXPECT_EQ(texels->getWidth(), 1u);
        EXPECT_EQ(texels->getHeight(), 1u);
    }
    MaterialConfig material;
    EffectParams fromEmpty;
    t->MapMaterialToEffectParams(&material, &fromEmpty);
    // Mapping a material without any keys still writes an id, so the slot isn't left unset.
    EXPECT_FLOAT_EQ(fromEmpty.Get(EffectParams::FLOAT_PARAM_0), 1.0f);
    EXPECT_TRUE(fromEmpty.readFlag(EffectParams::FLAG_3));
}

TEST_F(AssetFamilyTechniqueTest, TheVoidEffectIsInNoPassAndSnowButNotSolidColourCastsShadows) {
    Effect* voided = effect("AssetVoidEffect");
    ASSERT_NE(voided, nullptr);
    for (int type = 0; type < 9; ++type) {
        EXPECT_EQ(voided->getSupportedTechnique(static_cast<Effect::TechniqueType>(type)), nullptr) << type;
        // Stronger than the null above: the effect doesn't even offer a technique, whereas a
        // low-quality effect may offer some and select none.
        EXPECT_TRUE(voided->getCandidates(static_cast<Effect::TechniqueType>(type)).empty()) << type;
    }
    EXPECT_EQ(selected("AssetSolidColorEffect", Effect::TT_SHADOW_DEPTH), nullptr);
    EXPECT_TRUE(effect("AssetSolidColorEffect")->getCandidates(Effect::TT_SHADOW_DEPTH).empty());
    // Snow offers the shadow depth technique (kept when shadows are on), solid colour none at all.
    Effect* snowEffect = effect("AssetSnowEffect");
    ASSERT_NE(snowEffect, nullptr);
    // Both sides depend on whether the depth technique was registered, so the check holds whether
    // or not it was.
    EXPECT_EQ(snowEffect->getCandidates(Effect::TT_SHADOW_DEPTH).empty(),
              gfx::GetTechnique("AssetDepthTechnique(false, false)") == nullptr);
    Technique* snow = selected("AssetSnowEffect", Effect::TT_FORWARD);
    ASSERT_NE(snow, nullptr);
    EffectParams block;
    // Filled beforehand, so it can be seen whether a mapping writes to these fields or leaves them
    // alone.
    block.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0.1f, 0.2f, 0.3f));
    block.setFlag(EffectParams::FLAG_1, true);
    MaterialConfig material;
    // Both keys are understood by the solid-colour mapping but have no effect on snow.
    material.setParam("DisableTerrainShadow", std::string("false"));
    material.setParam("rim", 0.9f);
    snow->MapMaterialToEffectParams(&material, &block);
    // The snow mapping leaves the 0.2 and the flag as they were, despite the rim value in the
    // material.
    EXPECT_FLOAT_EQ(block.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).y, 0.2f);
    EXPECT_TRUE(block.readFlag(EffectParams::FLAG_1));
    Technique* solid = selected("AssetSolidColorEffect", Effect::TT_FORWARD);
    ASSERT_NE(solid, nullptr);
    // Maps into the same block after the snow technique. The order matters, because this call
    // overwrites what the snow checks look at: y becomes the rim value 0.9 and the flag is
    // cleared.
    solid->MapMaterialToEffectParams(&material, &block);
    EXPECT_FLOAT_EQ(block.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).y, 0.9f);
    EXPECT_FALSE(block.readFlag(EffectParams::FLAG_1));
}

// ---- reflection ----

TEST_F(AssetFamilyTechniqueTest, TheReflectionTakesItsColoursAndDefaultsAndNoNoiseBeforeAMaterial) {
    auto* t = static_cast<AssetReflectionTechnique*>(loaded(selected("AssetReflectionEffect", Effect::TT_FORWARD)));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->getShader());
    EXPECT_EQ(t->getTechniqueStage(), TS_ASSET_REFLECTION);
    // Before any material: the noise stage is cleared in every pass.
    drawOnce(t, triangleChunk(), EffectParams());
    // Clearing in every pass keeps a texture from an earlier draw from showing up as noise.
    EXPECT_EQ(t->getNoiseStage()->getTexture().get(), nullptr);
    // A draw without a second colour or slope: zero and the flat slope, never the unset marker.
    EXPECT_FLOAT_EQ(*t->getSlope()->get(), 0.0f);
    const Point3D second = *t->getColor2()->get();
    EXPECT_FLOAT_EQ(second.x + second.y + second.z, 0.0f);

    MaterialConfig material;
    material.setMaterialName("reflection_red");
    material.setParam("color_1_r", 255.0f);
    material.setParam("color_2_g", 51.0f);
    material.setParam("slope", 0.3f);
    EffectParams mapped;
    // The two colours take different routes. The first goes straight into the technique, where it
    // can be read before any draw. The second goes into the parameters and reaches the shader with
    // the next draw.
    t->MapMaterialToEffectParams(&material, &mapped);
    const Point3D first = *t->getColor1()->get();
    // 255 / 255 = 1 for red, and the channels not named are 0.
    EXPECT_FLOAT_EQ(first.x, 1.0f);
    EXPECT_FLOAT_EQ(first.y, 0.0f);
    EXPECT_FLOAT_EQ(first.z, 0.0f);
    // The green of the second colour, 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::POINT3D_PARAM_2).y, 0.2f);
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::FLOAT_PARAM_4), 0.3f);
    EXPECT_TRUE(mapped.readFlag(EffectParams::FLAG_3));
    drawOnce(t, triangleChunk(), mapped);
    EXPECT_FLOAT_EQ(*t->getSlope()->get(), 0.3f);
    // Was 0 after the empty draw and still depends on the parameters, so it changes only now.
    EXPECT_FLOAT_EQ(t->getColor2()->get()->y, 0.2f);
}
