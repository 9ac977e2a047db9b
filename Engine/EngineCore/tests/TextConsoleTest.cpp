#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Input/InputEngine.h"
#include "Input/InputKeyNames.h"
#include "Input/InputMessages.h"
#include "Network/NetworkEntity.h"
#include "EngineCore/GameEngine.h"
#include "Scene/MessageEngine.h"
#include "EngineCore/NativeChatMessage.h"
#include "EngineCore/TextConsole.h"
#include "TestSupport/LogCapture.h"

namespace {
const int32_t kKeyBackquote = 96;
const int32_t kKeyPageUp = 280;
const int32_t kKeyPageDown = 281;

struct Input : ConsoleInput {
    std::vector<std::string> actions;
    std::vector<bool> switches;
    void pushAction(const std::string& action) override { actions.push_back(action); }
    void setKeyboardToActionEnabled(bool enabled) override { switches.push_back(enabled); }
};

struct Drawer : ConsoleDrawer {
    struct Text {
        float x, y;
        std::string text;
        RGBA_float colour;
    };
    std::vector<Text> texts;
    std::vector<std::array<float, 4>> backgrounds;
    std::vector<RGBA_float> background_colours;
    void drawText(float x, float y, const std::string& text, const RGBA_float& colour) override {
        texts.push_back({x, y, text, colour});
    }
    void drawBackground(float x, float y, float w, float h, const RGBA_float& colour) override {
        backgrounds.push_back({x, y, w, h});
        background_colours.push_back(colour);
    }
    float lineHeight() override { return line_height; }
    float line_height = 12.0f;
};

struct ChatCounter : MessageSubscriber {
    int updates = 0;
    void onMessage(GSMessage* message) override { updates += dynamic_cast<ChatUpdateMessage*>(message) != nullptr; }
};

// A hash made with the cheapest settings, so the tests stay quick.
std::string hashOf(const std::string& password) {
    EXPECT_GE(sodium_init(), 0);
    char out[crypto_pwhash_STRBYTES];
    EXPECT_EQ(crypto_pwhash_str(out, password.c_str(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                                crypto_pwhash_MEMLIMIT_MIN),
              0);
    return out;
}

class TextConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        messages_ = std::make_unique<MessageEngine>();
        messages_->addSubscriber(&updates_);
        console_ = new TextConsole();
        console_->setInput(&input_);
        console_->setDrawer(&drawer_);
        console_->setClock([this] { return clock_; });
        console_->Init("");
    }
    void TearDown() override {
        console_ = nullptr;
        messages_.reset();
    }
    void key(int32_t code) { messages_->sendMessage(new MsgKeyboardUp(code, 0), true); }
    void type(const std::string& text, bool enter = true) {
        for (char c : text) messages_->sendMessage(new MsgKeyboardChar(c, 0), true);
        if (enter) messages_->sendMessage(new MsgKeyboardChar(13, 0), true);
    }
    // Opens the console and leaves chat mode.
    void openForCommands() {
        key(kKeyBackquote);
        type("leave chat");
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const ConsoleLine& line : console_->getLineHistory()) out.push_back(line.text);
        return out;
    }
    std::string last() const { return console_->getLineHistory().back().text; }

    LogCapture log_;
    std::unique_ptr<MessageEngine> messages_;
    ChatCounter updates_;
    Input input_;
    Drawer drawer_;
    double clock_ = 100.0;
    ref_ptr<TextConsole> console_;
};
}  // namespace

