// The 3-D animation that placed movies follow, from a mesh file: its meshes
// by name, each moved by the track of the same number of the file's first
// animation.
#pragma once

#include <string>

#include "Asset/ms3d/M3DAnimationController.h"
#include "Asset/ms3d/M3DBase.h"
#include "GUI/ScaleformMeshAnimation.h"

class ScaleformMeshFileAnimation : public ScaleformMeshAnimation {
public:
    // The mesh's first animation, played from the time given (seconds of the
    // frame's clock) over all its frames.
    ScaleformMeshFileAnimation(ref_ptr<M3DBase> mesh, double startTime);
    // The file loaded through the resource engine at a hundredth of its
    // size; null when it does not load as a mesh.
    static ref_ptr<ScaleformMeshAnimation> load(const std::string& file, double startTime);
    static constexpr float kLoadScale = 0.01f;

    int getMeshID(const std::string& name) const override { return mesh_->getMeshID(name); }
    bool hasAnimation() const override { return controller_ != nullptr; }
    void update(double time) override {
        if (controller_) controller_->update(time);
    }
    void getMeshMatrix(int id, float matrix[16]) const override;

private:
    ref_ptr<M3DBase> mesh_;
    ref_ptr<M3DAnimationController> controller_;
};

// Lets ScaleformModule::set3DAnimation take mesh file names; the program
// installs it once the movie service exists.
void installMeshFileAnimationLoader();
