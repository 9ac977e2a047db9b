/*
 * Builds the vertex layouts and dynamic triangle-strip buffers for the sky, and fills in the sun
 * quad's corners. buildSunQuad gets its buffer from createStrip with the texture-coordinate
 * layout, so its float offsets depend on that layout.
 */
#include "Engine/environment/SkyGeometry.h"

#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/VertexBuffer.h"
#include "Core/Renderer/VertexDescription.h"
#include "Core/Renderer/VertexElement.h"

namespace sky_geometry {
namespace {
// Three position floats and four texture-coordinate floats, as in positionTexCoordLayout.
constexpr int kSunQuadFloats = 7;
// Corner offset in the first two, texture coordinate in the last two.
const float kSunCorners[4][4] = {{1, 1, 1, 1}, {-1, 1, 0, 1}, {1, -1, 1, 0}, {-1, -1, 0, 0}};

// Both layouts share this element; being static, it outlives the descriptions that are given its
// address.
const VertexElement& position() {
    static const VertexElement e("Position", 0, VertexElement::COMPONENT_POSITION, VertexElement::FORMAT_FLOAT3, 0);
    return e;
}
}  // namespace

const VertexDescription* positionColourLayout() {
    static const VertexElement colour("Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_FLOAT4, 0);
    static const VertexDescription layout = [] {
        VertexDescription d;
        d.addElement(&position());
        d.addElement(&colour);
        return d;
    }();
    return &layout;
}

const VertexDescription* positionTexCoordLayout() {
    static const VertexElement texCoord("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, VertexElement::FORMAT_FLOAT4,
                                        0);
    static const VertexDescription layout = [] {
        VertexDescription d;
        d.addElement(&position());
        d.addElement(&texCoord);
        return d;
    }();
    return &layout;
}

// Failure at any stage gives an empty pointer, so callers need a single test. The vertices are not
// filled in here.
ref_ptr<VertexBuffer> createStrip(const char* name, const VertexDescription* layout, int vertices) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return {};
    ref_ptr<VertexBuffer> buffer(renderer->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, name, true, 2));
    if (!buffer) return {};
    buffer->setVertexDescription(layout);
    buffer->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLE_STRIP);
    if (!buffer->Allocate(static_cast<unsigned>(vertices))) return {};
    return buffer;
}

ref_ptr<VertexBuffer> buildSunQuad(const char* name) {
    ref_ptr<VertexBuffer> quad = createStrip(name, positionTexCoordLayout(), kSunQuadVertices);
    if (!quad) return {};
    auto* out = static_cast<float*>(quad->LockVertices(name));
    if (!out) return {};
    for (int v = 0; v < 4; ++v) {
        // The 3 skips the position, which is left unwritten. For corner 2, c = 1 the index is 2 x
        // 7 + 3 + 1 = 18, which receives -1. The corners run right, left, right, left, as a strip
        // needs to form two triangles.
        for (int c = 0; c < 4; ++c) out[v * kSunQuadFloats + 3 + c] = kSunCorners[v][c];
    }
    quad->UnlockVertices();
    quad->Upload(false);
    return quad;
}

}  // namespace sky_geometry