TEST_F(TextConsoleTest, StartsInChatModeAndOpensWithTheBackQuote) {
    EXPECT_EQ(texts(), (std::vector<std::string>{"Chat Mode, enter 'leave chat' for console commands"}));
    EXPECT_TRUE(console_->isChatMode());
    EXPECT_EQ(console_->getChatUsername(), "unkown");
    EXPECT_EQ(TextConsole::getInstance(), console_.get());
    type("ignored while closed");
    EXPECT_EQ(console_->getInputLine(), "");
    key(kKeyBackquote);
    EXPECT_TRUE(console_->isActive());
    EXPECT_EQ(input_.switches, (std::vector<bool>{false}));
    type("leave chat");
    EXPECT_EQ(last(), "[chat left]");
    EXPECT_EQ(updates_.updates, 0);
    type("leave chat");
    EXPECT_EQ(last(), "unkown command 'leave chat' try 'help'");
    type("exit");
    EXPECT_FALSE(console_->isActive());
    EXPECT_EQ(input_.switches, (std::vector<bool>{false, true}));
}

TEST_F(TextConsoleTest, LongestCommandNameWinsAndOneCharacterIsSkipped) {
    openForCommands();
    type("toggle physic viz");
    type("toggle physic");
    EXPECT_EQ(input_.actions, (std::vector<std::string>{"TogglePhysicViz", "TogglePhysic"}));
    std::string arguments;
    ConsoleCommand* help = console_->getCommandByName("helpme", arguments);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->name, "help");
    EXPECT_EQ(arguments, "e");
    size_t before = texts().size();
    type("helpme");
    EXPECT_EQ(texts()[before], "> helpme");
    EXPECT_EQ(texts()[before + 1], "available commands:");
    EXPECT_EQ(texts()[before + 2], "  help |   displays this dialog");
    for (const std::string& line : texts()) EXPECT_EQ(line.find("format c:"), std::string::npos);
    type("   ");
    EXPECT_EQ(texts()[texts().size() - 2], ">    ");
    EXPECT_EQ(last(), "unkown command '   ' try 'help'");
    type("finish race");
    EXPECT_EQ(last(), "you need to be an admin to access this command, use admin [pw]");
    type("enable log");
    EXPECT_EQ(last(), "you need to be an admin to access this command, use admin [pw]");
    type("print systeminfo");
    EXPECT_EQ(last(), "HDD: unkown");
    type("chat");
    EXPECT_EQ(last(), "[Chat Entered]");
    EXPECT_TRUE(console_->isChatMode());
}

TEST_F(TextConsoleTest, RelinkingReplacesAndMovesToTheEnd) {
    std::vector<std::string> seen;
    struct Handler {
        std::vector<std::string>* seen;
        void run(const char* arguments, const char*) { seen->push_back(arguments); }
    } handler{&seen};
    console_->linkCommandToAction("help", "", "mine", Delegate(&handler, &Handler::run), false);
    openForCommands();
    type("help now");
    EXPECT_EQ(seen, (std::vector<std::string>{"now"}));
    size_t before = texts().size();
    type("help");
    EXPECT_EQ(texts().size(), before + 1);  // only the echo: "help" is no longer the built-in one
}

TEST_F(TextConsoleTest, HistoriesAreBoundedAndBrowsable) {
    openForCommands();
    key(KEY_UP);
    EXPECT_EQ(console_->getInputLine(), "");
    type("clear");
    EXPECT_TRUE(texts().empty());
    for (int i = 0; i < 129; ++i) console_->writeLine("line " + std::to_string(i), RGBA_float(), false, false);
    EXPECT_EQ(texts().size(), 128u);
    EXPECT_EQ(texts().front(), "line 1");
    type("fps");
    type("version");
    key(KEY_DOWN);  // right after Enter
    EXPECT_EQ(console_->getInputLine(), "");
    key(KEY_UP);
    EXPECT_EQ(console_->getInputLine(), "version");
    key(KEY_UP);
    EXPECT_EQ(console_->getInputLine(), "fps");
    // Past the oldest entry the cursor steps back onto it first.
    key(KEY_DOWN);
    EXPECT_EQ(console_->getInputLine(), "fps");
    key(KEY_DOWN);
    EXPECT_EQ(console_->getInputLine(), "version");
    key(KEY_DOWN);
    EXPECT_EQ(console_->getInputLine(), "");
    type("", true);
    for (int i = 0; i < 140; ++i) type("x");
    EXPECT_EQ(console_->getCommandHistory().size(), 128u);
}

