// The graphics engine: owner of the renderer and of the scene's entity list.
// This build keeps the entity list with its registration rules and runs the
// entities' frame callbacks; the render pipeline itself is not built yet, so
// a frame is the entities' render callbacks and the renderer's presentation.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Core/Kernel/ref_ptr.h"
#include "src/AbstractEntity.h"

class AbstractRenderer;
class ApplicationSettings;
class CriticalSection;

class GraphicsEngine {
public:
    GraphicsEngine();
    virtual ~GraphicsEngine();

    // Window and device. False when no renderer could be brought up; the
    // failure is logged.
    bool Initialize(const ApplicationSettings& settings);
    void Shutdown();
    AbstractRenderer* getRenderer() const { return renderer_; }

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
    unsigned int rendered_frames_ = 0;
    unsigned int skipped_frames_ = 0;
    bool warned_no_pipeline_ = false;
};
