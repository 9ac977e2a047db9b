/*
 * Works on images as float Color texels: a level is decoded, filtered, resampled or filled, and
 * encoded back into the image's own format. generateMipLevels is the shared step, since
 * setMipLevels and resizeImage fill the levels they can and call it for the rest. Those two build
 * a separate image and move it into place last, so a failure leaves the caller's image as it was,
 * while generateMipLevels and fillImage write in place. Failure is a false return, with the reason
 * in the optional error string.
 */
#include "d3dximage/ImageFilter.h"

#include <algorithm>
#include <cmath>

namespace d3dximage {
namespace {

// The constant false lets a caller record the reason and leave in one return statement. A null
// error drops the text.
bool imageFilterFail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Packs the slices without row padding, so texel x, y, z lands at (z * h + y) * w + x whatever
// pitches the image uses. The filters below index by that formula.
bool decodeLevel(const Image& image, uint32_t face, uint32_t level, std::vector<Color>& out, std::string* error) {
    const uint32_t w = image.levelWidth(level), h = image.levelHeight(level), d = image.levelDepth(level);
    out.resize(size_t(w) * h * d);
    std::vector<Color> slice;
    for (uint32_t z = 0; z < d; ++z) {
        if (!decodeSurface(image.levelData(face, level) + z * image.slicePitch(level), image.rowPitch(level),
                           image.format(), w, h, slice, error))
            return false;
        // decodeSurface sizes slice to exactly w * h, so each copy fills one slice's share of out.
        std::copy(slice.begin(), slice.end(), out.begin() + size_t(z) * w * h);
    }
    return true;
}

// Reverse of decodeLevel: in must hold w * h * d texels in the same packed order. If a later slice
// fails, the earlier ones are already overwritten.
bool encodeLevel(Image& image, uint32_t face, uint32_t level, const std::vector<Color>& in, std::string* error) {
    const uint32_t w = image.levelWidth(level), h = image.levelHeight(level), d = image.levelDepth(level);
    for (uint32_t z = 0; z < d; ++z)
        if (!encodeSurface(in.data() + size_t(z) * w * h, w, h, image.format(),
                           image.levelData(face, level) + z * image.slicePitch(level), image.rowPitch(level), error))
            return false;
    return true;
}

void add(Color& sum, const Color& c) {
    sum.r += c.r;
    sum.g += c.g;
    sum.b += c.b;
    sum.a += c.a;
}

Color scaled(const Color& c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }

Color lerp(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Bilinear (trilinear for volumes) sample at texel-centre coordinates, clamped to the edge.
Color sampleLinear(const std::vector<Color>& src, uint32_t w, uint32_t h, uint32_t d, float x, float y, float z) {
    // Texel centres lie at half coordinates, hence the 0.5. With size 4, v = 2.25 becomes 1.75 and
    // gives texels 1 and 2 with t = 0.75. Clamping comes before the cast because converting a
    // negative float to unsigned is undefined; v = 0.25 thus gives texel 0 with t = 0.
    auto split = [](float v, uint32_t size, uint32_t& i0, uint32_t& i1, float& t) {
        v = std::clamp(v - 0.5f, 0.0f, float(size - 1));
        i0 = uint32_t(v);
        // On the last texel both indices are equal. An axis of size 1 gives 0 and 0, so with a
        // depth of 1 front and back match and the result is plain bilinear.
        i1 = std::min(i0 + 1, size - 1);
        t = v - float(i0);
    };
    uint32_t x0, x1, y0, y1, z0, z1;
    float tx, ty, tz;
    split(x, w, x0, x1, tx);
    split(y, h, y0, y1, ty);
    split(z, d, z0, z1, tz);
    auto at = [&](uint32_t xi, uint32_t yi, uint32_t zi) { return src[(size_t(zi) * h + yi) * w + xi]; };
    const Color front = lerp(lerp(at(x0, y0, z0), at(x1, y0, z0), tx), lerp(at(x0, y1, z0), at(x1, y1, z0), tx), ty);
    const Color back = lerp(lerp(at(x0, y0, z1), at(x1, y0, z1), tx), lerp(at(x0, y1, z1), at(x1, y1, z1), tx), ty);
    return lerp(front, back, tz);
}

}  // namespace

// Rebuilds the levels after sourceLevel and leaves sourceLevel itself alone. If it is the last
// level, nothing is written and the call still succeeds, provided the level decodes. A failure
// partway leaves the levels written so far in place.
bool generateMipLevels(Image& image, uint32_t sourceLevel, std::string* error) {
    if (image.empty()) return imageFilterFail(error, "no image to filter");
    if (sourceLevel >= image.levels())
        return imageFilterFail(error, "source level " + std::to_string(sourceLevel) + " is beyond the " +
                                          std::to_string(image.levels()) + " levels");
    std::vector<Color> upper, lower;
    for (uint32_t face = 0; face < image.faces(); ++face) {
        if (!decodeLevel(image, face, sourceLevel, upper, error)) return false;
        // On entry to each pass upper holds level - 1 decoded, which is why sw, sh and sd are
        // taken from that level. The decode at the end of the pass restores this for the next one.
        for (uint32_t level = sourceLevel + 1; level < image.levels(); ++level) {
            const uint32_t sw = image.levelWidth(level - 1), sh = image.levelHeight(level - 1),
                           sd = image.levelDepth(level - 1);
            const uint32_t w = image.levelWidth(level), h = image.levelHeight(level), d = image.levelDepth(level);
            // An axis that has already shrunk to 1 is no longer halved. From an 8x1x1 level the
            // box is 2x1x1 and the weight 1/2; from 4x4x1 it is 2x2x1 and 1/4.
            const uint32_t fx = sw > 1 ? 2 : 1, fy = sh > 1 ? 2 : 1, fz = sd > 1 ? 2 : 1;
            const float weight = 1.0f / float(fx * fy * fz);
            lower.assign(size_t(w) * h * d, Color{});
            for (uint32_t z = 0; z < d; ++z)
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) {
                        Color sum{};
                        for (uint32_t dz = 0; dz < fz; ++dz)
                            for (uint32_t dy = 0; dy < fy; ++dy)
                                for (uint32_t dx = 0; dx < fx; ++dx) {
                                    // The minimum keeps the box inside the source level on every
                                    // axis, so the index into upper stays in range.
                                    const uint32_t sx = std::min(x * fx + dx, sw - 1),
                                                   sy = std::min(y * fy + dy, sh - 1),
                                                   szz = std::min(z * fz + dz, sd - 1);
                                    add(sum, upper[(size_t(szz) * sh + sy) * sw + sx]);
                                }
                        lower[(size_t(z) * h + y) * w + x] = scaled(sum, weight);
                    }
            if (!encodeLevel(image, face, level, lower, error)) return false;
            // Filter from the stored level so each level is what a reader of the image sees.
            if (level + 1 < image.levels() && !decodeLevel(image, face, level, upper, error)) return false;
        }
    }
    return true;
}

// Kept levels are copied as stored bytes, so they lose nothing to a decode and encode. Going from
// 3 levels to 5 copies 0 to 2 and filters 3 and 4 from level 2; going from 5 to 3 only copies.
bool setMipLevels(Image& image, uint32_t levels, std::string* error) {
    if (image.empty()) return imageFilterFail(error, "no image to filter");
    Image out;
    if (!out.create(image.type(), image.format(), image.width(), image.height(), image.depth(), levels, error))
        return false;
    // The count is read back from the created image, not taken from the levels argument.
    const uint32_t kept = std::min(image.levels(), out.levels());
    for (uint32_t face = 0; face < image.faces(); ++face)
        for (uint32_t level = 0; level < kept; ++level)
            std::copy_n(image.levelData(face, level), image.levelSize(level), out.levelData(face, level));
    if (out.levels() > kept && !generateMipLevels(out, kept - 1, error)) return false;
    // Last step, so image keeps its old contents on any earlier return.
    image = std::move(out);
    return true;
}

// Reads only level 0 of each source face; further levels of the result are filtered from the
// resized one. dst is assigned after the last read of src, so both may be the same object.
bool resizeImage(const Image& src, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                 ResizeFilter filter, Image& dst, std::string* error) {
    if (src.empty()) return imageFilterFail(error, "no image to resize");
    Image out;
    if (!out.create(src.type(), src.format(), width, height, depth, levels, error)) return false;
    const uint32_t sw = src.width(), sh = src.height(), sd = src.depth();
    const uint32_t w = out.width(), h = out.height(), d = out.depth();
    std::vector<Color> in, result(size_t(w) * h * d);
    // With equal dimensions the stored bytes are copied and the filter is ignored, which spares
    // level 0 a lossy round trip through Color, notably for block formats.
    if (w == sw && h == sh && d == sd) {
        for (uint32_t face = 0; face < src.faces(); ++face)
            std::copy_n(src.levelData(face, 0), src.levelSize(0), out.levelData(face, 0));
        if (out.levels() > 1 && !generateMipLevels(out, 0, error)) return false;
        dst = std::move(out);
        return true;
    }
    for (uint32_t face = 0; face < src.faces(); ++face) {
        if (!decodeLevel(src, face, 0, in, error)) return false;
        for (uint32_t z = 0; z < d; ++z)
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    // Maps the centre of a target texel into source coordinates. Shrinking 4
                    // texels to 2 gives 1.0 and 3.0: point sampling takes texels 1 and 3, while
                    // linear sampling averages 0 with 1 and 2 with 3.
                    const float fx = (float(x) + 0.5f) * float(sw) / float(w);
                    const float fy = (float(y) + 0.5f) * float(sh) / float(h);
                    const float fz = (float(z) + 0.5f) * float(sd) / float(d);
                    Color& c = result[(size_t(z) * h + y) * w + x];
                    if (filter == ResizeFilter::Point) {
                        // The cast drops the fraction, and the minimum guards against a product
                        // that rounds up to the source size.
                        const uint32_t px = std::min(uint32_t(fx), sw - 1), py = std::min(uint32_t(fy), sh - 1),
                                       pz = std::min(uint32_t(fz), sd - 1);
                        c = in[(size_t(pz) * sh + py) * sw + px];
                    } else {
                        c = sampleLinear(in, sw, sh, sd, fx, fy, fz);
                    }
                }
        if (!encodeLevel(out, face, 0, result, error)) return false;
    }
    if (out.levels() > 1 && !generateMipLevels(out, 0, error)) return false;
    dst = std::move(out);
    return true;
}

