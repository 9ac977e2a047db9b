// The player labels over loaded cars: the pop-up of summed damage, a human
// driver's label fading after a hit, labels behind the far plane, peers'
// names as the labels show them, and each label's place on the screen
// checked against glm's projection of its car.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "Renderer/AbstractRenderer.h"
#include "Graphics/cameras/CamBlind.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformRenderBackend.h"
#include "GUI/ScaleformMovieCall.h"
#include "GUI/ScaleformMovieInstance.h"
#include "KestruneCarTestSupport.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/hud/PlayerLabelsHUD.h"
#include "Tarvisk/players/KestrunePlayerManager.h"

namespace {

using kestrune_car_test::CarFixture;

// One "set_properties" call of the per-frame form, read back from the movie's record.
struct Properties {
    double x = 0, y = 0, alpha = 0, distance = 0;
    int health = 0;
};

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Keeps each text drawn in viewport 0 of a target of the renderer's size, with the top left corner of its box.
class PlacedTexts : public ScaleformRenderBackend, public swf::Canvas {
public:
    struct Placed {
        std::string text;
        float x, y;
    };
    PlacedTexts(std::vector<Placed>* texts, int width, int height) : texts_(texts), width_(width), height_(height) {}
    Frame currentFrame() override { return Frame{0, {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, width_, height_}; }
    swf::Canvas* begin(const Frame&) override { return this; }
    void end() override {}
    void drawText(float x, float y, float, float, const std::string& text, const swf::TextStyle&) override {
        texts_->push_back(Placed{text, x, y});
    }
    bool drawImage(const std::string&, float, float, float, float) override { return false; }
    void drawMark(float, float, float, uint32_t) override {}

private:
    std::vector<Placed>* texts_;
    int width_, height_;
};

class PlayerLabelsHUDTest : public CarFixture {
protected:
    void SetUp() override {
        CarFixture::SetUp();
        const std::filesystem::path shipped =
            std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / ".." / "media" / "hud" / "health_bar_overlay.swf";
        std::filesystem::create_directories(folder_.root() / "media" / "hud");
        std::filesystem::copy_file(shipped, folder_.root() / "media" / "hud" / "health_bar_overlay.swf");
        module_ = std::make_unique<ScaleformModule>();
        scene_ = std::make_unique<KestruneGameScene>();
        scene_->setGamePlayerManager(static_cast<KestrunePlayerManager*>(players_.get()));
        human_ = car("vehicle/plain.vehicle", GamePlayerDescription::CT_HUMAN);
        ai_ = car("vehicle/plain.vehicle", GamePlayerDescription::CT_AI);
        ASSERT_NE(human_, nullptr);
        ASSERT_NE(ai_, nullptr);
        driver(0)->setTeam(0);
        driver(1)->setTeam(1);
        driver(1)->setPlayerName("Vel\x07 Ra\x1B[31mnk");
        hud_ = new PlayerLabelsHUD();
        ASSERT_TRUE(hud_->hasMovie());
        hud_->updatePlayerLabelsHud(false);
        ASSERT_EQ(hud_->getDriverLabels().size(), 2u);
        camera_ = new CamBlind();
        camera_->setPerspective(60.0f, 16.0f / 9.0f, 0.5f, 500.0f);
        const Point3D at = ai_->getFullRenderPose().getTrans();
        camera_->LookAt(at + Point3D(4.0f, 6.0f, 15.0f), at);
    }
    void TearDown() override {
        hud_ = nullptr;
        camera_ = nullptr;
        scene_.reset();
        module_.reset();
        CarFixture::TearDown();
    }
    // One frame of the given length: the clock moves on, then the HUD updates. The new calls of the labels.
    std::vector<ScaleformMovieCall> frame(double ms = 100.0) {
        advance(ms);
        const size_t before = hud_->getMovieCalls().size();
        hud_->updatePlayerHud(camera_.get());
        const std::vector<ScaleformMovieCall> calls = hud_->getMovieCalls();
        return std::vector<ScaleformMovieCall>(calls.begin() + static_cast<long>(before), calls.end());
    }
    // The per-frame properties sent to the n-th label (0: the human driver, 1: the AI driver).
    static Properties properties(const std::vector<ScaleformMovieCall>& calls, size_t label) {
        size_t seen = 0;
        for (const ScaleformMovieCall& call : calls) {
            if (!endsWith(call.path, ".set_properties") || call.arguments.size() != 6) continue;
            if (seen++ != label) continue;
            Properties p;
            p.x = std::stod(call.arguments[0]);
            p.y = std::stod(call.arguments[1]);
            p.alpha = std::stod(call.arguments[2]);
            p.health = std::stoi(call.arguments[3]);
            p.distance = std::stod(call.arguments[4]);
            return p;
        }
        ADD_FAILURE() << "no properties for label " << label;
        return {};
    }
    static std::vector<std::string> popups(const std::vector<ScaleformMovieCall>& calls) {
        std::vector<std::string> texts;
        for (const ScaleformMovieCall& call : calls)
            if (endsWith(call.path, ".show_damage_hp")) texts.push_back(call.toText().substr(call.path.find('.') + 1));
        return texts;
    }

