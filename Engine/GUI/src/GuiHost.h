// What the user interface asks of the engine that runs it. The engine root installs its host while it runs; the
// movie service, its canvas and the movies' keyboard ask the installed host instead of reaching up to the root, and
// without one (a tool or test that runs no engine) they hear no keys, read no buttons and stand still.
#pragma once

#include <string>

class InputEngine;
class MessageEngine;

class GuiHost {
public:
    virtual ~GuiHost() = default;

    // Where the movie service hears typed and pressed keys; may be null.
    virtual MessageEngine* getMessageEngine() const = 0;
    // The mouse's buttons and the game's key-to-action mapping; may be null.
    virtual InputEngine* getInputEngine() const = 0;
    // The step the movies advance by, in milliseconds: the frame's step, or real time while the game runs slow, so
    // the HUD keeps its pace in slow motion.
    virtual float movieFrameTimeMs() const = 0;
    // Whether the window fills the screen, so the cursor is read against its whole area.
    virtual bool isFullscreen() const = 0;

    // The high-resolution clock read now, in seconds (not the frame's start).
    virtual double clockNow() const;
    // The last duration of the main loop's phase of that name ("FrameMove", "Render", ...) in seconds; 0 for one
    // not measured.
    virtual float performanceMeasure(const std::string&) const { return 0.0f; }

    // The host installed, or null while no engine runs.
    static GuiHost* installed();
    // Installs a host (null removes it); the one installing it removes it before it goes.
    static void install(GuiHost* host);
};

// The user interface's questions to the running engine, each answered as none, false or the process's own clock
// while no engine runs.
namespace gui_host {

MessageEngine* messages();
InputEngine* input();
// 0 without an engine: the movies stand still.
float movieFrameTimeMs();
bool isFullscreen();
// The running engine's clock; a steady clock of the process without one.
double clockNow();
// 0 without an engine.
float performanceMeasure(const std::string& phase);

}  // namespace gui_host
