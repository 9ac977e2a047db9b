// A fresh folder with an IO engine whose fallback is the plain-file
// interface and whose "media:/" maps to the folder's media/ sub-folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "Core/FileIO/DefaultIOInterface.h"
#include "Core/FileIO/IOEngine.h"
#include "Core/FileIO/IOInterfaceMappingDesc.h"

class PackageTestFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        root_ = std::filesystem::temp_directory_path() / ("tarvisk_pkg_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(root_ / "media");
        IOEngine::createInstance();
        plain_ = new DefaultIOInterface(nullptr, 3);
        io().setFallbackMapping(IOInterfaceMappingDesc("", "", plain_, 0));
    }

    void TearDown() override {
        IOEngine::deleteInstance();
        plain_ = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    void mapMediaFolder() { io().addInterfaceMapping(IOInterfaceMappingDesc("media:/", mediaFolder(), plain_, '/')); }

    IOEngine& io() { return *IOEngine::getInstance(); }
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }
    std::string mediaFolder() const { return (root_ / "media").string() + "/"; }

    void writeFile(const std::string& relative, const std::string& bytes) {
        std::filesystem::create_directories((root_ / relative).parent_path());
        std::ofstream out(root_ / relative, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::string readFile(const std::string& relative) const {
        std::ifstream in(root_ / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool exists(const std::string& relative) const { return std::filesystem::exists(root_ / relative); }

    std::filesystem::path root_;
    ref_ptr<IODirectInterface> plain_;
};
