// The front end's start screen and utility overlays over the shipped
// movies, and the device lighting over a recording library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GUI/ScaleformModule.h"
#include "ShippedMovieFixture.h"
#include "Tarvisk/hud/AlienwareModule.h"
#include "Tarvisk/hud/StartScreenHUD.h"
#include "Tarvisk/hud/UtilsHUD.h"

namespace {
using StartScreenHUDTest = ShippedMovieFixture;

// Constructing the screen loads its movie but neither plays it nor puts it on the stage.
// show(false) adds it to the HUD stage's list and makes no call into the movie, so the title needs
// nothing from the game to start.
TEST_F(StartScreenHUDTest, PlaysTheTitleMovieOnlyOnceShown) {
    ref_ptr<StartScreenHUD> hud = new StartScreenHUD();
    ASSERT_TRUE(hud->hasMovie());
    EXPECT_EQ(hud->getKind(), ScaleformHUD::KIND_START_SCREEN);
    // The resource engine keys its files in lower case.
    EXPECT_EQ(hud->getMovie()->getFileName(), "media:/hud/krv_main.swf");
    EXPECT_FALSE(hud->isPlaying());
    hud->show(false);
    EXPECT_EQ(module_->getMovieList(ScaleformModule::STAGE_HUD).size(), 1u);
    EXPECT_TRUE(hud->getMovieCalls().empty());
}

using UtilsHUDTest = ShippedMovieFixture;

TEST_F(UtilsHUDTest, BothOverlaysPlayFromConstructionAndHidingDoesNotStopThem) {
    ref_ptr<UtilsHUD> hud = new UtilsHUD();
    ASSERT_TRUE(hud->getVersionMovie() && hud->getCountdownMovie());
    // This is a reference, not a copy, so the size read after hide() is the live one. The overlays
    // join the stage in the constructor, the version movie first.
    const auto& overlays = module_->getMovieList(ScaleformModule::STAGE_OVERLAY);
    ASSERT_EQ(overlays.size(), 2u);
    EXPECT_EQ(overlays[0].movie.get(), hud->getVersionMovie().get());
    EXPECT_EQ(overlays[0].viewport, 0);
    hud->hide();
    EXPECT_EQ(overlays.size(), 2u);
    // Dropping the test's reference ends the HUD, and its movies must leave the stage with it;
    // hide() leaves both there.
    hud = nullptr;
    EXPECT_TRUE(module_->getMovieList(ScaleformModule::STAGE_OVERLAY).empty());
}

// Each movie keeps its own list of calls in the order made, so comparing both whole lists also
// shows that no call strayed to the other overlay.
TEST_F(UtilsHUDTest, SendsTheVersionTextAndTheCountdownCallsToTheirOwnMovies) {
    ref_ptr<UtilsHUD> hud = new UtilsHUD();
    hud->setVersionText("");
    hud->setVersionText("1.0.67");
    hud->toggleCountdown(false);
    hud->setCountdown();
    EXPECT_EQ(movieCallTexts(hud->getVersionMovie()),
              (std::vector<std::string>{"HUDVersionNumberSetVersionText(\"\")",
                                        "HUDVersionNumberSetVersionText(\"1.0.67\")"}));
    EXPECT_EQ(movieCallTexts(hud->getCountdownMovie()),
              (std::vector<std::string>{"HUDCountdownToggleCountdown(false)", "HUDCountdownSetCountdown()"}));
}

// A scratch media folder that holds only one of the two overlays.
class UtilsHUDOneMovieTest : public MovieServiceFixture {};

TEST_F(UtilsHUDOneMovieTest, EachOverlayWorksWithoutTheOther) {
    // The file has to exist before the HUD is built, since the constructor is what looks for the
    // movies.
    writeMovie(UtilsHUD::kCountdownMovieFile);
    ref_ptr<UtilsHUD> hud = new UtilsHUD();
    EXPECT_FALSE(hud->getVersionMovie());
    ASSERT_TRUE(hud->getCountdownMovie());
    // With no version movie this call must simply do nothing, and the countdown's list below must
    // not pick it up.
    hud->setVersionText("ignored");
    hud->toggleCountdown(true);
    EXPECT_EQ(movieCallTexts(hud->getCountdownMovie()),
              (std::vector<std::string>{"HUDCountdownToggleCountdown(true)"}));
    EXPECT_EQ(module_->getMovieList(ScaleformModule::STAGE_OVERLAY).size(), 1u);
}

// A lighting library that notes every call; two devices, the first of type 1.
struct RecordingLights {
    // The lambdas in library() capture nothing, so they reach the running test's log through this
    // static. note() dereferences it unchecked: it must point to a live vector for as long as the
    // module may call the library.
    static inline std::vector<std::string>* calls = nullptr;
    // What initialize answers: the module takes 0 as started, and the tests use 1 for a failed
    // start.
    static inline uint32_t init_result = 0;
    static void note(const std::string& text) { calls->push_back(text); }
    static std::string colour(const LightFxLibrary::Colour* c) {
        return std::to_string(c->red) + "/" + std::to_string(c->green) + "/" + std::to_string(c->blue) + "/" +
               std::to_string(c->brightness);
    }
    static LightFxLibrary library() {
        LightFxLibrary l;
        // The comma operator runs note() first and then yields the result, which lets one return
        // statement both log and answer.
        l.initialize = [] { return note("init"), init_result; };
        l.release = [] { return note("release"), 0u; };
        l.reset = [] { return note("reset"), 0u; };
        l.update = [] { return note("update"), 0u; };
        // The two counting entries, this one and get_num_lights, write no note, so the expected
        // call lists do not show them.
        l.get_num_devices = [](unsigned* n) { return *n = 2, 0u; };
        l.get_device_description = [](unsigned device, char*, unsigned size, unsigned char* type) {
            // Device 0 reports type 1 and device 1 type 0. The noted size is the buffer length the
            // module passes.
            return note("describe " + std::to_string(device) + " " + std::to_string(size)), *type = device == 0, 0u;
        };
        // Device 0 has one light and device 1 has two, three in all, so a loop that mixes up
        // devices and lights shows in the log.
        l.get_num_lights = [](unsigned device, unsigned* n) { return *n = device + 1, 0u; };
        l.set_light_color = [](unsigned d, unsigned i, const LightFxLibrary::Colour* c) {
            return note("color " + std::to_string(d) + "." + std::to_string(i) + " " + colour(c)), 0u;
        };
        l.set_light_action_color = [](unsigned d, unsigned i, unsigned a, const LightFxLibrary::Colour* c) {
            return note("action " + std::to_string(d) + "." + std::to_string(i) + " " + std::to_string(a) + " " +
                        colour(c)),
                   0u;
        };
        l.light = [](unsigned mask, unsigned value) {
            char text[64];
            std::snprintf(text, sizeof text, "light %X %X", mask, value);
            return note(text), 0u;
        };
        return l;
    }
};

class AlienwareModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecordingLights::calls = &calls_;
        RecordingLights::init_result = 0;
        AlienwareModule::setLibraryOpener([](LightFxLibrary& library, void*&) {
            library = RecordingLights::library();
            return true;
        });
    }
    // The order matters: destroying a started module calls release, which still writes to the log,
    // so the log pointer is cleared last.
    void TearDown() override {
        AlienwareModule::destroyInstance();
        AlienwareModule::setLibraryOpener(nullptr);
        RecordingLights::calls = nullptr;
    }
    std::vector<std::string> calls_;
};

