/*
 * Exercises the test helpers against the real file system, process environment, threads and shell.
 * The folder and environment tests open an inner scope, change something there, and check after it
 * closes that the destructors undid the change. The polling tests cover a condition that comes
 * true and one that never does. The program tests run small shell scripts that leave files in a
 * temporary folder, so that state carries over from one run to the next and the number of runs can
 * be checked.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "TestSupport/Eventually.h"
#include "TestSupport/RunProgram.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempFolder.h"

namespace {

TEST(TempFolder, IsFreshAndGoesWithEverythingInIt) {
    // Declared outside the scope so that the path can still be checked once the folder object is
    // gone.
    std::filesystem::path kept;
    {
        TempFolder folder("testsupport");
        kept = folder.root();
        ASSERT_TRUE(std::filesystem::is_directory(kept));
        EXPECT_TRUE(std::filesystem::is_empty(kept));
        folder.write("a/b/c.txt", "abc");
        EXPECT_EQ(folder.read("a/b/c.txt"), "abc");
        EXPECT_TRUE(folder.exists("a/b"));
        EXPECT_EQ(folder.names("a"), std::vector<std::string>{"b"});
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TempFolder, TwoFoldersAreApart) {
    TempFolder first;
    TempFolder second;
    EXPECT_NE(first.path(), second.path());
    first.write("x", "1");
    EXPECT_FALSE(second.exists("x"));
    EXPECT_EQ(second.read("x"), "");
}

TEST(TempFolder, GoesWhenTheScopeIsLeftByAnException) {
    std::filesystem::path kept;
    try {
        TempFolder folder;
        kept = folder.root();
        folder.write("f", "data");
        throw std::runtime_error("leaving");
    } catch (const std::runtime_error&) {
    }
    // A std::filesystem::filesystem_error is also a runtime_error, so a failure while making the
    // folder would land in the same catch. The path would then be empty, and the check below would
    // pass without testing anything.
    ASSERT_FALSE(kept.empty());
    EXPECT_FALSE(std::filesystem::exists(kept));
}

constexpr const char* kName = "TARVISK_TESTSUPPORT_PROBE";

TEST(ScopedEnvironmentVariable, PutsBackAnEarlierValue) {
    setenv(kName, "before", 1);
    {
        ScopedEnvironmentVariable scoped(kName, std::string("during"));
        ASSERT_NE(getenv(kName), nullptr);
        EXPECT_STREQ(getenv(kName), "during");
        // Destructors run in reverse order: this one brings back "during", then the outer one
        // brings back "before".
        ScopedEnvironmentVariable removed(kName, std::nullopt);
        EXPECT_EQ(getenv(kName), nullptr);
    }
    ASSERT_NE(getenv(kName), nullptr);
    EXPECT_STREQ(getenv(kName), "before");
    unsetenv(kName);
}

TEST(ScopedEnvironmentVariable, RemovesAVariableThatWasNotThere) {
    unsetenv(kName);
    {
        ScopedEnvironmentVariable scoped(kName, std::string("during"));
        EXPECT_STREQ(getenv(kName), "during");
    }
    EXPECT_EQ(getenv(kName), nullptr);
}

TEST(Eventually, SeesWhatAnotherThreadDoes) {
    std::atomic<bool> done{false};
    std::thread setter([&] { done = true; });
    // EXPECT rather than ASSERT, because a fatal failure would return before join(), and
    // destroying a joinable thread ends the process.
    EXPECT_TRUE(eventually([&] { return done.load(); }));
    setter.join();
}

TEST(Eventually, GivesUpAfterItsBound) {
    int asked = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(eventually(
        [&] {
            ++asked;
            return false;
        },
        std::chrono::milliseconds(20)));
    // Only the lower bound is checked, so a slow machine does not fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_GT(asked, 1);
}

// A run whose output shows the leak checker's fault is made again; the first clean run's output and status stand.
TEST(RunProgram, RunsAgainWhenTheLeakCheckerCrashedAtExit) {
    TempFolder folder("runprogram");
    // The marker file tells the runs apart: the first creates it and prints the crash text, the
    // second finds it and prints "done".
    const std::string marker = folder / "ran";
    int status = -2;
    const std::string out = runProgram("if [ -e '" + marker + "' ]; then echo done; else touch '" + marker +
                                           "'; echo '" + kLeakCheckerCrash + "'; exit 1; fi",
                                       status);
    EXPECT_EQ(out, "done\n");
    EXPECT_EQ(status, 0);
}

// A checker that crashes every time: three runs more, then a last one without the leak check.
TEST(RunProgram, EndsWithARunWithoutTheLeakCheck) {
    TempFolder folder("runprogram");
    // A fixed value without detect_leaks=0 keeps the caller's own setting from making the first
    // run quiet.
    const ScopedEnvironmentVariable options("ASAN_OPTIONS", "halt_on_error=1");
    const std::string runs = folder / "runs";
    int status = -2;
    const std::string out = runProgram("echo x >> '" + runs + "'; case \"$ASAN_OPTIONS\" in *detect_leaks=0*) echo " +
                                           "quiet;; *) echo '" + kLeakCheckerCrash + "'; exit 1;; esac",
                                       status);
    EXPECT_EQ(out, "quiet\n");
    EXPECT_EQ(status, 0);
    // Each run appends one line: the first, three repeats and the last without the leak check make
    // five.
    EXPECT_EQ(folder.read("runs"), "x\nx\nx\nx\nx\n");
}

// Any other failure is the program's own and is answered at once.
TEST(RunProgram, AnOrdinaryFailureRunsOnce) {
    TempFolder folder("runprogram");
    std::string out;
    // The script writes only to stderr, so "oops" in the output shows that stderr is captured.
    const int status = runProgramWithErrors("echo x >> '" + (folder / "runs") + "'; echo oops >&2; exit 3", out);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(out, "oops\n");
    EXPECT_EQ(folder.read("runs"), "x\n");
}

}  // namespace
