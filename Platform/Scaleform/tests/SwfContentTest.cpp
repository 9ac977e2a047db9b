// The player's own content form: clips, shapes, lists and buttons read from
// a movie file, and what a playing movie does with them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SwfPlayer.h"

namespace {
// Wraps records into a whole movie: three signature bytes, a version byte, the length in four
// bytes with the lowest first, the records and two closing zeros. The length counts everything, so
// without records it is 8 + 0 + 2 = 10.
std::string movieOf(const std::string& records, const char* signature = "FWS") {
    std::string bytes(signature, 3);
    bytes.push_back(10);
    const uint32_t length = static_cast<uint32_t>(8 + records.size() + 2);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    return bytes + records + std::string(2, '\0');
}

using swf::MovieFile;

// The fixed place and size are what the expected pixels further down are worked out from: x 0.1,
// width 0.3 and height 0.1 of the stage.
swf::Button button(const std::string& clip, const std::string& name, float y, const std::string& method,
                   std::vector<swf::Value> arguments) {
    swf::Button b;
    b.at.clip = clip;
    b.name = name;
    b.x = 0.1f;
    b.y = y;
    b.width = 0.3f;
    b.height = 0.1f;
    b.label = name;
    b.method = method;
    b.arguments = std::move(arguments);
    return b;
}

// A menu: a page clip with two buttons, a hidden panel, a slot template and a list of slots.
std::string menuRecords() {
    // The order of the records matters. A clip has to come before whatever is placed in it, and
    // the template before the list that names it, or the movie is refused.
    std::string r;
    r += MovieFile::encodeClip(swf::Clip{.path = "menu", .x = 0.0f, .y = 0.1f, .labels = {"home", "lobby"}});
    // Hidden from the start, so that a test can show it and then hide it again through its parent.
    r += MovieFile::encodeClip(swf::Clip{.path = "menu.panel", .visible = false});
    r += MovieFile::encodeShape(swf::Shape{.at = {"menu", 0},
                                           .kind = swf::Shape::PLATE,
                                           .x = 0.0f,
                                           .y = 0.0f,
                                           .width = 1.0f,
                                           .height = 0.5f,
                                           .fill = 0xFF101010u,
                                           .thickness = 0.01f});
    r += MovieFile::encodeButton(button("menu", "btn_Host", 0.1f, "buttonClicked", {swf::Value::ofText("btn_Host")}));
    r += MovieFile::encodeButton(button("menu", "btn_Join", 0.2f, "buttonClicked", {swf::Value::ofText("btn_Join")}));
    r += MovieFile::encodeButton(button("menu", "btn_Back", 0.3f, "buttonClicked", {swf::Value::ofText("btn_Back")}));
    r += MovieFile::encodeClip(swf::Clip{.path = "Slot", .is_template = true});
    swf::Button pick = button("Slot", "pick", 0.0f, "SlotSelected", {swf::Value::ofInteger(0)});
    // Argument 0 is replaced by the row when the button is pressed; the 0 given above is just a
    // placeholder.
    pick.row_argument = 0;
    r += MovieFile::encodeButton(pick);
    // "#1" takes the element at index 1 of the row, which is the name when a row is a level
    // followed by a name.
    r += MovieFile::encodeClipText(swf::TextField{
        .source = "#1", .label = "", .x = 0.5f, .width = 0.4f, .height = 0.05f, .size = 0.04f, .at = {"Slot", 0}});
    // The list sits on frame 2 of the menu, "lobby". Tests that stay on "home" therefore see the
    // three page buttons and no slots.
    r += MovieFile::encodeList(swf::List{.at = {"menu", 2},
                                         .source = "root.slots",
                                         .row_template = "Slot",
                                         .x = 0.0f,
                                         .y = 0.0f,
                                         .step = 0.1f,
                                         .max_rows = 3});
    return r;
}

// Notes each call as its method and first argument, such as "SlotSelected 2", or as the method
// alone when it has no arguments.
struct Heard : swf::ExternalInterface {
    void callback(swf::MovieState*, const char* method, const swf::Value* arguments, unsigned count) override {
        calls.push_back(method + std::string(count ? " " + swf::displayText(arguments[0]) : ""));
    }
    std::vector<std::string> calls;
};

// Installs itself for the test's life.
struct HeardHere : Heard {
    HeardHere() { swf::setExternalInterface(this); }
    // The interface is set for the whole program, so it has to be cleared here; otherwise a later
    // test's press would call an object that is gone.
    ~HeardHere() override { swf::setExternalInterface(nullptr); }
};

// Keeps what was drawn in the order it was drawn. Texts, their colours and places share an index,
// and so do rectangles and their colours. Lines are merely counted.
struct Recorder : swf::Canvas {
    void drawText(float x, float y, float, float, const std::string& text, const swf::TextStyle& style) override {
        texts.push_back(text);
        text_colours.push_back(style.colour);
        text_places.push_back({x, y});
    }
    bool drawImage(const std::string&, float, float, float, float) override { return false; }
    void drawMark(float, float, float, uint32_t) override {}
    void drawRectangle(float x, float y, float w, float h, uint32_t colour) override {
        rectangles.push_back({x, y, w, h});
        rectangle_colours.push_back(colour);
    }
    void drawLine(float, float, float, float, float, uint32_t) override { ++lines; }
    std::vector<std::string> texts;
    std::vector<uint32_t> text_colours;
    std::vector<std::vector<float>> text_places;
    std::vector<std::vector<float>> rectangles;
    std::vector<uint32_t> rectangle_colours;
    int lines = 0;
};

// Loads a movie as a player would: parse, then the content, then the text fields, which
// setContent() does not carry over. The file is kept so that a test can compare the playing state
// with what was read.
struct Playing {
    MovieFile file;
    swf::MovieState state;
    explicit Playing(const std::string& bytes) {
        // EXPECT and not ASSERT, because ASSERT returns from the function it stands in and cannot
        // be used in a constructor.
        EXPECT_TRUE(file.parse(bytes)) << file.error();
        state.setContent(file.getContent());
        for (const swf::TextField& field : file.getTextFields()) state.addTextField(field);
    }
};
}  // namespace

