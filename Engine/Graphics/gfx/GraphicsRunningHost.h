// What the graphics engine, its techniques, the environment and the cameras read of the engine that runs them. The
// graphics library sits below the engine root, so it asks the host the root installs while it runs. Without a running
// engine every answer is none, false or nothing done, and tests and tools draw alone.
#pragma once

#include <string>

#include "Kernel/ref_ptr.h"
#include "Scene/AbstractEntity.h"

class ApplicationSettings;
class AudioEngine;
class CameraEngine;
class GraphicsEngine;
class InputEngine;
class PerformanceSettings;
class PhysicEngine;
class ResourceEngine;

namespace graphics_host {

// True while an engine runs (its host is installed).
bool running();
// The running engine's sub-engines, each null without an engine (or while the engine has none).
GraphicsEngine* graphics();
CameraEngine* cameras();
AudioEngine* audio();
InputEngine* input();
PhysicEngine* physics();
ResourceEngine* resources();
PerformanceSettings* performance();
// The running engine's application settings, or null.
const ApplicationSettings* settings();

// The running engine's scene's entity of that name, or null.
ref_ptr<AbstractEntity> entity(const std::string& name);
template <class T>
ref_ptr<T> entityAs(const std::string& name) {
    return ref_ptr<T>(dynamic_cast<T*>(entity(name).get()));
}
// Adds an entity of that registered type to the running engine's scene; false without an engine.
bool addEntityByName(const std::string& name);
// Removes the scene's entity of that name; false without an engine.
bool removeEntity(const std::string& name);

// Whether the state on top of the running engine's state stack is drawn (false without an engine).
bool currentStateRenderable();
// Shows or hides the running engine's user interface; nothing without an engine.
void toggleUIOnOff();
// Ends the running engine's frame loop; nothing without an engine.
void quit();
// Draws the running engine's profiler and tweaker display; nothing without an engine.
void renderProfilerTweaker();

}  // namespace graphics_host
