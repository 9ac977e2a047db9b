// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes, whichever way the test leaves.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class TempFolder {
public:
    // The prefix names the folder after its test, which helps when one is left
    // behind by a killed run.
    explicit TempFolder(const std::string& prefix = "tarvisk");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    const std::filesystem::path& root() const { return root_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    // Writes a file below the folder, making the folders on its way.
    void write(const std::string& relative, const std::string& content) const;
    // The whole file, or "" when it cannot be read.
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    // Names of the entries of a sub-folder, in no set order.
    std::vector<std::string> names(const std::string& relative = "") const;

private:
    std::string path_;
    std::filesystem::path root_;
};

// The process works in the folder while the object lives, so files the code
// writes beside the program (saves, logs) land there; the old working folder
// comes back whichever way the test leaves.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::filesystem::path& folder);
    ~ScopedWorkingFolder();
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    std::filesystem::path old_;
};

// A fixture for tests that each want a folder of their own.
class TempFolderTest : public ::testing::Test {
protected:
    TempFolder folder_;
};
