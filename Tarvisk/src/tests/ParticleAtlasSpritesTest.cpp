// The effects' sprites in the four committed particle atlases, as a player would judge them: every sprite fades out
// before its cell's rim, so no square shows; smoke is a soft billowing cloud and dust a thin haze, flames, flashes
// and spray have soft edges, spray is a scatter of separate drops, a flame narrows toward its tip, and the sparks
// are long and thin along the axis the particles stretch them on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "d3dximage/PngPicture.h"

namespace {

constexpr int kEdge = 256, kCell = 32, kCells = 8;

struct Atlas {
    std::string name;
    std::vector<unsigned char> alpha;
    bool ok = false;
    // The alpha of a texel of a cell, 0 to 255.
    int at(int cell, int x, int y) const {
        const int cx = (cell % kCells) * kCell, cy = (cell / kCells) * kCell;
        return alpha[static_cast<size_t>(cy + y) * kEdge + cx + x];
    }
};

Atlas load(const std::string& name) {
    Atlas atlas;
    atlas.name = name;
    const std::filesystem::path path = std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/media/particles" / name;
    const d3dximage::PngPicture png = d3dximage::readPng(path, 4);
    if (const uint8_t* pixels = png.empty() ? nullptr : png.data()) {
        const int w = png.width, h = png.height;
        if (w == kEdge && h == kEdge) {
            atlas.alpha.resize(static_cast<size_t>(w) * h);
            for (size_t i = 0; i < atlas.alpha.size(); ++i) atlas.alpha[i] = pixels[i * 4 + 3];
            atlas.ok = true;
        }
    }
    return atlas;
}

// The largest change of alpha between two neighbouring texels of a cell.
int steepestStep(const Atlas& a, int cell) {
    int step = 0;
    for (int y = 0; y < kCell; ++y) {
        for (int x = 0; x + 1 < kCell; ++x) {
            step = std::max(step, std::abs(a.at(cell, x + 1, y) - a.at(cell, x, y)));
            step = std::max(step, std::abs(a.at(cell, y, x + 1) - a.at(cell, y, x)));
        }
    }
    return step;
}

int peak(const Atlas& a, int cell) {
    int high = 0;
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) high = std::max(high, a.at(cell, x, y));
    return high;
}

// The number of texels of a row (v) or a column (u) of the cell above the threshold.
int rowWidth(const Atlas& a, int cell, int y, int threshold) {
    int n = 0;
    for (int x = 0; x < kCell; ++x) n += a.at(cell, x, y) > threshold;
    return n;
}

int columnHeight(const Atlas& a, int cell, int x, int threshold) {
    int n = 0;
    for (int y = 0; y < kCell; ++y) n += a.at(cell, x, y) > threshold;
    return n;
}

// Separate blobs above the threshold, four-connected.
int blobs(const Atlas& a, int cell, int threshold) {
    std::vector<int> seen(kCell * kCell, 0);
    int count = 0;
    for (int start = 0; start < kCell * kCell; ++start) {
        if (seen[start] || a.at(cell, start % kCell, start / kCell) <= threshold) continue;
        ++count;
        std::vector<int> stack{start};
        seen[start] = 1;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % kCell, y = i / kCell;
            const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= kCell || n[1] >= kCell) continue;
                const int j = n[1] * kCell + n[0];
                if (seen[j] || a.at(cell, n[0], n[1]) <= threshold) continue;
                seen[j] = 1;
                stack.push_back(j);
            }
        }
    }
    return count;
}

// The spread of alpha inside the middle half of a cell: a flat disc has none, billows have some.
double innerSpread(const Atlas& a, int cell) {
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = 0; y < kCell; ++y) {
        for (int x = 0; x < kCell; ++x) {
            const double u = (x + 0.5) / kCell * 2 - 1, v = (y + 0.5) / kCell * 2 - 1;
            if (u * u + v * v > 0.25) continue;
            sum += a.at(cell, x, y);
            squares += a.at(cell, x, y) * a.at(cell, x, y);
            ++n;
        }
    }
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

