// A vertex layout: the ordered elements of one vertex, its stride and the
// mask of its components. Descriptions are values that point at shared
// elements; equal descriptions share one device declaration.
#pragma once

#include <vector>

#include "Renderer/VertexElement.h"

class VertexDescription {
public:
    VertexDescription() = default;

    // Appends the element in vertex order; an invalid element is refused and
    // reported, leaving the description as it was. False when refused.
    bool addElement(const VertexElement* element);

    // Same mask, stride, count and, in order, the same format codes.
    bool equals(const VertexDescription& other) const;
    // The declaration cache's order: mask, stride, count, then per element the
    // format code, the stream and the component bit, so layouts whose usages
    // lie in another order never share a declaration.
    bool operator<(const VertexDescription& other) const;

    const std::vector<const VertexElement*>& getElements() const { return elements_; }
    int getStride() const { return stride_; }
    int getComponentMask() const { return component_mask_; }

private:
    std::vector<const VertexElement*> elements_;
    int stride_ = 0;
    int component_mask_ = 0;
};

// "Position" then "TexCoord" with two floats: the layout of the full-screen rectangle.
const VertexDescription* positionTexCoordVertexDescription();
