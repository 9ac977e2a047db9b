// The headless mesh program: its report matches the golden file, and the
// mesh it wrote back is the one it put into the package.
// The program is built only outside the thread-sanitizer and fuzzing builds.
#ifdef MESH_SCENE_DEMO_PROGRAM

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "TestSupport/RunProgram.h"
#include "TestSupport/TempFolder.h"

namespace {}  // namespace

TEST(MeshSceneDemoTest, ReportMatchesTheGoldenFileAndTheWrittenMeshTheOriginal) {
    TempFolder folder("meshscenedemo");
    int status = 0;
    const std::string out =
        runProgram(std::string("\"") + MESH_SCENE_DEMO_PROGRAM + "\" \"" + folder.root().string() + "\"", status);
    EXPECT_EQ(status, 0) << out;
    const std::string golden = readAll(MESH_SCENE_DEMO_GOLDEN);
    ASSERT_FALSE(golden.empty()) << "golden file missing: " << MESH_SCENE_DEMO_GOLDEN;
    EXPECT_EQ(out, golden);
    const std::string original = readAll(folder / "loose/meshes/rig.m3d");
    const std::string written = readAll(folder / "written.m3d");
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(written, original) << "the mesh written back differs from the one in the package";
}

TEST(MeshSceneDemoTest, WithoutAWorkFolderItSaysHowToCallIt) {
    int status = 0;
    const std::string out = runProgram(std::string("\"") + MESH_SCENE_DEMO_PROGRAM + "\" 2>/dev/null", status);
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(out.empty());
}

#endif  // MESH_SCENE_DEMO_PROGRAM
