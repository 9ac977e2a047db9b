// The main window shown on a private X server: what the renderer presents
// must be what a screenshot of the window shows.
#include <d3d9_gl.h>
#include <d3dximage/ImageCodec.h>
#include <d3dximage/PixelConverter.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RendererFixture.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempFolder.h"
#include "TestSupport/XvfbServer.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// POSIX leaves it to the program to declare this; posix_spawn needs it to hand the child our
// environment.
extern char** environ;

namespace {

constexpr const char* kScreenshotProgram = "/usr/bin/import";
// The stand-in's primary screen.
constexpr int kScreenWidth = 1920, kScreenHeight = 1080;

// ImageMagick's import writes one window of the display, found by its title.
bool screenshotWindow(const std::string& display, const std::string& title, const std::string& path, std::string& why) {
    // argv below points into these strings, so the vector must stay unchanged and alive until the
    // child has been spawned.
    std::vector<std::string> args = {"import", "-display", display, "-window", title, path};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns an error number instead of setting errno, and it searches no PATH, hence
    // the absolute program path.
    if (posix_spawn(&child, kScreenshotProgram, nullptr, nullptr, argv.data(), environ) != 0) {
        why = "import did not start";
        return false;
    }
    int status = 0;
    // Waiting also reaps the child. A child ended by a signal fails WIFEXITED and counts as a
    // failure. The text shows the raw wait status, so on Linux an exit code of 1 reads as 256.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "import failed (status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

struct Screenshot {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, row 0 at the top
};

// Converting to A8R8G8B8 first lets one loop read the picture whatever pixel format the file was
// stored in. On failure the reason is left in why.
bool readScreenshot(const std::string& path, Screenshot& shot, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    d3dximage::Image image;
    if (!d3dximage::decodeImageFile(bytes.data(), bytes.size(), image, &why)) return false;
    d3dximage::Image colour;
    if (!d3dximage::convertImage(image, d3dximage::SurfaceFormat::A8R8G8B8, colour, &why)) return false;
    shot.width = colour.width();
    shot.height = colour.height();
    const uint8_t* texels = colour.levelData(0, 0);
    for (uint32_t i = 0; i < shot.width * shot.height; ++i) {
        const uint8_t* t = texels + 4 * i;  // B, G, R, A
        // Bytes 99 66 33 become 0x336699; the alpha byte is dropped because expected colours are
        // compared without it.
        shot.pixels.push_back(static_cast<uint32_t>(t[2]) << 16 | static_cast<uint32_t>(t[1]) << 8 | t[0]);
    }
    return true;
}

class MainWindowDisplayTest : public RendererFixture {
protected:
    // A skip or a failed assertion here leaves SetUp at once, but GoogleTest still runs TearDown,
    // so the base TearDown must bear being called without its SetUp. The device kind is chosen
    // before a test calls start(), which creates the device.
    void SetUp() override {
        if (!XvfbServer::installed()) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb package)";
        if (access(kScreenshotProgram, X_OK) != 0) GTEST_SKIP() << "import is not installed (Debian's imagemagick)";
        std::string why;
        ASSERT_TRUE(server_.start(why, kScreenWidth, kScreenHeight)) << why;
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
        RendererFixture::SetUp();
    }
    void TearDown() override {
        RendererFixture::TearDown();
        // The chosen kind lives outside the fixture and would otherwise carry over into the next
        // test.
        platform::d3d9::clearDeviceKind();
    }

    // Members are destroyed after TearDown has run, so the X server is still up while the base
    // fixture cleans up.
    XvfbServer server_;
    TempFolder folder_{"main_window_display"};
};

}  // namespace

TEST_F(MainWindowDisplayTest, APresentedFrameReachesTheShownWindowPixelForPixel) {
#if defined(__SANITIZE_ADDRESS__)
    // The X11 and GL driver libraries keep allocations for the life of the process.
    __lsan::ScopedDisabler libraryAllocations;
#endif
    // Set before start(), so that the window opens on the private server. Both variables are
    // scoped to the test body and end before TearDown.
    ScopedEnvironmentVariable displayVariable("DISPLAY", server_.display());
    ScopedEnvironmentVariable visible("PLATFORM_WINDOW_VISIBLE", "1");
    // The game's own size, with the frame and caption around it.
    constexpr int kWidth = 1280, kHeight = 720;
    ASSERT_TRUE(start(kWidth, kHeight));
    ASSERT_TRUE(platform::d3d9::presentsToWindow(device())) << platform::d3d9::glStartFailure();

    struct Frame {
        D3DCOLOR background, mark;
    };
    // Alpha 0 as the game clears, and opaque.
    const Frame frames[] = {{0x00FF0000u, 0xFF00FF00u}, {0xFF336699u, 0x00FFFFFFu}, {0x00000000u, 0xFFFF8000u}};
    // A one-pixel column and row, and the corner pixels: a scaled or shifted
    // frame does not keep them.
    const RECT marks[] = {{kWidth / 2, 0, kWidth / 2 + 1, kHeight},
                          {0, kHeight / 3, kWidth, kHeight / 3 + 1},
                          {0, 0, 1, 1},
                          {kWidth - 1, kHeight - 1, kWidth, kHeight}};
    // Right and bottom edges are exclusive, as in Clear: the column covers x = 640 only, the row y
    // = 240 only, and the last corner is pixel (1279, 719).
    auto isMarked = [&](int x, int y) {
        for (const RECT& r : marks) {
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        }
        return false;
    };
    int index = 0;
    for (const Frame& frame : frames) {
        SCOPED_TRACE(index);
        renderer_->beginScene();
        ASSERT_EQ(device()->Clear(0, nullptr, D3DCLEAR_TARGET, frame.background, 1.f, 0), D3D_OK);
        // RECT and D3DRECT both hold four LONGs in the order left, top, right, bottom, which is
        // what the cast relies on. This second clear touches the marks alone and leaves the
        // background around them.
        ASSERT_EQ(device()->Clear(static_cast<DWORD>(std::size(marks)), reinterpret_cast<const D3DRECT*>(marks),
                                  D3DCLEAR_TARGET, frame.mark, 1.f, 0),
                  D3D_OK);
        renderer_->endScene(true);
        renderer_->pumpMessages();
        // Each frame gets a file of its own, so a screenshot that was not written cannot be
        // mistaken for the one before.
        const std::string path = folder_ / ("window_" + std::to_string(index++) + ".png");
        std::string why;
        ASSERT_TRUE(screenshotWindow(server_.display(), "Brennic Darure", path, why)) << why;
        Screenshot shot;
        ASSERT_TRUE(readScreenshot(path, shot, why)) << why;
        // No display frame under a bare X server: the window is the client area.
        ASSERT_EQ(shot.width, static_cast<uint32_t>(kWidth));
        // With both sizes confirmed, the index y * 1280 + x below stays inside the pixel vector.
        ASSERT_EQ(shot.height, static_cast<uint32_t>(kHeight));
        size_t wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t expected = (isMarked(x, y) ? frame.mark : frame.background) & 0xFFFFFFu;
                // The counter moves for mismatches only, and for each of them, while just the
                // first five are printed; a wholly wrong frame would otherwise give 921600
                // messages.
                if (shot.pixels[static_cast<size_t>(y) * kWidth + x] != expected && wrong++ < 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") shows " << std::hex
                                  << shot.pixels[static_cast<size_t>(y) * kWidth + x] << " instead of " << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}
