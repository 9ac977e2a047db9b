// The placeholder camera: it never moves. It stands one unit above the origin
// looking along -z, so that everything asking for a viewport's camera has a
// valid one before a scene installs its own.
#pragma once

#include "Graphics/cameras/AbstractCamera.h"

class CamBlind : public AbstractCamera {
public:
    CamBlind();
    void FrameMove(const FrameContext&) override {}
    void Initialize(AbstractCamera* from, const Point3D& flag, const Point3D& position);

protected:
    ~CamBlind() override = default;
};
