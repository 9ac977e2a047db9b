/*
 * Adapts the first animation of a mesh file to the matrix interface that bound movies are moved
 * by. The mesh comes through the resource engine, and a controller exists only when the mesh has
 * an animation; without one, the matrix query leaves the caller's matrix untouched.
 */
#include "GUI/ScaleformMeshAnimation.h"
#include "GUI/ScaleformMeshFileAnimation.h"
#include "GUI/ScaleformModule.h"

#include "FileIO/ResourceEngine.h"
#include "FileIO/ResourceLoader.h"

ScaleformMeshFileAnimation::ScaleformMeshFileAnimation(ref_ptr<M3DBase> mesh, double startTime)
    : mesh_(std::move(mesh)) {
    if (mesh_ && mesh_->getNumAnimations() > 0) {
        if (M3DAnimation* animation = mesh_->getAnimation(0))
            controller_ = animation->createController(startTime, -1, -1, false);
    }
}

ref_ptr<ScaleformMeshAnimation> ScaleformMeshFileAnimation::load(const std::string& file, double startTime) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return nullptr;
    ResourceLoaderParams params;
    params.floatParams_["scale"] = kLoadScale;
    ref_ptr<M3DBase> mesh = resources->loadAs<M3DBase>(file, true, &params);
    if (!mesh) return nullptr;
    return new ScaleformMeshFileAnimation(mesh, startTime);
}

void ScaleformMeshFileAnimation::getMeshMatrix(int id, float matrix[16]) const {
    if (!controller_) return;
    matrix_t pose = matrix_t::IDENTITY;
    // The caller's matrix seeds the pose, so an element that getTrackMatrix leaves unwritten comes
    // back with the caller's value, not with a stray one.
    for (int i = 0; i < 16; ++i) pose[i] = matrix[i];
    controller_->getTrackMatrix(id, false, pose);
    for (int i = 0; i < 16; ++i) matrix[i] = pose[i];
}

void installMeshFileAnimationLoader() { ScaleformModule::setMeshAnimationLoader(&ScaleformMeshFileAnimation::load); }
