/*
 * Builds the vertex layouts for asset meshes and finds one by its component mask. The layouts
 * share one set of element objects and the same leading elements, and two of them append their
 * own. Everything is created on first use and lives until the program ends, so callers may keep
 * the references and pointers.
 */
#include "Asset/ms3d/M3DVertexLayouts.h"

#include <cstdint>

namespace {

// The index must be 0 to 5 and is not checked. Function-local statics give the elements fixed
// addresses, which the layouts are handed as pointers.
const VertexElement& element(int which) {
    static const VertexElement normal("Normal", 0, VertexElement::COMPONENT_NORMAL, VertexElement::FORMAT_FLOAT3, 0);
    static const VertexElement tangent("Tangent", 0, VertexElement::COMPONENT_TANGENT, VertexElement::FORMAT_FLOAT4, 0);
    static const VertexElement texCoord("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, VertexElement::FORMAT_HALF2,
                                        0);
    static const VertexElement colour("Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_COLOR, 0);
    static const VertexElement weights("BLENDWEIGHT", 0, VertexElement::COMPONENT_BLENDWEIGHT,
                                       VertexElement::FORMAT_FLOAT4, 0);
    static const VertexElement bones("BLENDINDICES", 0, VertexElement::COMPONENT_BLENDINDICES,
                                     VertexElement::FORMAT_UBYTE4, 0);
    static const VertexElement* all[] = {&normal, &tangent, &texCoord, &colour, &weights, &bones};
    return *all[which];
}

void addMeshElements(VertexDescription& d) {
    d.addElement(positionVertexElement());
    d.addElement(&element(0));
    d.addElement(&element(1));
    d.addElement(&element(2));
}

}  // namespace

const VertexDescription& meshVertexDescription() {
    // The lambda runs once, on the first call, and C++ makes that initialisation thread-safe.
    static const VertexDescription d = [] {
        VertexDescription v;
        addMeshElements(v);
        return v;
    }();
    return d;
}

const VertexDescription& coloredMeshVertexDescription() {
    static const VertexDescription d = [] {
        VertexDescription v;
        addMeshElements(v);
        v.addElement(&element(3));
        return v;
    }();
    return d;
}

const VertexDescription& skinnedMeshVertexDescription() {
    static const VertexDescription d = [] {
        VertexDescription v;
        addMeshElements(v);
        // Indices 4 and 5 are the blend weights and bone indices, 16 + 4 = 20 bytes on top of the
        // plain mesh layout.
        v.addElement(&element(4));
        v.addElement(&element(5));
        return v;
    }();
    return d;
}

const VertexDescription* assetLayoutForMask(uint32_t componentMask) {
    const VertexDescription* layouts[] = {&meshVertexDescription(), &coloredMeshVertexDescription(),
                                          &skinnedMeshVertexDescription()};
    for (const VertexDescription* d : layouts) {
        // The masks must be equal. A mask with one component more or less than a layout matches
        // nothing, so a coloured mesh never falls back to the plain layout.
        if (static_cast<uint32_t>(d->getComponentMask()) == componentMask) return d;
    }
    return nullptr;
}
