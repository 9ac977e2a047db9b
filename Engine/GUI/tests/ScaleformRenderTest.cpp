// The movie service's draw in the frame: the movies of the viewport being
// drawn, stage by stage, between the backend's begin and end; hidden movies
// and a switched-off service draw nothing; the frame's advance.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Renderer/tests/TokenTexture.h"
#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "GUI/ScaleformRenderBackend.h"
#include "Scene/FrameClock.h"

namespace {
// Parses the smallest movie, a header whose length field of 8 counts just itself. Instances
// therefore show no fields except those a test adds.
ref_ptr<ScaleformMovieBase> renderHeaderOnlyMovie() {
    swf::MovieFile file;
    EXPECT_TRUE(file.parse(std::string{'F', 'W', 'S', 10, 8, 0, 0, 0})) << file.error();
    return new ScaleformMovieBase(file);
}

// A map picture's size over a native texture of the device.
class MapTexture : public TokenTexture {
public:
    // Takes the same 256 by 256 size as the "minimap" resource it replaces in the last test.
    MapTexture() : TokenTexture(TARGET_2D) {
        width = height = 256;
        id = 7;
    }
};

// Hands out a fixed frame and writes down what happens on it, in order.
class RecordingBackend : public ScaleformRenderBackend, public swf::Canvas {
public:
    // The log is borrowed, not owned, so it has to outlive the backend.
    explicit RecordingBackend(std::vector<std::string>* log) : log_(log) {}
    Frame currentFrame() override { return frame; }
    // Returns itself as the canvas, so draw calls land in the same log between begin and end and
    // their order can be compared as one list.
    swf::Canvas* begin(const Frame& given) override {
        log_->push_back("begin " + std::to_string(given.viewport));
        return this;
    }
    void end() override { log_->push_back("end"); }
    bool cameraMatrices(std::array<float, 16>& givenView, std::array<float, 16>& givenProjection) override {
        // Returning false leaves both output matrices untouched.
        if (!has_camera) return false;
        givenView = view;
        givenProjection = projection;
        return true;
    }
    bool isHeadsetActive() override { return headset; }
    // The first success logs "make" and later ones "bind", since has_target is read before it is
    // set. A refusal logs nothing and creates no target.
    bool beginHeadsetTarget(const Frame& given) override {
        if (!target_can_be_made) return false;
        log_->push_back(std::string(has_target ? "bind" : "make") + " headset target " + std::to_string(given.width) +
                        "x" + std::to_string(given.height));
        has_target = true;
        return true;
    }
    void endHeadsetTarget(const Frame& given, int eye) override {
        log_->push_back("show for eye " + std::to_string(eye) + " in " + areaText(given.area));
    }
    // Tells the module whether there is already a target that it can show again for the other eye.
    bool hasHeadsetTarget() override { return has_target; }
    void showHeadsetTarget(const Frame& given, int eye) override {
        log_->push_back("show again for eye " + std::to_string(eye) + " in " + areaText(given.area));
    }
    // Writes the horizontal extent in whole percent of the target: an x of 0.5 and a width of 0.5
    // become "50,50".
    static std::string areaText(const ViewportDesc& area) {
        return std::to_string(static_cast<int>(area.x * 100)) + "," +
               std::to_string(static_cast<int>(area.width * 100));
    }
    // Positions are cut to whole pixels, not rounded, so 87.5 is logged as 87. Sizes and style are
    // left out of the log.
    void drawText(float x, float y, float, float, const std::string& text, const swf::TextStyle&) override {
        log_->push_back(text + " at " + std::to_string(static_cast<int>(x)) + "," +
                        std::to_string(static_cast<int>(y)));
    }
    // Reports the image as drawn, whatever its name.
    bool drawImage(const std::string& name, float x, float y, float width, float height) override {
        log_->push_back("image " + name + " at " + std::to_string(static_cast<int>(x)) + "," +
                        std::to_string(static_cast<int>(y)) + " size " + std::to_string(static_cast<int>(width)) + "x" +
                        std::to_string(static_cast<int>(height)));
        return true;
    }
    // The colour is ignored; a test can check a mark's place and side alone.
    void drawMark(float x, float y, float side, uint32_t) override {
        log_->push_back("mark at " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) +
                        " side " + std::to_string(static_cast<int>(side)));
    }
    // The members from here to has_target are public so that a test can set up the frame, camera
    // and headset before rendering.
    Frame frame;
    bool has_camera = false;
    std::array<float, 16> view = ScaleformMovieInstance::kIdentity, projection = ScaleformMovieInstance::kIdentity;
    bool headset = false;
    bool target_can_be_made = true;
    bool has_target = false;

private:
    std::vector<std::string>* log_;
};

class ScaleformRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto backend = std::make_unique<RecordingBackend>(&log_);
        // The raw pointer is taken before the move, because the module owns the backend
        // afterwards. It stays usable as long as the module keeps that backend.
        backend_ = backend.get();
        module_.setRenderBackend(std::move(backend));
        // All expected pixel positions below follow from this 400 by 200 target.
        backend_->frame.width = 400;
        backend_->frame.height = 200;
    }
    // A movie that shows its name at the top left of its area.
    ref_ptr<ScaleformMovieInstance> listed(const std::string& name, int viewport,
                                           ScaleformModule::ScalefromRenderstage stage) {
        ref_ptr<ScaleformMovieInstance> movie = base_->createInstance();
        // The field keeps its default position, which puts the name at the area's origin.
        movie->addTextField(swf::TextField{.label = name});
        module_.playMovie(movie, viewport, stage);
        return movie;
    }
    std::vector<std::string> renderViewport(int viewport, ViewportDesc area = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}) {
        // Clearing first makes the returned list hold this pass alone. The default area covers the
        // whole target.
        log_.clear();
        backend_->frame.viewport = viewport;
        backend_->frame.area = area;
        module_.Render();
        return log_;
    }

    // The movie service's part of a frame, as the engine runs it: the last
    // loop collected, the next one started, then the module's own step.
    void frame() {
        module_.FinishUpdate(true);
        module_.BeginUpdate();
        module_.FrameMoveNoPhysic(FrameClock::frame());
    }

    // Declared before the module, so it is destroyed after the backend that writes to it.
    std::vector<std::string> log_;
    ScaleformModule module_;
    RecordingBackend* backend_ = nullptr;
    ref_ptr<ScaleformMovieBase> base_ = renderHeaderOnlyMovie();
};

// Delivers the callback it hears into a list.
struct CallbackListener {
    // Ignores the arguments and keeps the name, once for each delivery, so repeated deliveries
    // show up as repeated names.
    void heard(const std::string& name, const std::vector<ScaleformValue>&) { names.push_back(name); }
    std::vector<std::string> names;
};
}  // namespace

TEST_F(ScaleformRenderTest, AViewportsPassDrawsItsMoviesStageByStageInsideItsArea) {
    listed("hud", 0, ScaleformModule::STAGE_HUD);
    listed("overlay", 0, ScaleformModule::STAGE_OVERLAY);
    listed("labels", 0, ScaleformModule::STAGE_LABELS);
    listed("second player", 1, ScaleformModule::STAGE_HUD);
    listed("hud 2", 0, ScaleformModule::STAGE_HUD);
    // Labels come out first although they were listed third, then HUD, then overlay. Within the
    // HUD stage the order of listing is kept, so "hud" precedes "hud 2".
    EXPECT_EQ(renderViewport(0), (std::vector<std::string>{"begin 0", "labels at 0,0", "hud at 0,0", "hud 2 at 0,0",
                                                           "overlay at 0,0", "end"}));
    // The right half of the target for player 2.
    EXPECT_EQ(renderViewport(1, {0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f}),
              (std::vector<std::string>{"begin 1", "second player at 200,0", "end"}));
    // A viewport without movies still gets its begin and end.
    EXPECT_EQ(renderViewport(2), (std::vector<std::string>{"begin 2", "end"}));
}

TEST_F(ScaleformRenderTest, AMoviePlacedFullScreenCoversTheTargetWhateverTheViewport) {
    ref_ptr<ScaleformMovieInstance> movie = listed("menu", 1, ScaleformModule::STAGE_HUD);
    ScaleformMovieInstance::Placement placement;
    placement.x = 0.25f;
    placement.y = 0.5f;
    // With full_screen the placement is a share of the target: 0.25 of 400 and 0.5 of 200 give
    // 100,100. Measured inside the right half, x would be 200 + 0.25 * 200 = 250.
    placement.full_screen = true;
    movie->setPlacement(placement);
    EXPECT_EQ(renderViewport(1, {0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f}),
              (std::vector<std::string>{"begin 1", "menu at 100,100", "end"}));
}