    std::unique_ptr<ScaleformModule> module_;
    std::unique_ptr<KestruneGameScene> scene_;
    KestruneCar* human_ = nullptr;
    KestruneCar* ai_ = nullptr;
    ref_ptr<PlayerLabelsHUD> hud_;
    ref_ptr<CamBlind> camera_;
};

// The local human's team as an int: the human driver's team, and -1 once nobody local is human, which no 16-bit
// team id (not even 65535) matches.
TEST_F(PlayerLabelsHUDTest, TheLocalHumanTeamIsMinusOneWithoutAHumanAndMatchesNoTeamId) {
    EXPECT_EQ(hud_->getLocalHumanTeam(), 0);
    driver(0)->setTeam(0xFFFF);
    EXPECT_EQ(hud_->getLocalHumanTeam(), 65535) << "a team id is read whole, not as a signed 16-bit number";
    driver(0)->getEditablePlayerDesc().controller_type = GamePlayerDescription::CT_AI;
    EXPECT_EQ(hud_->getLocalHumanTeam(), -1);
    const size_t before = hud_->getMovieCalls().size();
    hud_->updatePlayerLabelsHud(false);
    const std::vector<ScaleformMovieCall> calls = hud_->getMovieCalls();
    size_t labels = 0;
    for (size_t i = before; i < calls.size(); ++i) {
        const ScaleformMovieCall& call = calls[i];
        if (call.path != "root.create_label" || call.arguments.size() < 7) continue;
        ++labels;
        EXPECT_EQ(call.arguments[6], "false") << "no label shares a team with nobody: " << call.toText();
    }
    EXPECT_GE(labels, 2u);
}

TEST_F(PlayerLabelsHUDTest, TwoHitsATenthApartShowOnePopUpOfTheirSumAfterAFifth) {
    hud_->addDamage(ai_, 20.0f);
    EXPECT_TRUE(popups(frame(100.0)).empty());
    hud_->addDamage(ai_, 30.0f);
    EXPECT_TRUE(popups(frame(100.0)).empty()) << "0.2 s after the first hit is not yet more than 0.2 s";
    EXPECT_EQ(popups(frame(10.0)), std::vector<std::string>{"show_damage_hp(\"-50\", 13323068)"});
    EXPECT_TRUE(popups(frame(300.0)).empty()) << "shown once";
    hud_->addDamage(ai_, std::nanf(""));
    hud_->addDamage(ai_, -4.0f);
    hud_->addDamage(ai_, 7.9f);
    frame(100.0);
    EXPECT_EQ(popups(frame(150.0)), std::vector<std::string>{"show_damage_hp(\"-7\", 13323068)"})
        << "a new collection; amounts that are no number or below 0 count as none";
}

// Frames of 125 ms keep the hold time's sums away from the 2.1 s edge, where one float step decides.
TEST_F(PlayerLabelsHUDTest, AHumanDriversLabelShowsAfterAHitAndFadesFromAThirdToNothing) {
    EXPECT_EQ(properties(frame(), 0).alpha, 0.0) << "hidden until its car is hit";
    EXPECT_EQ(properties(frame(), 1).alpha, 1.0) << "an AI driver's label always shows";
    hud_->addDamage(human_, 5.0f);
    std::vector<double> alphas;
    for (int i = 0; i <= 25; ++i) alphas.push_back(properties(frame(125.0), 0).alpha);
    for (int i = 0; i <= 16; ++i) EXPECT_EQ(alphas[i], 1.0) << i * 0.125 << " s after the hit";
    EXPECT_NEAR(alphas[17], 0.875 / 3.0, 1e-5) << "past 2.1 s the label drops under 0.3";
    EXPECT_NEAR(alphas[20], 0.5 / 3.0, 1e-5) << "and falls in line";
    EXPECT_NEAR(alphas[23], 0.125 / 3.0, 1e-5);
    EXPECT_EQ(alphas[24], 0.0) << "3.0 s after the hit";
    EXPECT_EQ(alphas[25], 0.0);
    hud_->addDamage(human_, 1.0f);
    EXPECT_EQ(properties(frame(125.0), 0).alpha, 1.0) << "a new hit shows it again";
}

TEST_F(PlayerLabelsHUDTest, ALabelBeyondTheFarPlaneOrOfAWreckIsHiddenButStillFilled) {
    const Properties seen = properties(frame(), 1);
    EXPECT_EQ(seen.alpha, 1.0);
    EXPECT_EQ(seen.health, 100);
    const Point3D eye = camera_->getPosition();
    camera_->setPerspective(60.0f, 16.0f / 9.0f, 0.5f, 5.0f);
    const Properties far = properties(frame(), 1);
    EXPECT_EQ(far.alpha, 0.0) << "depth 1 or more";
    EXPECT_EQ(far.health, 100);
    EXPECT_NEAR(far.distance, (eye - ai_->getFullRenderPose().getTrans()).mag(), 1e-3);
    camera_->setPerspective(60.0f, 16.0f / 9.0f, 0.5f, 500.0f);
    ai_->setHealth(0.0f);
    const Properties wreck = properties(frame(), 1);
    EXPECT_EQ(wreck.alpha, 0.0);
    EXPECT_EQ(wreck.health, 0);
}

// The place each label is sent to is the projection of its car (1.5 above it) with the frame's view and
// projection, as glm computes it, in the pixels of the current renderer.
TEST_F(PlayerLabelsHUDTest, EachLabelsPlaceIsGlmsProjectionOfItsCarToOnePixel) {
    const AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    ASSERT_NE(renderer, nullptr);
    const float width = static_cast<float>(renderer->getScreenWidth()),
                height = static_cast<float>(renderer->getScreenHeight());
    const struct {
        Point3D eye_offset;
        float fov;
    } views[] = {{{4.0f, 6.0f, 15.0f}, 60.0f}, {{-12.0f, 3.0f, -9.0f}, 45.0f}, {{0.5f, 20.0f, 2.0f}, 75.0f}};
    for (const auto& view : views) {
        const Point3D target = ai_->getFullRenderPose().getTrans();
        const Point3D eye = target + view.eye_offset;
        camera_->setPerspective(view.fov, width / height, 0.5f, 500.0f);
        camera_->LookAt(eye, target);
        const std::vector<ScaleformMovieCall> calls = frame();
        const glm::mat4 viewMatrix =
            glm::lookAtRH(glm::vec3(eye.x, eye.y, eye.z), glm::vec3(target.x, target.y, target.z), glm::vec3(0, 1, 0));
        const glm::mat4 projection = glm::perspectiveRH_ZO(glm::radians(view.fov), width / height, 0.5f, 500.0f);
        const glm::vec4 viewport(0.0f, 0.0f, width, height);
        KestruneCar* cars[] = {human_, ai_};
        for (size_t i = 0; i < 2; ++i) {
            const Point3D at = cars[i]->getFullRenderPose().getTrans();
            const glm::vec3 expected =
                glm::projectZO(glm::vec3(at.x, at.y + 1.5f, at.z), viewMatrix, projection, viewport);
            const Properties p = properties(calls, i);
            EXPECT_NEAR(p.x, expected.x, 1.0) << "label " << i;
            // glm counts pixels upwards from the bottom, the screen downwards from the top.
            EXPECT_NEAR(p.y, height - expected.y, 1.0) << "label " << i;
        }
    }
}

// The frame's placement agrees with the camera's own projection, for a pose that is a rotation and a place (the
// short inverse) and for one that is not (a scaled or sheared pose takes the general inverse), and says so when a
// point lies on the eye's plane.
TEST(PlayerLabelScreenProjection, PlacesAsTheCameraProjectsForEveryKindOfPose) {
    constexpr int kWidth = 1280, kHeight = 720;
    ref_ptr<CamBlind> camera = new CamBlind();
    camera->setPerspective(60.0f, static_cast<float>(kWidth) / kHeight, 0.5f, 500.0f);
    camera->LookAt(Point3D(4.0f, 6.0f, 15.0f), Point3D(0.0f, 0.0f, -20.0f));
    const matrix_t rigid = camera->GetCameraMatrix();
    matrix_t scaled = rigid, sheared = rigid;
    for (int i = 0; i < 3; ++i) scaled.m[i] *= 1.5f;
    sheared.m[4] += 0.2f;
    const Point3D points[] = {{0.0f, 0.0f, -20.0f}, {-14.0f, 0.5f, -10.0f}, {10.0f, 1.0f, -40.0f}};
    for (const matrix_t& pose : {rigid, scaled, sheared}) {
        camera->SetCameraMatrix(pose);
        const PlayerLabelsHUD::ScreenProjection screen(*camera, kWidth, kHeight);
        for (const Point3D& point : points) {
            const Point3D anchor(point.x, point.y + PlayerLabelsHUD::kAnchorHeight, point.z);
            const Point3D expected = camera->projectToScreen(anchor);
            double x = 0.0, y = 0.0;
            float depth = 0.0f;
            ASSERT_TRUE(screen.place(point, x, y, depth));
            EXPECT_NEAR(x, expected.x * kWidth, 0.05) << point.x;
            EXPECT_NEAR(y, expected.y * kHeight, 0.05) << point.x;
            EXPECT_NEAR(depth, expected.z, 1e-4f) << point.x;
        }
    }
    // A point on the eye's plane has no place: it is reported and put nowhere on the screen.
    camera->SetCameraMatrix(rigid);
    const PlayerLabelsHUD::ScreenProjection screen(*camera, kWidth, kHeight);
    const Point3D eye = camera->getPosition();
    double x = -1.0, y = -1.0;
    float depth = 0.0f;
    EXPECT_FALSE(screen.place(Point3D(eye.x, eye.y - PlayerLabelsHUD::kAnchorHeight, eye.z), x, y, depth));
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(depth, 1.0f);
}

TEST(PlayerLabelNames, PeerNamesArePlainTextCappedWithoutControlCharacters) {
    const struct {
        std::string name, shown;
    } cases[] = {
        {"Vel", "Vel"},
        {"Vel\x07 Ra\x1B[31mnk", "Vel Ra[31mnk"},
        {"tab\there\nnext\x7F", "tabherenext"},
        {"C1\xC2\x85stop", "C1stop"},
        {"broken\xC3 and \xE0\x80\xAF overlong", "broken and  overlong"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {std::string(40, 'x'), std::string(24, 'x')},
        {std::string(23, 'x') + "\xC3\xA9", std::string(23, 'x')},
    };
    for (const auto& c : cases) EXPECT_EQ(PlayerLabelsHUD::labelName(c.name), c.shown) << c.name;
}

}  // namespace

// Drawn, each label stands centred over its car's projection: its name's box starts half a label's width to the
// left and sits the label's height, less the name's own offset in it, above the anchor. The pop-up shows once due.
TEST_F(PlayerLabelsHUDTest, TheLabelsAreDrawnOverTheirCarsWithTheirNamesDistanceAndPopUp) {
    const AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    ASSERT_NE(renderer, nullptr);
    const int width = renderer->getScreenWidth(), height = renderer->getScreenHeight();
    std::vector<PlacedTexts::Placed> texts;
    module_->setRenderBackend(std::make_unique<PlacedTexts>(&texts, width, height));
    driver(0)->setPlayerName("Hugo");
    hud_->updatePlayerLabelsHud(false);
    hud_->hudSetVisible(true);
    hud_->addDamage(ai_, 12.0f);
    frame(100.0);
    const Properties p = properties(frame(150.0), 1);
    ASSERT_EQ(p.alpha, 1.0);
    module_->Render();
    auto find = [&](const std::string& text) -> const PlacedTexts::Placed* {
        for (const PlacedTexts::Placed& placed : texts)
            if (placed.text == text) return &placed;
        return nullptr;
    };
    const PlacedTexts::Placed* name = find("Vel Ra[31mnk");
    ASSERT_NE(name, nullptr) << "the AI driver's name is drawn, plain";
    EXPECT_NEAR(name->x, p.x - 0.06 * width, 1.0);
    EXPECT_NEAR(name->y, p.y - (0.085 - 0.037) * height, 1.0);
    EXPECT_NE(find(std::to_string(static_cast<long>(p.distance)) + " m"), nullptr) << "its distance";
    EXPECT_NE(find("-12"), nullptr) << "its pop-up";
    EXPECT_EQ(find("Hugo"), nullptr) << "the human driver's label is hidden until its car is hit";
}

namespace {

// The labels of bunched cars laid out on a 640 x 360 screen: (place x, place y as fractions of the screen, depth)
// each, and for each label whether it is drawn and whether it keeps its place.
struct LayoutCase {
    const char* what;
    std::vector<std::array<double, 3>> labels;
    std::vector<bool> shown;
    std::vector<bool> kept;
};

TEST(PlayerLabelLayout, BunchedLabelsArePushedApartAndNoneCoversAnotherOrAPanel) {
    constexpr int kWidth = 640, kHeight = 360;
    const LayoutCase cases[] = {
        {"two cars one behind the other", {{0.5, 0.5, 0.6}, {0.5, 0.5, 0.5}}, {true, true}, {false, true}},
        {"three bunched, the nearest keeps its place",
         {{0.52, 0.45, 0.7}, {0.5, 0.46, 0.5}, {0.48, 0.47, 0.6}},
         {true, true, true},
         {false, true, false}},
        {"side by side, apart", {{0.3, 0.5, 0.6}, {0.55, 0.5, 0.5}}, {true, true}, {true, true}},
        {"under the ranking panel", {{0.8, 0.3, 0.5}}, {false}, {true}},
        {"over the speed dial", {{0.5, 0.8, 0.5}}, {false}, {true}},
        {"pushed off the top of the screen", {{0.5, 0.06, 0.5}, {0.5, 0.06, 0.7}}, {true, false}, {true, false}},
    };
    for (const LayoutCase& c : cases) {
        std::vector<PlayerLabelsHUD::Placement> labels;
        for (const auto& [x, y, depth] : c.labels) {
            PlayerLabelsHUD::Placement p;
            p.x = x * kWidth;
            p.y = y * kHeight;
            p.depth = static_cast<float>(depth);
            labels.push_back(p);
        }
        PlayerLabelsHUD::layOutLabels(labels, kWidth, kHeight);
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(labels[i].shown, c.shown[i]) << c.what << ", label " << i;
            EXPECT_EQ(labels[i].shown_x, labels[i].x) << c.what << ", label " << i << ": only pushed up";
            EXPECT_EQ(labels[i].shown_y == labels[i].y, c.kept[i]) << c.what << ", label " << i;
            EXPECT_LE(labels[i].shown_y, labels[i].y) << c.what << ", label " << i;
        }
        // No two drawn plates (with the distance beside) share a pixel.
        for (size_t a = 0; a < labels.size(); ++a)
            for (size_t b = a + 1; b < labels.size(); ++b) {
                if (!labels[a].shown || !labels[b].shown) continue;
                const double ha = PlayerLabelsHUD::kPlateHeight * kHeight;
                const bool apartX = labels[a].shown_x + PlayerLabelsHUD::kTextRight * kWidth <=
                                        labels[b].shown_x - PlayerLabelsHUD::kPlateHalfWidth * kWidth ||
                                    labels[b].shown_x + PlayerLabelsHUD::kTextRight * kWidth <=
                                        labels[a].shown_x - PlayerLabelsHUD::kPlateHalfWidth * kWidth;
                const bool apartY =
                    labels[a].shown_y <= labels[b].shown_y - ha || labels[b].shown_y <= labels[a].shown_y - ha;
                EXPECT_TRUE(apartX || apartY) << c.what << ": labels " << a << " and " << b << " overlap";
            }
    }
}

}  // namespace
