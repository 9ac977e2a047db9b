// What the avatar technique tests share: the GL device with the shipped
// effect files, a graphics engine in the deferred or forward render mode, and
// reading the values a technique left in its shader variables.
#pragma once

#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"
#include "Renderer/Shader.h"
#include "Graphics/tests/GlTechniqueSupport.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/GraphicsEngine.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace avatar_test {

using gl_technique_test::sourceRoot;

// The value a technique left in one of its variables; null when the shader has none of that name and type.
template <typename T>
const T* valueOf(const AbstractShaderTechnique* technique, const std::string& name) {
    if (!technique || !technique->getShader()) return nullptr;
    auto* variable = dynamic_cast<ShaderVariable<T>*>(technique->getShader()->lookupVariable(name));
    return variable ? variable->get() : nullptr;
}

inline bool isUnsetMarker(float v) { return v == FLT_MAX; }

class AvatarGlFixture : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override {
        log_ = std::make_unique<LogCapture>();
        root_ = sourceRoot();
        ASSERT_FALSE(root_.empty());
        plain_ = gl_technique_test::mapPlainMedia(root_ + "/Korvane/media/", cache_.path() + "/");
        // The graphics engine makes a renderer of its own; the test's, made after it, is the current one.
        graphics_ = std::make_unique<GraphicsEngine>();
        graphics_->setRenderMode(RENDER_MODE_DEFERRED);
        gl_ = gl_technique_test::startGlRenderer(renderer_, kSize, started_);
    }
    void TearDown() override {
        // A failed test shows what the shaders and techniques said.
        if (HasFailure()) {
            for (const std::string& line : log_->texts()) std::cerr << "log: " << line << "\n";
        }
        log_.reset();
        AbstractTerrain::current_terrain_ = nullptr;
        gl_technique_test::shutDown(renderer_, graphics_, plain_);
    }

    // Begin, one FillBuffer per block, End, inside a scene.
    void drawWith(Technique* technique, const GeoChunk* chunk, std::initializer_list<EffectParams> blocks) {
        renderer_->beginScene();
        technique->Begin();
        for (const EffectParams& params : blocks) technique->FillBuffer(chunk, params);
        technique->End();
        renderer_->endScene(false);
    }

    std::unique_ptr<LogCapture> log_;
    std::string root_;
    TempFolder cache_{"avatar_cache"};
    ref_ptr<IODirectInterface> plain_;
    std::unique_ptr<RendererXBox> renderer_;
    std::unique_ptr<GraphicsEngine> graphics_;
    bool started_ = false;
    bool gl_ = false;
};

}  // namespace avatar_test
