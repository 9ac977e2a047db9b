// A media folder served by a real IO engine, a particle engine of the test's
// own, and effects of systems made in code.
#pragma once

#include <gtest/gtest.h>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "TestSupport/TempFolder.h"

class ParticleSystemEngineTestAccess {
public:
    static uint32_t& seed() { return ParticleSystemEngine::vector_seed_; }
    static int32_t& cursor() { return ParticleSystemEngine::random_value_index_; }
};

class ParticleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.write("media/.keep", "");
        plain_ = new DefaultIOInterface(&io_, 3);
        io_.setFallbackMapping(IOInterfaceMappingDesc("", "", plain_, '\\'));
        io_.addInterfaceMapping(IOInterfaceMappingDesc("media:/", folder_ / "media/", plain_, '\\'));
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
