// One attribute of a vertex: its name, data format, component bit, byte size,
// stream and set number. Elements are shared, immutable statics that vertex
// descriptions point at.
#pragma once

#include <string>

class VertexElement {
public:
    // Data formats; the value is the stored code.
    enum EFormat {
        FORMAT_FLOAT1 = 0,
        FORMAT_FLOAT2 = 1,
        FORMAT_FLOAT3 = 2,
        FORMAT_FLOAT4 = 3,
        FORMAT_UBYTE1N = 4,
        FORMAT_UBYTE2N = 5,
        FORMAT_UBYTE3N = 6,
        FORMAT_UBYTE4N = 7,
        FORMAT_SHORT2 = 8,
        FORMAT_INT2 = 9,
        FORMAT_INT3 = 10,
        FORMAT_INT4 = 11,
        FORMAT_COLOR4F = 12,
        FORMAT_COLOR = 13,
        FORMAT_FLOAT1_B = 14,
        FORMAT_HALF2 = 15,
        FORMAT_HALF4 = 16,
        FORMAT_SHORT4N = 17,
        FORMAT_UBYTE4 = 18,
        FORMAT_DEC3N = 19,
        FORMAT_HALF2_RAW = 20,
        NUM_FORMATS
    };
    // Component bits; a description's mask is the OR of its elements' bits.
    enum EComponent {
        COMPONENT_POSITION = 0x1,
        COMPONENT_NORMAL = 0x2,
        COMPONENT_COLOR = 0x4,
        COMPONENT_COLOR2 = 0x8,
        COMPONENT_TEXCOORD0 = 0x10,
        COMPONENT_TEXCOORD1 = 0x20,
        COMPONENT_TEXCOORD2 = 0x40,
        COMPONENT_TEXCOORD3 = 0x80,
        COMPONENT_TEXCOORD4 = 0x100,
        COMPONENT_BLENDWEIGHT = 0x200,
        COMPONENT_TEXCOORD5 = 0x400,
        COMPONENT_BLENDINDICES = 0x800,
        COMPONENT_TEXCOORD6 = 0x1000,
        COMPONENT_TANGENT = 0x2000,
        COMPONENT_BLENDINDICES2 = 0x4000,
        COMPONENT_BINORMAL = 0x8000,
        COMPONENT_TEXCOORD7 = 0x10000,
        COMPONENT_POSITION2 = 0x20000,
        COMPONENT_POSITION3 = 0x40000,
        COMPONENT_POSITION4 = 0x80000,
        COMPONENT_NORMAL2 = 0x100000,
        COMPONENT_NORMAL3 = 0x200000,
        COMPONENT_NORMAL4 = 0x400000,
    };

    // A format code above 20, or one whose device type is wider than the
    // element's bytes (codes 4 to 6), is refused: the element is left invalid
    // with size 0, and descriptions do not take it.
    VertexElement(const std::string& name, int usageIndex, const int& componentBit, const int& formatCode, int stream);

    const std::string& getName() const { return name_; }
    int getFormat() const { return format_; }
    int getComponent() const { return component_; }
    int getByteSize() const { return byte_size_; }
    int getStream() const { return stream_; }
    int getUsageIndex() const { return usage_index_; }
    bool isValid() const { return valid_; }

    // The byte size of a format code; 0 for codes that are not valid.
    static int formatByteSize(int formatCode);

private:
    std::string name_;
    int format_;
    int component_;
    int byte_size_;
    int stream_;
    int usage_index_;
    bool valid_;
};

// The elements of the renderer's own layouts.
const VertexElement* positionVertexElement();
const VertexElement* texCoordVertexElement();
const VertexElement* colorVertexElement();
// Texture-coordinate set 0 as two floats; its component bit is the mask every post effect is built with.
const VertexElement* vertexAttributeTexCoord0Float2();
