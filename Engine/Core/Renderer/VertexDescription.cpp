/*
 * Builds vertex layouts and compares them in two ways. addElement keeps the stride and mask in
 * step with the element list, and both comparisons look at these totals before they walk the
 * elements. equals ignores the streams and the order of the component bits, while operator< takes
 * both into account, so layouts that equals accepts may still sort apart.
 */
#include "Renderer/VertexDescription.h"

#include "Kernel/Log.h"

bool VertexDescription::addElement(const VertexElement* element) {
    if (element == nullptr || !element->isValid()) {
        LOG_ERROR(Log::GFX, std::string("vertex description refuses the element ") +
                                (element ? "\"" + element->getName() + "\"" : std::string("(null)")));
        return false;
    }
    // Only the pointer is kept, so the element must outlive the description and all its copies.
    elements_.push_back(element);
    stride_ += element->getByteSize();
    component_mask_ |= element->getComponent();
    return true;
}

bool VertexDescription::equals(const VertexDescription& other) const {
    if (component_mask_ != other.component_mask_ || stride_ != other.stride_ ||
        elements_.size() != other.elements_.size()) {
        return false;
    }
    for (size_t i = 0; i < elements_.size(); ++i) {
        if (elements_[i]->getFormat() != other.elements_[i]->getFormat()) return false;
    }
    return true;
}

// The unsigned casts put a mask with its top bit set after the others instead of before them.
bool VertexDescription::operator<(const VertexDescription& other) const {
    const unsigned maskA = static_cast<unsigned>(component_mask_), maskB = static_cast<unsigned>(other.component_mask_);
    if (maskA != maskB) return maskA < maskB;
    if (static_cast<unsigned>(stride_) != static_cast<unsigned>(other.stride_)) {
        return static_cast<unsigned>(stride_) < static_cast<unsigned>(other.stride_);
    }
    if (elements_.size() != other.elements_.size()) return elements_.size() < other.elements_.size();
    for (size_t i = 0; i < elements_.size(); ++i) {
        const VertexElement& a = *elements_[i];
        const VertexElement& b = *other.elements_[i];
        if (a.getFormat() != b.getFormat()) return a.getFormat() < b.getFormat();
        if (static_cast<unsigned>(a.getStream()) != static_cast<unsigned>(b.getStream())) {
            return static_cast<unsigned>(a.getStream()) < static_cast<unsigned>(b.getStream());
        }
        if (static_cast<unsigned>(a.getComponent()) != static_cast<unsigned>(b.getComponent())) {
            return static_cast<unsigned>(a.getComponent()) < static_cast<unsigned>(b.getComponent());
        }
    }
    // Layouts that agree in every key must give false both ways, as an ordered container needs to
    // treat them as the same key.
    return false;
}

// Built once, on the first call; later calls return the same address. The stride is 12 + 8 = 20
// and the mask 0x1 | 0x10 = 0x11.
const VertexDescription* positionTexCoordVertexDescription() {
    static const VertexDescription d = [] {
        VertexDescription v;
        v.addElement(positionVertexElement());
        v.addElement(vertexAttributeTexCoord0Float2());
        return v;
    }();
    return &d;
}
