#include "Graphics/gfx/techniques/assets/AvatarTechniqueSupport.h"

#include "Renderer/EffectParams.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexDescription.h"
#include "Graphics/GraphicsEngine.h"

namespace avatar_support {

bool rendersDeferred() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    return graphics && graphics->getRenderMode() == RENDER_MODE_DEFERRED;
}

const VertexDescription& skinnedMeshDescription() {
    static const VertexDescription description;
    return description;
}

void installJointStream(const GeoChunk* chunk, const EffectParams& params) {
    if (!chunk) return;
    const matrix4_array& slot = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    // The avatar module marks its joint buffer with a count of 0; a slot holding model matrices is never
    // taken for a vertex buffer.
    if (!slot.matrices_ || slot.count_ != 0) return;
    // The slot carries the joint buffer's address, not matrices; the chunk is the caller's own.
    auto* joints = reinterpret_cast<VertexBuffer*>(const_cast<matrix_t*>(slot.matrices_));
    const_cast<GeoChunk*>(chunk)->setVertices(joints, 1);
}

matrix4_array jointStreamSlot(VertexBuffer* joints) {
    matrix4_array slot;
    slot.matrices_ = reinterpret_cast<const matrix_t*>(joints);
    slot.count_ = 0;
    return slot;
}

}  // namespace avatar_support