TEST_F(TextConsoleTest, PagingNeedsMoreThanOneWindowOfLines) {
    openForCommands();
    type("clear");
    for (int i = 0; i < 20; ++i) console_->writeLine("l", RGBA_float(), false, false);
    key(kKeyPageUp);
    EXPECT_EQ(console_->getScrollOffset(), 0);
    for (int i = 0; i < 14; ++i) console_->writeLine("l", RGBA_float(), false, false);
    key(kKeyPageUp);
    key(kKeyPageUp);
    key(kKeyPageUp);
    EXPECT_EQ(console_->getScrollOffset(), 2);
    key(kKeyPageDown);
    EXPECT_EQ(console_->getScrollOffset(), 1);
}

TEST_F(TextConsoleTest, ChatLinesAndClearing) {
    key(kKeyBackquote);
    console_->setChatUsername("Ada");
    type("hello");
    EXPECT_EQ(last(), "Ada: hello");
    EXPECT_TRUE(console_->getLineHistory().back().chat);
    messages_->dispatch();
    EXPECT_EQ(updates_.updates, 1);
    type("leave chat");
    console_->clearChat();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Chat Mode, enter 'leave chat' for console commands", "[chat left]"}));
}

TEST_F(TextConsoleTest, AdminIsOffWithoutAConfiguredHash) {
    openForCommands();
    type("admin ab1234");
    EXPECT_FALSE(console_->isAdmin());
    EXPECT_EQ(last(), "admin mode is not available");
}

TEST_F(TextConsoleTest, AdminLinesAreNeitherEchoedNorKept) {
    console_->setAdminPasswordHash(hashOf("xy4321"));
    openForCommands();
    type("admin");
    EXPECT_EQ(last(), "no password entered");
    type("admin wrong1");
    EXPECT_EQ(last(), "wrong password");
    type("admin xy4321");
    EXPECT_TRUE(console_->isAdmin());
    for (const std::string& line : texts()) {
        EXPECT_EQ(line.find("wrong1"), std::string::npos);
        EXPECT_EQ(line.find("xy4321"), std::string::npos);
    }
    EXPECT_TRUE(console_->getCommandHistory().empty());
    type("finish race");
    EXPECT_EQ(input_.actions.back(), "FinishRace");
    type("help");
    EXPECT_EQ(log_.count("xy4321"), 0u);
}

TEST_F(TextConsoleTest, FiveWrongPasswordsLockAdminForTheRun) {
    console_->setAdminPasswordHash(hashOf("xy4321"));
    openForCommands();
    for (int i = 0; i < TextConsole::kMaxAdminFailures; ++i) type("admin nope" + std::to_string(i));
    EXPECT_EQ(last(), "admin is locked for this run");
    type("admin xy4321");
    EXPECT_FALSE(console_->isAdmin());
    EXPECT_EQ(last(), "admin is locked for this run");
}