// The counts take in the template: three menu buttons and its own make four, and the menu, the
// panel and the template are three clips.
TEST(SwfContent, RecordsReadBackAsWritten) {
    MovieFile file;
    ASSERT_TRUE(file.parse(movieOf(menuRecords()))) << file.error();
    const swf::Content& content = file.getContent();
    ASSERT_EQ(content.clips.size(), 3u);
    EXPECT_EQ(content.clips[0].labels, (std::vector<std::string>{"home", "lobby"}));
    EXPECT_FALSE(content.clips[1].visible);
    EXPECT_TRUE(content.clips[2].is_template);
    ASSERT_EQ(content.shapes.size(), 1u);
    EXPECT_EQ(content.shapes[0].kind, swf::Shape::PLATE);
    EXPECT_EQ(content.shapes[0].fill, 0xFF101010u);
    ASSERT_EQ(content.buttons.size(), 4u);
    EXPECT_EQ(content.buttons[1], button("menu", "btn_Join", 0.2f, "buttonClicked", {swf::Value::ofText("btn_Join")}));
    EXPECT_EQ(content.buttons[3].row_argument, 0);
    ASSERT_EQ(content.lists.size(), 1u);
    EXPECT_EQ(content.lists[0].row_template, "Slot");
    ASSERT_EQ(file.getTextFields().size(), 1u);
    EXPECT_EQ(file.getTextFields()[0].at.clip, "Slot");

    // The compressed form reads the same.
    MovieFile packed;
    // Compares against the plain form read above, so a difference can come only from packing and
    // unpacking.
    ASSERT_TRUE(packed.parse(MovieFile::compress(movieOf(menuRecords())))) << packed.error();
    EXPECT_EQ(packed.getContent().buttons, content.buttons);
    EXPECT_EQ(packed.getContent().clips, content.clips);
}

