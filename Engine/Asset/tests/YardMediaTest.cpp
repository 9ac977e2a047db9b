// The yard assets' models and textures are what their generator writes: a
// fresh run gives the committed bytes, file for file.
// The generator is built only outside the thread-sanitizer and fuzzing builds.
#ifdef YARD_MEDIA_GENERATOR_PROGRAM

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/wait.h>
#include <string>

#include "TestSupport/TempFolder.h"

namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(YardMediaTest, TheGeneratorWritesTheCommittedFilesByteForByte) {
    TempFolder folder("yardmedia");
    const std::string command = std::string("\"") + YARD_MEDIA_GENERATOR_PROGRAM + "\" \"" + (folder / "out") + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "out")) {
        const std::string name = entry.path().filename().string();
        written.insert(name);
        const std::filesystem::path committed = std::filesystem::path(YARD_MEDIA_FOLDER) / name;
        ASSERT_TRUE(std::filesystem::exists(committed)) << name << " is not committed";
        EXPECT_TRUE(readAll(entry.path()) == readAll(committed)) << name << " differs from the committed copy";
    }
    // Two levels of the lamp post in each of its two forms, the drawn and collision models of the turret base and
    // the smoke stack, four plain models in both forms and a texture each (the stack's plume is the particle
    // effect generator's).
    EXPECT_EQ(written,
              (std::set<std::string>{"crate.3ds",       "crate.obj",         "crate.png",          "ground.3ds",
                                     "ground.obj",      "ground.png",        "lamp_post.3ds",      "lamp_post.ms3d",
                                     "lamp_post.png",   "lamp_post_low.3ds", "lamp_post_low.ms3d", "rock.3ds",
                                     "rock.obj",        "yard_rock.png",     "smoke_stack.3ds",    "smoke_stack.obj",
                                     "smoke_stack.png", "turret.3ds",        "turret.obj",         "yard_turret.png",
                                     "turret_base.3ds", "turret_base.obj",   "turret_base.png"}));
}

// xmllint, no part of this code, reads the hand-written definitions: each is
// well-formed, and the crate's density is the 2 it was written with.
TEST(YardMediaTest, TheDefinitionsAreWellFormedForAnOutsideReader) {
    const std::filesystem::path folder(YARD_MEDIA_FOLDER);
    for (const char* name :
         {"ground.xml", "rock.xml", "crate.xml", "lamp_post.xml", "turret_base.xml", "turret.xml", "smoke_stack.xml"}) {
        const std::string command = "xmllint --noout '" + (folder / name).string() + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[256];
        std::string out;
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << name << ": " << out;
        EXPECT_EQ(out, "") << name;
    }
    const std::string command =
        "xmllint --xpath 'string(/Entity/SIMPLEPHYSIC/DENSITY/@value)' '" + (folder / "crate.xml").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[64] = {};
    const size_t n = fread(buffer, 1, sizeof buffer - 1, pipe);
    pclose(pipe);
    EXPECT_EQ(std::string(buffer, n), "2\n");
}

TEST(YardMediaTest, WithoutAnOutputFolderItSaysHowToCallIt) {
    const std::string command = std::string("\"") + YARD_MEDIA_GENERATOR_PROGRAM + "\" 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace

#endif  // YARD_MEDIA_GENERATOR_PROGRAM