TEST_F(ScaleformRenderTest, HiddenMoviesAreNeitherDrawnNorAdvanced) {
    ref_ptr<ScaleformMovieInstance> first = listed("first", 0, ScaleformModule::STAGE_HUD);
    ref_ptr<ScaleformMovieInstance> second = listed("second", 1, ScaleformModule::STAGE_HUD);
    first->setHidden(true);
    EXPECT_EQ(renderViewport(0), (std::vector<std::string>{"begin 0", "end"}));
    // Counters are read just before the frame, so that the check concerns only what this step
    // adds.
    const uint64_t firstAdvances = first->getAdvanceCount(), secondAdvances = second->getAdvanceCount();
    frame();
    EXPECT_EQ(first->getAdvanceCount(), firstAdvances);
    EXPECT_EQ(second->getAdvanceCount(), secondAdvances + 1);

    // Clears the hiding set directly on the first movie; the next call then hides just the movies
    // listed on viewport 1.
    module_.showAllMovies();
    module_.hideAllMoviesOnViewport(1);
    EXPECT_FALSE(first->isHidden());
    EXPECT_TRUE(second->isHidden());
    EXPECT_EQ(renderViewport(0), (std::vector<std::string>{"begin 0", "first at 0,0", "end"}));
    EXPECT_EQ(renderViewport(1), (std::vector<std::string>{"begin 1", "end"}));
    // Showing by viewport undoes the hiding by viewport, and the movie is drawn again without
    // being listed anew.
    module_.showAllMoviesOnViewport(1);
    EXPECT_EQ(renderViewport(1), (std::vector<std::string>{"begin 1", "second at 0,0", "end"}));
}

TEST_F(ScaleformRenderTest, WithRenderingOffNothingIsDrawnButCallbacksAreDelivered) {
    ref_ptr<ScaleformMovieInstance> movie = listed("hud", 0, ScaleformModule::STAGE_HUD);
    CallbackListener listener;
    movie->addCallbackListener("clicked", &listener, &CallbackListener::heard);
    ASSERT_TRUE(movie->raiseExternalInterface("clicked"));
    module_.enableRendering(false);
    // Not even begin is called on the backend, yet the same Render delivers the waiting callback.
    EXPECT_TRUE(renderViewport(0).empty());
    EXPECT_EQ(listener.names, std::vector<std::string>{"clicked"});
    const uint64_t draws = movie->getDisplayCount();
    // The direct draw of a single movie obeys the switch as well, so the draw count stands still.
    module_.rawRenderSingleHud(movie);
    EXPECT_EQ(movie->getDisplayCount(), draws);
    module_.enableRendering(true);
    // Three entries: begin, the movie's text and end.
    EXPECT_EQ(renderViewport(0).size(), 3u);
}

TEST_F(ScaleformRenderTest, AMovieFileDefinesTheFieldsEveryInstanceShows) {
    swf::MovieFile file;
    // The second field takes its text from a variable of the movie and adds a suffix, so what it
    // shows depends on the instance.
    const std::string records = swf::MovieFile::encodeTextField(swf::TextField{.label = "LOADING"}) +
                                swf::MovieFile::encodeTextField(
                                    swf::TextField{.source = "root.level_load_percentage", .suffix = " %", .y = 0.5f});
    // The header length must cover the records too. Only its lowest byte is filled in, so header
    // and records together have to stay below 256 bytes.
    std::string bytes{'F', 'W', 'S', 10, static_cast<char>(8 + records.size()), 0, 0, 0};
    ASSERT_TRUE(file.parse(bytes + records)) << file.error();
    ref_ptr<ScaleformMovieBase> movie = new ScaleformMovieBase(file);
    ref_ptr<ScaleformMovieInstance> loading = movie->createInstance();
    log_.clear();
    module_.rawRenderSingleHud(loading);
    // The percentage has no value yet, and a field without a value draws no line, not even its
    // suffix.
    EXPECT_EQ(log_, (std::vector<std::string>{"begin 0", "LOADING at 0,0", "end"})) << "no progress yet";
    // The number 40.0 is shown without decimals as "40 %", at y = 0.5 * 200 = 100.
    loading->setNumber("root.level_load_percentage", 40.0);
    log_.clear();
    module_.rawRenderSingleHud(loading);
    EXPECT_EQ(log_, (std::vector<std::string>{"begin 0", "LOADING at 0,0", "40 % at 0,100", "end"}));
    // A second instance shows the same fields, its own values.
    EXPECT_EQ(movie->createInstance()->getFieldLines(file.getTextFields()[1]), std::vector<std::string>{});
}

TEST_F(ScaleformRenderTest, TheLoadingScreenDrawsOneMovieOverTheWholeTarget) {
    ref_ptr<ScaleformMovieInstance> loading = base_->createInstance();
    loading->addTextField(swf::TextField{.label = "Loading", .x = 0.5f, .y = 0.5f});
    listed("hud", 0, ScaleformModule::STAGE_HUD);
    // A lower right quarter that must be ignored: the text lands at 0.5 * 400 = 200 and 0.5 * 200
    // = 100, where using the area would give 300,150.
    backend_->frame.area = {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f};
    log_.clear();
    // The movie is not in the module's list, and the one that is does not appear in this draw.
    module_.rawRenderSingleHud(loading);
    EXPECT_EQ(log_, (std::vector<std::string>{"begin 0", "Loading at 200,100", "end"}));
}

