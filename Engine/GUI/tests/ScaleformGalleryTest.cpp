// Every shipped screen movie drawn from its own file, one picture each, on
// the GL device and on the reference device: the screens whose files carry
// content put it in the frame. With TARVISK_GALLERY_DIR set, the pictures
// are kept there as PNG files ("<movie>.png" and "<movie>_reference.png").

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RendererDX9/tests/BackBufferPictures.h"
#include "GUI/tests/GuiTextFixture.h"
#include "GUI/ScaleformDeviceCanvas.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"

namespace {
constexpr int kWidth = 640, kHeight = 360;
// Compared below without its top byte, so a pixel read back as 0x00405060 still counts as
// background. A movie pixel of exactly this colour would go uncounted.
constexpr uint32_t kBackground = 0xFF405060u;

std::vector<uint32_t> backBuffer(IDirect3DDevice9Ex* device) { return backBufferPixels(device, kWidth, kHeight); }

bool writePng(const std::filesystem::path& file, const std::vector<uint32_t>& pixels) {
    return writePixelsPng(file, pixels, kWidth, kHeight);
}

class ScaleformGalleryTest : public GuiTextFixture, public ::testing::WithParamInterface<platform::d3d9::DeviceKind> {
protected:
    // Set in the constructor because the test framework runs SetUp only after it, so the device
    // kind is known before any set-up starts.
    ScaleformGalleryTest() { kind_ = GetParam(); }
    void TearDown() override {
        // The module goes first, while what the base fixture tears down still exists.
        module_.reset();
        GuiTextFixture::TearDown();
    }
    std::unique_ptr<ScaleformModule> module_;
};
}  // namespace

INSTANTIATE_TEST_SUITE_P(Devices, ScaleformGalleryTest,
                         ::testing::Values(platform::d3d9::DeviceKind::Gl, platform::d3d9::DeviceKind::Reference),
                         [](const auto& info) {
                             return std::string(info.param == platform::d3d9::DeviceKind::Gl ? "Gl" : "Reference");
                         });

TEST_P(ScaleformGalleryTest, EveryScreenMovieDrawsFromItsFile) {
    ASSERT_TRUE(startBatcher(kWidth, kHeight));
    installText();
    module_ = std::make_unique<ScaleformModule>();
    module_->setRenderBackend(createDeviceRenderBackend());
    const std::filesystem::path hud = std::filesystem::path(root_) / "Tarvisk/media/hud";
    const char* kept = std::getenv("TARVISK_GALLERY_DIR");
    if (kept) std::filesystem::create_directories(kept);
    // The screens whose files carry their picture; the others show what their HUD code hands them.
    const std::set<std::string> drawn = {"KRV_MAIN",      "frontend_menu",       "game_results", "escape_menu",
                                         "loading_hud",   "waiting_for_players", "hud_driver",   "hud_shooter",
                                         "hud_spectator", "map_screen"};
    size_t movies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(hud)) {
        if (entry.path().extension() != ".swf") continue;
        const std::string name = entry.path().stem().string();
        std::stringstream bytes;
        // Binary mode keeps the bytes as they are on disk. A file that is empty or cannot be
        // opened adds nothing, so the parser is handed an empty string.
        bytes << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        swf::MovieFile file;
        ASSERT_TRUE(file.parse(bytes.str())) << name << ": " << file.error();
        ref_ptr<ScaleformMovieInstance> movie = (new ScaleformMovieBase(file))->createInstance();
        movie->setNumber("root.level_load_percentage", 40);
        module_->playMovie(movie, 0, ScaleformModule::STAGE_HUD);
        IDirect3DDevice9Ex* d = device();
        renderer_->beginScene();
        ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0), D3D_OK);
        module_->Render();
        const std::vector<uint32_t> pixels = backBuffer(d);
        renderer_->endScene(false);
        // Taken out before the next pass, so each picture holds one movie only.
        module_->removeMovie(movie);
        // Checked before counting: an empty read-back would give 0 changed pixels and pass for a
        // movie expected to draw nothing.
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight)) << name;
        size_t changed = 0;
        for (uint32_t p : pixels) changed += (p & 0xFFFFFFu) != (kBackground & 0xFFFFFFu);
        // The name is the file's stem, matched with its case. A movie that starts to draw by
        // itself must join the set, or the zero check below fails. The threshold of 200 is under a
        // thousandth of the 230400 pixels.
        if (drawn.count(name)) {
            EXPECT_GT(changed, 200u) << name << " shows its content";
        } else {
            EXPECT_EQ(changed, 0u) << name << " carries nothing to draw by itself";
        }
        // The checks above do not stop the test, so a picture with the wrong count is still
        // written.
        if (kept) {
            // Both device runs write to the same directory; the suffix stops one from overwriting
            // the other's picture.
            const std::string suffix = GetParam() == platform::d3d9::DeviceKind::Gl ? "" : "_reference";
            EXPECT_TRUE(writePng(std::filesystem::path(kept) / (name + suffix + ".png"), pixels)) << name;
        }
        ++movies;
    }
    // Without this, a folder with no movies would pass, as the loop would check nothing.
    EXPECT_GE(movies, 20u);
}
