// The decal vertex layout and its half-float texture coordinates, the latter
// checked against the processor's own half conversion.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "Graphics/DecalObject.h"
#include "Graphics/gfx/DecalVertexDescription.h"

namespace {

TEST(DecalVertexDescriptionTest, PositionPackedNormalAndHalfTexCoordMakeTwentyBytes) {
    const VertexDescription* layout = decalVertexDescription(true);
    // Requested once at start, so the layout is already there unfilled.
    EXPECT_EQ(decalVertexDescription(false), layout);
    EXPECT_EQ(&DecalObject::vertexDescription(), layout);
    EXPECT_EQ(layout->getStride(), 20);
    EXPECT_EQ(layout->getComponentMask(), 19);
    struct Expected {
        const char* name;
        int format, bytes, component;
    };
    const Expected expected[] = {{"Position", 2, 12, 1}, {"Normal", 7, 4, 2}, {"TexCoord", 15, 4, 16}};
    ASSERT_EQ(layout->getElements().size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const VertexElement* e = layout->getElements()[k];
        EXPECT_EQ(e->getName(), expected[k].name);
        EXPECT_EQ(e->getFormat(), expected[k].format);
        EXPECT_EQ(e->getByteSize(), expected[k].bytes);
        EXPECT_EQ(e->getComponent(), expected[k].component);
    }
    EXPECT_EQ(layout->getElements()[1], vertexAttributeNormalPacked());
    EXPECT_EQ(layout->getElements()[2], vertexAttributeTexCoordPacked());
    // Appending to another description adds the same stride and mask.
    VertexDescription other;
    addDecalVertexAttributes(other);
    EXPECT_EQ(other.getStride(), 20);
    EXPECT_EQ(other.getComponentMask(), 19);
}

__attribute__((target("f16c"))) uint16_t processorHalf(float value) {
    return static_cast<uint16_t>(_cvtss_sh(value, _MM_FROUND_TO_NEAREST_INT));
}

float fromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

TEST(DecalVertexDescriptionTest, HalfFloatsMatchTheProcessorAndSaturateInsteadOfOverflowing) {
    if (!__builtin_cpu_supports("f16c")) GTEST_SKIP() << "the processor has no half conversion";
    // Every 257th float bit pattern up to the half range, both signs: normal,
    // subnormal, and the ties between two halves among them.
    int compared = 0;
    for (uint32_t bits = 0; bits < 0x477ff000u; bits += 257) {
        for (uint32_t sign : {0u, 0x80000000u}) {
            const float value = fromBits(bits | sign);
            ASSERT_EQ(packHalfFloat(value), processorHalf(value)) << value;
            ++compared;
        }
    }
    EXPECT_GT(compared, 9000000);
    // Exact ties round to the even half.
    for (uint32_t half = 0x0400; half < 0x7bff; half += 97) {
        const float tie = fromBits(((half >> 10) + 112u) << 23 | (half & 0x3ffu) << 13 | 0x1000u);
        ASSERT_EQ(packHalfFloat(tie), processorHalf(tie)) << tie;
    }
    // Beyond the half range: the largest finite code, never infinity or NaN.
    for (float big : {65520.0f, 1.0e6f, std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(packHalfFloat(big), 0x7bff) << big;
        EXPECT_EQ(packHalfFloat(-big), 0xfbff) << big;
    }
    EXPECT_EQ(packHalfFloat(std::numeric_limits<float>::quiet_NaN()), 0x7bff);
    EXPECT_EQ(packHalfFloat(65519.0f), processorHalf(65519.0f));
    EXPECT_EQ(processorHalf(65520.0f), 0x7c00);  // where the processor overflows
}

}  // namespace
