// One frame of the world drawn by a headless program, test or benchmark at
// the frame the clock gives: the scene moved without physics and then with
// it, rendered and finished.
#pragma once

#include "Graphics/GraphicsEngine.h"
#include "Scene/FrameClock.h"

namespace world_frame {

inline void draw(GraphicsEngine* graphics) {
    graphics->FrameMoveNoPhysic(FrameClock::frame());
    graphics->FrameMove(FrameClock::frame());
    graphics->Render(FrameClock::frame());
    graphics->FinishRender();
}

}  // namespace world_frame
