/*
 * Exercises the Log singleton: which entries pass the channel and type masks, how they are laid
 * out and coloured, and how it behaves when several threads use it. Most tests run in a fixture
 * that hooks an external log function, so that finished entries land in a global vector where they
 * can be compared. Because the singleton outlives each test, the fixture saves both masks
 * beforehand and puts them back afterwards. The remaining tests cover the free size formatter and
 * the static text helpers, which need no such setup.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "Kernel/Log.h"
#include "TestSupport/TempFolder.h"

namespace {
struct Captured {
    std::string entry;
    int type = 0;
    unsigned colour = 0;
};
// Filled by capture without a lock, so a test that logs from several threads has to unhook capture
// first.
std::vector<Captured> g_captured;

void capture(const std::string& entry, const std::string&, Log::Logtype type, const char*, const char*, int,
             const std::string&, unsigned int colour) {
    g_captured.push_back({entry, static_cast<int>(type), colour});
}

// Restoring in TearDown also covers a test that stops early at a failed ASSERT, as gtest still
// runs it. The log file name is not saved here; a test that changes it must restore it itself.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_captured.clear();
        saved_ = Log::getInstance().activeChannels();
        saved_types_ = Log::getInstance().typeMask();
        Log::getInstance().setExternalLogFunc(capture);
    }
    void TearDown() override {
        Log::getInstance().setExternalLogFunc(nullptr);
        Log::getInstance().activateRuntimeOutput(saved_);
        Log::getInstance().setTypeMask(saved_types_);
    }
    int saved_ = 0;
    int saved_types_ = 0;
};
}  // namespace

TEST_F(LogTest, ChannelWords) {
    // Words are split at any run of blanks, tabs or line feeds and matched by case, so "loading"
    // sets nothing. An unknown word is skipped without spoiling its neighbours.
    struct Case {
        const char* words;
        uint32_t mask;
    } cases[] = {
        {"LOADING PHYSX", (1u << 19) | (1u << 23)},
        {"  LOADING\t\nPHYSX  ", (1u << 19) | (1u << 23)},
        {"ALL", 0xFFFFFFFFu},
        {"loading", 0},
        {"", 0},
        {"GFX NOPE SCALEFORM", (1u << 22) | (1u << 28)},
        {"NO_NAME ARTIST", (1u << 30) | (1u << 27)},
    };
    for (const auto& c : cases) {
        // Starting from other bits shows that the words replace the mask instead of adding to it,
        // even when they yield 0.
        Log::getInstance().activateRuntimeOutput(0x1234);
        Log::getInstance().activateRuntimeOutputByString(c.words);
        EXPECT_EQ(static_cast<uint32_t>(Log::getInstance().activeChannels()), c.mask) << c.words;
    }
}

TEST_F(LogTest, DoRuntimeOutputNeedsChannelAndType) {
    Log& log = Log::getInstance();
    log.activateRuntimeOutputByString("LOADING");
    EXPECT_TRUE(log.doRuntimeOutput(Log::LOADING, Log::LT_ERROR));
    EXPECT_FALSE(log.doRuntimeOutput(Log::PHYSX, Log::LT_ERROR));
    // The default type mask holds types 1 to 128.
    EXPECT_FALSE(log.doRuntimeOutput(Log::LOADING, Log::LT_ASSERT));
}

TEST_F(LogTest, DebugEntriesPassOnlyWhenTheLogWordsSayDebug) {
    Log& log = Log::getInstance();
    // The shipped words leave the lines written every frame out; "DEBUG" among them lets them through.
    log.activateRuntimeOutputByString("LOADING GFX PHYSX GAMEPLAY NO_NAME");
    EXPECT_FALSE(log.doRuntimeOutput(Log::GAMEPLAY, Log::LT_DEBUG));
    EXPECT_TRUE(log.doRuntimeOutput(Log::GAMEPLAY, Log::LT_INFO));
    LOG_DEBUG(Log::GAMEPLAY, "a line of every frame");
    // The macro applies the same gate as doRuntimeOutput, so the entry does not reach the hook.
    EXPECT_TRUE(g_captured.empty());
    log.activateRuntimeOutputByString("GAMEPLAY DEBUG");
    // "DEBUG" opens the type gate only and adds no channel bit.
    EXPECT_EQ(static_cast<uint32_t>(log.activeChannels()), static_cast<uint32_t>(Log::GAMEPLAY));
    LOG_DEBUG(Log::GAMEPLAY, "a line of every frame");
    // A fatal check, since the next line indexes the first entry.
    ASSERT_EQ(g_captured.size(), 1u);
    EXPECT_EQ(g_captured[0].type, Log::LT_DEBUG);
}

TEST_F(LogTest, TypeWordsInTheirOwnOrder) {
    // 12 is 4 | 8, warning and error together; each word carries its own trailing blank.
    EXPECT_EQ(Log::getLogTypeString(static_cast<Log::Logtype>(12)), "WARNING ERROR ");
    // The words do not follow the bit values: ASSERT is 256 but comes before FATAL, which is 16.
    EXPECT_EQ(Log::getLogTypeString(static_cast<Log::Logtype>(256 | 16)), "ASSERT FATAL ");
    EXPECT_EQ(Log::getLogTypeString(static_cast<Log::Logtype>(1 | 2)), "");
    EXPECT_EQ(Log::getLogTypeString(static_cast<Log::Logtype>(32 | 64 | 128 | 512)), "FIXXME DEBUG PROFILE MSGBOX ");
}

TEST_F(LogTest, EntryFormatsAndColours) {
    Log& log = Log::getInstance();
    // The leading "::" of the scope is dropped from the entry.
    log.outputLog("::GameEngine::Initialize", Log::LT_ERROR, "f.cpp", "", 3, "boom", 0);
    log.outputLog("Scope", static_cast<Log::Logtype>(12), "f.cpp", "", 3, "both", 0);
    // Plain text goes out without any header, while an assert has a layout of its own with file,
    // detail and line.
    log.outputLog("Scope", Log::LT_TEXT, "f.cpp", "", 3, "raw text", 0);
    log.outputLog("Scope", Log::LT_ASSERT, "f.cpp", "detail", 42, "bad", 0);
    log.outputLog("Scope", Log::LT_DEBUG, "f.cpp", "", 3, "dbg", 5);
    ASSERT_EQ(g_captured.size(), 5u);
    EXPECT_EQ(g_captured[0].entry, "[ERROR GameEngine::Initialize]\tboom");
    EXPECT_EQ(g_captured[1].entry, "[WARNING ERROR Scope]\tboth");
    EXPECT_EQ(g_captured[2].entry, "raw text");
    EXPECT_EQ(g_captured[3].entry, "ScopeASSERT  file: f.cpp -> detail in 42] \nbad\n");
    EXPECT_EQ(g_captured[4].colour, 5u);
}

TEST_F(LogTest, ConsoleColourByType) {
    Log& log = Log::getInstance();
    struct Case {
        int type;
        unsigned colourArgument;
        // The attributes in the order they were set: the entry's colour, then 7 to reset the
        // console.
        std::vector<WORD> applied;
    } cases[] = {
        {12, 0, {14, 7}},                               // WARNING wins over ERROR
        {8, 0, {12, 7}},        {256 | 8, 0, {12, 7}},  // ERROR wins over ASSERT
        {256 | 16, 0, {13, 7}}, {64, 0, {}},            // no colour is applied, none is reset
        {64, 3, {3, 7}},                                // an explicit colour wins
    };
    for (const auto& c : cases) {
        // Empties the record left by earlier output; otherwise the case that expects no attributes
        // would see old ones.
        platform::takeConsoleAttributes();
        log.outputLog("S", static_cast<Log::Logtype>(c.type), "f", "", 1, "x", c.colourArgument);
        EXPECT_EQ(platform::takeConsoleAttributes(), c.applied) << c.type;
    }
}

TEST_F(LogTest, EntriesWholeUnderConcurrentWriters) {
    Log& log = Log::getInstance();
    // From here entries are checked in the file, because six threads would race on g_captured.
    log.setExternalLogFunc(nullptr);
    const std::string saved = log.logFileName();
    const TempFolder folder("logtest");
    const std::string path = folder / "LogTest.txt";
    log.setLogFileName(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // thread runs.
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i) {
                log.outputLog("Writer", Log::LT_DEBUG, "f", "", 1,
                              "thread " + std::to_string(t) + " entry " + std::to_string(i) + " end", 0);
            }
        });
    }
    for (auto& th : threads) th.join();
    std::ifstream file(log.logFileName());
    std::string line;
    int writerLines = 0;
    while (std::getline(file, line)) {
        // Other lines in the file are ignored. The prefix also guarantees the four characters that
        // substr takes below.
        if (line.rfind("[DEBUG Writer]", 0) == 0) {
            ++writerLines;
            EXPECT_EQ(line.substr(line.size() - 4), " end") << line;
        }
    }
    // 6 threads with 200 entries each; a torn or merged line would lower the count or miss its "
    // end".
    EXPECT_EQ(writerLines, 1200);
    log.setLogFileName(saved);
}

TEST_F(LogTest, ChannelMaskReplacedWhileOtherThreadsTestIt) {
    // The text console replaces the mask on the main thread while workers
    // test it; under the thread sanitizer a plain int here is a data race.
    Log& log = Log::getInstance();
    log.activateRuntimeOutput(Log::LOADING);
    std::atomic<bool> done{false};
    // Replacing starts only after 1000 tests of the mask, so the readers are known to be running
    // by then.
    std::atomic<int> tests{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!done.load()) {
                (void)log.doRuntimeOutput(Log::LOADING | Log::GFX, Log::LT_ERROR);
                ++tests;
            }
        });
    }
    while (tests.load() < 1000) std::this_thread::yield();
    // The last round, i = 19999, is odd and leaves LOADING set, which the final two checks rely
    // on.
    for (int i = 0; i < 20000; ++i) {
        if (i % 2)
            log.activateRuntimeOutput(Log::LOADING);
        else
            log.activateRuntimeOutputByString("GFX");
    }
    // Must come before the joins, since the readers loop until they see it.
    done = true;
    for (auto& th : readers) th.join();
    EXPECT_TRUE(log.doRuntimeOutput(Log::LOADING, Log::LT_ERROR));
    EXPECT_FALSE(log.doRuntimeOutput(Log::GFX, Log::LT_ERROR));
}

// A unit changes only above its limit: 1024 is still shown in bytes and 1048576 still as 1024.00K.
// The number is grouped and right-aligned to ten characters, and 1234567 / 1048576 = 1.177 is
// rounded to 1.18M.
TEST(LogSizeFormat, Boundaries) {
    EXPECT_EQ(formatByteSize(1024), "     1,024 bytes       ");
    EXPECT_EQ(formatByteSize(1025), "     1,025 (   1.00K)");
    EXPECT_EQ(formatByteSize(1048576), " 1,048,576 (1024.00K)");
    EXPECT_EQ(formatByteSize(1048577), " 1,048,577 (   1.00M)");
    EXPECT_EQ(formatByteSize(1234567), " 1,234,567 (   1.18M)");
    EXPECT_EQ(formatByteSize(0), "         0 bytes       ");
}

TEST(LogSizeFormat, ConcurrentCallersKeepTheirOwnText) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            // Each thread formats a different number, so a text buffer shared between callers
            // would show up as a mismatch.
            const uint32_t n = 2000000u + static_cast<uint32_t>(t);
            const std::string expected = formatByteSize(n);
            for (int i = 0; i < 2000; ++i) {
                if (formatByteSize(n) != expected) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, 0);
}

TEST(LogHelpers, NumberTextAndScopes) {
    EXPECT_EQ(Log::int2Str(-42), "-42");
    // Seven significant digits are written, without trailing zeros, so 2.0 becomes "2".
    EXPECT_EQ(Log::float2Str(1.0f / 3.0f), "0.3333333");
    EXPECT_EQ(Log::float2Str(2.0f), "2");
    EXPECT_EQ(Log::bool2Str(true), "true");
    EXPECT_EQ(Log::scopeFromSignature("bool GameEngine::Initialize(const Settings&)"), "GameEngine::Initialize");
    // The return type may itself contain blanks, commas and a star; these, the parameter list and
    // the bracketed suffix are all removed.
    EXPECT_EQ(Log::scopeFromSignature("static std::map<int, int>* ns::Cls<T>::get(int) [with T = int]"),
              "ns::Cls<T>::get");
}
