#include "Graphics/gfx/DecalVertexDescription.h"

#include <mutex>

#include "d3dximage/HalfFloat.h"

namespace {
std::mutex& layoutMutex() {
    static std::mutex mutex;
    return mutex;
}

// Requested once at program start, so that the layout exists before any
// technique is initialised on another thread.
const VertexDescription* const kRequestedAtStart = decalVertexDescription(true);

constexpr uint16_t kLargestHalf = 0x7bff;
constexpr uint16_t kHalfExponent = 0x7c00;
constexpr uint16_t kHalfSign = 0x8000;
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
        if (description.getElements().empty()) addDecalVertexAttributes(description);
    }
    return &description;
}

uint16_t packHalfFloat(float value) {
    const uint16_t half = d3dximage::floatToHalf(value);
    // Infinity and NaN, all exponent bits set, saturate to the largest finite half with the sign.
    if ((half & kHalfExponent) == kHalfExponent) return static_cast<uint16_t>((half & kHalfSign) | kLargestHalf);
    return half;
}
