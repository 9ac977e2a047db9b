// The movie service's drawing on the render device: the movies' text lines
// in the engine's default font, each on a dark plate so that it reads on any
// picture; their shapes, the plates and the images' marks as the primitive
// batcher's 2-D quads; the textures that replace their images drawn by the
// GUI renderer as images of the image service over the textures; with the
// device state saved before the movies draw and put back after them.
#pragma once

#include <memory>

#include "GUI/ScaleformRenderBackend.h"

// Draws on the current renderer's device, in the scene job being drawn.
std::unique_ptr<ScaleformRenderBackend> createDeviceRenderBackend();
