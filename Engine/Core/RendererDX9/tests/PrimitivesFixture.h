#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../smoke/DemoScene.h"
#include "../smoke/RecordingTextEngine.h"
#include "RendererDX9/PrimitivesXBox.h"
#include "RendererFixture.h"
#include "TestSupport/SourceRoot.h"

// The source tree the tests run from: the nearest folder above the library that holds the media.
inline std::string sourceRoot() { return testSourceRoot(); }

// A renderer on the GPU device whose media folders are the source tree's,
// or, with a technique renamed, a scratch copy of the engine's effects.
class PrimitivesFixture : public RendererFixture {
protected:
    void SetUp() override {
        platform::d3d9::setDeviceKind(kind_);
        RendererFixture::SetUp();
        char pattern[] = "/tmp/primitives_test_XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        scratch_ = made;
        root_ = sourceRoot();
        ASSERT_FALSE(root_.empty()) << "no media above " << TARVISK_TEST_SOURCE_DIR;
        IOEngine::instance_ = &io_;
    }
    void TearDown() override {
        if (renderer_ && renderer_->getPrimitivesRenderer()) {
            renderer_->getPrimitivesRenderer()->setTextRenderEngine(nullptr);
        }
        delete text_;
        text_ = nullptr;
        RendererFixture::TearDown();
        IOEngine::instance_ = nullptr;
        platform::d3d9::clearDeviceKind();
        std::filesystem::remove_all(scratch_);
    }
    // Copies the engine's effects with one technique renamed away.
    void withoutTechnique(const std::string& technique) {
        const std::filesystem::path media = scratch_ / "Korvane/media";
        std::filesystem::create_directories(media);
        std::filesystem::copy(std::filesystem::path(root_) / "Korvane/media/shader", media / "shader",
                              std::filesystem::copy_options::recursive);
        const std::filesystem::path file = media / "shader/dx9/Primitives.hlsl_fx";
        std::stringstream text;
        text << std::ifstream(file).rdbuf();
        std::string s = text.str();
        const std::string from = "technique " + technique + " {";
        const size_t at = s.find(from);
        ASSERT_NE(at, std::string::npos);
        s.replace(at, from.size(), "technique " + technique + "Removed {");
        std::ofstream(file, std::ios::trunc) << s;
        std::filesystem::create_directories(scratch_ / "Tarvisk");
        std::filesystem::create_symlink(std::filesystem::path(root_) / "Tarvisk/media", scratch_ / "Tarvisk/media");
        media_root_ = scratch_.string();
    }
    bool startBatcher(int width = 320, int height = 240) {
        std::filesystem::create_directories(scratch_ / "cache");
        demo::mapMedia(io_, plain_, media_root_.empty() ? root_ : media_root_, (scratch_ / "cache").string());
        return start(width, height);
    }
    PrimitivesXBox* batcher() const { return static_cast<PrimitivesXBox*>(renderer_->getPrimitivesRenderer()); }
    void installText() {
        text_ = new RecordingTextEngine();
        batcher()->setTextRenderEngine(text_);
    }
    // Draws the drawing batch inside a frame and hands back the device's draws.
    std::vector<platform::d3d9::DrawRecord> flush() {
        platform::d3d9::keepDrawRecords(device(), true);
        platform::d3d9::takeDrawRecords(device());
        renderer_->beginScene();
        batcher()->drawPrimitives();
        renderer_->endScene(false);
        return platform::d3d9::takeDrawRecords(device());
    }

    // Pixel checks need the GPU device; the threading checks run on the
    // software device, whose every line the race detector sees.
    platform::d3d9::DeviceKind kind_ = platform::d3d9::DeviceKind::Gl;
    std::filesystem::path scratch_;
    std::string root_;
    std::string media_root_;
    IOEngine io_;
    ref_ptr<IODirectInterface> plain_;
    RecordingTextEngine* text_ = nullptr;
};
