// An eye camera of the head-mounted display. The display manager sets its
// matrices every frame, so it moves nothing by itself.
#pragma once

#include "Graphics/cameras/AbstractCamera.h"

class VRCam : public AbstractCamera {
public:
    VRCam() : AbstractCamera("VRCam") {}
    void FrameMove(const FrameContext&) override {}

protected:
    ~VRCam() override = default;
};
