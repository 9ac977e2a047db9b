// Square roots the particle loops take for every particle, where a relative
// error below 1e-6 is far inside what a quad's corners are held to.
#pragma once

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "Kernel/Point3D.h"

namespace particle_math {

// 1 / sqrt(x) from the processor's estimate and one Newton step: the estimate's relative error of 1.5 * 2^-12
// becomes about 1.5 times its square, and rounding. Squared lengths outside [1e-30, 1e30], where the estimate may
// lose its range, and processors without the estimate take the exact quotient.
inline float reciprocalLength(float len2) {
#if defined(__SSE__)
    if (len2 >= 1e-30f && len2 <= 1e30f) {
        const float y = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(len2)));
        return y * (1.5f - 0.5f * len2 * y * y);
    }
#endif
    return 1.0f / std::sqrt(len2);
}

// v at length 1 (to that error), or v itself when its length is 0, as Point3D::normalize leaves it.
inline Point3D unitOrSame(const Point3D& v) {
    const float len2 = v.dot(v);
    return len2 == 0.0f ? v : v * reciprocalLength(len2);
}

}  // namespace particle_math