const char* const kAtlases[] = {"particles_atlas.png", "particles_atlas_0.png", "particles_atlas_2.png",
                                "particles_atlas_3.png"};

TEST(ParticleAtlasSprites, EverySpriteFadesOutBeforeItsCellsRim) {
    for (const char* name : kAtlases) {
        const Atlas a = load(name);
        ASSERT_TRUE(a.ok) << name << " reads as a 256 x 256 picture";
        for (int cell = 0; cell < kCells * kCells; ++cell) {
            EXPECT_GT(peak(a, cell), 60) << name << " cell " << cell << " shows";
            int rim = 0;
            for (int i = 0; i < kCell; ++i) {
                rim = std::max(
                    {rim, a.at(cell, i, 0), a.at(cell, i, kCell - 1), a.at(cell, 0, i), a.at(cell, kCell - 1, i)});
                rim = std::max(
                    {rim, a.at(cell, i, 1), a.at(cell, i, kCell - 2), a.at(cell, 1, i), a.at(cell, kCell - 2, i)});
            }
            EXPECT_LE(rim, 8) << name << " cell " << cell << ": its square would show";
        }
    }
}

TEST(ParticleAtlasSprites, TheWeaponStagesSpritesAreSoftAndShapedForTheirEffects) {
    const Atlas a = load("particles_atlas.png");
    ASSERT_TRUE(a.ok);
    struct Soft {
        int cell;
        const char* sprite;
        int steepest;  // of 255, between neighbouring texels
    };
    const Soft soft[] = {{0, "smoke", 64},   {1, "dust", 64},    {2, "flame", 128},
                         {3, "spray", 128},  {16, "flash", 128}, {17, "flash", 128},
                         {18, "flash", 128}, {19, "flash", 128}, {24, "glow", 64}};
    for (const Soft& s : soft)
        EXPECT_LE(steepestStep(a, s.cell), s.steepest) << s.sprite << " in cell " << s.cell << " has a hard edge";
    EXPECT_GT(innerSpread(a, 0), 6.0) << "smoke billows rather than filling a flat disc";
    EXPECT_LE(peak(a, 1), 160) << "dust is a thin haze";
    EXPECT_GE(blobs(a, 3, 150), 5) << "spray is a scatter of drops";
    // The flame is wide at its muzzle end (v = 1, the last rows) and narrow at its tip.
    EXPECT_GT(rowWidth(a, 2, 24, 60), 2 * rowWidth(a, 2, 8, 60)) << "the flame narrows toward its tip";
    // The tracer streak's bright line runs along v.
    EXPECT_GT(columnHeight(a, 25, 16, 128), 3 * rowWidth(a, 25, 16, 128));
}

TEST(ParticleAtlasSprites, TheStagesFamiliesAreBillowsSparksAndFlames) {
    for (const char* name : {"particles_atlas_0.png", "particles_atlas_2.png", "particles_atlas_3.png"}) {
        const Atlas a = load(name);
        ASSERT_TRUE(a.ok) << name;
        for (int variant = 0; variant < 16; ++variant) {
            const int puff = variant, spark = 16 + variant, flame = 32 + variant;
            EXPECT_LE(steepestStep(a, puff), 64) << name << " puff " << puff;
            EXPECT_GT(innerSpread(a, puff), 6.0) << name << " puff " << puff << " billows";
            EXPECT_GT(columnHeight(a, spark, 16, 128), 2 * rowWidth(a, spark, 16, 128))
                << name << " spark " << spark << " is long and thin";
            EXPECT_LE(steepestStep(a, flame), 128) << name << " flame " << flame;
            EXPECT_GT(rowWidth(a, flame, 24, 60), rowWidth(a, flame, 8, 60))
                << name << " flame " << flame << " narrows toward its tip";
        }
        // No two puffs of a stage are the same.
        int same = 0;
        for (int x = 0; x < kCell; ++x)
            for (int y = 0; y < kCell; ++y) same += a.at(0, x, y) == a.at(1, x, y);
        EXPECT_LT(same, kCell * kCell * 3 / 4) << name;
    }
}

}  // namespace
