// A graphics host for tests: the settings and sub-engines a test gives it, installed while it lives, so the asset
// code finds what a started engine would give it without the engine.
#pragma once

#include <string>

#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/gfx/GraphicsHost.h"

class TestGraphicsHost final : public GraphicsHost {
public:
    TestGraphicsHost() : previous_(GraphicsHost::installed()) { GraphicsHost::install(this); }
    ~TestGraphicsHost() override {
        if (GraphicsHost::installed() == this) GraphicsHost::install(previous_);
    }
    TestGraphicsHost(const TestGraphicsHost&) = delete;
    TestGraphicsHost& operator=(const TestGraphicsHost&) = delete;

    ApplicationSettings settings;
    AudioEngine* audio = nullptr;

    GraphicsEngine* getGraphicsEngine() const override { return nullptr; }
    AudioEngine* getAudioEngine() const override { return audio; }
    InputEngine* getInputEngine() const override { return nullptr; }
    CameraEngine* getCamera() const override { return nullptr; }
    PhysicEngine* getPhysicEngine() const override { return nullptr; }
    ResourceEngine* getResourceEngine() const override { return nullptr; }
    PerformanceSettings* getPerformanceSettings() const override { return nullptr; }
    const ApplicationSettings& getSettings() const override { return settings; }

    bool addEntityByName(const std::string&) override { return false; }
    ref_ptr<AbstractEntity> getEntity(const std::string&) override { return nullptr; }
    bool removeEntity(const std::string&) override { return false; }

    bool currentStateRenderable() const override { return false; }
    void toggleUIOnOff() override {}
    void Quit() override {}
    void renderProfilerTweaker() override {}

private:
    GraphicsHost* previous_;
};
