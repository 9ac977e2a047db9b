/*
 * Gives events their shared behaviour: any input signal asks the scene updater to start the node,
 * whatever the input number or value. The debug box comes from the node's bound, and a reset
 * rewinds the lifetime before the type's own onReset runs.
 */
#include "Scene/AbstractEvent.h"

#include "Renderer/AbstractPrimitives.h"

namespace {
// The drawn box is this much smaller than the bound on each axis, so bounds that touch stay apart.
constexpr float kDebugBoxShrink = 0.5f;
}  // namespace

AbstractEvent::AbstractEvent(const std::string& typeName) : AbstractEventNode(typeName) { setBaseNodeType(NODE_EVENT); }

bool AbstractEvent::setInput(SourceNodeInfo& info, int input, float value, bool fromConnection) {
    (void)input;
    (void)value;
    (void)fromConnection;
    activateThroughUpdater(info);
    return true;
}

float AbstractEvent::getOutput(SourceNodeInfo& info, int output) {
    (void)info;
    (void)output;
    return 0.0f;
}

void AbstractEvent::onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                                  const RGBA_float& activeColour) {
    if (!primitives) return;
    const AABB bound = getBound();
    // The default scale of 1 on each axis gives a box of 0.5.
    const AABB box(bound.GetCenter(), bound.GetExtentX() - kDebugBoxShrink, bound.GetExtentY() - kDebugBoxShrink,
                   bound.GetExtentZ() - kDebugBoxShrink);
    const RGBA_float& shown = isActive() ? activeColour : colour;
    primitives->drawAABBSolid(box, shown, true);
    primitives->drawAABB(box, shown, false);
}

void AbstractEvent::reset() {
    setLifeTimeCurrent(0.0f);
    onReset();
}