TEST_F(AlienwareModuleTest, InitialisesResetsAndCountsTheDevicesAndTheirLights) {
    AlienwareModule::create(true);
    AlienwareModule* module = AlienwareModule::getInstance();
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->isInitialized());
    EXPECT_EQ(module->getDeviceCount(), 2u);
    EXPECT_EQ(calls_, (std::vector<std::string>{"init", "reset", "update", "describe 0 255", "describe 1 255"}));
    // A second create keeps the existing instance, so a test that wants a fresh start must destroy
    // the old one first.
    AlienwareModule::create(true);
    EXPECT_EQ(AlienwareModule::getInstance(), module);
}

TEST_F(AlienwareModuleTest, ColoursEveryLightWithTheActionOfItsDeviceType) {
    AlienwareModule::create(true);
    calls_.clear();
    // The lowest byte is red, then green, blue and, on top, brightness: 0xFFFFBC8F is logged as
    // 143/188/255/255 and 0x809A305A as 90/48/154/128. Device 0, of type 1, gets action 2 and
    // device 1, of type 0, gets action 3. One update follows all the lights of a call, not each
    // light.
    AlienwareModule::getInstance()->setAllLightsColor(0xFFFFBC8F, 1);
    AlienwareModule::getInstance()->setAllLightsPlainColor(0x809A305A);
    // A preset goes out as one light call with FF set above its colour: kind 4, 0x00FF00, becomes
    // FF00FF00. Kind 9 lies past the six kinds tabled in the last test and gives the same blue as
    // kinds 0 and 5.
    AlienwareModule::getInstance()->lightAllPreset(4);
    AlienwareModule::getInstance()->lightAllPreset(9);
    const std::vector<std::string> expected = {"action 0.0 2 143/188/255/255", "action 1.0 3 143/188/255/255",
                                               "action 1.1 3 143/188/255/255", "update",
                                               "color 0.0 90/48/154/128",      "color 1.0 90/48/154/128",
                                               "color 1.1 90/48/154/128",      "update",
                                               "light 7FFFFFF FF00FF00",       "update",
                                               "light 7FFFFFF FF0000FF",       "update"};
    EXPECT_EQ(calls_, expected);
    AlienwareModule::destroyInstance();
    EXPECT_EQ(calls_.back(), "release");
    EXPECT_EQ(AlienwareModule::getInstance(), nullptr);
}