// Most cases change a single thing about a movie that is otherwise valid, and a few valid ones
// stand at the very limit. Together they show where the line between the two runs.
TEST(SwfContent, DamagedCutAndLyingMoviesAreRefusedWithAReason) {
    std::string deep;
    std::string path = "c0";
    deep += MovieFile::encodeClip(swf::Clip{.path = path});
    // c0 and then c1 to c32 make 33 levels, one too many. The loop below stops at c31 and makes
    // 32, the deepest that is accepted.
    for (int i = 1; i <= 32; ++i) {
        path += ".c" + std::to_string(i);
        deep += MovieFile::encodeClip(swf::Clip{.path = path});
    }
    std::string deepest_allowed;
    path = "c0";
    deepest_allowed += MovieFile::encodeClip(swf::Clip{.path = path});
    for (int i = 1; i < 32; ++i) {
        path += ".c" + std::to_string(i);
        deepest_allowed += MovieFile::encodeClip(swf::Clip{.path = path});
    }
    std::string cut_button = MovieFile::encodeButton(button("", "b", 0.1f, "m", {swf::Value::ofInteger(3)}));
    // The record claims its whole length, but its argument count says one more than follows.
    cut_button[cut_button.size() - 6] = 2;
    std::string plain = movieOf(menuRecords());
    std::string packed = MovieFile::compress(plain);
    std::string packed_lying = packed;
    // Byte 4 is the lowest byte of the length, right after the signature and the version. The
    // compressed data itself is unchanged, so only the claim is wrong.
    packed_lying[4] = static_cast<char>(packed_lying[4] + 1);  // one byte more than it inflates to
    std::string packed_short = packed;
    packed_short[4] = static_cast<char>(packed_short[4] - 1);  // one byte less
    std::string packed_cut = packed.substr(0, packed.size() - 5);
    std::string packed_damaged = packed;
    // Byte 12 lies past the eight bytes of the header, so the damage is in the compressed data and
    // the claimed length stays right.
    packed_damaged[12] = static_cast<char>(packed_damaged[12] ^ 0x55);
    // A zlib bomb: a small file of zeros that claims the most a movie may hold, and one that claims more.
    std::string zeros = movieOf("") + std::string(MovieFile::kMaxMovieBytes - 10, '\0');
    zeros[4] = zeros[5] = zeros[6] = zeros[7] = '\0';
    const uint32_t most = MovieFile::kMaxMovieBytes;
    // The header still says 10 from movieOf(""), so the real length is written over it, lowest
    // byte first.
    for (int i = 0; i < 4; ++i) zeros[4 + i] = static_cast<char>((most >> (8 * i)) & 0xFF);
    std::string bomb = MovieFile::compress(zeros);
    // Makes sure that the case is what it is meant to be: were the packed file large, it would say
    // nothing about a small file that grows.
    ASSERT_LT(bomb.size(), 64u * 1024u);
    std::string bigger = bomb;
    // Byte 7 is the highest byte of the length, so one more there adds 16777216 bytes to the claim
    // and takes it past the limit.
    bigger[7] = static_cast<char>(bigger[7] + 1);

    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"clips 32 deep", movieOf(deepest_allowed), true},
        {"clips 33 deep", movieOf(deep), false},
        {"a clip without its parent", movieOf(MovieFile::encodeClip(swf::Clip{.path = "a.b"})), false},
        {"a clip defined twice",
         movieOf(MovieFile::encodeClip(swf::Clip{.path = "a"}) + MovieFile::encodeClip(swf::Clip{.path = "a"})), false},
        {"a clip path with an empty name", movieOf(MovieFile::encodeClip(swf::Clip{.path = "a..b"})), false},
        {"a template below the root",
         movieOf(MovieFile::encodeClip(swf::Clip{.path = "a"}) +
                 MovieFile::encodeClip(swf::Clip{.path = "a.T", .is_template = true})),
         false},
        {"a shape in a clip not yet defined", movieOf(MovieFile::encodeShape(swf::Shape{.at = {"a", 0}})), false},
        {"a shape on a frame its clip lacks",
         movieOf(MovieFile::encodeClip(swf::Clip{.path = "a", .labels = {"x"}}) +
                 MovieFile::encodeShape(swf::Shape{.at = {"a", 2}})),
         false},
        {"a shape placed at infinity", movieOf(MovieFile::encodeShape(swf::Shape{.x = 1.0f / 0.0f})), false},
        {"a list without its template",
         movieOf(MovieFile::encodeList(swf::List{.source = "root.s", .row_template = "T"})), false},
        {"a button without a call", movieOf(MovieFile::encodeButton(button("", "b", 0.1f, "", {}))), false},
        {"a button whose arguments run past its record", movieOf(cut_button), false},
        {"a frame call without a method",
         movieOf(MovieFile::encodeFrameCall(swf::FrameCall{.method = "", .clip_prefix = "ring.s"})), false},
        {"a frame call defined twice",
         movieOf(MovieFile::encodeFrameCall(swf::FrameCall{.method = "root.show", .clip_prefix = "a"}) +
                 MovieFile::encodeFrameCall(swf::FrameCall{.method = "show", .clip_prefix = "b"})),
         false},
        {"a frame call cut short", movieOf(MovieFile::encodeFrameCall(swf::FrameCall{.method = "show"}).substr(0, 9)),
         false},
        {"a record longer than the movie", movieOf(MovieFile::encodeClip(swf::Clip{.path = "a"})).substr(0, 14), false},
        {"the compressed menu", packed, true},
        {"compressed, claiming a byte more", packed_lying, false},
        {"compressed, claiming a byte less", packed_short, false},
        {"compressed and cut", packed_cut, false},
        {"compressed and damaged", packed_damaged, false},
        {"a bomb claiming the most a movie holds", bomb, true},
        {"a bomb claiming more", bigger, false},
    };
    for (const Case& c : cases) {
        MovieFile file;
        EXPECT_EQ(file.parse(c.bytes), c.valid) << c.what << ": " << file.error();
        // A reason is given exactly when the movie is refused: a valid one must not leave an error
        // text behind either.
        EXPECT_EQ(file.error().empty(), c.valid) << c.what;
        if (!c.valid) {
            EXPECT_TRUE(file.getContent().empty()) << c.what << ": nothing kept of a refused movie";
        }
    }
}

