// Every screen movie of the game as its HUD draws it on the GL device, from
// the shipped media: the start screen, the menu and its lobby, the waiting
// list, the countdown, the kill cam, the race's end, the results, the pause
// menu, the version number and the loading screen, one picture each. With
// TARVISK_GALLERY_DIR set, the pictures are kept there as
// "<screen>.png" files.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FileIO/ResourceEngine.h"
#include "RendererDX9/tests/BackBufferPictures.h"
#include "GUI/tests/GuiTextFixture.h"
#include "GUI/ScaleformDeviceCanvas.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "MenuHUDTestSupport.h"
#include "Tarvisk/hud/CountdownHUD.h"
#include "Tarvisk/hud/IngameRaceEndHUD.h"
#include "Tarvisk/hud/KestruneStartWaitingHUD.h"
#include "Tarvisk/hud/KillCamHUD.h"
#include "Tarvisk/hud/PauseHUD.h"
#include "Tarvisk/hud/ResultHUD.h"
#include "Tarvisk/hud/StartScreenHUD.h"
#include "Tarvisk/hud/TurretPlayerHUD.h"
#include "Tarvisk/hud/UtilsHUD.h"

namespace {
// The pixel positions in the bar and lock frame test are worked out for this size, for example
// 0.465 x 640 = 298, so changing it means working them out again.
constexpr int kWidth = 640, kHeight = 360;
// The red part is 0x40 = 64, below the limits of the red, gold and orange tests further down, so
// bare background is not counted as any of them.
constexpr uint32_t kBackground = 0xFF405060u;

std::vector<uint32_t> backBuffer(IDirect3DDevice9Ex* device) { return backBufferPixels(device, kWidth, kHeight); }

bool writePng(const std::filesystem::path& file, const std::vector<uint32_t>& pixels) {
    return writePixelsPng(file, pixels, kWidth, kHeight);
}

// Draws shipped movies through the renderer of the base fixture and reads the result back as
// pixels. A test calls freshModule(), shows a HUD and takes frame() while that HUD is still alive.
class HUDScreenGalleryTest : public GuiTextFixture {
protected:
    void SetUp() override {
        GuiTextFixture::SetUp();
        // A fatal failure here leaves SetUp before resources_ is made and the test body does not
        // run, but TearDown does. It copes with that, because resetting an empty unique_ptr does
        // nothing.
        ASSERT_TRUE(startBatcher(kWidth, kHeight));
        installText();
        resources_ = std::make_unique<ResourceEngine>();
    }
    void TearDown() override {
        // The order is the reverse of the making: first the movie service with its listed movies,
        // then the resources, and last the renderer of the base fixture.
        module_.reset();
        resources_.reset();
        GuiTextFixture::TearDown();
    }
    // A fresh movie service for each screen, so that only that screen's movies are listed.
    void freshModule() {
        // The old service is dropped before the new one is made. The assignment alone would
        // construct the new one while the old still lives, and both share the static instance_.
        module_.reset();
        module_ = std::make_unique<ScaleformModule>();
        module_->setRenderBackend(createDeviceRenderBackend());
    }
    std::vector<uint32_t> frame() {
        IDirect3DDevice9Ex* d = device();
        // The clear gives each picture the same known ground, so a pixel of another colour was put
        // there by a movie. The back buffer is read before endScene().
        renderer_->beginScene();
        EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0), D3D_OK);
        module_->Render();
        std::vector<uint32_t> pixels = backBuffer(d);
        renderer_->endScene(false);
        return pixels;
    }

    std::unique_ptr<ResourceEngine> resources_;
    std::unique_ptr<ScaleformModule> module_;
};

template <class H>
ref_ptr<Referenced> shown(H* hud) {
    hud->show(false);
    // The returned reference keeps the HUD alive after the caller's own ref_ptr has gone out of
    // scope, so that the picture can be taken.
    return ref_ptr<Referenced>(hud);
}
}  // namespace

