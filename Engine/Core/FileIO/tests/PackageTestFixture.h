// A fresh folder with an IO engine whose fallback is the plain-file
// interface and whose "media:/" maps to the folder's media/ sub-folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "TestSupport/TempFolder.h"

class PackageTestFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder_.root() / "media");
        // The tests reach the engine through io(), which dereferences the global instance, so io()
        // may be used only between this call and TearDown.
        plain_ = createPlainIOEngine();
    }

    void TearDown() override {
        // The engine goes first, while the fixture still holds its reference to the interface.
        IOEngine::deleteInstance();
        plain_ = nullptr;
    }

    // SetUp does not call this, so a test that uses "media:/" names must do so first.
    void mapMediaFolder() { io().addInterfaceMapping(IOInterfaceMappingDesc("media:/", mediaFolder(), plain_, '/')); }

    IOEngine& io() { return *IOEngine::getInstance(); }
    std::string path(const std::string& relative) const { return (folder_.root() / relative).string(); }
    // The mapping needs the closing slash, so that the rest of a name follows it directly.
    std::string mediaFolder() const { return (folder_.root() / "media").string() + "/"; }

    void writeFile(const std::string& relative, const std::string& bytes) { folder_.write(relative, bytes); }
    std::string readFile(const std::string& relative) const { return folder_.read(relative); }
    bool exists(const std::string& relative) const { return folder_.exists(relative); }

    TempFolder folder_{"tarvisk_pkg"};
    ref_ptr<IODirectInterface> plain_;
};
