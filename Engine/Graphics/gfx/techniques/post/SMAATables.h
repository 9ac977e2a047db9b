// The two lookup tables of the morphological anti-aliasing passes: the area
// table (for an edge line of a given shape and the distances to its two ends,
// how much of each pixel beside it the line would cover) and the search table
// (how far an edge continues inside the last two pixels a search reached).
//
// The generator computes them; the runners upload the committed copies
// (smaa::areaTable, smaa::searchTable), which a test keeps equal to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace smaa {

// Area table layout: rows of kAreaWidth texels of two bytes. The left half
// holds the orthogonal areas (5 x 5 tiles of kOrthoTile texels, one tile per
// pair of crossing-edge codes), the right half the diagonal ones (4 x 4 tiles
// of kDiagTile), one 80-row block per sub-sample offset.
constexpr int kAreaWidth = 160;
constexpr int kAreaBlock = 80;
constexpr int kAreaHeightFull = 560;   // seven orthogonal offsets
constexpr int kAreaHeightSingle = 80;  // the offset 0 only
constexpr int kOrthoTile = 16;
constexpr int kDiagTile = 20;
constexpr int kSearchWidth = 66;
constexpr int kSearchHeight = 33;
// Distance over which the rounded ends of U shapes turn into straight lines.
constexpr float kSmoothMaxDistance = 32.0f;
// Samples per side when the diagonal areas are measured by counting.
constexpr int kDiagSamples = 30;

// Sub-sample offsets of the orthogonal blocks, top block first.
constexpr float kOrthoOffsets[7] = {0.0f, -0.25f, 0.25f, -0.125f, 0.125f, -0.375f, 0.375f};
// Sub-sample offsets of the diagonal blocks.
constexpr float kDiagOffsets[5][2] = {
    {0.0f, 0.0f}, {0.25f, -0.25f}, {-0.25f, 0.25f}, {0.125f, -0.125f}, {-0.125f, 0.125f}};
// The crossing-edge codes (left end, right end) of each orthogonal pattern:
// 0 none, 1 on the far side of the line, 3 on the pixel's side, 4 both.
constexpr int kOrthoEdges[16][2] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}, {1, 0}, {4, 0}, {1, 3}, {4, 3},
                                    {0, 1}, {3, 1}, {0, 4}, {3, 4}, {1, 1}, {4, 1}, {1, 4}, {4, 4}};
// The same for the diagonal patterns, codes 0 to 3.
constexpr int kDiagEdges[16][2] = {{0, 0}, {1, 0}, {0, 2}, {1, 2}, {2, 0}, {3, 0}, {2, 2}, {3, 2},
                                   {0, 1}, {1, 1}, {0, 3}, {1, 3}, {2, 1}, {3, 1}, {2, 3}, {3, 3}};

using Area = std::pair<float, float>;

// The area under the line p1 -> p2 inside pixel column x, split into the
// part below the edge (first) and above it (second).
Area lineArea(float p1x, float p1y, float p2x, float p2y, int x);
// The orthogonal pattern's areas at distance `left` from its left end and
// `right` from its right end, for the sub-sample offset.
Area orthoArea(int pattern, int left, int right, float offset);
// The diagonal pattern's areas, measured by counting samples.
Area diagArea(int pattern, int left, int right, const float offset[2]);

// The area table with all seven orthogonal and five diagonal offsets
// (160 x 560), or with the offset 0 only (160 x 80).
std::vector<uint8_t> generateAreaTable(bool allOffsets);
// The search table, 66 x 33 bytes of 0, 1 or 2: the left search's answers
// in columns 0..32, the right search's in 33..65.
std::vector<uint8_t> generateSearchTable();
// The search table index of two texels' bilinear-mixed edge flags:
// e0 + 3 e1 + 7 e2 + 21 e3, 0 to 32.
int searchCode(int e0, int e1, int e2, int e3);

// The committed tables the runners upload.
const uint8_t* areaTable(bool allOffsets);
size_t areaTableSize(bool allOffsets);
const uint8_t* searchTable();
constexpr size_t kSearchTableSize = static_cast<size_t>(kSearchWidth) * kSearchHeight;

// FNV-1a of the bytes; the committed tables' checksums are kept in the tests.
uint64_t checksum(const uint8_t* bytes, size_t size);

}  // namespace smaa
