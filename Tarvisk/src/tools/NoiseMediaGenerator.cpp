// Makes the noise textures the asset techniques sample, from the kernel's
// Perlin noise: a 3-D noise volume and its gradient volume (as DDS), a 2-D
// noise picture and an impulse picture (as PNG). The same bytes come out of
// every run, so the output is committed and a test compares it.
//
//     NoiseMediaGenerator <terrain folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Kernel/PerlinNoise.h"
#include "d3dximage/Image.h"
#include "d3dximage/ImageCodec.h"
#include "MediaImageFile.h"

namespace {

using media_image::toByte;

constexpr uint32_t kVolumeEdge = 32;
constexpr uint32_t kPictureEdge = 128;
// Noise features per texture edge; the lattice repeats at 256, far beyond.
constexpr double kVolumeFrequency = 4.0;
constexpr double kPictureFrequency = 8.0;
constexpr int kOctaves = 4;
constexpr double kOctaveAlpha = 2.0;
constexpr double kOctaveBeta = 2.0;
// The impulse picture: a texel lights where the fine noise passes this.
constexpr double kImpulseThreshold = 0.35;
constexpr double kImpulseFrequency = 32.0;
// The step of the central differences of the gradient volume, in texels.
constexpr double kGradientStep = 0.5;

// Octave noise at a texel of a volume or picture, mapped from about -1..1 to 0..1.
double volumeNoise(PerlinNoise& noise, double x, double y, double z) {
    const double s = kVolumeFrequency / kVolumeEdge;
    return 0.5 + 0.5 * noise.octaves3(x * s, y * s, z * s, kOctaveAlpha, kOctaveBeta, kOctaves);
}

bool save(const d3dximage::Image& image, d3dximage::ImageFileFormat format, const std::string& path) {
    return media_image::save("NoiseMediaGenerator", image, format, path);
}

using media_image::putTexel;

bool makeVolumes(PerlinNoise& noise, const std::string& folder) {
    d3dximage::Image values, gradients;
    std::string error;
    if (!values.create(d3dximage::ImageType::Volume, d3dximage::SurfaceFormat::A8R8G8B8, kVolumeEdge, kVolumeEdge,
                       kVolumeEdge, 1, &error) ||
        !gradients.create(d3dximage::ImageType::Volume, d3dximage::SurfaceFormat::A8R8G8B8, kVolumeEdge, kVolumeEdge,
                          kVolumeEdge, 1, &error)) {
        std::fprintf(stderr, "NoiseMediaGenerator: %s\n", error.c_str());
        return false;
    }
    uint8_t* v = values.levelData(0, 0);
    uint8_t* g = gradients.levelData(0, 0);
    for (uint32_t z = 0; z < kVolumeEdge; ++z) {
        for (uint32_t y = 0; y < kVolumeEdge; ++y) {
            for (uint32_t x = 0; x < kVolumeEdge; ++x) {
                const double n = volumeNoise(noise, x, y, z);
                const uint8_t b = toByte(n);
                putTexel(v, b, b, b, b);
                v += 4;
                // The normal of the noise field: its negated gradient, normalised, in 0..1 per axis.
                const double h = kGradientStep;
                double gx = volumeNoise(noise, x + h, y, z) - volumeNoise(noise, x - h, y, z);
                double gy = volumeNoise(noise, x, y + h, z) - volumeNoise(noise, x, y - h, z);
                double gz = volumeNoise(noise, x, y, z + h) - volumeNoise(noise, x, y, z - h);
                const double len = std::sqrt(gx * gx + gy * gy + gz * gz);
                if (len > 0.0) {
                    gx = -gx / len;
                    gy = -gy / len;
                    gz = -gz / len;
                }
                putTexel(g, toByte(0.5 + 0.5 * gx), toByte(0.5 + 0.5 * gy), toByte(0.5 + 0.5 * gz), b);
                g += 4;
            }
        }
    }
    return save(values, d3dximage::ImageFileFormat::DDS, folder + "/perlinnoise3d.dds") &&
           save(gradients, d3dximage::ImageFileFormat::DDS, folder + "/perlinnoise3d_n.dds");
}

bool makePictures(PerlinNoise& noise, const std::string& folder) {
    d3dximage::Image perlin, impulses;
    std::string error;
    if (!perlin.create(d3dximage::ImageType::Texture, d3dximage::SurfaceFormat::A8R8G8B8, kPictureEdge, kPictureEdge, 1,
                       1, &error) ||
        !impulses.create(d3dximage::ImageType::Texture, d3dximage::SurfaceFormat::A8R8G8B8, kPictureEdge, kPictureEdge,
                         1, 1, &error)) {
        std::fprintf(stderr, "NoiseMediaGenerator: %s\n", error.c_str());
        return false;
    }
    uint8_t* p = perlin.levelData(0, 0);
    uint8_t* i = impulses.levelData(0, 0);
    const double s = kPictureFrequency / kPictureEdge;
    const double f = kImpulseFrequency / kPictureEdge;
    for (uint32_t y = 0; y < kPictureEdge; ++y) {
        for (uint32_t x = 0; x < kPictureEdge; ++x) {
            const uint8_t b = toByte(0.5 + 0.5 * noise.octaves2(x * s, y * s, kOctaveAlpha, kOctaveBeta, kOctaves));
            putTexel(p, b, b, b, 255);
            p += 4;
            // Sparse bright points where the fine noise peaks, black elsewhere.
            const double fine = noise.noise2(x * f + 0.5, y * f + 0.5);
            const uint8_t spike =
                fine > kImpulseThreshold ? toByte((fine - kImpulseThreshold) / (1.0 - kImpulseThreshold) * 4.0) : 0;
            putTexel(i, spike, spike, spike, 255);
            i += 4;
        }
    }
    return save(perlin, d3dximage::ImageFileFormat::PNG, folder + "/perlin.PNG") &&
           save(impulses, d3dximage::ImageFileFormat::PNG, folder + "/impulse_noise.png");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: NoiseMediaGenerator <terrain folder>\n");
        return 2;
    }
    PerlinNoise noise;
    const std::string folder = argv[1];
    return makeVolumes(noise, folder) && makePictures(noise, folder) ? 0 : 1;
}
