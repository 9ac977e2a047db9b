// Makes the GUI's images: the error image every unknown image name finds
// ("error_texture1.png", 8 x 8, a magenta and black checker), two panel
// icons of 32 x 32 ("icon_ok.png", a green disc with a white tick, and
// "icon_cancel.png", a red disc with a white cross), an eight-frame sprite
// sheet of 64 x 64 frames in one row ("spinner_sheet.png", 512 x 64: a ring
// of eight dots with the lit dot one step further each frame), and two image
// packages: "panel_icons.pak" with both icons and "spinner.pak" with the
// sheet. Edges are anti-aliased by coverage, so every run gives the same
// bytes; the output is committed and a test compares it.
//
//     GuiMediaGenerator <gui folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "MediaImageFile.h"
#include "d3dximage/Image.h"
#include "d3dximage/ImageCodec.h"

namespace {

using media_image::toByte;

const char kProgram[] = "GuiMediaGenerator";
constexpr double kPi = 3.14159265358979323846;

struct Colour {
    double r, g, b, a;
};

// Src over dst, straight alpha.
Colour over(const Colour& src, const Colour& dst) {
    const double a = src.a + dst.a * (1.0 - src.a);
    if (a <= 0.0) return Colour{0, 0, 0, 0};
    auto mix = [&](double s, double d) { return (s * src.a + d * dst.a * (1.0 - src.a)) / a; };
    return Colour{mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), a};
}

// The share of a pixel inside a shape, from 4 x 4 samples.
double coverage(double x, double y, const std::function<bool(double, double)>& inside) {
    int hits = 0;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) hits += inside(x + (i + 0.5) / 4.0, y + (j + 0.5) / 4.0) ? 1 : 0;
    }
    return hits / 16.0;
}

double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double vx = bx - ax, vy = by - ay;
    double t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy);
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const double dx = px - (ax + t * vx), dy = py - (ay + t * vy);
    return std::sqrt(dx * dx + dy * dy);
}

bool encode(uint32_t width, uint32_t height, const std::function<Colour(uint32_t, uint32_t)>& at,
            std::vector<uint8_t>& bytes) {
    d3dximage::Image image;
    std::string error;
    if (!image.create(d3dximage::ImageType::Texture, d3dximage::SurfaceFormat::A8R8G8B8, width, height, 1, 1, &error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return false;
    }
    uint8_t* t = image.levelData(0, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const Colour c = at(x, y);
            media_image::putTexel(t, toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a));
            t += 4;
        }
    }
    if (!d3dximage::encodeImageFile(image, d3dximage::ImageFileFormat::PNG, bytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return false;
    }
    return true;
}

// A disc of the colour with a white mark of stroke segments on it.
Colour icon(uint32_t px, uint32_t py, const Colour& disc, const std::vector<std::vector<double>>& strokes) {
    const double x = px, y = py;
    const double ring = coverage(x, y, [](double u, double v) {
        const double dx = u - 16.0, dy = v - 16.0;
        return dx * dx + dy * dy <= 14.5 * 14.5;
    });
    Colour c{disc.r, disc.g, disc.b, ring};
    const double mark = coverage(x, y, [&](double u, double v) {
        for (const std::vector<double>& s : strokes) {
            if (segmentDistance(u, v, s[0], s[1], s[2], s[3]) <= 2.2) return true;
        }
        return false;
    });
    return over(Colour{1, 1, 1, mark}, c);
}

// Eight dots on a ring; the lit one is white, the one before it half lit.
Colour spinner(uint32_t px, uint32_t py) {
    const uint32_t frame = px / 64;
    const double x = px % 64, y = py;
    Colour c{0, 0, 0, 0};
    for (uint32_t dot = 0; dot < 8; ++dot) {
        const double angle = 2.0 * kPi * dot / 8.0 - kPi / 2.0;
        const double cx = 32.0 + 22.0 * std::cos(angle), cy = 32.0 + 22.0 * std::sin(angle);
        const double cover = coverage(x, y, [&](double u, double v) {
            const double dx = u - cx, dy = v - cy;
            return dx * dx + dy * dy <= 6.0 * 6.0;
        });
        if (cover <= 0.0) continue;
        const uint32_t behind = (frame + 8 - dot) % 8;
        const double light = behind == 0 ? 1.0 : (behind == 1 ? 0.6 : 0.25);
        c = over(Colour{light, light * 0.85 + 0.15, 0.3 + 0.7 * light, cover}, c);
    }
    return c;
}

// The package: the data offset, the directory (more byte, name length, name,
// size), then the images back to back. Written into a buffer of its final
// size, byte by byte.
std::vector<uint8_t> package(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& images) {
    size_t directory = 0, data = 0;
    for (const auto& image : images) {
        directory += 6 + image.first.size();
        data += image.second.size();
    }
    std::vector<uint8_t> out(4 + directory + data);
    size_t at = 0;
    auto put32 = [&](size_t v) {
        for (int i = 0; i < 4; ++i) out[at++] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(4 + directory);
    for (size_t i = 0; i < images.size(); ++i) {
        out[at++] = i + 1 < images.size() ? 1 : 0;
        out[at++] = static_cast<uint8_t>(images[i].first.size());
        for (char c : images[i].first) out[at++] = static_cast<uint8_t>(c);
        put32(images[i].second.size());
    }
    for (const auto& image : images) {
        for (uint8_t b : image.second) out[at++] = b;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <gui folder>\n", kProgram);
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::vector<uint8_t> error, ok, cancel, sheet;
    bool good = encode(
        8, 8,
        [](uint32_t x, uint32_t y) {
            return ((x / 2 + y / 2) % 2) == 0 ? Colour{1, 0, 1, 1} : Colour{0, 0, 0, 1};
        },
        error);
    good = good && encode(
                       32, 32,
                       [](uint32_t x, uint32_t y) {
                           return icon(x, y, Colour{0.15, 0.6, 0.25, 1}, {{9, 17, 14, 22}, {14, 22, 23, 10}});
                       },
                       ok);
    good = good && encode(
                       32, 32,
                       [](uint32_t x, uint32_t y) {
                           return icon(x, y, Colour{0.75, 0.15, 0.15, 1}, {{10, 10, 22, 22}, {22, 10, 10, 22}});
                       },
                       cancel);
    good = good && encode(512, 64, spinner, sheet);
    if (!good) return 1;
    good = media_image::writeFile(kProgram, folder + "/error_texture1.png", error) &&
           media_image::writeFile(kProgram, folder + "/icon_ok.png", ok) &&
           media_image::writeFile(kProgram, folder + "/icon_cancel.png", cancel) &&
           media_image::writeFile(kProgram, folder + "/spinner_sheet.png", sheet) &&
           media_image::writeFile(kProgram, folder + "/panel_icons.pak",
                                  package({{"icon_ok.png", ok}, {"icon_cancel.png", cancel}})) &&
           media_image::writeFile(kProgram, folder + "/spinner.pak", package({{"spinner_sheet.png", sheet}}));
    return good ? 0 : 1;
}
