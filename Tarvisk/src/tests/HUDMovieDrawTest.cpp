// What the game's HUD movies show when the movie service draws them: the
// values the HUDs hand to their movies, as lines of text.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Renderer/tests/TokenTexture.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformRenderBackend.h"
#include "ShippedMovieFixture.h"
#include "Tarvisk/hud/CountdownHUD.h"
#include "Tarvisk/hud/KestruneStartWaitingHUD.h"
#include "Tarvisk/hud/PauseHUD.h"
#include "Tarvisk/hud/StartScreenHUD.h"
#include "Tarvisk/hud/VehiclePlayerHUD.h"

namespace {
// Keeps the texts drawn in viewport 0 of a 1280 x 720 target.
class TextBackend : public ScaleformRenderBackend, public swf::Canvas {
public:
    // The vector belongs to the caller and is not owned here, so it must live as long as this
    // backend may draw.
    explicit TextBackend(std::vector<std::string>* texts) : texts_(texts) {}
    Frame currentFrame() override { return Frame{0, {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, 1280, 720}; }
    // The backend is its own canvas, so the texts of all movies drawn in a frame end up in the one
    // vector, in drawing order.
    swf::Canvas* begin(const Frame&) override { return this; }
    void end() override {}
    void drawText(float, float, float, float, const std::string& text, const swf::TextStyle&) override {
        texts_->push_back(text);
    }
    // Only the texts are kept.
    bool drawImage(const std::string&, float, float, float, float) override { return false; }
    void drawMark(float, float, float, uint32_t) override {}

private:
    std::vector<std::string>* texts_;
};

// A map picture's size over a native texture of the device.
class MapPicture : public TokenTexture {
public:
    // The tests need an object with a size and an address to compare, so no picture is loaded.
    MapPicture() : TokenTexture(TARGET_2D) {
        width = height = 256;
        id = 9;
    }
};

class HUDMovieDrawTest : public ShippedMovieFixture {
protected:
    // The base fixture provides module_, so its set-up has to run before the backend can be handed
    // over.
    void SetUp() override {
        ShippedMovieFixture::SetUp();
        module_->setRenderBackend(std::make_unique<TextBackend>(&texts_));
    }
    // Clearing first makes the result the texts of one frame. It is returned as a copy, so a
    // caller can keep it while later frames refill texts_.
    std::vector<std::string> drawn() {
        texts_.clear();
        module_->Render();
        return texts_;
    }
    std::vector<std::string> texts_;
};
}  // namespace

TEST_F(HUDMovieDrawTest, TheCountdownShowsItsNumberOnceShown) {
    ref_ptr<CountdownHUD> hud = new CountdownHUD(0);
    ASSERT_TRUE(hud->hasMovie());
    // The number is set while the movie is still hidden and must come out with the first frame
    // after show().
    hud->setCountdown(3);
    EXPECT_TRUE(drawn().empty()) << "not listed yet";
    hud->show(false);
    // The whole list is compared, so any further text on the screen would fail the test too.
    EXPECT_EQ(drawn(), std::vector<std::string>{"3"});
    hud->setCountdown(2);
    EXPECT_EQ(drawn(), std::vector<std::string>{"2"});
    hud->hide();
    EXPECT_TRUE(drawn().empty());
}

TEST_F(HUDMovieDrawTest, TheTitleAndThePauseScreensShowTheirTexts) {
    ref_ptr<StartScreenHUD> title = new StartScreenHUD();
    title->show(false);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"TARVISK", "Press Start"}));
    // The title has to go first: drawn() collects the texts of all listed movies, and its two
    // lines would otherwise stand before those of the pause menu.
    title->hide();

    ref_ptr<PauseHUD> pause = new PauseHUD();
    pause->hudSetVisible(true);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"PAUSED", "> Continue <", "Exit"}));
    // The arrows mark the selected entry. Moving on must take them off Continue as well as put
    // them on Exit.
    pause->nextMenuEntry();
    EXPECT_EQ(drawn(), (std::vector<std::string>{"PAUSED", "Continue", "> Exit <"}));
    pause->hudSetVisible(false);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(HUDMovieDrawTest, TheStartListShowsItsTitleUntilToggledOff) {
    ref_ptr<KestruneStartWaitingHUD> hud = new KestruneStartWaitingHUD(0);
    ASSERT_TRUE(hud->hasMovie());
    hud->show(false);
    hud->toggleStartList(true);
    hud->setListTitle("Press a key to start");
    EXPECT_EQ(drawn(), std::vector<std::string>{"Press a key to start"});
    hud->toggleStartList(false);
    EXPECT_TRUE(drawn().empty());
    // The title is not set again, so its return shows that toggling the list off hides the text
    // without losing it.
    hud->toggleStartList(true);
    EXPECT_EQ(drawn(), std::vector<std::string>{"Press a key to start"});
}

