/*
 * Checks the sizes and limits of single vertex elements, then how a description adds them up and
 * compares with another. Two relations are kept apart: equals looks at the formats in order and
 * the combined mask, while operator< also tells apart descriptions that differ in stream or in the
 * order of usages. Code that needs an exact key has to use the ordering, not equals.
 */
#include <gtest/gtest.h>

#include "Renderer/VertexDescription.h"

TEST(VertexElement, SizesFollowTheFormatCode) {
    // Indexed by format code; a 0 marks a code that must be invalid as well as sizeless.
    const int sizes[] = {4, 8, 12, 16, 0, 0, 0, 4, 4, 8, 12, 16, 16, 4, 4, 4, 8, 8, 4, 4, 4};
    for (int code = 0; code <= 20; ++code) {
        VertexElement e("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, code, 0);
        EXPECT_EQ(e.getByteSize(), sizes[code]) << code;
        // Codes 4 to 6 would make the device read past the element.
        EXPECT_EQ(e.isValid(), sizes[code] != 0) << code;
    }
    // 21 is the first code past the table above.
    VertexElement tooHigh("Position", 0, VertexElement::COMPONENT_POSITION, 21, 0);
    EXPECT_FALSE(tooHigh.isValid());
    VertexElement badStream("Position", 0, VertexElement::COMPONENT_POSITION, 2, 4);
    EXPECT_FALSE(badStream.isValid());
}

TEST(VertexElement, GettersReturnOneSharedElement) {
    // Compares pointers, not contents: callers share one element and must not delete it.
    EXPECT_EQ(positionVertexElement(), positionVertexElement());
    EXPECT_EQ(positionVertexElement()->getName(), "Position");
    EXPECT_EQ(texCoordVertexElement()->getFormat(), 3);
    EXPECT_EQ(colorVertexElement()->getComponent(), 0x4);
    EXPECT_EQ(colorVertexElement()->getByteSize(), 16);
}

TEST(VertexDescription, StrideMaskAndRefusedElements) {
    VertexElement texCoord("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, VertexElement::FORMAT_FLOAT2, 0);
    VertexElement narrow("Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_UBYTE3N, 0);
    VertexDescription d;
    EXPECT_TRUE(d.addElement(positionVertexElement()));
    EXPECT_TRUE(d.addElement(&texCoord));
    // A refused element, like the null one below, leaves stride, mask and list as they were.
    EXPECT_FALSE(d.addElement(&narrow));
    EXPECT_FALSE(d.addElement(nullptr));
    // The two-float texture coordinate takes 8 bytes and the position the other 12. Their mask
    // bits 0x10 and 0x1 combine to 0x11.
    EXPECT_EQ(d.getStride(), 20);
    EXPECT_EQ(d.getComponentMask(), 0x11);
    EXPECT_EQ(d.getElements().size(), 2u);
}

TEST(VertexDescription, EqualityAndOrdering) {
    VertexElement f2("TexCoord", 0, 0x10, VertexElement::FORMAT_FLOAT2, 0);
    VertexElement f3("Normal", 0, 0x2, VertexElement::FORMAT_FLOAT3, 0);
    VertexElement f2b("TexCoord", 1, 0x20, VertexElement::FORMAT_FLOAT2, 0);
    VertexElement f2c("TexCoord", 0, 0x30, VertexElement::FORMAT_FLOAT2, 0);
    VertexElement binormal("Binormal", 0, 0x8000, VertexElement::FORMAT_FLOAT3, 0);
    VertexElement f2Stream1("TexCoord", 0, 0x10, VertexElement::FORMAT_FLOAT2, 1);

    VertexDescription a, b;
    a.addElement(&f2);
    a.addElement(&f3);
    b.addElement(&f3);
    b.addElement(&f2);
    // The same two elements in another order put the formats at other offsets, so the layouts
    // differ.
    EXPECT_FALSE(a.equals(b));

    // Bits 0x10|0x20 and 0x30|0 give the same mask: equal for equals.
    VertexDescription c, d;
    c.addElement(&f2);
    c.addElement(&f2b);
    d.addElement(&f2c);
    d.addElement(&f2);
    EXPECT_TRUE(c.equals(d));

    VertexDescription s0, s1;
    s0.addElement(&f2);
    s1.addElement(&f2Stream1);
    EXPECT_TRUE(s0.equals(s1));
    // Which one comes first does not matter, only that the ordering separates them; equals, just
    // above, does not.
    EXPECT_TRUE(s0 < s1 || s1 < s0);

    // Same formats and mask, usages in another order: never equivalent.
    VertexDescription nb, bn;
    nb.addElement(&f3);
    nb.addElement(&binormal);
    bn.addElement(&binormal);
    bn.addElement(&f3);
    EXPECT_TRUE(nb < bn || bn < nb);

    VertexDescription a2;
    a2.addElement(&f2);
    a2.addElement(&f3);
    // Neither is less than the other, which is how an ordered container recognises the same key.
    EXPECT_FALSE(a < a2);
    EXPECT_FALSE(a2 < a);
}
