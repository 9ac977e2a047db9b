// A camera that is only a position: the cell streamer updates its scenes
// around a point with one.
#pragma once

#include "Graphics/cameras/AbstractCamera.h"

class PositionCamera : public AbstractCamera {
public:
    explicit PositionCamera(const Point3D& position);
    void FrameMove(const FrameContext&) override {}

protected:
    ~PositionCamera() override = default;
};
