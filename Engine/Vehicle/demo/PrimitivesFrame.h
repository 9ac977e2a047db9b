// One frame of the vehicle demonstrations: the queued primitives drawn on a
// dark blue-grey background and presented, the renderer's deferred deletes
// done after it.
#pragma once

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"

namespace vehicle_demo {

inline void present(AbstractRenderer* r, AbstractPrimitives* p) {
    r->beginScene();
    r->clearColorAndDepth(0.08f, 0.1f, 0.14f, 1.0f, 1.0f);
    p->drawPrimitives();
    r->endScene(true);
    p->onFrameEnd();
    r->processDeferredDeletes();
}

}  // namespace vehicle_demo
