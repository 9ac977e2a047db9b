// The source tree a test runs from, found from the test's own sources.
#pragma once

#include <filesystem>
#include <string>

// The first folder above the test sources (TARVISK_TEST_SOURCE_DIR) that holds the shipped shaders; empty where
// there is none.
inline std::string testSourceRoot() {
    for (std::filesystem::path p = std::filesystem::absolute(TARVISK_TEST_SOURCE_DIR); !p.empty();
         p = p.parent_path()) {
        if (std::filesystem::exists(p / "Korvane/media/shader")) return p.string();
        if (p == p.parent_path()) break;
    }
    return std::string();
}