TEST_F(AlienwareModuleTest, WithoutTheSettingOrWithAFailedStartEverythingIsInert) {
    struct Case {
        bool setting;
        uint32_t init_result;
        std::vector<std::string> expected;
    } cases[] = {{false, 0, {}}, {true, 1, {"init"}}};
    for (const Case& c : cases) {
        calls_.clear();
        // Set before create, which is when initialize reads it.
        RecordingLights::init_result = c.init_result;
        AlienwareModule::create(c.setting);
        ASSERT_NE(AlienwareModule::getInstance(), nullptr);
        EXPECT_FALSE(AlienwareModule::getInstance()->isInitialized());
        AlienwareModule::getInstance()->setAllLightsColor(1, 0);
        AlienwareModule::getInstance()->resetLights();
        AlienwareModule::getInstance()->lightAllPreset(1);
        // Destroyed within the loop so that the next case gets its own instance, and before the
        // comparison so that a stray release would show.
        AlienwareModule::destroyInstance();
        EXPECT_EQ(calls_, c.expected);
    }
}

// The opener reports success, yet the missing update must keep the module from starting. The empty
// log shows that the entries are checked before initialize is called.
TEST_F(AlienwareModuleTest, ALibraryLackingAnEntryPointIsNeverCalled) {
    AlienwareModule::setLibraryOpener([](LightFxLibrary& library, void*&) {
        library = RecordingLights::library();
        library.update = nullptr;
        return true;
    });
    AlienwareModule::create(true);
    EXPECT_FALSE(AlienwareModule::getInstance()->isInitialized());
    AlienwareModule::getInstance()->lightAllPreset(2);
    AlienwareModule::destroyInstance();
    EXPECT_TRUE(calls_.empty());
}

// A plain TEST without the fixture, so no recording opener is installed and the module looks for
// the library itself. An instance exists even so, and destroy() must clear it as destroyInstance()
// does.
TEST(AlienwareModuleLibrary, TheRealLibraryIsAbsentHereSoTheModuleStaysInert) {
    AlienwareModule::create(true);
    ASSERT_NE(AlienwareModule::getInstance(), nullptr);
    EXPECT_FALSE(AlienwareModule::getInstance()->isInitialized());
    AlienwareModule::destroy();
    EXPECT_EQ(AlienwareModule::getInstance(), nullptr);
}

// Both lookups are static and need neither an instance nor a library.
TEST(AlienwareModuleTables, ActionsAndPresets) {
    EXPECT_EQ(AlienwareModule::actionOf(0), 1u);
    EXPECT_EQ(AlienwareModule::actionOf(1), 2u);
    EXPECT_EQ(AlienwareModule::actionOf(7), 3u);
    const uint32_t presets[] = {0x0000FF, 0xFF80FF, 0xFFFF00, 0xFF0000, 0x00FF00, 0x0000FF};
    for (int kind = 0; kind < 6; ++kind) EXPECT_EQ(AlienwareModule::presetColour(kind), presets[kind]) << kind;
}
}  // namespace