TEST_F(ScaleformRenderTest, TheFrameAdvancesEveryEntryOnceAndDeliversTheCallbacks) {
    ref_ptr<ScaleformMovieInstance> movie = listed("both", 0, ScaleformModule::STAGE_HUD);
    // The same instance now has two entries, one per viewport.
    module_.playMovie(movie, 1, ScaleformModule::STAGE_HUD);
    ref_ptr<ScaleformMovieInstance> unlisted = base_->createInstance();
    CallbackListener listener;
    movie->addCallbackListener("done", &listener, &CallbackListener::heard);
    // Raised once, but the frame delivers it for each entry of the movie, so the listener hears it
    // twice.
    movie->raiseExternalInterface("done");
    const uint64_t advances = movie->getAdvanceCount(), alone = unlisted->getAdvanceCount();
    frame();
    EXPECT_EQ(movie->getAdvanceCount(), advances + 2) << "one advance per entry";
    // A movie that is not listed gets no advance from the frame.
    EXPECT_EQ(unlisted->getAdvanceCount(), alone);
    EXPECT_EQ(listener.names, (std::vector<std::string>{"done", "done"})) << "heard once per entry";
}

TEST_F(ScaleformRenderTest, ARemovalNamesTheViewportAndTheStage) {
    ref_ptr<ScaleformMovieInstance> movie = listed("hud", 0, ScaleformModule::STAGE_HUD);
    module_.playMovie(movie, 1, ScaleformModule::STAGE_HUD);
    // The entry is on the HUD stage, so naming the overlay stage removes nothing.
    module_.removeMovie(movie, 0, ScaleformModule::STAGE_OVERLAY);
    EXPECT_TRUE(module_.isPlaying(movie, 0));
    module_.removeMovie(movie, 0, ScaleformModule::STAGE_HUD);
    EXPECT_FALSE(module_.isPlaying(movie, 0));
    // The entry on the other viewport survives, because a removal with viewport and stage takes
    // just the matching one.
    EXPECT_TRUE(module_.isPlaying(movie, 1));
}

TEST_F(ScaleformRenderTest, WithAHeadsetTheMoviesAreDrawnOnceOverTheirOwnTargetAndShownToBothEyes) {
    listed("left", 0, ScaleformModule::STAGE_HUD);
    backend_->headset = true;
    // Both eyes use viewport 0 and differ only in their area; the left half shows as eye 0, the
    // right half as eye 1.
    const ViewportDesc leftEye{0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f}, rightEye{0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f};
    // The left eye's pass does the drawing: it prepares the target, draws the movies between begin
    // and end, then shows the result in its half.
    EXPECT_EQ(renderViewport(0, leftEye), (std::vector<std::string>{"make headset target 400x200", "begin 0",
                                                                    "left at 0,0", "end", "show for eye 0 in 0,50"}))
        << "the whole target, not the eye's half";
    // The right eye draws no movie and reuses the picture, so both eyes see the same content. This
    // needs the left eye's pass to come first.
    EXPECT_EQ(renderViewport(0, rightEye), (std::vector<std::string>{"show again for eye 1 in 50,50"}));
    // The next left pass draws afresh into the existing target, hence "bind" in place of "make".
    EXPECT_EQ(renderViewport(0, leftEye), (std::vector<std::string>{"bind headset target 400x200", "begin 0",
                                                                    "left at 0,0", "end", "show for eye 0 in 0,50"}));
}

TEST_F(ScaleformRenderTest, WithoutAHeadsetTargetTheMoviesAreDrawnInTheEyesViewport) {
    listed("left", 0, ScaleformModule::STAGE_HUD);
    backend_->headset = true;
    // The headset is active but its target is refused, so the module falls back to drawing
    // straight into the area: x = 0.5 * 400 = 200.
    backend_->target_can_be_made = false;
    const ViewportDesc rightEye{0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f};
    EXPECT_EQ(renderViewport(0, rightEye), (std::vector<std::string>{"begin 0", "left at 200,0", "end"}));
    backend_->headset = false;
    // With no headset active a target is not even asked for, although one could be made.
    backend_->target_can_be_made = true;
    EXPECT_EQ(renderViewport(0, rightEye), (std::vector<std::string>{"begin 0", "left at 200,0", "end"}));
}