TEST_F(HUDMovieDrawTest, TheRaceHudPlaysTheDriverMovieOnItsViewportAndShowsItsAlerts) {
    ref_ptr<VehiclePlayerHUD> hud = new VehiclePlayerHUD(0);
    // Constructing the HUD does not give it a movie; playMovie() does, and puts it on viewport 0.
    EXPECT_FALSE(hud->getMovie());
    hud->playMovie(false);
    ASSERT_TRUE(hud->getMovie());
    EXPECT_TRUE(module_->isPlaying(hud->getMovie(), 0));
    hud->hudAlert("Wrong way");
    const std::vector<std::string> shown = drawn();
    // back() on an empty vector is undefined, so the test has to stop here if nothing was drawn.
    ASSERT_FALSE(shown.empty());
    // The alert comes last, which means it is drawn over the gauges.
    EXPECT_EQ(shown.back(), "Wrong way");
    // The gauges at their start values and the speed dial.
    for (const char* text : {"HEALTH", "100 %", "SHIELD", "NITRO", "km/h", "RANKING", "SHOOTER"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << text;
    // Hiding stops the drawing, and the HUD can be made visible again without another playMovie();
    // stopMovie() below takes the movie off the list.
    hud->setVisible(false);
    EXPECT_TRUE(drawn().empty());
    hud->setVisible(true);
    hud->stopMovie();
    EXPECT_FALSE(module_->isPlaying(hud->getMovie()));
}

// The race HUDs import the level's map picture from the shared movie, so
// the picture the race's load state sets there shows in both.
TEST_F(HUDMovieDrawTest, TheRaceHudsShowTheMapPictureSetOnTheSharedMovie) {
    // This reference is held through the whole test, so the picture is set on the same movie
    // object that the two race movies import from.
    const ref_ptr<ScaleformMovieBase> shared =
        resources_->loadAs<ScaleformMovieBase>("media:/hud/ingame_shared.swf", true);
    ASSERT_TRUE(shared);
    const swf::MovieFile::Resource* image = shared->getFile().findResource("minimap");
    // The pointer is read on the next line, so a missing resource must end the test here.
    ASSERT_TRUE(image);
    EXPECT_EQ(image->kind, swf::MovieFile::Resource::IMAGE);
    for (const char* movie : {"media:/hud/hud_driver.swf", "media:/hud/hud_shooter.swf"}) {
        const ref_ptr<ScaleformMovieBase> definition = resources_->loadAs<ScaleformMovieBase>(movie, true);
        ASSERT_TRUE(definition) << movie;
        EXPECT_EQ(definition->createInstance()->getImageNames(), std::vector<std::string>{"minimap"}) << movie;
        // No texture may be found before the override. Without this check a picture that was there
        // from the start would pass for the one set below.
        EXPECT_FALSE(definition->findImageTexture("minimap")) << movie;
    }
    // The movie is given the raw pointer, and this ref_ptr keeps the picture alive until the
    // comparisons are done. The race movies are loaded again by path after the override and must
    // find that very address.
    ref_ptr<Texture2> picture = new MapPicture();
    ASSERT_TRUE(shared->overrideImageFromTexture("minimap", picture.get()));
    for (const char* movie : {"media:/hud/hud_driver.swf", "media:/hud/hud_shooter.swf"})
        EXPECT_EQ(resources_->loadAs<ScaleformMovieBase>(movie, true)->findImageTexture("minimap"), picture.get())
            << movie;
}
