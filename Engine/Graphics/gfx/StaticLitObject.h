// A lit object that also carries baked per-vertex lighting: the mesh instance
// whose chunks the static-light techniques draw. The techniques see only this
// interface (void parameter 0 of the chunk points at the object as a
// LitObject), so the engine core never includes the mesh library.
#pragma once

#include "Kernel/ref_ptr.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/gfx/LightListCache.h"

class StaticLitObject : public LitObject {
public:
    // The baked light buffer, four bytes a vertex, drawn as the second vertex
    // stream; empty when the object has none.
    virtual ref_ptr<VertexBuffer> getStaticLightingBuffer() const = 0;

protected:
    ~StaticLitObject() = default;
};
