/*
 * Connects the graphics side to a running engine through a single host object that forwards each
 * request to the engine bound to it. Binding comes before publishing and unpublishing comes before
 * unbinding, because most forwards dereference the engine pointer without a check.
 */
#include "EngineCore/GameEngineHost.h"

#include "EngineCore/GameEngine.h"
#include "EngineCore/GameState.h"
#include "EngineCore/GameStateManager.h"
#include "EngineCore/UI3DObject.h"
#include "Graphics/gfx/GraphicsHost.h"

namespace {

// Answers what the graphics side asks from the engine it is bound to.
class EngineGraphicsHost final : public GraphicsHost {
public:
    // Borrowed from the caller of installGraphicsHost and null outside the installed period.
    const GameEngine* engine = nullptr;

    GraphicsEngine* getGraphicsEngine() const override { return engine->getGraphicsEngine(); }
    AudioEngine* getAudioEngine() const override { return engine->getAudioEngine(); }
    InputEngine* getInputEngine() const override { return engine->getInputEngine(); }
    CameraEngine* getCamera() const override { return engine->getCamera(); }
    PhysicEngine* getPhysicEngine() const override { return engine->getPhysicEngine(); }
    ResourceEngine* getResourceEngine() const override { return engine->getResourceEngine(); }
    PerformanceSettings* getPerformanceSettings() const override { return engine->getPerformanceSettings(); }
    const ApplicationSettings& getSettings() const override { return engine->getSettings(); }

    bool addEntityByName(const std::string& name) override { return mutableEngine()->addEntityByName(name); }
    ref_ptr<AbstractEntity> getEntity(const std::string& name) override { return mutableEngine()->getEntity(name); }
    bool removeEntity(const std::string& name) override { return mutableEngine()->removeEntity(name); }

    bool currentStateRenderable() const override {
        // Either a missing state manager or an empty stack counts as not renderable, so graphics
        // can ask this before states exist.
        GameStateManager* states = engine->getStateManager();
        GameState* state = states ? states->getCurrentState() : nullptr;
        return state && state->renderable();
    }
    void toggleUIOnOff() override {
        // Does nothing while the engine has no UI.
        if (engine->getUI()) engine->getUI()->toggleUIOnOff();
    }
    void Quit() override { mutableEngine()->Quit(); }
    void renderProfilerTweaker() override { mutableEngine()->renderProfilerTweaker(); }

private:
    // The cast is sound because installGraphicsHost takes a non-const engine; the const pointer
    // merely limits what the plain getters can do.
    GameEngine* mutableEngine() const { return const_cast<GameEngine*>(engine); }
};

EngineGraphicsHost& gameEngineHostHost() {
    static EngineGraphicsHost own;
    return own;
}

}  // namespace

void installGraphicsHost(GameEngine* engine) {
    gameEngineHostHost().engine = engine;
    GraphicsHost::install(&gameEngineHostHost());
}

void removeGraphicsHost(const GameEngine* engine) {
    // Both tests matter: if engine B was installed after engine A, removing A finds B bound and
    // leaves B's host in place.
    if (GraphicsHost::installed() != &gameEngineHostHost() || gameEngineHostHost().engine != engine) return;
    GraphicsHost::install(nullptr);
    gameEngineHostHost().engine = nullptr;
}
