// An input engine opened on the test window, with its devices already acquired.
#pragma once

#include "Input/InputEngine.h"
#include "InputTestSupport.h"

namespace inputtest {

class EngineFixture : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        engine_ = new InputEngine();
        engine_->Initialize(window_);
        frame();
        dispatched();
    }
    void TearDown() override {
        delete engine_;
        engine_ = nullptr;
        InputFixture::TearDown();
    }
    // One frame's poll, a sixtieth of a second after the last one.
    void frame() {
        time_ += 1.0 / 60.0;
        engine_->pollInputDevices(time_, messages_);
    }
    std::vector<std::string> actions() const { return {engine_->getActions().begin(), engine_->getActions().end()}; }

    InputEngine* engine_ = nullptr;
    double time_ = 100.0;
};

}  // namespace inputtest
