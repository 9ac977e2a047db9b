// Small shared steps of the avatar techniques: the render mode, the frame
// time, the skinned layout and the joint stream.
#pragma once

#include <cstdint>

class EffectParams;
class GeoChunk;
class VertexBuffer;
class VertexDescription;
struct matrix4_array;

namespace avatar_support {

// True while the graphics engine renders deferred; false without one.
bool rendersDeferred();
// The layout the skinned avatar items load with: a second shared object, as
// empty as the first (the layout comes from the chunk's buffers).
const VertexDescription& skinnedMeshDescription();
// The avatar module passes its joint buffer in the matrix-array slot (with a
// count of 0); it becomes the chunk's second vertex stream. Nothing changes
// without one, or when the slot holds matrices.
void installJointStream(const GeoChunk* chunk, const EffectParams& params);
// The slot value the avatar module sends its joint buffer in.
matrix4_array jointStreamSlot(VertexBuffer* joints);

}  // namespace avatar_support
