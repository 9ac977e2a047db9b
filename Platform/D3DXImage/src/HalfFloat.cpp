/*
 * Converts between 32-bit floats and 16-bit half floats using integer operations on the bit
 * patterns, so no floating-point arithmetic takes part. Narrowing rounds to nearest, with ties
 * going to the even value, and widening is exact. The array versions apply the single-value
 * functions element by element and do nothing for a count of zero.
 */
#include "d3dximage/HalfFloat.h"

#include <cstring>

namespace d3dximage {

uint16_t floatToHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    uint32_t mantissa = bits & 0x7FFFFFu;

    if (exponent == 0xFF) {
        // Keep NaN a NaN even when its payload lies in the dropped bits.
        if (mantissa == 0) return uint16_t(sign | 0x7C00u);
        uint16_t payload = uint16_t(mantissa >> 13);
        return uint16_t(sign | 0x7C00u | (payload ? payload : 1u));
    }
    const int halfExponent = int(exponent) - 127 + 15;
    if (halfExponent >= 31) return uint16_t(sign | 0x7C00u);
    if (halfExponent <= 0) {
        // Below this exponent the value is under half the smallest subnormal, 2^-24, so it rounds
        // to a signed zero.
        if (halfExponent < -10) return sign;
        mantissa |= 0x800000u;
        // The implicit leading one is now explicit, and the shift puts the value in units of
        // 2^-24. For 2^-24 itself, halfExponent is -9, the shift is 23 and 0x800000 becomes 1.
        const int shift = 14 - halfExponent;
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1);
        const uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1u))) ++half;
        return uint16_t(sign | half);
    }
    uint32_t half = (uint32_t(halfExponent) << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1FFFu;
    // A carry out of the mantissa steps the exponent, up to infinity, as it should.
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;
    return uint16_t(sign | half);
}

float halfToFloat(uint16_t half) {
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    uint32_t exponent = (half >> 10) & 0x1Fu;
    uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 0x1F) {
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // Shifts a subnormal up until its leading one reaches bit 10, counting the steps.
            // Mantissa 1 takes ten shifts, leaving e at 9 and a float exponent of 103, which is
            // 2^-24.
            int e = -1;
            do {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400u) == 0);
            bits = sign | (uint32_t(127 - 15 - e) << 23) | ((mantissa & 0x3FFu) << 13);
        }
    } else {
        bits = sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
    }
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void floatToHalfArray(uint16_t* out, const float* in, size_t count) {
    for (size_t i = 0; i < count; ++i) out[i] = floatToHalf(in[i]);
}

void halfToFloatArray(float* out, const uint16_t* in, size_t count) {
    for (size_t i = 0; i < count; ++i) out[i] = halfToFloat(in[i]);
}

}  // namespace d3dximage
