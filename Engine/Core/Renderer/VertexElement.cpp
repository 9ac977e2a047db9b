/*
 * Sizes and checks vertex attributes and provides the shared ones. The constructor looks up the
 * byte size by format code and marks a bad element invalid instead of throwing. The functions at
 * the end return addresses of local statics, built on first use, so descriptions can keep the
 * pointers.
 */
#include "Renderer/VertexElement.h"

#include "Kernel/Log.h"

namespace {
// Indexed by EFormat, so the order must follow the enum. A code added there without a size here
// would get 0 and be refused.
const int kByteSizes[VertexElement::NUM_FORMATS] = {4, 8, 12, 16, 1, 2, 3, 4, 4, 8, 12, 16, 16, 4, 4, 4, 8, 8, 4, 4, 4};
}

int VertexElement::formatByteSize(int formatCode) {
    if (formatCode < 0 || formatCode >= NUM_FORMATS) return 0;
    return kByteSizes[formatCode];
}

VertexElement::VertexElement(const std::string& name, int usageIndex, const int& componentBit, const int& formatCode,
                             int stream)
    : name_(name),
      format_(formatCode),
      component_(componentBit),
      byte_size_(formatByteSize(formatCode)),
      stream_(stream),
      usage_index_(usageIndex),
      valid_(true) {
    // The device would read four bytes for one to three: past the element.
    const bool narrowerThanItsType =
        formatCode == FORMAT_UBYTE1N || formatCode == FORMAT_UBYTE2N || formatCode == FORMAT_UBYTE3N;
    // A size of 0 means an unknown format code; streams run from 0 to 3.
    if (byte_size_ == 0 || narrowerThanItsType || stream < 0 || stream > 3) {
        LOG_ERROR(Log::GFX, "vertex element \"" + name + "\" refused: format " + std::to_string(formatCode) +
                                ", stream " + std::to_string(stream));
        valid_ = false;
        byte_size_ = 0;
    }
}

const VertexElement* positionVertexElement() {
    static const VertexElement element("Position", 0, VertexElement::COMPONENT_POSITION, VertexElement::FORMAT_FLOAT3,
                                       0);
    return &element;
}

const VertexElement* texCoordVertexElement() {
    static const VertexElement element("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, VertexElement::FORMAT_FLOAT4,
                                       0);
    return &element;
}

const VertexElement* colorVertexElement() {
    static const VertexElement element("Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_COLOR4F, 0);
    return &element;
}

// Has the same name and component bit as texCoordVertexElement but takes 8 bytes instead of 16, so
// the mask alone cannot tell them apart.
const VertexElement* vertexAttributeTexCoord0Float2() {
    static const VertexElement element("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, VertexElement::FORMAT_FLOAT2,
                                       0);
    return &element;
}
