// What the menu HUD holds once it is made, before the movie has called it, and
// the AI players' pictures it loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoader.h"
#include "FileIO/TextureResources.h"
#include "MenuHUDTestSupport.h"
#include "Renderer/tests/TokenTexture.h"

namespace {

using MenuHUDSetUp = MenuHUDFixture;

// Run on the HUD exactly as SetUp leaves it: no update, no player data and no lobby, so anything
// checked here comes from construction.
TEST_F(MenuHUDSetUp, TheStateTripleAndTheStartValuesBeforeAnyCallback) {
    // The home page, reached from no state: previous 0, requested and current 2.
    EXPECT_EQ(hud_->getMenuState(), MenuHUD::ROOT);
    EXPECT_EQ(hud_->getPreviousMenuState(), MenuHUD::IN_ACTIVE);
    EXPECT_EQ(hud_->getLastRequestedMenuState(), MenuHUD::ROOT);
    EXPECT_TRUE(hud_->getUseAI());
    EXPECT_EQ(hud_->getCreateGameOption(), 0);
    EXPECT_EQ(hud_->getCurrentLobby().lobby_id_, 0u);
    EXPECT_EQ(hud_->getTeamsListPage(), 0);
    EXPECT_FALSE(hud_->isTeamPopupOpen());
    EXPECT_FALSE(hud_->getLocalPlayer());
    EXPECT_TRUE(hud_->getGamesList().empty());
    EXPECT_TRUE(hud_->getStoredTeams().empty());
    // The flag number is streamed, so a failure names the flag that was already raised.
    for (int flag = 0; flag < MenuHUD::EVT_COUNT; ++flag) EXPECT_FALSE(hud_->getEventFlag(flag)) << flag;
    // Without a resource engine no picture is loaded.
    for (const ref_ptr<Texture>& picture : hud_->getAIPictures()) EXPECT_FALSE(picture);
}

// The table is walked by name instead of comparing totals, because one name left out and another
// registered twice would still give the same total.
TEST_F(MenuHUDSetUp, EachCallbackOfTheTableHasOneHandlerAndReturnToLobbyDoesNothing) {
    for (const char* name : kMenuMovieCallbacks)
        EXPECT_EQ(hud_->getMovie()->getCallbackListenerCount(name), 1u) << name;
    // The handler is called onSliderMoved, but the movie calls it as sliderChange. The handler's
    // own wording must not have become a callback name.
    EXPECT_EQ(hud_->getMovie()->getCallbackListenerCount("sliderMoved"), 0u);

    // Entering the lobby and running one update come first, so what they write to the movie is
    // already in the count and in the screen text taken next.
    enterLobbyAsDriver();
    hud_->update();
    const size_t calls = movie().getCalls().size();
    const std::vector<std::string> screen = hud_->describeScreen();
    // A callback with a handler answers true even when that handler changes nothing. Movie calls,
    // screen text, state, sounds and requests are then all compared to show that nothing moved.
    EXPECT_TRUE(hud_->onMovieCallback("ReturntoLobby", {swf::Value::ofInteger(1)}));
    EXPECT_EQ(movie().getCalls().size(), calls);
    EXPECT_EQ(hud_->describeScreen(), screen);
    EXPECT_EQ(hud_->getMenuState(), MenuHUD::LOBBY);
    EXPECT_TRUE(links_->sounds_.empty());
    EXPECT_TRUE(links_->requests_.empty());
}

// The slider and the team popup's confirmation reach their handlers by the movie's names.
TEST_F(MenuHUDSetUp, TheSliderAndTheTeamConfirmationAreTheirHandlers) {
    // The handler is called directly here and through the movie's name below, so both the handler
    // and its registration are covered.
    hud_->onSliderMoved("sliderChange", {swf::Value::ofText("slider_soundfx"), swf::Value::ofNumber(0.4)});
    EXPECT_FLOAT_EQ(links_->sfx_, 0.4f);
    hud_->onMovieCallback("sliderChange", {swf::Value::ofText("slider_music"), swf::Value::ofNumber(0.6)});
    EXPECT_FLOAT_EQ(links_->music_, 0.6f);
    // Each volume change also writes a stat. The vector keeps the order of the calls, so the sound
    // effects come first.
    const std::vector<std::pair<std::string, float>> stats = {{"sfx_volume", 0.4f}, {"music_volume", 0.6f}};
    EXPECT_EQ(links_->stats_, stats);
    hud_->onMovieCallback("sliderChange", {swf::Value::ofText("slider_voice"), swf::Value::ofNumber(0.1)});
    EXPECT_EQ(links_->stats_.size(), 2u) << "another slider does nothing";

    // Without a partner in the lobby the confirmation asks nothing of the web service.
    enterLobbyAsDriver();
    // The player is alone in the lobby, as no remote or AI players were set, so the confirmation
    // neither records a request nor leaves an update pending.
    hud_->onTeamSetupConfirmationClick("TeamSetup_Confirmation_Click",
                                       {swf::Value::ofText("Reds"), swf::Value::ofInteger(2)});
    EXPECT_TRUE(links_->requests_.empty());
    EXPECT_FALSE(hud_->isTeamUpdatePending());
}

// A texture loader and the renderer's side stood in for: each load is recorded, the names in the failing list fail.
class PictureLoader : public TextureLoader {
public:
    // Both load methods can return null because PictureSide::load builds the texture itself and
    // ignores the loader handed to it. The extension is matched without its dot.
    int getPriority() const override { return 1; }
    bool isExtensionSupported(const std::string& e) const override { return e == "png"; }
    Resource* load(const std::string&, const ResourceLoaderParams*) override { return nullptr; }
    ref_ptr<Texture> loadTexture(const std::string&, const TextureLoadDesc&) override { return ref_ptr<Texture>(); }
};

class PictureSide : public TextureResources {
public:
    ref_ptr<Resource> create(Kind, const TextureDesc&, const char*) override { return ref_ptr<Resource>(); }
    // Unlike create and createFilled, this returns a real token, so that a slot holding the
    // default picture can be told from a slot holding none.
    ref_ptr<Resource> createDefault() override { return ref_ptr<Resource>(new TokenTexture(Texture::TARGET_2D)); }
    ref_ptr<Resource> createFilled(int, int, unsigned char, unsigned char, unsigned char, unsigned char) override {
        return ref_ptr<Resource>();
    }
    ref_ptr<Resource> load(TextureLoader&, const std::string& path, const TextureLoadDesc& desc) override {
        // The path is recorded before the failing list is consulted, so a failed load still shows
        // up as an attempt. Names match as substrings, so "gone" fails the path whatever prefix
        // stands before it.
        paths.push_back(path);
        biases.push_back(desc.detailBias);
        for (const std::string& missing : failing)
            if (path.find(missing) != std::string::npos) return ref_ptr<Resource>();
        return ref_ptr<Resource>(new TokenTexture(Texture::TARGET_2D));
    }
    ref_ptr<MemoryManageable> createManaged(const std::string&, bool, const std::string&) override {
        return ref_ptr<MemoryManageable>();
    }