TEST_F(ScaleformRenderTest, AMoviePlacedIn3DFillsTheBoxItsCornersProjectTo) {
    ref_ptr<ScaleformMovieInstance> sign = listed("sign", 0, ScaleformModule::STAGE_LABELS);
    // A projection whose depth is the divisor: z = 2 halves every size.
    backend_->has_camera = true;
    // Points are row vectors: the third row sends z into the fourth component, so x and y are
    // later divided by z.
    backend_->projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    // 400 x 200 movie pixels at 2.5 thousandths of a unit are 1 by 0.5 units.
    auto placeAt = [&](float z) {
        // The last row is the translation. With x at -0.5 and y at 0.25, the 1 by 0.5 unit movie
        // is centred on the view axis with its top left corner there.
        const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5f, 0.25f, z, 1};
        sign->setTransform3D(world, 2.5f);
        // Runs the module's step after the new transform and before the render that is checked.
        frame();
    };
    placeAt(1.0f);
    // At z = 1 the corner stays at -0.5, 0.25. That maps to (1 - 0.5) / 2 * 400 = 100 and, with y
    // pointing up, (1 - 0.25) / 2 * 200 = 75.
    EXPECT_EQ(renderViewport(0), (std::vector<std::string>{"begin 0", "sign at 100,75", "end"}));
    placeAt(2.0f);
    // At z = 2 the corner is at -0.25, 0.125, which gives x = 150 and y = 87.5, logged as 87.
    EXPECT_EQ(renderViewport(0), (std::vector<std::string>{"begin 0", "sign at 150,87", "end"}));
    // Into the right half of the target when that is the job's viewport.
    EXPECT_EQ(renderViewport(0, {0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f}),
              (std::vector<std::string>{"begin 0", "sign at 275,87", "end"}));
    // A negative depth makes the divisor negative, and the movie is skipped instead of being drawn
    // mirrored.
    placeAt(-1.0f);
    EXPECT_EQ(renderViewport(0), (std::vector<std::string>{"begin 0", "end"})) << "behind the eye";
    // Without a camera the matrices are zeros, and nothing placed is seen.
    backend_->has_camera = false;
    // The same depth that was visible above, so the empty pass is due to the camera alone.
    placeAt(1.0f);
    EXPECT_EQ(module_.getProjectionMatrix()[0], 0.0f);
    EXPECT_EQ(renderViewport(0), (std::vector<std::string>{"begin 0", "end"}));
}

// A replaced image sits in the corner of the movie's own area, so each
// split-screen player's HUD shows its map in its own viewport, under the
// texts and with its marks; an image nothing replaced shows nothing.
TEST_F(ScaleformRenderTest, AReplacedImageIsDrawnInTheCornerOfTheMoviesAreaUnderItsTextsWithItsMarks) {
    swf::MovieFile file;
    std::string bytes = std::string{'F', 'W', 'S', 10, 8, 0, 0, 0} +
                        swf::MovieFile::encodeResource({"minimap", swf::MovieFile::Resource::IMAGE, 256, 256}) +
                        swf::MovieFile::encodeResource({"badge", swf::MovieFile::Resource::IMAGE, 64, 32});
    // The length can be written only once the records are appended. A single byte is set, so the
    // whole file has to stay below 256 bytes.
    bytes[4] = static_cast<char>(bytes.size());
    ASSERT_TRUE(file.parse(bytes)) << file.error();
    ref_ptr<ScaleformMovieBase> definition = new ScaleformMovieBase(file);
    ref_ptr<Texture2> picture = new MapTexture();
    // Only "minimap" gets a texture; "badge" is left alone and must be absent from the log.
    ASSERT_TRUE(definition->overrideImageFromTexture("minimap", picture.get()));
    ref_ptr<ScaleformMovieInstance> movie = definition->createInstance();
    movie->addTextField(swf::TextField{.label = "Lap 1/2"});
    // The mark's position is a share of the picture: 0.5 and 0.25 of 40 pixels are 20 and 10, so
    // it lands at 356 + 20 = 376 and 156 + 10 = 166.
    ASSERT_TRUE(movie->setImageMarks("minimap", {{0.5f, 0.25f, 0xFFFFD21Eu}}));
    module_.playMovie(movie, 1, ScaleformModule::STAGE_HUD);
    // The right half of the 400 x 200 target: the map 40 pixels square, 4 from the half's bottom and right edges.
    EXPECT_EQ(renderViewport(1, {0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f}),
              (std::vector<std::string>{"begin 1", "image minimap at 356,156 size 40x40", "mark at 376,166 side 3",
                                        "Lap 1/2 at 200,0", "end"}));
}
