#pragma once

#include <string>

#include "Kernel/Referenced.h"

// The animated scene that movies placed in 3-D follow: its meshes by name,
// each with a matrix per frame of its animation. The mesh library makes it
// from a mesh file; the movie service only reads it.
class ScaleformMeshAnimation : public Referenced {
public:
    // -1 when the scene has no mesh of that name.
    virtual int getMeshID(const std::string& name) const = 0;
    // False when the scene has no animation: nothing then moves.
    virtual bool hasAnimation() const = 0;
    // Moves the animation on to the time (seconds of the frame's clock).
    virtual void update(double time) = 0;
    // The mesh's 4x4 matrix (row by row) at the animation's current frame.
    virtual void getMeshMatrix(int id, float matrix[16]) const = 0;

protected:
    ~ScaleformMeshAnimation() override = default;
};
