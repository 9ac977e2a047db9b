/*
 * Builds the vertex layouts that involve a second stream out of three shared elements: a position,
 * a normal and a colour. The stream layouts hold just these, while the declaration layouts first
 * take over a mesh layout and then add them. Each layout is a function-local static, built on the
 * first call and returned by reference, so callers can keep its address.
 */
#include "Asset/ms3d/M3DBaseLayouts.h"

#include "Asset/ms3d/M3DVertexLayouts.h"

namespace {

constexpr int kSecondStream = 1;

// The element is static so that the address passed to addElement stays valid after the layout has
// been built.
const VertexElement& morphPosition() {
    static const VertexElement e("Position", 1, VertexElement::COMPONENT_POSITION2, VertexElement::FORMAT_FLOAT3,
                                 kSecondStream);
    return e;
}

const VertexElement& morphNormal() {
    static const VertexElement e("Normal", 1, VertexElement::COMPONENT_NORMAL2, VertexElement::FORMAT_FLOAT3,
                                 kSecondStream);
    return e;
}

const VertexElement& lightingColour() {
    static const VertexElement e("Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_COLOR,
                                 kSecondStream);
    return e;
}

// Passes on the base's elements in their order, so whatever is added afterwards follows those of
// the mesh layout.
VertexDescription copyOf(const VertexDescription& base) {
    VertexDescription d;
    for (const VertexElement* e : base.getElements()) d.addElement(e);
    return d;
}

}  // namespace

const VertexDescription& morphStreamVertexDescription() {
    static const VertexDescription d = [] {
        VertexDescription v;
        v.addElement(&morphPosition());
        v.addElement(&morphNormal());
        return v;
    }();
    return d;
}

const VertexDescription& morphDeclarationVertexDescription() {
    static const VertexDescription d = [] {
        VertexDescription v = copyOf(meshVertexDescription());
        v.addElement(&morphPosition());
        v.addElement(&morphNormal());
        return v;
    }();
    return d;
}

const VertexDescription& coloredMorphDeclarationVertexDescription() {
    static const VertexDescription d = [] {
        VertexDescription v = copyOf(coloredMeshVertexDescription());
        v.addElement(&morphPosition());
        v.addElement(&morphNormal());
        return v;
    }();
    return d;
}

const VertexDescription& lightingStreamVertexDescription() {
    static const VertexDescription d = [] {
        VertexDescription v;
        v.addElement(&lightingColour());
        return v;
    }();
    return d;
}

const VertexDescription& lightingDeclarationVertexDescription() {
    static const VertexDescription d = [] {
        VertexDescription v = copyOf(meshVertexDescription());
        v.addElement(&lightingColour());
        return v;
    }();
    return d;
}
