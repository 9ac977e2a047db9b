// The mesh of a power-up, loaded once per mesh name and shared by every
// power-up that uses it: the animated mesh instance, its cell in the 4 x 4
// power-up atlas and the extent the atlas camera frames. Power-ups drawn as
// impostors show the cell, which a render job redraws every frame.
#pragma once

#include <string>

#include "Asset/ms3d/M3DInstance.h"
#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

class PowerupRenderModel : public Referenced {
public:
    // The atlas is a grid of kAtlasColumns x kAtlasColumns cells, filled row by row.
    static constexpr int kAtlasColumns = 4;
    static constexpr int kAtlasCells = kAtlasColumns * kAtlasColumns;
    static constexpr float kCellSize = 1.0f / kAtlasColumns;

    struct AtlasRect {
        float u = 0.0f;
        float v = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
    };

    // The cell of the n-th model (counted from 0); a cell past the last lies below the atlas (v >= 1).
    static AtlasRect atlasCell(int n);
    static bool isInsideAtlas(const AtlasRect& rect) {
        return rect.u + rect.width <= 1.0f && rect.v + rect.height <= 1.0f;
    }

    // The size is the extent of the instance's bounds; an instance may be null (nothing to draw or animate).
    PowerupRenderModel(const std::string& name, ref_ptr<M3DInstance> instance, float u, float v, float width,
                       float height);
    PowerupRenderModel(const PowerupRenderModel&) = delete;
    PowerupRenderModel& operator=(const PowerupRenderModel&) = delete;

    // Plays the mesh's first animation; frames -1 mean the whole of it. A mesh without animations stays still.
    void playAnimation(double startTime, int firstFrame, int lastFrame, bool loop, bool final);
    // Advances the animation to the engine's current time.
    void update();

    const std::string& getName() const { return name_; }
    const ref_ptr<M3DInstance>& getInstance() const { return instance_; }
    const AtlasRect& getAtlasRect() const { return atlasRect_; }
    const Point3D& getSize() const { return size_; }
    void setSize(const Point3D& size) { size_ = size; }
    void setImpostor(bool impostor) { impostor_ = impostor; }
    bool isImpostor() const { return impostor_; }
    // How many power-ups hold the model; raised and lowered by the power-ups themselves.
    int getUsers() const { return users_; }
    void addUser() { ++users_; }
    void removeUser() { --users_; }

protected:
    ~PowerupRenderModel() override;

private:
    ref_ptr<M3DInstance> instance_;
    AtlasRect atlasRect_;
    std::string name_;
    Point3D size_;
    int users_ = 0;
    bool impostor_ = false;
};