// Calls fill once per texel of every face and level, so smaller levels are computed afresh and not
// filtered from larger ones. A failure leaves the texels already stored in the image.
bool fillImage(Image& image, const FillFunction& fill, std::string* error) {
    if (image.empty()) return imageFilterFail(error, "no image to fill");
    if (!fill) return imageFilterFail(error, "no fill function");
    // Checked before the loops so that an unsupported format is refused before fill is called.
    if (!isConvertible(image.format()))
        return imageFilterFail(error, std::string("cannot write texels of ") + formatName(image.format()));
    const bool cube = image.type() == ImageType::Cube, volume = image.type() == ImageType::Volume;
    // A plain format is filled and stored a row at a time, while the row is in the cache; a block format
    // needs its whole level for the blocks.
    const bool byRow = !isBlockCompressed(image.format());
    std::vector<Color> texels;
    for (uint32_t face = 0; face < image.faces(); ++face)
        for (uint32_t level = 0; level < image.levels(); ++level) {
            const uint32_t w = image.levelWidth(level), h = image.levelHeight(level), d = image.levelDepth(level);
            texels.assign(byRow ? size_t(w) : size_t(w) * h * d, Color{});
            // Holds the extent of one texel in 0 to 1 coordinates. A level 4 texels wide gives
            // 0.25, and its first centre is u = 0.125. The third entry is 0 unless the image is a
            // volume.
            const float size[3] = {1.0f / float(w), 1.0f / float(h), volume ? 1.0f / float(d) : 0.0f};
            for (uint32_t z = 0; z < d; ++z)
                for (uint32_t y = 0; y < h; ++y) {
                    Color* row = texels.data() + (byRow ? 0 : (size_t(z) * h + y) * w);
                    const float v = (float(y) + 0.5f) * size[1];
                    for (uint32_t x = 0; x < w; ++x) {
                        const float u = (float(x) + 0.5f) * size[0];
                        float coord[3] = {u, v, volume ? (float(z) + 0.5f) * size[2] : 0.0f};
                        if (cube) {
                            // Moves u and v from 0..1 to -1..1 across the face. On face 0, u =
                            // 0.75 and v = 0.5 give the direction (1, 0, -0.5). The vector is not
                            // normalised; its component along the face's axis is always 1 or -1.
                            const float s = 2.0f * u - 1.0f, t = 2.0f * v - 1.0f;
                            // Faces in Direct3D's order +X, -X, +Y, -Y, +Z, -Z.
                            const float dirs[6][3] = {{1.0f, -t, -s}, {-1.0f, -t, s}, {s, 1.0f, t},
                                                      {s, -1.0f, -t}, {s, -t, 1.0f},  {-s, -t, -1.0f}};
                            std::copy(dirs[face], dirs[face] + 3, coord);
                        }
                        // The single row buffer is reused, so the previous row's colour is cleared
                        // before fill sees the texel. The whole-level buffer was already cleared
                        // by assign.
                        if (byRow) row[x] = Color{};
                        fill(row[x], coord, size);
                    }
                    // Encodes one row as a surface of height 1, at an address built from the slice
                    // and row pitches.
                    if (byRow && !encodeSurface(row, w, 1, image.format(),
                                                image.levelData(face, level) + z * image.slicePitch(level) +
                                                    size_t(y) * image.rowPitch(level),
                                                image.rowPitch(level), error))
                        return false;
                }
            if (!byRow && !encodeLevel(image, face, level, texels, error)) return false;
        }
    return true;
}

}  // namespace d3dximage