TEST_F(TextConsoleTest, AHashFromTheArgon2ToolIsAccepted) {
    FILE* pipe = popen("printf %s secret | argon2 somesalt -id -e", "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256] = {};
    size_t got = fread(buffer, 1, sizeof(buffer) - 1, pipe);
    ASSERT_EQ(pclose(pipe), 0);
    std::string hash(buffer, got);
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
    ASSERT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    console_->setAdminPasswordHash(hash);
    openForCommands();
    type("admin secreT");
    EXPECT_FALSE(console_->isAdmin());
    type("admin secret");
    EXPECT_TRUE(console_->isAdmin());
}

TEST_F(TextConsoleTest, PipedLogFromOtherThreadsWaitsForTheMainThread) {
    console_->setAdminPasswordHash(hashOf("xy4321"));
    openForCommands();
    type("admin xy4321");
    type("pipe log");
    LOG_WARNING(Log::NO_NAME, "said on the main thread");
    EXPECT_NE(last().find("said on the main thread"), std::string::npos);
    std::thread worker([] { LOG_WARNING(Log::NO_NAME, "said on a worker"); });
    worker.join();
    EXPECT_EQ(last().find("said on a worker"), std::string::npos);
    console_->FrameMove(FrameClock::frame());
    EXPECT_NE(last().find("said on a worker"), std::string::npos);
    type("pipe log end");
    size_t before = texts().size();
    LOG_WARNING(Log::NO_NAME, "not piped");
    EXPECT_EQ(texts().size(), before);
}

TEST_F(TextConsoleTest, DrawsTheOpenWindowAndRecentChat) {
    key(kKeyBackquote);
    console_->setChatUsername("Ada");
    type("hi");
    drawer_.texts.clear();
    console_->FrameMove(FrameClock::frame());
    ASSERT_EQ(drawer_.texts.size(), 3u);
    EXPECT_EQ(drawer_.texts[0].y, 5.0f);
    EXPECT_EQ(drawer_.texts[1].text, "Ada: hi");
    EXPECT_EQ(drawer_.texts[1].y, 17.0f);
    EXPECT_EQ(drawer_.texts[2].text, "Ada> _");
    EXPECT_EQ(drawer_.texts[2].y, 29.0f);
    ASSERT_EQ(drawer_.backgrounds.size(), 1u);
    EXPECT_EQ(drawer_.backgrounds[0], (std::array<float, 4>{0, 0, 2000, (29 + 14) * 2}));
    key(kKeyBackquote);
    drawer_ = Drawer();
    clock_ += 4.0;
    console_->FrameMove(FrameClock::frame());
    ASSERT_EQ(drawer_.texts.size(), 1u);
    EXPECT_EQ(drawer_.texts[0].y, 36.0f);
    EXPECT_EQ(drawer_.backgrounds[0], (std::array<float, 4>{0, 0, 2000, 100}));
    drawer_ = Drawer();
    clock_ += 2.0;
    console_->FrameMove(FrameClock::frame());
    EXPECT_TRUE(drawer_.texts.empty());
}

// The lines stand one font's line height apart, whatever the face: with a pitch smaller than the face's line
// they would overlap.
TEST_F(TextConsoleTest, LinesAreSpacedByTheFontsLineHeight) {
    key(kKeyBackquote);
    console_->setChatUsername("Ada");
    type("hi");
    type("there");
    for (float height : {12.0f, 14.0f, 17.5f}) {
        SCOPED_TRACE(height);
        drawer_ = Drawer();
        drawer_.line_height = height;
        console_->FrameMove(FrameClock::frame());
        ASSERT_EQ(drawer_.texts.size(), 4u);
        for (size_t k = 0; k < drawer_.texts.size(); ++k)
            EXPECT_FLOAT_EQ(drawer_.texts[k].y, 5.0f + height * static_cast<float>(k));
        ASSERT_EQ(drawer_.backgrounds.size(), 1u);
        EXPECT_FLOAT_EQ(drawer_.backgrounds[0][3], (drawer_.texts.back().y + height + 2.0f) * 2.0f)
            << "the band reaches below the prompt's own line";
    }
    key(kKeyBackquote);
    for (float height : {12.0f, 17.5f}) {
        SCOPED_TRACE(height);
        drawer_ = Drawer();
        drawer_.line_height = height;
        console_->FrameMove(FrameClock::frame());
        ASSERT_EQ(drawer_.texts.size(), 2u);
        EXPECT_EQ(drawer_.texts[0].text, "Ada: there");
        EXPECT_FLOAT_EQ(drawer_.texts[0].y, 3.0f * height);
        EXPECT_FLOAT_EQ(drawer_.texts[0].y - drawer_.texts[1].y, height) << "the older line one line higher";
        ASSERT_EQ(drawer_.backgrounds.size(), 1u);
        EXPECT_FLOAT_EQ(drawer_.backgrounds[0][3], (4.0f * height + 2.0f) * 2.0f);
    }
    // A face that cannot tell its height yet draws at the fallback pitch.
    drawer_ = Drawer();
    drawer_.line_height = 0.0f;
    console_->FrameMove(FrameClock::frame());
    ASSERT_EQ(drawer_.texts.size(), 2u);
    EXPECT_FLOAT_EQ(drawer_.texts[0].y - drawer_.texts[1].y, TextConsole::kFallbackLinePitch);
}

TEST_F(TextConsoleTest, UnsubscribesWhenDestroyed) {
    console_ = nullptr;
    EXPECT_EQ(TextConsole::getInstance(), nullptr);
    // Would reach freed memory (and fail under the address sanitizer) were it still subscribed.
    key(kKeyBackquote);
    messages_->sendMessage(new MsgKeyboardChar('a', 0), true);
}

namespace {
class ChatPair : public ::testing::Test {
protected:
    void SetUp() override {
        messages_ = std::make_unique<MessageEngine>();
        for (int i = 0; i < 2; ++i) {
            network_[i] = std::make_unique<NetworkEntity>(&transport_, kPeers[i]);
            network_[i]->getPlayers().setPlayer(kPeers[1 - i], i == 0 ? "Bea" : "Ada");
            console_[i] = new TextConsole();
            console_[i]->setNetworkEntity(network_[i].get());
            console_[i]->Init("");
        }
        console_[0]->setChatUsername("Ada");
        console_[1]->setChatUsername("Bea");
    }
    void TearDown() override {
        for (auto& console : console_) console = nullptr;
        for (auto& network : network_) network.reset();
        messages_.reset();
    }
    std::string last(int i) const { return console_[i]->getLineHistory().back().text; }
    void sendRaw(uint64_t from, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> bytes = {1, 0, 0, 0};
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        transport_.send(from, kPeers[1], bytes, true);
    }
    static std::vector<uint8_t> payload(const std::string& text, const std::string& name, bool colour) {
        ByteWriter writer;
        writer.writeDouble(1.0);
        writer.writeString(text);
        writer.writeString(name);
        RGBA_float blue(0, 0, 1, 1);
        if (colour) writer.write32(&blue, sizeof(blue));
        const uint8_t* data = writer.getBuffer();
        return std::vector<uint8_t>(data, data + writer.getBufferSize());
    }

    static constexpr uint64_t kPeers[2] = {101, 202};
    LogCapture log_;
    std::unique_ptr<MessageEngine> messages_;
    LoopbackTransport transport_;
    std::unique_ptr<NetworkEntity> network_[2];
    ref_ptr<TextConsole> console_[2];
};
}  // namespace

TEST_F(ChatPair, TheShownSenderIsTheTransportPeer) {
    console_[0]->setChatColor(RGBA_float(0, 0, 1, 1));
    console_[0]->setChatUsername("Mallory pretending");
    console_[0]->writeChat("hello");
    network_[1]->FrameMove();
    EXPECT_EQ(last(1), "Ada: hello");
    EXPECT_EQ(console_[1]->getLineHistory().back().colour, RGBA_float(0, 0, 1, 1));
    EXPECT_TRUE(console_[1]->getLineHistory().back().chat);
}

TEST_F(ChatPair, PeersOutsideTheSessionAreDropped) {
    size_t before = console_[1]->getLineHistory().size();
    sendRaw(101, payload("fine", "x", true));
    NetworkEntity stranger(&transport_, 303);
    stranger.sendMessage(NativeChatMessage(0, "let me in", "Ada", RGBA_float()), 0, false, 202, 0);
    network_[1]->FrameMove();
    EXPECT_EQ(console_[1]->getLineHistory().size(), before + 1);
    EXPECT_EQ(last(1), "Ada: fine");
    EXPECT_EQ(log_.count("peer 303"), 1u);
}

TEST_F(ChatPair, MalformedLinesAreRefusedAndControlCharactersStripped) {
    size_t before = console_[1]->getLineHistory().size();
    sendRaw(101, payload(std::string(257, 'a'), "x", true));
    sendRaw(101, payload("ok", std::string(33, 'n'), true));
    std::vector<uint8_t> unterminated = payload("cut", "x", false);
    unterminated.resize(8 + 2);
    sendRaw(101, unterminated);
    network_[1]->FrameMove();
    EXPECT_EQ(console_[1]->getLineHistory().size(), before);
    sendRaw(101, payload(std::string(256, 'a'), std::string(32, 'n'), true));
    sendRaw(101, payload("be\x1b[2Jep\n", "x", false));
    network_[1]->FrameMove();
    ASSERT_EQ(console_[1]->getLineHistory().size(), before + 2);
    EXPECT_EQ(last(1), "Ada: be[2Jep");
    EXPECT_EQ(console_[1]->getLineHistory().back().colour, RGBA_float(1, 0, 0, 1));
}

TEST(NativeChatMessage, RoundTripAndShortColour) {
    NativeChatMessage sent(12.5, "gg", "Ada", RGBA_float(0.25f, 0.5f, 0.75f, 1.0f));
    ByteWriter writer;
    sent.write(writer);
    EXPECT_EQ(writer.getBufferSize(), 8 + 3 + 4 + 16);
    ByteReader reader(writer.getBuffer(), writer.getBufferSize(), false);
    NativeChatMessage got;
    EXPECT_EQ(got.getColour(), RGBA_float(0, 0, 0, 1)) << "a new message's colour is opaque black";
    ASSERT_TRUE(got.read(reader));
    EXPECT_EQ(got.getTime(), 12.5);
    EXPECT_EQ(got.getText(), "gg");
    EXPECT_EQ(got.getUserName(), "Ada");
    EXPECT_EQ(got.getColour(), RGBA_float(0.25f, 0.5f, 0.75f, 1.0f));
    // A colour cut short by one byte is not read: red.
    ByteReader cut(writer.getBuffer(), writer.getBufferSize() - 1, false);
    NativeChatMessage partial;
    ASSERT_TRUE(partial.read(cut));
    EXPECT_EQ(partial.getColour(), RGBA_float(1, 0, 0, 1));
    NativeChatMessage empty(0, "", "", RGBA_float());
    ByteWriter small;
    empty.write(small);
    EXPECT_EQ(small.getBufferSize(), 8 + 1 + 1 + 16);
}

namespace {
class ConsoleWithEngine : public ::testing::Test {
protected:
    void SetUp() override { engine_ = GameEngine::createInstance(); }
    void TearDown() override {
        console_ = nullptr;
        GameEngine::deleteInstance();
    }
    void type(const std::string& text) {
        for (char c : text) engine_->getMessageEngine()->sendMessage(new MsgKeyboardChar(c, 0), true);
        engine_->getMessageEngine()->sendMessage(new MsgKeyboardChar(13, 0), true);
    }
    LogCapture log_;
    GameEngine* engine_ = nullptr;
    ref_ptr<TextConsole> console_;
};
}  // namespace

TEST_F(ConsoleWithEngine, QuitGoesThroughTheEngine) {
    ASSERT_NE(engine_, nullptr);
    console_ = new TextConsole();
    console_->Init("");
    console_->setActive(true);
    type("leave chat");
    type("version");
    EXPECT_EQ(console_->getLineHistory().back().text, "version: " + engine_->getSettings().version_);
    ASSERT_TRUE(engine_->notQuitted());
    type("toggle ui");
    EXPECT_TRUE(inputAccess()->getAction("ToggleUI", true));
    type("quit");
    EXPECT_FALSE(engine_->notQuitted());
}

#include "RendererDX9/tests/BackBufferPictures.h"
#include "EngineCore/BatcherConsoleDrawer.h"
#include "Graphics/BatcherText.h"
#include "GUI/tests/GuiTextFixture.h"
#include "Scene/FrameClock.h"

namespace {

using ConsoleDrawerOnDevice = GuiTextFixture;

// The batcher's first call with a font only loads it; what the second queues is handed back.
ref_ptr<FontRenderer> queuedFont(PrimitivesXBox* batcher, const std::function<void()>& draw) {
    draw();
    batcher->clearPrimitives();
    draw();
    const auto& texts = batcher->recordingBatch().texts_;
    return texts.empty() ? ref_ptr<FontRenderer>() : texts.back().font;
}

// The console's lines go through the toolkit's text engine in the monospaced face, so every character
// takes the same room (the batcher's default face does not).
TEST_F(ConsoleDrawerOnDevice, LinesAreQueuedInTheMonospacedFace) {
    ASSERT_TRUE(startBatcher());
    installText();
    BatcherConsoleDrawer drawer;
    const RGBA_float green(0.0f, 1.0f, 0.0f, 1.0f);
    ref_ptr<FontRenderer> console =
        queuedFont(batcher(), [&] { drawer.drawText(10.0f, 5.0f, "> print connections", green); });
    ASSERT_TRUE(console) << "the console's font did not load from media:/" << BatcherConsoleDrawer::kFontFile;
    ASSERT_EQ(batcher()->recordingBatch().texts_.size(), 1u);
    EXPECT_EQ(batcher()->recordingBatch().texts_[0].text, "> print connections");
    ref_ptr<FontRenderer> plain = queuedFont(batcher(), [&] { batcherText(10.0f, 5.0f, 12, "x", 1, 1, 1, 1); });
    ASSERT_TRUE(plain);
    EXPECT_NE(console.get(), plain.get());
    const float narrow = console->getTextWidth("iiiiiiii"), wide = console->getTextWidth("MMMMMMMM");
    EXPECT_GT(narrow, 40.0f);
    EXPECT_EQ(narrow, wide);
    EXPECT_EQ(console->getTextWidth("print connections"), 17.0f * narrow / 8.0f);
    EXPECT_LT(plain->getTextWidth("iiiiiiii") * 1.5f, plain->getTextWidth("MMMMMMMM"))
        << "the default face is proportional, so the check above can tell the two apart";
    // Its lines stand the face's own line height apart, which is more than the text's size in pixels.
    EXPECT_GT(console->getLineHeight(), static_cast<float>(BatcherConsoleDrawer::kTextSize));
    EXPECT_EQ(drawer.lineHeight(), console->getLineHeight());
}

TEST_F(ConsoleDrawerOnDevice, ItHasNoLineHeightBeforeItsFaceIsLoaded) {
    ASSERT_TRUE(startBatcher());
    installText();
    BatcherConsoleDrawer drawer;
    EXPECT_EQ(drawer.lineHeight(), 0.0f);
}

}  // namespace

namespace {

// The console's background is a band of its full height, half dark over the scene, not a one-pixel line.
TEST_F(ConsoleDrawerOnDevice, TheBackgroundIsABandOfItsHeight) {
    ASSERT_TRUE(startBatcher(320, 240));
    installText();
    BatcherConsoleDrawer drawer;
    drawer.drawBackground(0.0f, 0.0f, 2000.0f, 100.0f, RGBA_float(0.0f, 0.0f, 0.0f, 0.5f));
    batcher()->onFrameEnd();
    IDirect3DDevice9Ex* d = device();
    renderer_->beginScene();
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    batcher()->drawPrimitives();
    const std::vector<uint32_t> pixels = backBufferPixels(d, 320, 240);
    renderer_->endScene(false);
    ASSERT_EQ(pixels.size(), 320u * 240u);
    const auto green = [&](int x, int y) {
        return static_cast<int>((pixels[static_cast<size_t>(y) * 320 + x] >> 8) & 0xFF);
    };
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{160, 50}, std::pair{315, 95}})
        EXPECT_NEAR(green(x, y), 128, 8) << x << "," << y;
    for (const auto& [x, y] : {std::pair{160, 104}, std::pair{5, 200}}) EXPECT_EQ(green(x, y), 255) << x << "," << y;
}

}  // namespace