TEST_F(HUDScreenGalleryTest, EveryScreenMovieIsDrawnThroughItsHUD) {
    struct Screen {
        const char* name;
        const char* file;
        // Builds the screen, lists its movie and returns its owner. An empty reference means that
        // the screen could not be made.
        std::function<ref_ptr<Referenced>()> show;
    };
    const Screen screens[] = {
        {"start", StartScreenHUD::kMovieFile, [] { return shown(new StartScreenHUD()); }},
        {"menu", "hud/frontend_menu.swf",
         [] {
             ref_ptr<MenuHUD> menu = new MenuHUD(std::make_unique<FakeMenuLinks>());
             menu->show(false);
             menu->update();
             return ref_ptr<Referenced>(menu.get());
         }},
        {"lobby", "hud/frontend_menu.swf",
         [] {
             ref_ptr<MenuHUD> menu = new MenuHUD(std::make_unique<FakeMenuLinks>());
             menu->show(false);
             // The second menu picture needs a player and a lobby: the player's data are given
             // first, then the lobby with one member is entered, and update() runs after both.
             ref_ptr<GamePlayerDescription> me = new GamePlayerDescription();
             me->player_name = "Vel";
             me->player_class = GamePlayerDescription::PC_DRIVER;
             me->player_id.guid_ = 1;
             menu->updatePlayerData(me);
             MenuLobbyEntry lobby;
             lobby.lobby_id_ = 77;
             lobby.game_name_ = "Ridge run";
             lobby.member_count_ = 1;
             menu->enterLobby(lobby);
             menu->update();
             return ref_ptr<Referenced>(menu.get());
         }},
        {"waiting", KestruneStartWaitingHUD::kMovieFile,
         [] {
             ref_ptr<KestruneStartWaitingHUD> hud = new KestruneStartWaitingHUD(0);
             hud->show(false);
             hud->toggleStartList(true);
             hud->setListTitle("Waiting for players");
             return ref_ptr<Referenced>(hud.get());
         }},
        {"countdown", CountdownHUD::kMovieFile,
         [] {
             ref_ptr<CountdownHUD> hud = new CountdownHUD(0);
             // The number is set before the movie is shown, the order that the countdown's own
             // drawing test relies on too.
             hud->setCountdown(3);
             return shown(hud.get());
         }},
        {"kill_cam", KillCamHUD::kMovieFile,
         [] {
             ref_ptr<KillCamHUD> hud = new KillCamHUD(0);
             hud->toggleKillCam(true);
             hud->setKillCam("Ruska");
             return shown(hud.get());
         }},
        {"race_end", IngameRaceEndHUD::kMovieFile,
         [] {
             ref_ptr<IngameRaceEndHUD> hud = new IngameRaceEndHUD(0);
             // The place and time a finished driver's results hand the movie.
             if (hud->hasMovie()) {
                 hud->getMovie()->setNumber("root.place", 2);
                 hud->getMovie()->setText("root.player_time", "1:02.34");
             }
             return shown(hud.get());
         }},
        {"results", ResultHUD::kMovieFile,
         [] {
             // The gaps in the table are taken from the best time of 62.34 s: 63.5 - 62.34 = 1.16
             // and 70.02 - 62.34 = 7.68. The fourth row has no time, so its gap is an empty text
             // and its points are 0.
             ref_ptr<ResultHUD> hud = new ResultHUD();
             hud->setCountdown(10);
             // The table a race of three hands the movie: place, name, finish time, gap to the best and points.
             hud->showRows({{1, "Vel", formatRaceTime(62.34f), formatRaceTime(0.0f), 3},
                            {2, "Ruska", formatRaceTime(63.5f), formatRaceTime(1.16f), 2},
                            {3, "Marlo", formatRaceTime(70.02f), formatRaceTime(7.68f), 1},
                            {4, "Quill", "DNF", "", 0}});
             return shown(hud.get());
         }},
        {"pause", PauseHUD::kMovieFile,
         [] {
             ref_ptr<PauseHUD> hud = new PauseHUD();
             hud->hudSetVisible(true);
             return ref_ptr<Referenced>(hud.get());
         }},
        {"version", UtilsHUD::kVersionMovieFile,
         [] {
             ref_ptr<UtilsHUD> hud = new UtilsHUD();
             hud->setVersionText("Version 1.0.4");
             return ref_ptr<Referenced>(hud.get());
         }},
        {"loading", "hud/loading_hud.swf",
         [] {
             ref_ptr<ScaleformMovieBase> file =
                 ResourceEngine::getInstance()->loadAs<ScaleformMovieBase>("media:/hud/loading_hud.swf", true);
             // An empty reference lets the loop below fail with the screen's name instead of
             // calling into a null movie.
             if (!file) return ref_ptr<Referenced>();
             ref_ptr<ScaleformMovieInstance> movie = file->createInstance();
             movie->setNumber("root.level_load_percentage", 40);
             // No HUD object is made for this screen; the movie is filled and played directly, and
             // the movie instance itself is returned as the owner.
             ScaleformModule::instance_->playMovie(movie, 0, ScaleformModule::STAGE_HUD);
             return ref_ptr<Referenced>(movie.get());
         }},
    };
    // getenv gives null when the variable is not set; the screens are then drawn and checked but
    // no file is written.
    const char* kept = std::getenv("TARVISK_GALLERY_DIR");
    if (kept) std::filesystem::create_directories(kept);
    for (const Screen& screen : screens) {
        // Checked on its own, so that a missing movie file can be told from a movie that loads but
        // draws nothing.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(root_) / "Tarvisk/media" / screen.file))
            << screen.name;
        // This must come before show(), which lists the movie in the current service.
        freshModule();
        std::vector<uint32_t> pixels;
        {
            // The HUD lives to the end of this block: long enough for the picture, and gone before
            // the next round replaces the service it is listed in.
            const ref_ptr<Referenced> hud = screen.show();
            ASSERT_TRUE(hud) << screen.name;
            pixels = frame();
        }
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight)) << screen.name;
        size_t changed = 0;
        // The alpha byte is masked off on both sides, so a pixel counts as changed by its colour
        // alone.
        for (uint32_t p : pixels) changed += (p & 0xFFFFFFu) != (kBackground & 0xFFFFFFu);
        // 200 of the 640 x 360 = 230400 pixels is less than a thousandth, which leaves room for a
        // screen that shows little more than a line of text.
        EXPECT_GT(changed, 200u) << screen.name << " is drawn";
        if (kept) {
            EXPECT_TRUE(writePng(std::filesystem::path(kept) / (std::string(screen.name) + ".png"), pixels));
        }
    }
}

