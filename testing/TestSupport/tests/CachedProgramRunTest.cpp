/*
 * Checks when runCached runs its program and when it hands back kept files. The tests go through
 * one helper whose runner counts its calls and copies the input file into the run's folder, so the
 * count tells a fresh run from a reused one and the copied text tells which input made it. The
 * cache lies in the test's own temporary folder, so each test starts with none.
 */
#include "TestSupport/CachedProgramRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// A cache folder and one input file; the runner counts its runs and writes one file holding the input's text.
class CachedProgramRunTest : public ::testing::Test {
protected:
    void SetUp() override { folder_.write("input.txt", "first"); }
    CachedProgramRun ask(int status = 0) {
        return runCached(cache(), {input()}, [this, status](const fs::path& out, std::string& output) {
            ++runs_;
            std::ofstream(out / "result.txt") << folder_.read("input.txt");
            output = "ran " + std::to_string(runs_.load());
            return status;
        });
    }
    fs::path cache() const { return folder_.root() / "cache"; }
    fs::path input() const { return folder_.root() / "input.txt"; }
    static std::string read(const fs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    TempFolder folder_{"cachedrun"};
    // Atomic because the last test calls the runner's helper from several threads.
    std::atomic<int> runs_{0};
};

TEST_F(CachedProgramRunTest, ALaterAskReadsTheFirstRunsFilesAndOutput) {
    const CachedProgramRun first = ask();
    ASSERT_EQ(first.status, 0);
    EXPECT_FALSE(first.reused);
    const CachedProgramRun second = ask();
    ASSERT_EQ(second.status, 0);
    EXPECT_TRUE(second.reused);
    EXPECT_EQ(runs_, 1);
    EXPECT_EQ(second.folder, first.folder);
    // The text comes from the kept output file; a second run would have said "ran 2".
    EXPECT_EQ(second.output, "ran 1");
    EXPECT_EQ(read(second.folder / "result.txt"), "first");
}

// A run of other inputs stays while another process may still read it, and goes once it is old.
TEST_F(CachedProgramRunTest, AChangedInputRunsAgainAndOnlyAStaleEarlierRunGoes) {
    const fs::path earlier = ask().folder;
    // The new text also differs in length, 14 bytes against 5, so the key changes even if both
    // writes get the same modification time.
    folder_.write("input.txt", "second, longer");
    const CachedProgramRun again = ask();
    ASSERT_EQ(again.status, 0);
    EXPECT_FALSE(again.reused);
    EXPECT_EQ(runs_, 2);
    EXPECT_EQ(read(again.folder / "result.txt"), "second, longer");
    EXPECT_EQ(read(earlier / "result.txt"), "first");
    // Two hours is past the one-hour limit. Stale runs are removed only when a new key is drawn,
    // hence the third input; the second run is still young and stays.
    fs::last_write_time(earlier, fs::file_time_type::clock::now() - std::chrono::hours(2));
    folder_.write("input.txt", "third, longer still");
    EXPECT_FALSE(ask().reused);
    EXPECT_FALSE(fs::exists(earlier));
    EXPECT_TRUE(fs::exists(again.folder));
}

TEST_F(CachedProgramRunTest, APlatformSettingIsPartOfTheKey) {
    const std::string plain = cacheKeyOf({input()});
    ScopedEnvironmentVariable setting("PLATFORM_CACHED_RUN_TEST", "1");
    EXPECT_NE(cacheKeyOf({input()}), plain);
}

TEST_F(CachedProgramRunTest, AFailedRunIsNeverKept) {
    const CachedProgramRun failed = ask(3);
    EXPECT_EQ(failed.status, 3);
    EXPECT_EQ(failed.output, "ran 1");
    EXPECT_TRUE(failed.folder.empty());
    // The input is unchanged, so the key is the same, and a second run shows that the failure left
    // nothing to reuse.
    const CachedProgramRun next = ask();
    EXPECT_EQ(next.status, 0);
    EXPECT_FALSE(next.reused);
    EXPECT_EQ(runs_, 2);
}

TEST_F(CachedProgramRunTest, AskersAtOnceWaitForOneRun) {
    std::vector<std::thread> askers;
    std::atomic<int> good{0};
    for (int i = 0; i < 4; ++i) {
        askers.emplace_back([&] {
            if (ask().status == 0) ++good;
        });
    }
    for (std::thread& t : askers) t.join();
    EXPECT_EQ(good, 4);
    // Each asker opens the lock file itself, so flock holds threads of one process apart too; the
    // three that wait find the finished run.
    EXPECT_EQ(runs_, 1);
}

}  // namespace
