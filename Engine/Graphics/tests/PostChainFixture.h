// A GPU renderer with the post effects under test registered, a source
// picture uploaded from colours and the output target read back, for the
// tests of the bloom, depth of field and motion blur.
#pragma once

#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/RendererXBox.h"
#include "Renderer/Texture2.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/PostParticleEffects.h"

// Linear RGB, 0..1 per channel.
struct Rgb {
    float r, g, b;
};

// A left-handed perspective projection between the planes.
inline matrix_t perspective(float nearPlane, float farPlane) {
    matrix_t m;
    m.m[10] = farPlane / (farPlane - nearPlane);
    m.m[11] = 1.0f;
    m.m[14] = -nearPlane * farPlane / (farPlane - nearPlane);
    m.m[15] = 0.0f;
    return m;
}

class PostChainFixture : public ::testing::Test {
protected:
    // Registers the effects (taking them over), then initialises the registry.
    void start(int width, int height, std::vector<Effect*> effects) {
        width_ = width;
        height_ = height;
        Effect::setEffectType(Effect::TT_FORWARD);
        gfx::Shutdown();
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> files(new DefaultIOInterface(nullptr, 3));
        IOEngine::getInstance()->setFallbackMapping(IOInterfaceMappingDesc("", "", files, 0));
        const std::string media =
            media_root_.empty() ? std::string(TARVISK_TEST_SOURCE_DIR) + "/../../Korvane/media/" : media_root_;
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("korvanemedia:/", media, files, 0));
        renderer_ = std::make_unique<RendererXBox>();
        ASSERT_TRUE(renderer_->initialize(width, height, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_HIGH,
                                          false, false, false));
        ASSERT_EQ(platform::d3d9::deviceKind(renderer_->getDevice()), platform::d3d9::DeviceKind::Gl)
            << platform::d3d9::glStartFailure();
        gfx::SetEffectTechniqueQualityType(QS_MEDIUM);
        for (Effect* e : effects) gfx::Register(e);
        gfx::Init();
        RenderTargetDesc desc("post_chain_out");
        desc.width = static_cast<uint32_t>(width);
        desc.height = static_cast<uint32_t>(height);
        desc.resolve = true;
        out_ = renderer_->createRenderTarget();
        ASSERT_TRUE(out_ && out_->create(desc));
    }
    void TearDown() override {
        // A particle pass run on its own leaves its "drawn this frame" mark for a fog pass that never came.
        PostParticleTechnique::particles_drawn_ = false;
        if (Effect::Tools()) Effect::Tools()->setCurrentJobIndex(0);
        PostEffectEngine::last_screen_color_ = nullptr;
        PostEffectEngine::last_screen_depth_ = nullptr;
        PostEffectEngine::sh_view_port_region_ = Point4D(0, 0, 1, 1);
        source_ = nullptr;
        out_ = nullptr;
        gfx::Shutdown();
        renderer_.reset();
        IOEngine::deleteInstance();
    }
    // The picture the next apply reads, from row-major colours.
    void setSource(const std::vector<Rgb>& colours) {
        auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        std::vector<uint8_t> texels;
        texels.reserve(colours.size() * 4);
        // The device's 32-bit colour format keeps blue, green, red, alpha in memory order.
        for (const Rgb& c : colours)
            for (uint8_t b : {byte(c.b), byte(c.g), byte(c.r), uint8_t(255)}) texels.push_back(b);
        TextureDesc::Level levels[TextureDesc::kMaxLevels];
        levels[0].row_pitch = static_cast<int32_t>(width_ * 4);
        levels[0].data = texels.data();
        levels[0].size = static_cast<int32_t>(texels.size());
        source_ = renderer_->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT,
                                           Texture::TARGET_2D, width_, height_, levels, 1, "post chain source", false);
        ASSERT_TRUE(source_);
        PostEffectEngine::last_screen_color_ = source_;
    }
    // Applies the effect into the output target; its pixels as bytes, row-major, R G B per pixel.
    std::vector<uint8_t> apply(const char* name) {
        renderer_->beginScene();
        out_->bind(false);
        out_->clear(0.0f, 0.0f, 0.0f, 1.0f);
        if (PostEffect* e = effect(name)) e->apply();
        out_->unbind(true);
        renderer_->endScene(false);
        return readBack(*out_->getTexture(0));
    }
    std::vector<uint8_t> readBack(Texture2& texture) {
        unsigned size = 0;
        std::unique_ptr<unsigned char[]> dds(texture.getFileInMemory(Texture::FILE_DDS, size));
        const size_t pixels = static_cast<size_t>(width_) * height_;
        std::vector<uint8_t> rgb;
        if (!dds || size < 128u + pixels * 4u) return rgb;
        rgb.resize(pixels * 3);
        // Render-target texels come back in DDS form: a 128-byte header, rows of B, G, R, A.
        for (size_t i = 0; i < pixels; ++i) {
            const unsigned char* p = dds.get() + 128 + i * 4;
            rgb[i * 3] = p[2];
            rgb[i * 3 + 1] = p[1];
            rgb[i * 3 + 2] = p[0];
        }
        return rgb;
    }
    // One-pixel lines on every border, one across each way and a checker between: a copy that samples half a
    // texel off the centres (on the boundary, under point sampling) moves some of them by a pixel.
    std::vector<Rgb> linePattern() const {
        std::vector<Rgb> p(static_cast<size_t>(width_) * height_, Rgb{0.0f, 0.0f, 0.0f});
        auto at = [&](int x, int y) -> Rgb& { return p[static_cast<size_t>(y) * width_ + x]; };
        for (int y = 0; y < height_; ++y) {
            at(0, y) = Rgb{1.0f, 0.0f, 0.0f};
            at(width_ - 1, y) = Rgb{0.0f, 0.0f, 1.0f};
            at(width_ / 3, y) = Rgb{1.0f, 1.0f, 0.0f};
        }
        for (int x = 0; x < width_; ++x) {
            at(x, 0) = Rgb{0.0f, 1.0f, 0.0f};
            at(x, height_ - 1) = Rgb{1.0f, 0.0f, 1.0f};
            at(x, height_ / 3) = Rgb{0.0f, 1.0f, 1.0f};
        }
        for (int y = height_ / 2; y < height_ - 2; ++y)
            for (int x = width_ / 2 + (y & 1); x < width_ - 2; x += 2) at(x, y) = Rgb{1.0f, 1.0f, 1.0f};
        return p;
    }
    // Every pixel of a copy is its source's, none moved.
    static void expectUnmoved(const std::vector<Rgb>& source, const std::vector<uint8_t>& got, int width) {
        ASSERT_EQ(got.size(), source.size() * 3);
        int wrong = 0;
        for (size_t i = 0; i < source.size(); ++i) {
            const float want[3] = {source[i].r, source[i].g, source[i].b};
            bool same = true;
            for (int c = 0; c < 3; ++c) same = same && got[i * 3 + c] == static_cast<uint8_t>(want[c] * 255.0f);
            if (!same && wrong++ < 4) {
                ADD_FAILURE() << "pixel (" << i % static_cast<size_t>(width) << ", " << i / static_cast<size_t>(width)
                              << ") is " << int(got[i * 3]) << " " << int(got[i * 3 + 1]) << " " << int(got[i * 3 + 2])
                              << ", its source " << want[0] * 255 << " " << want[1] * 255 << " " << want[2] * 255;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    static void job(int index) { Effect::Tools()->setCurrentJobIndex(index); }
    static PostEffect* effect(const char* name) { return static_cast<PostEffect*>(gfx::GetEffect(name)); }
    template <class T>
    static T* technique(const char* name) {
        return dynamic_cast<T*>(gfx::GetTechnique(name));
    }

    int width_ = 0;
    int height_ = 0;
    // The folder "korvanemedia:/" maps to (ending in '/'); empty, the game's own media.
    std::string media_root_;
    std::unique_ptr<RendererXBox> renderer_;
    ref_ptr<Texture2> source_;
    ref_ptr<AbstractRenderTarget> out_;
};
