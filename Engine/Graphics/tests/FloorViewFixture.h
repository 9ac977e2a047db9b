// A 64 x 64 GL renderer looking straight down at the floor y = 0 from 10 units
// above the origin (+x to the right, +z up the screen), the shipped shader folder
// mapped, a cache folder of the test's own, and targets filled with one colour
// to stand for G-buffer planes. Tests skip their drawing when no GL device opens.
// A deferred fixture also has a graphics engine on the deferred path, made
// before the fixture's renderer so that the fixture's is the current one.
#pragma once

#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/tests/GlTechniqueSupport.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/LightingEffect.h"
#include "TestSupport/TempFolder.h"

class FloorViewFixture : public ::testing::Test {
public:
    static constexpr int kSize = 64;
    static constexpr float kEyeHeight = 10.0f;
    static constexpr float kNear = 1.0f;
    static constexpr float kFar = 20.0f;

protected:
    explicit FloorViewFixture(const std::string& cacheName, bool deferred = false)
        : cache_(cacheName), deferred_(deferred) {}

    static std::string sourceRoot() { return gl_technique_test::sourceRoot(); }

    static matrix_t lookDown() {
        matrix_t v;
        v.set(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, kEyeHeight, 1);
        return v;
    }

    void SetUp() override {
        root_ = sourceRoot();
        ASSERT_FALSE(root_.empty());
        plain_ = gl_technique_test::mapPlainMedia(root_ + "/Korvane/media/", cache_.path() + "/");
        if (deferred_) {
            graphics_ = std::make_unique<GraphicsEngine>();
            graphics_->setRenderMode(RENDER_MODE_DEFERRED);
        }
        gl_ = gl_technique_test::startGlRenderer(renderer_, kSize, started_);
    }

    void TearDown() override {
        DeferredGBuffer::release();
        targets_.clear();
        gl_technique_test::shutDown(renderer_, graphics_, plain_);
    }

    // One FillBuffer of the technique with no chunk, as the screen and decal passes take it, into the target,
    // inside a scene.
    void drawPass(const ref_ptr<AbstractRenderTarget>& target, Technique* technique, const EffectParams& params) {
        renderer_->beginScene();
        target->bind(false);
        technique->Begin();
        technique->FillBuffer(nullptr, params);
        technique->End();
        target->unbind(false);
        renderer_->endScene(false);
    }

    // The committed sky box of the yard, read as the game reads a cube file; null where it cannot be read.
    ref_ptr<Texture> yardCube() {
        std::ifstream in(root_ + "/Tarvisk/media/sky/skybox_yard.dds", std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty()) return {};
        return ref_ptr<Texture>(
            renderer_->createCubeTexture(bytes.data(), static_cast<unsigned>(bytes.size()), 0, false).get());
    }

    ref_ptr<AbstractRenderTarget> filled(const char* name, float r, float g, float b, float a) {
        targets_.push_back(gl_technique_test::filledTarget(*renderer_, name, kSize, r, g, b, a));
        return targets_.back();
    }

    // Sets the view from above and answers the floor's depth as a byte plane
    // stores it: the references use the stored value.
    float viewFloorFromAbove() {
        renderer_->resetView();
        renderer_->setViewMatrix(lookDown());
        renderer_->setPerspective(90.0f, 1.0f, kNear, kFar);
        const matrix_t& p = *renderer_->getProjectionMatrix();
        const float depth = (kEyeHeight * p(2, 2) + p(3, 2)) / (kEyeHeight * p(2, 3) + p(3, 3));
        return std::round(depth * 255.0f) / 255.0f;
    }

    // A camera at the point looking straight up through a narrow view, its far plane at kFar: far nearer than
    // a sky box or dome.
    void lookUpFrom(const Point3D& at) {
        matrix_t camera;
        camera.set(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, at.x, at.y, at.z, 1);
        renderer_->resetView();
        renderer_->setCameraMatrix(&camera);
        renderer_->setPerspective(10.0f, 1.0f, kNear, kFar);
    }

    static DWORD pixelOf(const ref_ptr<AbstractRenderTarget>& t, int x, int y) {
        return platform::d3d9::surfacePixel(static_cast<RenderTargetXBox*>(t.get())->getColorBuffer(0),
                                            static_cast<UINT>(x), static_cast<UINT>(y));
    }
    // The same pixel's red, green and blue, each from 0 to 1.
    static Point3D pixel(const ref_ptr<AbstractRenderTarget>& t, int x, int y) {
        const DWORD c = pixelOf(t, x, y);
        return Point3D(static_cast<float>((c >> 16) & 0xFF), static_cast<float>((c >> 8) & 0xFF),
                       static_cast<float>(c & 0xFF)) /
               255.0f;
    }

    std::string root_;
    TempFolder cache_;
    ref_ptr<IODirectInterface> plain_;
    bool deferred_;
    std::unique_ptr<GraphicsEngine> graphics_;
    std::unique_ptr<RendererXBox> renderer_;
    bool started_ = false;
    bool gl_ = false;
    std::vector<ref_ptr<AbstractRenderTarget>> targets_;
};