// The shooter's sight and bars as its HUD sets them: the red lock frame round the sight only while a lock is
// above 0, and the reload and overheat bars each filled to its tenth of the bar's 96 pixels.
TEST_F(HUDScreenGalleryTest, ShooterLockFrameAndBarsFollowTheirPercentages) {
    // The reload and the lock are percentages and the heat is a fraction of 1. The expected filled
    // and heated values are lengths in pixels.
    struct Case {
        const char* name;
        int reload, lock;
        float heat;
        bool framed;
        int filled, heated;
    };
    const float nan = std::nanf("");
    // The bars step down to whole tenths. A reload of 45 gives 4 tenths, 0.4 x 96 = 38, and a heat
    // of 0.27 gives 2 tenths, 19; a heat of 0.999 stays at 9 tenths, 86. Above 1 the bar is full
    // at 96, and a heat that is not a number leaves it empty. A lock of 1 is enough for the frame.
    const Case cases[] = {
        {"shooter_idle", 0, 0, 0.0f, false, 0, 0},          {"shooter_lock", 45, 99, 0.27f, true, 38, 19},
        {"shooter_lock_start", 100, 1, 1.5f, true, 96, 96}, {"shooter_reload", 70, 0, 0.999f, false, 67, 86},
        {"shooter_heat_unknown", 0, 0, nan, false, 0, 0},
    };
    // The frame's square (0.465, 0.44) to (0.535, 0.555) of the view, with a few pixels round each edge.
    const auto inFrameBand = [](int x, int y) {
        // In pixels the frame runs from 298 to 342 across and from 158 to 200 down. The middle is
        // left out, so the sight inside the frame does not count.
        const bool acrossX = x >= 294 && x <= 346, acrossY = y >= 155 && y <= 203;
        const bool nearTopOrBottom = std::abs(y - 158) <= 3 || std::abs(y - 200) <= 3;
        const bool nearLeftOrRight = std::abs(x - 298) <= 3 || std::abs(x - 342) <= 3;
        return (acrossX && nearTopOrBottom) || (acrossY && nearLeftOrRight);
    };
    const auto red = [](uint32_t p) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return r > 170 && g < 100 && b < 100;
    };
    const auto gold = [](uint32_t p) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return r > 200 && g > 160 && b < 110;
    };
    // Green between 91 and 159 keeps orange apart from gold, which needs more than 160, so no
    // pixel of the bar row counts for both.
    const auto orange = [](uint32_t p) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return r > 200 && g > 90 && g < 160 && b < 80;
    };
    const char* kept = std::getenv("TARVISK_GALLERY_DIR");
    if (kept) std::filesystem::create_directories(kept);
    for (const Case& c : cases) {
        freshModule();
        std::vector<uint32_t> pixels;
        {
            ref_ptr<TurretPlayerHUD> hud = new TurretPlayerHUD(TurretPlayerHUD::loadMovie());
            ASSERT_TRUE(hud->getMovie()) << c.name;
            hud->setVisible(true);
            hud->showReloadAndLock(c.reload, c.lock);
            hud->showOverheat(c.heat);
            pixels = frame();
        }
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight)) << c.name;
        // The window scanned is a little larger than the band, which reaches from 294 to 346 and
        // from 155 to 203, so no part of the band is cut off.
        size_t framePixels = 0;
        for (int y = 150; y < 210; ++y)
            for (int x = 290; x < 350; ++x)
                framePixels += inFrameBand(x, y) && red(pixels[static_cast<size_t>(y * kWidth + x)]);
        if (c.framed) {
            // Four edges of about 42 to 45 pixels, two pixels thick or more.
            EXPECT_GT(framePixels, 250u) << c.name;
        } else {
            // Without a lock there is no tolerance: a single red pixel in the band fails the case.
            EXPECT_EQ(framePixels, 0u) << c.name;
        }
        // The bar's row halfway down, from its left end at 0.03 of the view.
        int filled = 0;
        // The bar starts at 0.03 x 640 = 19 and ends, when full, near 19 + 96 = 115, so the loop
        // also sees a bar that grew too long. The 2 pixels of tolerance below take up rounding at
        // the ends.
        for (int x = 19; x < 130; ++x) filled += gold(pixels[static_cast<size_t>(318 * kWidth + x)]);
        EXPECT_NEAR(filled, c.filled, 2) << c.name;
        // The overheat bar on the same row, from 0.2 of the view.
        int heated = 0, goldInHeat = 0;
        // The overheat bar starts at 0.2 x 640 = 128 and is full near 224. Starting at 122 leaves
        // a margin in which a reload bar running too far to the right would show up as gold.
        for (int x = 122; x < 234; ++x) {
            heated += orange(pixels[static_cast<size_t>(318 * kWidth + x)]);
            goldInHeat += gold(pixels[static_cast<size_t>(318 * kWidth + x)]);
        }
        EXPECT_NEAR(heated, c.heated, 2) << c.name;
        EXPECT_EQ(goldInHeat, 0) << c.name << ": the bars keep apart";
        if (kept) {
            EXPECT_TRUE(writePng(std::filesystem::path(kept) / (std::string(c.name) + ".png"), pixels));
        }
    }
}
