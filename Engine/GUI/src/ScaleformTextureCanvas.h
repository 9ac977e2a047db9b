#pragma once

#include "SwfPlayer.h"

class Texture2;

// A canvas that draws the engine's textures as well: the device's. Through
// it a movie's images show the textures that replace them; on any other
// canvas they are drawn by name.
class ScaleformTextureCanvas : public swf::Canvas {
public:
    // The texture stretched over the box; false when it cannot be drawn.
    virtual bool drawTexture(Texture2* texture, float x, float y, float width, float height) = 0;
};
