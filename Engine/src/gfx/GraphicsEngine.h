// The graphics engine: owner of the renderer and of the scene's entity list.
// This build keeps the entity list with its registration rules, runs the
// entities' frame callbacks and drives the renderer: its window is pumped
// once a frame (closing it ends the game) and a rendered frame is a cleared,
// presented back buffer with the entities' render callbacks in between. The
// render pipeline (render jobs, lighting, post effects) is not built yet.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include "Core/Kernel/ref_ptr.h"
#include "Engine/AbstractEntity.h"

class AbstractRenderer;
class ApplicationSettings;
class CriticalSection;
class TextureManager;

class GraphicsEngine {
public:
    GraphicsEngine();
    virtual ~GraphicsEngine();

    // Window and device. False when no renderer could be brought up; the
    // failure is logged.
    bool Initialize(const ApplicationSettings& settings);
    void Shutdown();
    AbstractRenderer* getRenderer() const { return renderer_; }
    // The managed textures whose loaded count and bytes each frame sums up.
    TextureManager& getTextureManager() const { return *texture_manager_; }

    // Refused (false) for an empty name, "noname" or a name already present
    // in any letter case; an accepted entity is held by a counted reference.
    bool addEntity(ref_ptr<AbstractEntity> entity);
    ref_ptr<AbstractEntity> getEntity(const std::string& name) const;
    bool removeEntity(const std::string& name);
    size_t getEntityCount() const { return entities_.size(); }
    // Calls Shutdown on every registered entity.
    void shutdownEntities();

    void FrameMove();
    void FrameMovePaused();
    void FrameMoveNoPhysic();
    void Render();
    void SkipRender();
    void FinishRender();

    // The renderer's pump: at most one pending message of the main window;
    // after the window was closed, the engine is told to quit.
    void pumpMessages();
    HWND getWindowHandle() const;
    bool isWindowClosed() const;
    // The renderer's full-screen device lost the focus.
    bool hasLostFullscreenFocus() const;

    unsigned int getRenderedFrames() const { return rendered_frames_; }
    unsigned int getSkippedFrames() const { return skipped_frames_; }

protected:
    AbstractRenderer* renderer_ = nullptr;

private:
    struct Entry {
        ref_ptr<AbstractEntity> entity;
        uint64_t order;
    };
    // In update-stage (or render-stage) order, registration order within a stage.
    std::vector<ref_ptr<AbstractEntity>> byStage(bool renderStage) const;

    std::map<std::string, Entry> entities_;  // by lower-case name
    uint64_t next_order_ = 0;
    CriticalSection* lock_;
    TextureManager* texture_manager_;
    unsigned int rendered_frames_ = 0;
    unsigned int skipped_frames_ = 0;
    bool warned_no_pipeline_ = false;
    bool device_ready_ = false;
    bool fullscreen_ = false;
};

// The GPU timing display of the render pipeline's query statistics.
void setGpuTimingDisplay(bool on);
bool getGpuTimingDisplay();