// The steps build on one another, as they all act on one playing movie; a step moved elsewhere
// would start from another state.
TEST(SwfContent, ClipsShowHideMoveAndChangeFrameByVariableAndCall) {
    Playing movie(movieOf(menuRecords()));
    swf::MovieState& state = movie.state;
    EXPECT_TRUE(state.isVisible("_root.menu"));
    EXPECT_FALSE(state.isVisible("root.menu.panel"));
    EXPECT_FALSE(state.isVisible("Slot")) << "a template never shows";
    EXPECT_EQ(state.getFrameLabel("_root.menu"), "home");

    // The paths are written with both "root." and "_root." on purpose, as both have to reach the
    // same clip.
    state.setNumber("root.menu.panel.visible", 1);
    EXPECT_TRUE(state.isVisible("root.menu.panel"));
    state.setNumber("_root.menu._visible", 0);
    // The panel's own flag is still set here. It is the hidden menu above it that keeps it from
    // showing.
    EXPECT_FALSE(state.isVisible("root.menu.panel")) << "hidden with its parent";
    EXPECT_TRUE(state.getButtons().empty());
    state.setNumber("_root.menu._visible", 1);

    const swf::Value lobby = swf::Value::ofText("lobby");
    state.invoke("_root.menu.gotoAndStop", &lobby, 1);
    EXPECT_EQ(state.getFrame("menu"), 2);
    const swf::Value nine = swf::Value::ofInteger(9);
    state.invoke("_root.menu.gotoAndStop", &nine, 1);
    EXPECT_EQ(state.getFrame("menu"), 2) << "a frame it lacks changes nothing";

    state.setNumber("root.menu._x", 0.25);
    ASSERT_FALSE(state.getButtons().empty());
    // Nothing has been drawn yet, so the place is a fraction of the stage: 0.25 of the clip plus
    // 0.1 of the button. The menu is on "lobby" now, but without an array its list has no rows, so
    // btn_Host comes first.
    EXPECT_FLOAT_EQ(state.getButtons()[0].x, 0.35f) << "the clip's place moves its buttons";

    const swf::Value attach[] = {swf::Value::ofText("Slot"), swf::Value::ofText("extra")};
    // The call is made on the menu, so the name "extra" ends up as "menu.extra".
    state.invoke("_root.menu.attachMovie", attach, 2);
    EXPECT_TRUE(state.hasClip("_root.menu.extra"));
    EXPECT_TRUE(state.isVisible("_root.menu.extra"));
    EXPECT_FALSE(state.attachClip("Slot", "menu.extra")) << "the path is taken";
    EXPECT_FALSE(state.attachClip("menu", "other")) << "not a template";
    EXPECT_FALSE(state.attachClip("Slot", "nowhere.x")) << "no parent";
}

