// The terrain's height grid: the plain array, with the height query that AbstractHeightField::getHeight answers
// from world coordinates inline where it is asked, to the same bits: the corner a cell's triangle lacks made
// from the other three and the four mixed across, then down.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Graphics/AbstractHeightField.h"

class TerrainHeightGrid final : public HeightFieldT<float*> {
public:
    TerrainHeightGrid(uint32_t width, uint32_t height) : HeightFieldT<float*>(width, height) {}

    // The height at a world point by the grid's arithmetic, when the point lies inside the grid's cells: true
    // then. Any other point (off the grid, on its last column or row by rounding, NaN) is false and left to the
    // caller.
    bool heightInCells(float x, float z, float& height) const;
};

// In the header: the most asked query of the world, of which a call costs a good part. Measured against a layout
// of each cell's triangles side by side: that was no faster inline and missed the caches more.
inline bool TerrainHeightGrid::heightInCells(float x, float z, float& height) const {
    const QueryFrame& q = queryFrame();
    // A grid without cells has no limit a point is below, so its array is read only when it has one.
    const float* samples = contiguousSamples();
    const size_t width = getWidth();
    float fx, fz;
    const float* row;
#if defined(__SSE2__)
    const auto pair = [](const float* two) { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(two))); };
    // Both axes in one register: the same operations lane by lane as toLocal, so the same bits.
    const __m128 local = _mm_add_ps(_mm_sub_ps(_mm_setr_ps(x, z, 0.0f, 0.0f), pair(q.centre_xz)), pair(q.half_xz));
    // Inside: below the limit with the sign clear, which is local >= 0 but for -0. Rounding to nearest makes -0
    // only from two -0s, and the half extent is above 0 whenever the limit is; a -0 from another rounding mode
    // is left to the caller, which answers the same. The two lanes past z hold 0, below no limit.
    const __m128 inside = _mm_andnot_ps(local, _mm_cmplt_ps(local, pair(q.limit_xz)));
    if (_mm_movemask_ps(inside) != 3) [[unlikely]]
        return false;
    const __m128 cell = _mm_mul_ps(local, pair(q.inverse_xz));
    const __m128i whole = _mm_cvttps_epi32(cell);
    const __m128 part = _mm_sub_ps(cell, _mm_cvtepi32_ps(whole));
    fx = _mm_cvtss_f32(part);
    fz = _mm_cvtss_f32(_mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(part), _MM_SHUFFLE(1, 1, 1, 1))));
    // Not negative: the cell lies inside the grid.
    row = samples + static_cast<uint32_t>(_mm_cvtsi128_si32(whole)) +
          static_cast<size_t>(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 1)))) * width;
#else
    const float lx = x - q.centre_xz[0] + q.half_x, lz = z - q.centre_xz[1] + q.half_z;
    if (!(lx >= 0.0f && lz >= 0.0f && lx < q.limit_x && lz < q.limit_z)) return false;
    const float cx = lx * q.inverse_spacing, cz = lz * q.inverse_spacing;
    const int i = static_cast<int>(cx), j = static_cast<int>(cz);
    fx = cx - static_cast<float>(i);
    fz = cz - static_cast<float>(j);
    row = samples + static_cast<size_t>(i) + static_cast<size_t>(j) * width;
#endif
    const float h00 = row[0], h11 = row[width + 1];
    const bool upper = fz > fx;
    const float h10 = upper ? h00 + h11 - row[width] : row[1];
    const float h01 = upper ? row[width] : h00 + h11 - row[1];
    height = ((1.0f - fx) * h00 + fx * h10) * (1.0f - fz) + ((1.0f - fx) * h01 + fx * h11) * fz;
    return true;
}
