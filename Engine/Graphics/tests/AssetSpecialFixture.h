// The GPU device set up for drawing the decal, shield, power-up, simple-colour,
// two-sided, metal-decal and terrain-material asset techniques into small
// targets: a deferred graphics engine (so the G-buffer techniques are
// supported), a 64 x 64 GL renderer looking straight down from above the
// origin, the shader folder mapped to the shipped effect files or to a
// folder of the test's own, and helpers to draw a chunk and read pixels.
#pragma once

#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/GeoChunk.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/tests/GlTechniqueSupport.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/LightingEffect.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"
#include "TestSupport/TempFolder.h"

class AssetSpecialFixture : public ::testing::Test {
protected:
    static constexpr int kSize = 64;
    static constexpr float kEyeHeight = 10.0f;

    static std::string sourceRoot() { return gl_technique_test::sourceRoot(); }

    void SetUp() override {
        gfx::Shutdown();
        Effect::setEffectType(Effect::TT_FORWARD);
        TerrainMaterialBlendingTechnique::clearCurrentMaterials();
        root_ = sourceRoot();
        ASSERT_FALSE(root_.empty());
        // Its renderer is made first, so the test's own renderer below is the current one.
        graphics_ = std::make_unique<GraphicsEngine>();
        graphics_->setRenderMode(RENDER_MODE_DEFERRED);
        // A copy of the shipped effect files, so a test can replace one with its own.
        const std::filesystem::path shaders = own_.root() / "shader" / "dx9";
        std::filesystem::create_directories(shaders);
        std::filesystem::copy(root_ + "/Korvane/media/shader/dx9", shaders, std::filesystem::copy_options::recursive);
        plain_ = gl_technique_test::mapPlainMedia(own_.root().string() + "/", cache_.path() + "/");
        gl_ = gl_technique_test::startGlRenderer(renderer_, kSize, started_);
        if (gl_) lookDown();
    }

    void TearDown() override {
        TerrainMaterialBlendingTechnique::clearCurrentMaterials();
        DeferredGBuffer::release();
        PostEffectEngine::last_screen_color_ = ref_ptr<Texture2>();
        PostEffectEngine::last_screen_depth_ = ref_ptr<Texture2>();
        targets_.clear();
        gl_technique_test::shutDown(renderer_, graphics_, plain_);
    }

    // Replaces one effect file of the shader folder with the test's own.
    void useOwnEffectFile(const std::string& file, const std::string& text) {
        std::ofstream(own_.root() / "shader" / "dx9" / (file + ".hlsl_fx"), std::ios::trunc) << text;
    }

    void lookDown() {
        matrix_t v;
        v.set(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, kEyeHeight, 1);
        renderer_->resetView();
        renderer_->setViewMatrix(v);
        renderer_->setPerspective(90.0f, 1.0f, 1.0f, 20.0f);
    }

    // The game's cameras go through the camera matrix, whose view is the mirror of a plain rotation: the
    // fixture's own view sees the ground's winding the other way round, and the deferred ground culls
    // by it.
    void lookDownAsTheGame() {
        matrix_t camera;
        camera.makeLookAt(Point3D(0, kEyeHeight, 0), Point3D(0, 0, 1), Point3D(0, 0, 0));
        renderer_->setCameraMatrix(&camera);
    }

    ref_ptr<AbstractRenderTarget> filled(const char* name, float r, float g, float b, float a) {
        targets_.push_back(gl_technique_test::filledTarget(*renderer_, name, kSize, r, g, b, a));
        return targets_.back();
    }

    GeoChunk* sphere() const {
        AbstractPrimitives* primitives = renderer_->getPrimitivesRenderer();
        return primitives ? primitives->getSphereChunk().get() : nullptr;
    }

    // Runs the technique's queued commands into the target, as a stage execution does.
    void execute(Technique& technique, const ref_ptr<AbstractRenderTarget>& target) {
        renderer_->beginScene();
        target->bind(false);
        technique.executeDrawCommands();
        target->unbind(false);
        renderer_->endScene(false);
    }

    static Point3D pixel(const ref_ptr<AbstractRenderTarget>& t, int x, int y) {
        const DWORD c = platform::d3d9::surfacePixel(static_cast<RenderTargetXBox*>(t.get())->getColorBuffer(0),
                                                     static_cast<UINT>(x), static_cast<UINT>(y));
        return Point3D(static_cast<float>((c >> 16) & 0xFF), static_cast<float>((c >> 8) & 0xFF),
                       static_cast<float>(c & 0xFF)) /
               255.0f;
    }

    std::string root_;
    TempFolder cache_{"asset_special_cache"};
    TempFolder own_{"asset_special_shaders"};
    ref_ptr<IODirectInterface> plain_;
    std::unique_ptr<GraphicsEngine> graphics_;
    std::unique_ptr<RendererXBox> renderer_;
    bool started_ = false;
    bool gl_ = false;
    std::vector<ref_ptr<AbstractRenderTarget>> targets_;
};