// A ring of two sector clips, five frames each, turned by "root.show(index, level)"; a line on every lit frame.
std::string ringRecords() {
    // The clips are named by the prefix of the frame call plus their number, which is how the call
    // finds them.
    std::string r = MovieFile::encodeClip(swf::Clip{.path = "ring"});
    r += MovieFile::encodeFrameCall(swf::FrameCall{.method = "root.show", .clip_prefix = "ring.sector"});
    for (const char* sector : {"ring.sector0", "ring.sector1"}) {
        r += MovieFile::encodeClip(swf::Clip{.path = sector, .labels = {"0", "1", "2", "3", "4"}});
        // Frame 1 gets no line, so a sector at level 0 draws nothing, and each of the other four
        // frames gets one.
        for (uint16_t frame = 2; frame <= 5; ++frame)
            r += MovieFile::encodeShape(swf::Shape{.at = {sector, frame}, .kind = swf::Shape::LINE, .width = 0.1f});
    }
    return r;
}

// The calls run one after another on the same movie, so each row's frames include what the rows
// before it did. A refused call has to repeat the frames of the row above it.
TEST(SwfContent, AFrameCallTurnsTheClipOfItsIndexToTheFrameOfItsLevel) {
    Playing movie(movieOf(ringRecords()));
    swf::MovieState& state = movie.state;
    ASSERT_EQ(movie.file.getContent().frame_calls.size(), 1u);
    EXPECT_EQ(movie.file.getContent().frame_calls[0].clip_prefix, "ring.sector");
    struct Case {
        const char* what;
        std::vector<swf::Value> arguments;
        bool taken;
        int frame0, frame1;
    };
    const Case cases[] = {
        {"full on sector 1", {swf::Value::ofInteger(1), swf::Value::ofNumber(1.0)}, true, 1, 5},
        {"half on sector 0", {swf::Value::ofInteger(0), swf::Value::ofNumber(0.5)}, true, 3, 5},
        {"a level over 1 is full", {swf::Value::ofInteger(0), swf::Value::ofNumber(7.0)}, true, 5, 5},
        {"a level under 0 is dark", {swf::Value::ofInteger(1), swf::Value::ofNumber(-2.0)}, true, 5, 1},
        {"a sector the ring lacks", {swf::Value::ofInteger(2), swf::Value::ofNumber(1.0)}, false, 5, 1},
        {"a negative sector", {swf::Value::ofInteger(-1), swf::Value::ofNumber(1.0)}, false, 5, 1},
        {"no level", {swf::Value::ofInteger(0)}, false, 5, 1},
        {"a level that is no number", {swf::Value::ofInteger(0), swf::Value::ofNumber(0.0 / 0.0)}, false, 5, 1},
        {"an index that is text", {swf::Value::ofText("0"), swf::Value::ofNumber(0.0)}, false, 5, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(state.invoke("root.show", c.arguments.data(), c.arguments.size()), c.taken) << c.what;
        EXPECT_EQ(state.getFrame("ring.sector0"), c.frame0) << c.what;
        EXPECT_EQ(state.getFrame("ring.sector1"), c.frame1) << c.what;
    }
    Recorder canvas;
    state.display(&canvas, 0.0f, 0.0f, 1000.0f, 500.0f);
    // After the last case sector 0 stands on frame 5 and sector 1 on frame 1, and frame 1 has no
    // line.
    EXPECT_EQ(canvas.lines, 1) << "only the lit sector draws";
    const swf::Value other[] = {swf::Value::ofInteger(0), swf::Value::ofNumber(1.0)};
    EXPECT_TRUE(state.invoke("root.elsewhere", other, 2)) << "a call the content does not answer is still taken";
}

TEST(SwfContent, ListRowsComeFromTheArrayAndTheirButtonsPassTheRow) {
    HeardHere heard;
    Playing movie(movieOf(menuRecords()));
    swf::MovieState& state = movie.state;
    // The list shows only on this frame; without the step no slot would be drawn.
    state.gotoFrame("menu", "lobby");
    // A row is an array of its own, level first and name second, in the order the template's "#1"
    // expects.
    auto slot = [](int level, const char* name) {
        return swf::Value::ofArray({swf::Value::ofInteger(level), swf::Value::ofText(name)});
    };
    // Four rows against a limit of three, so the last one must be cut off.
    state.replaceArray("root.slots", {slot(1, "Ana"), slot(4, "Bo"), slot(2, "Cy"), slot(9, "Dee")});
    Recorder canvas;
    state.display(&canvas, 0.0f, 0.0f, 1000.0f, 1000.0f);
    // Three rows at most, each its own name; the buttons' labels are drawn too.
    std::vector<std::string> names;
    for (const std::string& text : canvas.texts)
        if (text == "Ana" || text == "Bo" || text == "Cy" || text == "Dee") names.push_back(text);
    EXPECT_EQ(names, (std::vector<std::string>{"Ana", "Bo", "Cy"}));
    std::vector<std::string> ids;
    for (const auto& view : state.getButtons()) ids.push_back(view.id);
    // Row buttons come before page buttons, although the file lists the template's button last,
    // because the walk goes through the lists first.
    EXPECT_EQ(ids, (std::vector<std::string>{"Slot.pick#0", "Slot.pick#1", "Slot.pick#2", "menu.btn_Host",
                                             "menu.btn_Join", "menu.btn_Back"}));
    // The button was written with 0 as its argument, so hearing 2 shows that the row was put in
    // its place.
    EXPECT_TRUE(state.press("Slot.pick#2"));
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"SlotSelected 2"}));
    EXPECT_FALSE(state.press("Slot.pick#3")) << "no fourth row shows";
}

