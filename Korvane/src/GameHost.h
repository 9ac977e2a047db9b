// What the game's pieces ask of the engine that runs them, in narrow parts. A piece keeps the part it uses, handed
// down from the state that made it (the game scene state, the scene, its managers and states) rather than reaching
// the engine root's global. `EngineGameHost` answers every part from one engine; a piece made alone (tests, tools)
// takes `GameHost::running()`, and while no engine runs every answer is none.
#pragma once

#include <string>

#include "Kernel/TimeStamp.h"
#include "Kernel/ref_ptr.h"
#include "Scene/AbstractEntity.h"
#include "Scene/FrameContext.h"

class ApplicationSettings;
class AudioEngine;
class CameraEngine;
class CellObjectStreamer;
class GameEngine;
class GameStateManager;
class GraphicsEngine;
class InputEngine;
class MessageEngine;
class PhysicEngine;
class ResourceEngine;
class UI3DObject;

// The sound the game plays.
class SoundHost {
public:
    virtual AudioEngine* audio() const = 0;

protected:
    ~SoundHost() = default;
};

// The pads, keys and actions the input service polled this frame.
class InputHost {
public:
    virtual InputEngine* input() const = 0;

protected:
    ~InputHost() = default;
};

// What is seen: the cameras of the viewports, the viewports themselves, the interface.
class ViewHost {
public:
    virtual CameraEngine* cameras() const = 0;
    virtual GraphicsEngine* graphics() const = 0;
    virtual UI3DObject* ui() const = 0;

protected:
    ~ViewHost() = default;
};

// The world the level lives in: physics, resources, messages, the cell streamer, the scene's named entities.
class WorldHost {
public:
    virtual PhysicEngine* physics() const = 0;
    virtual ResourceEngine* resources() const = 0;
    virtual MessageEngine* messages() const = 0;
    virtual CellObjectStreamer* cellStreamer() const = 0;
    // False without an engine or when the scene refuses it.
    virtual bool addEntity(AbstractEntity* entity) const = 0;
    virtual ref_ptr<AbstractEntity> entity(const std::string& name) const = 0;
    template <class T>
    ref_ptr<T> entityAs(const std::string& name) const {
        ref_ptr<AbstractEntity> e = entity(name);
        return ref_ptr<T>(dynamic_cast<T*>(e.get()));
    }
    // Makes, names, initialises and adds a T unless an entity of that name exists (as the engine's own helper).
    template <class T>
    void addEntityIfMissing(const std::string& name) const {
        if (entity(name)) return;
        ref_ptr<T> made(new T());
        made->setName(name);
        made->Init("");
        addEntity(made.get());
    }

protected:
    ~WorldHost() = default;
};

// The program's flow: the engine's own state stack, drawing on and off, the game's time scale, the end.
class FlowHost {
public:
    virtual GameStateManager* rootStates() const = 0;
    virtual void disableRendering(bool drawLoadingScreen) const = 0;
    virtual void enableRendering() const = 0;
    // 1 without an engine.
    virtual float gameTimeMult() const = 0;
    virtual void setGameTimeMult(float multiplier) const = 0;
    virtual void quit() const = 0;
    // The start-up settings; null without an engine.
    virtual const ApplicationSettings* settings() const = 0;

protected:
    ~FlowHost() = default;
};

// The engine's clocks, for code no frame callback reaches and for what the frame does not carry (the clocks the
// peers stamp their updates with).
class ClockHost {
public:
    // False while no engine runs.
    virtual bool engineRunning() const = 0;
    // The frame running now; all zero without an engine.
    virtual FrameContext frame() const = 0;
    virtual double frameTimeSum() const = 0;
    virtual TimeStamp reliableTime() const = 0;
    virtual TimeStamp reliableTimeLastFrame() const = 0;
    virtual double timeWithoutPause() const = 0;
    // The last frame's length on the wall clock in milliseconds, whatever the game's time scale.
    virtual double hwFrameTimeMs() const = 0;

protected:
    ~ClockHost() = default;
};

class GameHost : public SoundHost,
                 public InputHost,
                 public ViewHost,
                 public WorldHost,
                 public FlowHost,
                 public ClockHost {
public:
    virtual ~GameHost() = default;

    // For pieces made alone: the engine running at each question, none while none runs.
    static const GameHost& running();
};

class EngineGameHost final : public GameHost {
public:
    // Answers from `engine`, which outlives this host; null: from the engine running at each question.
    explicit EngineGameHost(GameEngine* engine) : bound_(engine) {}

    AudioEngine* audio() const override;
    InputEngine* input() const override;
    CameraEngine* cameras() const override;
    GraphicsEngine* graphics() const override;
    UI3DObject* ui() const override;
    PhysicEngine* physics() const override;
    ResourceEngine* resources() const override;
    MessageEngine* messages() const override;
    CellObjectStreamer* cellStreamer() const override;
    bool addEntity(AbstractEntity* entity) const override;
    ref_ptr<AbstractEntity> entity(const std::string& name) const override;
    GameStateManager* rootStates() const override;
    void disableRendering(bool drawLoadingScreen) const override;
    void enableRendering() const override;
    float gameTimeMult() const override;
    void setGameTimeMult(float multiplier) const override;
    void quit() const override;
    const ApplicationSettings* settings() const override;
    bool engineRunning() const override;
    FrameContext frame() const override;
    double frameTimeSum() const override;
    TimeStamp reliableTime() const override;
    TimeStamp reliableTimeLastFrame() const override;
    double timeWithoutPause() const override;
    double hwFrameTimeMs() const override;

private:
    GameEngine* engine() const;

    GameEngine* const bound_;
};
