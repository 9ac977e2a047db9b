/*
 * Builds the vertex elements and layouts as function-local statics, so each is constructed on
 * first use and every later call returns the same address. The terrain layout is the exception in
 * how it is filled: it starts empty and gains its elements under a mutex, on request.
 */
#include "Graphics/gfx/TerrainVertexDescription.h"

#include <mutex>

namespace {
constexpr const char* kTexCoord = "TexCoord";

// Filled once, under a lock, so threads asking at start-up see one layout.
std::mutex& layoutMutex() {
    static std::mutex mutex;
    return mutex;
}
}  // namespace

const VertexElement* vertexAttributeTexCoord0Float1() {
    static const VertexElement element(kTexCoord, 0, VertexElement::COMPONENT_TEXCOORD0, VertexElement::FORMAT_FLOAT1,
                                       0);
    return &element;
}

const VertexElement* vertexAttributeTexCoord1Float1() {
    static const VertexElement element(kTexCoord, 1, VertexElement::COMPONENT_TEXCOORD1, VertexElement::FORMAT_FLOAT1,
                                       0);
    return &element;
}

const VertexElement* vertexAttributeTexCoord2Short2() {
    static const VertexElement element(kTexCoord, 2, VertexElement::COMPONENT_TEXCOORD2, VertexElement::FORMAT_SHORT2,
                                       0);
    return &element;
}

const VertexElement* vertexAttributeNormal() {
    static const VertexElement element("Normal", 0, VertexElement::COMPONENT_NORMAL, VertexElement::FORMAT_FLOAT3, 0);
    return &element;
}

void addTerrainVertexAttributes(VertexDescription& description) {
    description.addElement(vertexAttributeTexCoord0Float1());
    description.addElement(vertexAttributeTexCoord1Float1());
    description.addElement(vertexAttributeTexCoord2Short2());
}

// With fill false the caller gets the same object without taking the lock, and it has no elements
// until some call has passed true.
const VertexDescription* terrainVertexDescription(bool fill) {
    static VertexDescription description;
    if (fill) {
        std::lock_guard<std::mutex> lock(layoutMutex());
        // Testing for emptiness inside the lock keeps a second filling call from appending the
        // three elements again.
        if (description.getElements().empty()) addTerrainVertexAttributes(description);
    }
    return &description;
}

const VertexDescription* positionVertexDescription() {
    // The lambda runs inside the static's own thread-safe initialisation, so this layout is
    // complete before anyone sees it and needs no mutex.
    static const VertexDescription description = [] {
        VertexDescription d;
        d.addElement(positionVertexElement());
        return d;
    }();
    return &description;
}
