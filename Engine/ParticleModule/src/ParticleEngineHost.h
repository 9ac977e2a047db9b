// What the particles read of the engine that runs them: its cameras, sound, weather, settings and frame time. The
// particle library sits below the engine root, so it asks the graphics host and the frame clock the root installs
// while it runs. Without a running engine every answer is none, and tests and tools run the particles alone.
#pragma once

class AbstractEntity;
class AudioEngine;
class CameraEngine;
class Environment;

namespace particle_host {

// True while an engine runs (its host is installed).
bool running();
// The running engine's cameras and sound, or null.
CameraEngine* cameras();
AudioEngine* audio();
// The running engine's environment (the level's weather and wind), or null.
Environment* environment();
// Whether the settings ask for grey, untextured particles (false without an engine).
bool grayblockMode();
// True while an engine with a scene runs.
bool hasScene();
// Adds a named entity to the running engine's scene; false without an engine or a scene.
bool addEntity(AbstractEntity* entity);
// Whether the running engine's scene holds an entity of that name.
bool hasEntity(const char* name);
// The running engine's scene's entity of that name (the scene holds it), or null.
AbstractEntity* findEntity(const char* name);
// Whether the running engine's graphics hold their views, as a start-up showing a 2-D picture first does (false
// without an engine).
bool viewsHeld();

}  // namespace particle_host