    std::vector<std::string> paths;
    std::vector<int32_t> biases;
    std::vector<std::string> failing;
};

class MenuHUDPictures : public ::testing::Test {
protected:
    void SetUp() override {
        // The instance is global and is given a pointer to a member of this fixture. TearDown has
        // to put the previous one back, or the pointer would outlive side_.
        previous_ = TextureResources::getInstance();
        TextureResources::setInstance(&side_);
        resources_.addLoader(new PictureLoader);
    }
    void TearDown() override { TextureResources::setInstance(previous_); }

    PictureSide side_;
    ResourceEngine resources_;
    TextureResources* previous_ = nullptr;
};

TEST_F(MenuHUDPictures, EachSlotLoadsItsPictureFromTheMediaAndAFailedOrEmptyOneIsTheDefault) {
    // Slot 2 has no name and slot 3 has a name that fails to load: the two ways for a slot to end
    // up with the default texture.
    std::array<std::string, MenuHUD::kSlots> names = {
        "pics/a0.png", "pics/a1.png", "", "pics/gone.png", "pics/a4.png", "pics/a5.png", "pics/a6.png", "pics/a7.png"};
    side_.failing = {"gone"};
    const MenuHUD::Pictures pictures = MenuHUD::loadAIPictures(names);
    std::vector<std::string> expected;
    // An empty name is never tried, while the failing one is, so eight slots give seven recorded
    // paths, each asked for with a detail bias of -2.
    for (const std::string& name : names)
        if (!name.empty()) expected.push_back(IO_MEDIA_PREFIX + name);
    EXPECT_EQ(side_.paths, expected);
    EXPECT_EQ(side_.biases, std::vector<int32_t>(expected.size(), -2));
    for (size_t i = 0; i < pictures.size(); ++i) {
        ASSERT_TRUE(pictures[i]) << i;
        EXPECT_EQ(resources_.isDefaultTexture(pictures[i].get()), i == 2 || i == 3) << i;
        // The default texture carries no file name; a loaded picture carries the prefixed path it
        // came from.
        EXPECT_EQ(pictures[i]->getFileName(), i == 2 || i == 3 ? "" : IO_MEDIA_PREFIX + names[i]) << i;
    }
    EXPECT_NE(pictures[0].get(), pictures[1].get());
}

// Made in the game, the menu loads the eight built-in pictures when the configuration names fewer than eight players.
TEST_F(MenuHUDPictures, TheMenuLoadsTheBuiltInPicturesWithoutAConfiguration) {
    // Both locals are made before the HUD and therefore destroyed after it.
    ScaleformModule module;
    MessageEngine messages;
    ref_ptr<MenuHUD> hud =
        new MenuHUD(new ScaleformMovieBase(swf::MovieFile()), nullptr, std::make_unique<FakeMenuLinks>());
    // An assertion and not an expectation, because the loop below indexes paths by slot. The
    // pictures must have been loaded in slot order for the pairs to match.
    ASSERT_EQ(side_.paths.size(), size_t(MenuHUD::kSlots));
    for (size_t i = 0; i < MenuHUD::kSlots; ++i) {
        EXPECT_EQ(side_.paths[i], IO_MEDIA_PREFIX + hud->getAIAvatarPictures()[i]) << i;
        ASSERT_TRUE(hud->getAIPictures()[i]) << i;
        EXPECT_FALSE(resources_.isDefaultTexture(hud->getAIPictures()[i].get())) << i;
    }
    EXPECT_EQ(hud->getAIAvatarPictures()[0], "terrain/Zezaze_Vodoz0i.png");
}

}  // namespace
