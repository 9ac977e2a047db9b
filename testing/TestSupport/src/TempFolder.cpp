/*
 * Makes a uniquely named folder, does file work on paths joined to it, and removes the tree at the
 * end. A second class switches the process's working folder and switches it back. That folder
 * belongs to the whole process, so threads share the change.
 */
#include "TestSupport/TempFolder.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>

TempFolder::TempFolder(const std::string& prefix) {
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable string and
    // afterwards holds the real folder's name.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
        return;
    }
    path_ = pattern;
    root_ = path_;
}

TempFolder::~TempFolder() {
    // An empty path means the constructor made no folder, so there is nothing to remove.
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

ScopedWorkingFolder::ScopedWorkingFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

ScopedWorkingFolder::~ScopedWorkingFolder() {
    // The error_code overload keeps a failed change from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
}

void TempFolder::write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path file = *this / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempFolder::read(const std::string& relative) const {
    std::ifstream in(*this / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempFolder::exists(const std::string& relative) const { return std::filesystem::exists(*this / relative); }

std::vector<std::string> TempFolder::names(const std::string& relative) const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(*this / relative)) {
        out.push_back(entry.path().filename().string());
    }
    return out;
}
