// A graphics engine with a camera engine of every viewport, made on the plain
// thread stand-in for each test and shut down and gone after it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Renderer/EffectRegistry.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/CameraEngine.h"

class GraphicsEngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        saved_threads_ = Thread::getThreadOSInterface();
        Thread::setThreadOSInterface(&threads_);
        gfx_ = std::make_unique<GraphicsEngine>();
        cameras_ = std::make_unique<CameraEngine>(GraphicsEngine::kMaxViewports);
        gfx_->getScene3D()->setCameraEngine(cameras_.get());
    }
    void TearDown() override {
        if (gfx_) {
            gfx_->shutdownEntities();
            gfx_->Shutdown();
        }
        gfx_.reset();
        cameras_.reset();
        gfx::Shutdown();
        Thread::setThreadOSInterface(saved_threads_);
    }

    std::unique_ptr<GraphicsEngine> gfx_;
    std::unique_ptr<CameraEngine> cameras_;
    Win32ThreadOS threads_;
    ThreadOSInterface* saved_threads_ = nullptr;
};
