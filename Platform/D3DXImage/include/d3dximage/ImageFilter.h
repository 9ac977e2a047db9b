#pragma once
// Mip generation, resampling and procedural fill over images of any
// convertible format (block-compressed formats are decoded and re-encoded).

#include <functional>
#include <string>

#include "d3dximage/Image.h"
#include "d3dximage/PixelConverter.h"

namespace d3dximage {

// Rebuilds every level below sourceLevel from the one above it with a box
// filter: each texel is the mean of the 2x2 (2x2x2 for volumes) texels it
// covers; a dimension already at 1 is not averaged.
bool generateMipLevels(Image& image, uint32_t sourceLevel = 0, std::string* error = nullptr);

// Gives the image `levels` levels (0 = the full chain): levels it has are kept
// as they are, smaller ones are dropped, missing ones are box-filtered from the
// smallest level it had.
bool setMipLevels(Image& image, uint32_t levels, std::string* error = nullptr);

enum class ResizeFilter { Point, Linear };

// Resamples level 0 of every face (and every slice of a volume) to the given
// size, then builds `levels` levels (0 = the full chain) with generateMipLevels.
// At the image's own size level 0 is copied as it is.
bool resizeImage(const Image& src, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                 ResizeFilter filter, Image& dst, std::string* error = nullptr);

// Called per texel with its centre and the size of one texel, both in texture
// coordinates 0..1 (x, y, z; z is 0 outside volumes). For cube maps the
// coordinate is the direction from the centre through the texel centre
// (face-major axis at +-1, the other two in -1..1, not normalised) and the
// texel size is that of the face in 0..1.
using FillFunction = std::function<void(Color& out, const float coord[3], const float texelSize[3])>;

// Fills every face and level.
bool fillImage(Image& image, const FillFunction& fill, std::string* error = nullptr);

}  // namespace d3dximage
