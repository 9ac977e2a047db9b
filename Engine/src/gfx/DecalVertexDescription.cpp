/*
 * Builds the one shared vertex layout of decals, position, packed normal and half-float texture
 * coordinates, and converts floats to the 16-bit halves such coordinates use. The layout is filled
 * under a mutex by the first call that asks for it, which a namespace constant makes at program
 * start; later callers receive the same pointer.
 */
#include "Engine/gfx/DecalVertexDescription.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace {
// A function-local static exists from its first use, so the fill during static initialisation
// finds a constructed mutex.
std::mutex& layoutMutex() {
    static std::mutex mutex;
    return mutex;
}

// Requested once at program start, so that the layout exists before any
// technique is initialised on another thread.
const VertexDescription* const kRequestedAtStart = decalVertexDescription(true);

constexpr uint16_t kLargestHalf = 0x7bff;
// Below this a float rounds to a finite half; from it on to infinity.
constexpr float kHalfOverflow = 65520.0f;
constexpr float kSmallestNormalHalf = 6.103515625e-05f;  // 2^-14
constexpr float kSubnormalSteps = 16777216.0f;           // 2^24
}  // namespace

const VertexElement* vertexAttributeNormalPacked() {
    static const VertexElement element("Normal", 0, VertexElement::COMPONENT_NORMAL, VertexElement::FORMAT_UBYTE4N, 0);
    return &element;
}

const VertexElement* vertexAttributeTexCoordPacked() {
    static const VertexElement element("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, VertexElement::FORMAT_HALF2,
                                       0);
    return &element;
}

void addDecalVertexAttributes(VertexDescription& description) {
    description.addElement(positionVertexElement());
    description.addElement(vertexAttributeNormalPacked());
    description.addElement(vertexAttributeTexCoordPacked());
}

const VertexDescription* decalVertexDescription(bool fill) {
    static VertexDescription description;
    if (fill) {
        std::lock_guard<std::mutex> lock(layoutMutex());
        // The emptiness test keeps a repeated fill from appending the three elements again.
        if (description.getElements().empty()) addDecalVertexAttributes(description);
    }
    return &description;
}

uint16_t packHalfFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const auto sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const float magnitude = std::fabs(value);
    // Written as a negated comparison so that NaN lands here too: NaN, infinity and overflow all
    // become the largest finite half, 65504, with the sign kept.
    if (!(magnitude < kHalfOverflow)) return static_cast<uint16_t>(sign | kLargestHalf);
    if (magnitude < kSmallestNormalHalf) {
        // Subnormal halves: steps of 2^-24, nearbyint rounds to even.
        return static_cast<uint16_t>(sign | static_cast<uint16_t>(std::nearbyint(magnitude * kSubnormalSteps)));
    }
    uint32_t m;
    std::memcpy(&m, &magnitude, 4);
    // Moves the exponent from bias 127 to bias 15: 1.0f has 127, which becomes 15 and gives the
    // half 0x3c00.
    const uint32_t exponent = ((m >> 23) & 0xffu) - 127u + 15u;
    const uint32_t mantissa = m & 0x7fffffu;
    uint32_t half = (exponent << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1fffu;
    // Rounds to nearest, ties to even. A carry out of the mantissa correctly raises the exponent,
    // and the kHalfOverflow test above keeps it from reaching infinity.
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;
    return static_cast<uint16_t>(sign | half);
}
