// What the graphics engine, its techniques, the environment and the cameras ask of the engine that runs them. The
// engine root installs itself while it runs; code below it asks the installed host instead of reaching up to the
// root, and takes its own defaults while none is installed (tests, tools).
#pragma once

#include <string>

#include "Kernel/ref_ptr.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Scene/AbstractEntity.h"

class AudioEngine;
class CameraEngine;
class GraphicsEngine;
class InputEngine;
class PerformanceSettings;
class PhysicEngine;
class ResourceEngine;

class GraphicsHost {
public:
    virtual ~GraphicsHost() = default;

    // Sub-engines the host owns; each may be null.
    virtual GraphicsEngine* getGraphicsEngine() const = 0;
    virtual AudioEngine* getAudioEngine() const = 0;
    virtual InputEngine* getInputEngine() const = 0;
    virtual CameraEngine* getCamera() const = 0;
    virtual PhysicEngine* getPhysicEngine() const = 0;
    virtual ResourceEngine* getResourceEngine() const = 0;
    virtual PerformanceSettings* getPerformanceSettings() const = 0;
    virtual const ApplicationSettings& getSettings() const = 0;

    // The scene's entities by name.
    virtual bool addEntityByName(const std::string& name) = 0;
    virtual ref_ptr<AbstractEntity> getEntity(const std::string& name) = 0;
    virtual bool removeEntity(const std::string& name) = 0;
    template <class T>
    ref_ptr<T> getEntityAs(const std::string& name) {
        ref_ptr<AbstractEntity> e = getEntity(name);
        return ref_ptr<T>(dynamic_cast<T*>(e.get()));
    }

    // Whether the state on top of the host's state stack is drawn (false without one).
    virtual bool currentStateRenderable() const = 0;
    // Shows or hides the user interface.
    virtual void toggleUIOnOff() = 0;
    // Ends the host's frame loop.
    virtual void Quit() = 0;
    // Draws the host's profiler and tweaker display inside the frame.
    virtual void renderProfilerTweaker() = 0;

    // The host installed, or null while no engine runs.
    static GraphicsHost* installed();
    // Installs a host (null removes it); the one installing it removes it before it goes.
    static void install(GraphicsHost* host);
};
