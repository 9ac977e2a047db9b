// A media folder served by a real IO engine, a particle engine of the test's
// own, and effects of systems made in code.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/tests/MediaFolderMapping.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/GraphicsHost.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Scene/FrameClock.h"
#include "TestSupport/TempFolder.h"

// A running engine as the particles see it, installed while it lives: one camera engine of four viewports, the
// given settings, a frame of a fixed step, and the scene of a graphics engine the test may give. It has no sound.
class TestEngineHost : public GraphicsHost, public FrameClock {
public:
    explicit TestEngineHost(float stepMs = 0.0f) : step_ms_(stepMs) {
        GraphicsHost::install(this);
        FrameClock::install(this);
    }
    ~TestEngineHost() override {
        if (FrameClock::installed() == this) FrameClock::install(nullptr);
        if (GraphicsHost::installed() == this) GraphicsHost::install(nullptr);
    }
    TestEngineHost(const TestEngineHost&) = delete;
    TestEngineHost& operator=(const TestEngineHost&) = delete;

    ApplicationSettings& settings() { return settings_; }
    // The graphics engine whose scene holds the entities (the test owns it); none by default.
    void setGraphicsEngine(GraphicsEngine* graphics) { graphics_ = graphics; }

    GraphicsEngine* getGraphicsEngine() const override { return graphics_; }
    AudioEngine* getAudioEngine() const override { return nullptr; }
    InputEngine* getInputEngine() const override { return nullptr; }
    CameraEngine* getCamera() const override { return const_cast<CameraEngine*>(&cameras_); }
    PhysicEngine* getPhysicEngine() const override { return nullptr; }
    ResourceEngine* getResourceEngine() const override { return nullptr; }
    PerformanceSettings* getPerformanceSettings() const override { return nullptr; }
    const ApplicationSettings& getSettings() const override { return settings_; }
    bool addEntityByName(const std::string&) override { return false; }
    ref_ptr<AbstractEntity> getEntity(const std::string& name) override {
        return graphics_ ? graphics_->getEntity(name) : ref_ptr<AbstractEntity>();
    }
    bool removeEntity(const std::string&) override { return false; }
    bool currentStateRenderable() const override { return false; }
    void toggleUIOnOff() override {}
    void Quit() override {}
    void renderProfilerTweaker() override {}

    FrameContext currentFrame() const override { return FrameContext{step_ms_, 1, 0.0, step_ms_}; }

private:
    float step_ms_;
    GraphicsEngine* graphics_ = nullptr;
    CameraEngine cameras_{4};
    ApplicationSettings settings_;
};

class ParticleSystemEngineTestAccess {
public:
    static uint32_t& seed() { return ParticleSystemEngine::vector_seed_; }
    static int32_t& cursor() { return ParticleSystemEngine::random_value_index_; }
};

class ParticleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.write("media/.keep", "");
        plain_ = media_folder::mapMedia(io_, folder_ / "media/");
        previous_io_ = IOEngine::instance_;
        IOEngine::instance_ = &io_;
        previous_engine_ = ParticleSystemEngine::instance_;
        engine_ = new ParticleSystemEngine();
        engine_->Init();
    }
    void TearDown() override {
        delete engine_;
        ParticleSystemEngine::instance_ = previous_engine_;
        IOEngine::instance_ = previous_io_;
    }

    // An effect type of the given timing with systems of the given emitter kinds.
    static ref_ptr<ParticleEffectType> effectType(int32_t life, int32_t fade, int32_t delay, bool loop,
                                                  std::vector<int32_t> emitterKinds = {0}) {
        ref_ptr<ParticleEffectType> type(new ParticleEffectType());
        type->setLife(life);
        type->setFadeTime(fade);
        type->setStartDelay(delay);
        type->setLoop(loop);
        for (int32_t kind : emitterKinds) {
            ref_ptr<ParticleSystemType> system(new ParticleSystemType(type.get()));
            system->setEmitterType(kind);
            type->addParticleSystemType(system);
        }
        return type;
    }
    static ref_ptr<ParticleEffectInstance> instanceOf(const ref_ptr<ParticleEffectType>& type,
                                                      const matrix_t& pose = matrix_t()) {
        ref_ptr<EntityNodeInstance> made = type->createInstance(pose, nullptr, nullptr);
        return ref_ptr<ParticleEffectInstance>(static_cast<ParticleEffectInstance*>(made.get()));
    }

    TempFolder folder_{"particles"};
    IOEngine io_;
    ref_ptr<IODirectInterface> plain_;
    IOEngine* previous_io_ = nullptr;
    ParticleSystemEngine* engine_ = nullptr;
    ParticleSystemEngine* previous_engine_ = nullptr;
};