// Keys are only queued by handleKey(); they take effect in advance(), which is why one follows
// each group of keys.
TEST(SwfContent, KeysMoveTheFocusRoundTheEnabledButtonsAndEnterPresses) {
    HeardHere heard;
    Playing movie(movieOf(menuRecords()));
    swf::MovieState& state = movie.state;
    EXPECT_EQ(state.getFocus(), "menu.btn_Host") << "the first shown button";
    // With btn_Join out, the round has two stops, btn_Host and btn_Back, and the steps below go
    // between these.
    state.setNumber("_root.menu.btn_Join.enabled", 0);
    state.handleKey(274);  // down: skips the disabled one
    state.advance(0.0f);
    EXPECT_EQ(state.getFocus(), "menu.btn_Back");
    // From btn_Back the three keys lead to btn_Host, back round to btn_Back and to btn_Host again.
    // Handled in another order or with one lost, they would end elsewhere.
    state.handleKey(274);  // down past the last: round to the first
    state.handleKey(273);  // and up again
    state.handleKey(273);
    state.advance(0.0f);
    EXPECT_EQ(state.getFocus(), "menu.btn_Host");
    state.handleKeyEvent({swf::MovieState::KeyEvent::KEY_DOWN, 13});  // a pad's A
    state.advance(0.0f);
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"buttonClicked btn_Host"}));
    // LOOKS stands for "no such button": no expectation below names it, so a missing button fails
    // the test.
    auto lookOf = [&](const std::string& id) {
        for (const auto& view : state.getButtons())
            if (view.id == id) return view.look;
        return swf::Button::LOOKS;
    };
    EXPECT_EQ(lookOf("menu.btn_Host"), swf::Button::PRESSED);
    EXPECT_EQ(lookOf("menu.btn_Join"), swf::Button::DISABLED);
    EXPECT_EQ(lookOf("menu.btn_Back"), swf::Button::UP);
    // Just over the time the look lasts, so the test does not hang on an exact comparison of
    // floats. The press also left the focus on the button, hence FOCUSED and not UP.
    state.advance(swf::MovieState::kPressedSeconds + 0.01f);
    EXPECT_EQ(lookOf("menu.btn_Host"), swf::Button::FOCUSED) << "the pressed look passes";
    EXPECT_FALSE(state.press("menu.btn_Join")) << "a disabled button does not press";
    // Typed characters and other keys move nothing.
    state.handleKey('a');
    state.handleKey(300);
    state.advance(0.0f);
    EXPECT_EQ(state.getFocus(), "menu.btn_Host");
    EXPECT_EQ(heard.calls.size(), 1u);
}

