/*
 * Forwards each question about the running game to one engine, picked anew on every call by
 * engine(). A host given an engine keeps to it, while one built on null follows whatever engine is
 * current, so it may be made before any engine starts. When there is none, pointers come back
 * null, commands do nothing and values fall back to neutral ones, so callers must test the
 * pointers they get.
 */
#include "Korvane/GameHost.h"

#include "EngineCore/GameEngine.h"

const GameHost& GameHost::running() {
    // Built once on the first call and shared by later callers; it holds only a null binding, so
    // it never keeps a stale engine.
    static const EngineGameHost host(nullptr);
    return host;
}

// The one reach to the root's global: a host bound to no engine answers from the one running.
GameEngine* EngineGameHost::engine() const { return bound_ ? bound_ : GameEngine::getGameEngine(); }

// The null test and the call each ask engine() anew, so for an unbound host the current engine
// must not change between the two.
AudioEngine* EngineGameHost::audio() const { return engine() ? engine()->getAudioEngine() : nullptr; }
InputEngine* EngineGameHost::input() const { return engine() ? engine()->getInputEngine() : nullptr; }
CameraEngine* EngineGameHost::cameras() const { return engine() ? engine()->getCamera() : nullptr; }
GraphicsEngine* EngineGameHost::graphics() const { return engine() ? engine()->getGraphicsEngine() : nullptr; }
UI3DObject* EngineGameHost::ui() const { return engine() ? engine()->getUI() : nullptr; }
PhysicEngine* EngineGameHost::physics() const { return engine() ? engine()->getPhysicEngine() : nullptr; }
ResourceEngine* EngineGameHost::resources() const { return engine() ? engine()->getResourceEngine() : nullptr; }
MessageEngine* EngineGameHost::messages() const { return engine() ? engine()->getMessageEngine() : nullptr; }
CellObjectStreamer* EngineGameHost::cellStreamer() const {
    return engine() ? engine()->getCellObjectStreamer() : nullptr;
}
// The && stops before the engine is touched when there is none, so false covers both that case and
// a refusal.
bool EngineGameHost::addEntity(AbstractEntity* entity) const { return engine() && engine()->addEntity(entity); }
ref_ptr<AbstractEntity> EngineGameHost::entity(const std::string& name) const {
    return engine() ? engine()->getEntity(name) : ref_ptr<AbstractEntity>();
}
GameStateManager* EngineGameHost::rootStates() const { return engine() ? engine()->getStateManager() : nullptr; }

void EngineGameHost::disableRendering(bool drawLoadingScreen) const {
    if (GameEngine* e = engine()) e->disableRendering(drawLoadingScreen);
}
void EngineGameHost::enableRendering() const {
    if (GameEngine* e = engine()) e->enableRendering();
}
// The fallback is 1 and not 0 so that a step multiplied by it stays unchanged: 16 ms stays 16 ms.
float EngineGameHost::gameTimeMult() const { return engine() ? engine()->getGameTimeMult() : 1.0f; }
void EngineGameHost::setGameTimeMult(float multiplier) const {
    if (GameEngine* e = engine()) e->SetGameTimeMult(multiplier);
}
void EngineGameHost::quit() const {
    if (GameEngine* e = engine()) e->Quit();
}
// This is the address of the engine's own settings and not a copy, so the caller must not delete
// it.
const ApplicationSettings* EngineGameHost::settings() const { return engine() ? &engine()->getSettings() : nullptr; }

bool EngineGameHost::engineRunning() const { return engine() != nullptr; }
FrameContext EngineGameHost::frame() const { return engine() ? engine()->currentFrame() : FrameContext{}; }
double EngineGameHost::frameTimeSum() const { return engine() ? engine()->getCurrentFrameTimeSum() : 0.0; }
TimeStamp EngineGameHost::reliableTime() const { return engine() ? engine()->getCurrentTimeReliable() : TimeStamp{}; }
TimeStamp EngineGameHost::reliableTimeLastFrame() const {
    return engine() ? engine()->getCurrentTimeReliableLastFrame() : TimeStamp{};
}
double EngineGameHost::timeWithoutPause() const { return engine() ? engine()->getCurrentTimeWithoutPause() : 0.0; }
double EngineGameHost::hwFrameTimeMs() const { return engine() ? engine()->getHwFrameTime() : 0.0; }
