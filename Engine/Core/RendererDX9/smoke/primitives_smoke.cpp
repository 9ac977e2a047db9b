// Draws the batcher's demonstration frame headless on the GPU device and
// writes it as frame.png into the folder given (the working folder without one).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "DemoScene.h"
#include "RecordingTextEngine.h"
#include <d3d9_platform.h>

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : ".";
    const std::string root = argc > 2 ? argv[2] : TARVISK_SOURCE_ROOT;
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("primitives_smoke_" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    IOEngine io;
    IOEngine::instance_ = &io;
    ref_ptr<IODirectInterface> plain;
    demo::mapMedia(io, plain, root, scratch.string());
    int status = 1;
    {
        RendererXBox renderer;
        if (renderer.initialize(demo::kWidth, demo::kHeight, nullptr, false, 1024,
                                AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false, false)) {
            AbstractPrimitives* p = renderer.getPrimitivesRenderer();
            // The fonts are the GUI's, above this library: the frame queues its
            // texts and draws no glyphs.
            RecordingTextEngine text;
            p->setTextRenderEngine(&text);
            // The device writes each presented frame into the scratch folder.
            setenv("PLATFORM_D3D9_FRAMES_DIR", scratch.c_str(), 1);
            // Frame N draws in N+1, and the first text call only loads its font.
            for (int i = 0; i < demo::kFrames; ++i) demo::frame(&renderer, p);
            unsetenv("PLATFORM_D3D9_FRAMES_DIR");
            const std::filesystem::path last =
                scratch / demo::frameFileName(platform::d3d9::presentCount(renderer.getDevice()));
            std::error_code error;
            std::filesystem::copy_file(last, std::filesystem::path(out) / "frame.png",
                                       std::filesystem::copy_options::overwrite_existing, error);
            status = error ? 1 : 0;
            if (error) std::fprintf(stderr, "no frame image: %s\n", error.message().c_str());
            p->setTextRenderEngine(nullptr);
        } else {
            std::fprintf(stderr, "the renderer did not start\n");
        }
    }
    IOEngine::instance_ = nullptr;
    std::filesystem::remove_all(scratch);
    return status;
}
