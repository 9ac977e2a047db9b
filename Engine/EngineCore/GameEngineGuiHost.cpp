/*
 * Forwards the user interface's questions to a bound engine through one shared host object.
 * Installing binds the engine first and publishes the host second; removal undoes this in reverse,
 * so the published host has an engine behind it.
 */
#include "EngineCore/GameEngineGuiHost.h"

#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "GUI/GuiHost.h"

namespace {

// Answers what the user interface asks from the engine it is bound to.
class EngineGuiHost final : public GuiHost {
public:
    // Borrowed, not owned; the getters dereference it unchecked, so they need a bound engine.
    const GameEngine* engine = nullptr;

    MessageEngine* getMessageEngine() const override { return engine->getMessageEngine(); }
    InputEngine* getInputEngine() const override { return engine->getInputEngine(); }
    float movieFrameTimeMs() const override {
        // A multiplier of 1.0 takes the current frame time, while 0.5 takes the hardware frame
        // time.
        return engine->getGameTimeMult() >= 1.0f ? engine->getCurrentFrameTime()
                                                 : static_cast<float>(engine->getHwFrameTime());
    }
    bool isFullscreen() const override {
        GraphicsEngine* graphics = engine->getGraphicsEngine();
        return graphics && graphics->isFullscreen();
    }
};

EngineGuiHost& host() {
    static EngineGuiHost own;
    return own;
}

}  // namespace

void installGuiHost(GameEngine* engine) {
    host().engine = engine;
    GuiHost::install(&host());
}

void removeGuiHost(const GameEngine* engine) {
    if (GuiHost::installed() != &host() || host().engine != engine) return;
    GuiHost::install(nullptr);
    host().engine = nullptr;
}
