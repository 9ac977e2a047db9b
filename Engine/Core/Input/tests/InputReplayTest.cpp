/*
 * Runs the replay program as a separate process on a script file and compares its exit status and
 * its whole standard output with a recorded text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "TestSupport/RunProgram.h"

namespace {
std::string sourceFile(const std::string& name) {
    return std::string(INPUT_TEST_SOURCE_DIR) + "/tests/data/" + name;
}

// Runs the player with the script and answers what it printed and its status.
std::string runReplay(const std::string& script, int frames, int& status) {
    // The assignment before the program sets the variable for this one run. Standard error is
    // dropped, so warnings cannot disturb the comparison.
    const std::string command =
        "PLATFORM_INPUT_SCRIPT='" + script + "' '" INPUT_REPLAY_PROGRAM "' " + std::to_string(frames) + " 2>/dev/null";
    return runProgram(command, status);
}

TEST(InputReplay, AScriptedRunPrintsTheRecordedFrames) {
    std::ifstream golden(sourceFile("replay_golden.txt"));
    // Without this check a missing recording would look like an empty expected output.
    ASSERT_TRUE(golden.good());
    std::stringstream expected;
    expected << golden.rdbuf();
    int status = 0;
    const std::string out = runReplay(sourceFile("replay_script.txt"), 30, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, expected.str());
}

TEST(InputReplay, AMissingScriptIsAFailedRun) {
    int status = 0;
    const std::string out = runReplay(sourceFile("no_such_script.txt"), 3, status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(out.find("action"), std::string::npos);
}
}  // namespace
