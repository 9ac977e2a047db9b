// Which pixels of a deferred view's G-buffer a surface was drawn into, so that the full-screen lights start no
// fragment on the sky (the software rasteriser runs both sides of a fragment program's branches: only a fragment
// never started saves its work). A surface that writes depth leaves it nearer than the far plane; one that does
// not (the cars' glass, a sky box) leaves a mark in the stencil of the target's depth buffer, as the view's
// G-buffer pass marks under every draw whose pass does not opt out. The passes that write depth opt out
// ("StencilEnable = false"): the software rasteriser tests depth late, after the program, for a program that may
// discard while the stencil is written. A full-screen light is then drawn twice, where depth was written and
// where the far plane holds a mark; the second draw only when some draw may have marked since the marking began
// (most views mark nothing: every surface they draw writes depth and opts out), as the device counts its draws
// that could write the stencil, on the CPU, without asking the GPU.
#pragma once

class AbstractRenderTarget;

namespace gbuffer_stencil {

// The value a marked pixel holds in the stencil; a cleared stencil holds 0.
constexpr unsigned kSurfaceMark = 1;

// The parts of the screen a full-screen light is drawn over, one draw each.
enum class Part {
    // Nearer than the far plane: every surface that writes depth.
    kDepthWritten,
    // At the far plane, and marked.
    kMarkedAtFar,
};

// Every draw until endMarking marks the stencil under it, for `target`, bound with its depth buffer just after
// its clear. False, with nothing changed, when that depth buffer keeps no stencil or the target is not the
// device's.
bool beginMarking(AbstractRenderTarget* target);
void endMarking();
// Whether `target`'s depth buffer is bound and holds its last marking: only then may a light be drawn in parts.
bool testable(AbstractRenderTarget* target);
// Within a begun pass whose quad lies on the far plane, just before its draw: the draw reaches `part` only. The
// pass puts back the depth states it sets itself; endTesting puts back the others.
void testPart(Part part);
// Whether a draw of `part` may reach any pixel of the last marked target: kMarkedAtFar only when a draw that could
// write the stencil was carried out since its marking began.
bool mayReach(Part part);
void endTesting();
// The marks are no longer trusted (the target's lighting is done, or it was drawn into without marking).
void forget();

}  // namespace gbuffer_stencil