TEST(SwfContent, AMouseClickPressesTheButtonDrawnUnderIt) {
    HeardHere heard;
    Playing movie(movieOf(menuRecords()));
    swf::MovieState& state = movie.state;
    // Before a draw nothing can be hit.
    state.handleMouse(200.0f, 350.0f, 1);
    state.advance(0.0f);
    EXPECT_TRUE(heard.calls.empty());
    // The button has to be let go first, because a press counts only on the change from up to
    // down.
    state.handleMouse(0.0f, 0.0f, 0);
    state.advance(0.0f);
    Recorder canvas;
    // The offset of 100 shows that hits are measured from where the movie is drawn and not from
    // the corner of the screen.
    state.display(&canvas, 100.0f, 0.0f, 1000.0f, 1000.0f);
    // btn_Join: x 100 + 0.1 * 1000, y (0.1 + 0.2) * 1000, 300 by 100 pixels.
    EXPECT_EQ(state.hitTest(200.0f, 300.0f), "menu.btn_Join");
    // One pixel left of the button's edge; the edge itself, at 200, still counts as a hit.
    EXPECT_EQ(state.hitTest(199.0f, 300.0f), "");
    state.handleMouse(250.0f, 350.0f, 1);
    state.advance(0.0f);
    state.advance(0.0f);  // held: no second press
    state.handleMouse(250.0f, 350.0f, 0);
    state.advance(0.0f);
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"buttonClicked btn_Join"}));
    // A click moves the focus too, as press() sets it for keys and mouse alike.
    EXPECT_EQ(state.getFocus(), "menu.btn_Join");
}

