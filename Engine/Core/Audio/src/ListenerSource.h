// Where the audio back end finds its listeners: one pose per active viewport,
// given by the engine that owns the cameras.
#pragma once

#include "Kernel/Point3D.h"

namespace sound {
struct ListenerPose {
    Point3D position;
    Point3D forward;
    Point3D up;
};

class ListenerSource {
public:
    virtual ~ListenerSource() = default;
    virtual int getNumActiveViewports() const = 0;
    // False when the viewport has no camera.
    virtual bool getViewportListener(int viewport, ListenerPose& pose) const = 0;
};
}  // namespace sound
