// A headless engine over a fresh media folder, with the engine's threads
// started through the Win32 layer and the log kept quiet, for the tests of
// the extension layer. Everything it sets up is undone on every exit path.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Kernel/Log.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Renderer/EffectRegistry.h"
#include "EngineCore/GameEngine.h"
#include "Korvane/Korvane.h"
#include "TestSupport/TempFolder.h"

class KorvaneEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Shutdown();
        channels_ = Log::getInstance().activeChannels();
        Log::getInstance().activateRuntimeOutput(static_cast<int>(Log::ALL));
        Log::getInstance().setExternalLogFunc(&KorvaneEngineTest::take);
        Log::getInstance().setOutputTargets(0);
        lines().clear();
        previous_os_ = Thread::getThreadOSInterface();
        Thread::setThreadOSInterface(&os_);
        std::filesystem::create_directories(folder_.root() / "media");
        std::filesystem::create_directories(folder_.root() / "userdata");
    }
    void TearDown() override {
        Korvane::setCallRecorder(nullptr);
        gfx::Shutdown();
        GameEngine::deleteInstance();
        Thread::setThreadOSInterface(previous_os_);
        Log::getInstance().setExternalLogFunc(nullptr);
        Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
        Log::getInstance().activateRuntimeOutput(channels_);
        lines().clear();
    }
    GameEngine* startEngine() {
        GameEngine* engine = GameEngine::createInstance();
        engine->Initialize(settingsOn((folder_.root() / "media").string() + "/"));
        return engine;
    }
    // A small engine's settings on the media folder given, writing into the test's folder.
    ApplicationSettings settingsOn(const std::string& media) const {
        ApplicationSettings settings;
        settings.media_path_ = media;
        settings.userdata_path_ = (folder_.root() / "userdata").string() + "/";
        // The shader cache goes here, never into the working folder.
        settings.pmedia_path_ = (folder_.root() / "pmedia").string() + "/";
        // The extension layer's own media, for its effect files.
        settings.korvane_media_path_ = std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/";
        settings.resolution_width_ = 320;
        settings.resolution_height_ = 240;
        return settings;
    }
    void writeMedia(const std::string& relative, const std::string& text) {
        const std::filesystem::path path = folder_.root() / "media" / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    void recordCalls() {
        calls_.clear();
        Korvane::setCallRecorder([this](const std::string& line) { calls_.push_back(line); });
    }
    static size_t logged(const std::string& part) {
        size_t n = 0;
        for (const std::string& line : lines()) n += line.find(part) != std::string::npos;
        return n;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> taken;
        return taken;
    }

    TempFolder folder_{"korvane"};
    std::vector<std::string> calls_;

private:
    static void take(const std::string&, const std::string&, Log::Logtype, const char*, const char*, int,
                     const std::string& text, unsigned int) {
        lines().push_back(text);
    }
    Win32ThreadOS os_;
    ThreadOSInterface* previous_os_ = nullptr;
    int channels_ = 0;
};