TEST(SwfContent, EngineKeysBecomeTheMovieKeysOrNothing) {
    using Event = swf::MovieState::KeyEvent;
    struct Case {
        int engine;
        bool taken;
        Event event;
    };
    // 255 and 256 stand on either side of the character range, and -23 shows that a negative key
    // does not slip into it.
    const Case cases[] = {
        {65, true, {Event::CHARACTER, 'A'}},
        {13, true, {Event::KEY_DOWN, 13}},
        {8, true, {Event::KEY_DOWN, 8}},
        {273, true, {Event::KEY_DOWN, 38}},
        {274, true, {Event::KEY_DOWN, 40}},
        {275, true, {Event::KEY_DOWN, 39}},
        {276, true, {Event::KEY_DOWN, 37}},
        {255, true, {Event::CHARACTER, 255}},
        {256, false, {}},
        {300, false, {}},
        {-23, false, {}},
    };
    for (const Case& c : cases) {
        Event event;
        EXPECT_EQ(swf::MovieState::keyEvent(c.engine, event), c.taken) << c.engine;
        if (c.taken) {
            EXPECT_EQ(event, c.event) << c.engine;
        }
    }
}

TEST(SwfContent, ShapesAndButtonsDrawWithTheirLooksUnderTheTexts) {
    // The added line has no clip, so it lies on the root and shows whatever frame the menu is on.
    Playing movie(movieOf(menuRecords() +
                          MovieFile::encodeShape(swf::Shape{
                              .kind = swf::Shape::LINE, .x = 0.0f, .y = 0.9f, .width = 1.0f, .thickness = 0.002f})));
    swf::MovieState& state = movie.state;
    Recorder canvas;
    state.display(&canvas, 0.0f, 0.0f, 1000.0f, 500.0f);
    EXPECT_EQ(canvas.lines, 1);
    ASSERT_FALSE(canvas.rectangles.empty());
    // The page's plate first: its fill over its box, then its frame.
    EXPECT_EQ(canvas.rectangles[0], (std::vector<float>{0.0f, 50.0f, 1000.0f, 250.0f}));
    EXPECT_EQ(canvas.rectangle_colours[0], 0xFF101010u);
    // Each button: fill and four edges in the look of its state.
    const swf::Button::Appearance focused = swf::Button{}.looks[swf::Button::FOCUSED];
    size_t focused_fills = 0;
    for (uint32_t colour : canvas.rectangle_colours) focused_fills += colour == focused.fill;
    EXPECT_EQ(focused_fills, 1u) << "one button has the focus";
    // The menu is on "home", so the list, and with it the template's button and text, draws
    // nothing.
    EXPECT_EQ(canvas.texts, (std::vector<std::string>{"btn_Host", "btn_Join", "btn_Back"}));
}

TEST(SwfContent, ACopyOfATemplateShowsItsOwnVariablesWhereItIsPlaced) {
    std::string r = MovieFile::encodeClip(swf::Clip{.path = "tag", .is_template = true});
    // The source names a variable of the template itself, so each copy must be pointed at its own:
    // "tag.name" turns into "tag_1.name" and "tag_2.name".
    r += MovieFile::encodeClipText(
        swf::TextField{.source = "tag.name", .width = 0.2f, .height = 0.05f, .size = 0.04f, .at = {"tag", 0}});
    Playing movie(movieOf(r));
    swf::MovieState& state = movie.state;
    ASSERT_TRUE(state.attachClip("tag", "tag_1"));
    // One template is named bare and the other with "_root.", and both have to be found.
    ASSERT_TRUE(state.attachClip("_root.tag", "tag_2"));
    state.setText("tag_1.name", "Ann");
    state.setText("tag_2.name", "Bo");
    // Set so that a copy still reading the template's variable would draw "template" and fail the
    // comparison.
    state.setText("tag.name", "template");
    state.setNumber("tag_2._x", 0.5);
    Recorder canvas;
    state.display(&canvas, 0.0f, 0.0f, 1000.0f, 1000.0f);
    ASSERT_EQ(canvas.texts, (std::vector<std::string>{"Ann", "Bo"})) << "each copy its own name, the template none";
    // The copies differ in place only by the 0.5 given to tag_2, which is 500 pixels of a width of
    // 1000.
    EXPECT_FLOAT_EQ(canvas.text_places[1][0] - canvas.text_places[0][0], 500.0f);
}
