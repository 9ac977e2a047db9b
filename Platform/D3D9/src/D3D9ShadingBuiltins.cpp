// The reference shading of the internal effects (the batcher's primitives,
// its own effect and the full-screen blits): each routine does what its
// pass's GLSL does, reading the same parameters.
#include "D3D9ShadingBuiltins.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace d3d9 {

namespace {

// Rows of the vertex attribute array that the vertex routines below read; each row holds four
// floats.
constexpr int kPosition = 0;
constexpr int kColour = 4;
constexpr int kTexcoord = 6;

// v·M, Direct3D's row-vector product, with M's rows in four registers.
void transform(const float* m, float x, float y, float z, float w, float out[4]) {
    // The fourth row is scaled by w, so with w = 1 it acts as a translation: out[0] gains m[12].
    // The matrix is read throughout the loop, so out must not overlap m.
    for (int j = 0; j < 4; ++j) out[j] = x * m[j] + y * m[4 + j] + z * m[8 + j] + w * m[12 + j];
}

float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
    return t * t * (3.f - 2.f * t);
}

void copy4(float* to, const float* from) { std::memcpy(to, from, 4 * sizeof(float)); }

// ---- Primitives: parameter slots in the order of each entry's list ----

// Slots: ModelViewProjectionMatrix, DiffuseColor.
void tintedColourVertex(const ShadingInputs& in, const float (*a)[4], ShadingVertexOut& out) {
    const float* tint = in.parameter(1);
    // The tint is applied per vertex, so firstVaryingPixel only has to pass on the interpolated
    // product.
    for (int c = 0; c < 4; ++c) out.varyings[0][c] = a[kColour][c] * tint[c];
    transform(in.parameter(0), a[kPosition][0], a[kPosition][1], a[kPosition][2], 1.f, out.position);
}

// Slots: ModelViewProjectionMatrix.
void vertexColourVertex(const ShadingInputs& in, const float (*a)[4], ShadingVertexOut& out) {
    copy4(out.varyings[0], a[kColour]);
    transform(in.parameter(0), a[kPosition][0], a[kPosition][1], a[kPosition][2], 1.f, out.position);
}

// Shared by the tinted and the vertex-coloured entries, which both leave their finished colour in
// varying 0.
bool firstVaryingPixel(const ShadingInputs&, const float (*v)[4], float colour[4]) {
    copy4(colour, v[0]);
    return true;
}

// Slots: ModelViewProjectionMatrix, gColorMul, tex0Sampler.
void spriteVertex(const ShadingInputs& in, const float (*a)[4], ShadingVertexOut& out) {
    copy4(out.varyings[0], a[kColour]);
    out.varyings[1][0] = a[kTexcoord][0];
    out.varyings[1][1] = a[kTexcoord][1];
    transform(in.parameter(0), a[kPosition][0], a[kPosition][1], a[kPosition][2], 1.f, out.position);
}
bool spritePixel(const ShadingInputs& in, const float (*v)[4], float colour[4]) {
    float texel[4];
    // Slot 2 is the sampler; the second argument is the index of the varying that u and v are
    // taken from, here 1 because varying 0 holds the colour.
    in.sample(2, 1, v[1][0], v[1][1], texel);
    const float* mul = in.parameter(1);
    for (int c = 0; c < 4; ++c) colour[c] = texel[c] * v[0][c] * mul[c];
    return true;
}

// Anti-aliased 2-D, both effects. Slots: ModelViewProjectionMatrix, gZ, gTexTrans, gColorMul, gColorAdd, then
// either tex0Sampler (the primitives' effect) or gMagFilter, gTex0Linear, gTex0Point (the batcher's own).
void colourAAVertex(const ShadingInputs& in, const float (*a)[4], ShadingVertexOut& out) {
    // Varying 0 keeps the untouched coordinates for the texture read. Varying 1 takes them through
    // gTexTrans, and colourAAFinish measures the edge fade from its second component.
    out.varyings[0][0] = a[kTexcoord][0];
    out.varyings[0][1] = a[kTexcoord][1];
    transform(in.parameter(2), a[kTexcoord][0], a[kTexcoord][1], 0.f, 1.f, out.varyings[1]);
    float p[4];
    transform(in.parameter(0), a[kPosition][0], a[kPosition][1], 0.f, 1.f, p);
    out.position[0] = p[0];
    out.position[1] = p[1];
    // Depth comes from gZ alone, and p[2] is dropped. Multiplying by w cancels the later division
    // by w, so the depth after it is the clamped gZ.
    out.position[2] = std::clamp(in.parameter(1)[0], 0.f, 1.f) * p[3];
    out.position[3] = p[3];
}
void colourAAFinish(const ShadingInputs& in, const float (*v)[4], const float texel[4], float colour[4]) {
    // Distance from the centre line, 0 at v = 0.5 and 1 at v = 0 or 1. Coverage is full from 0.25
    // to 0.75 and then falls: at v = 0.875 across is 0.75 and coverage 0.5.
    const float across = std::abs(v[1][1] - 0.5f) * 2.f;
    const float coverage = 1.f - smoothstep(0.5f, 1.f, across);
    const float* mul = in.parameter(3);
    const float* add = in.parameter(4);
    // Clamping comes before the fade. An alpha of 2 becomes 1 and then 0.5 at half coverage;
    // clamped afterwards it would stay 1 and the edge would not soften.
    for (int c = 0; c < 4; ++c) colour[c] = std::clamp(add[c] + mul[c] * texel[c], 0.f, 1.f);
    // Only alpha carries the fade; red, green and blue keep their full value.
    colour[3] *= coverage;
}
bool primitivesColourAAPixel(const ShadingInputs& in, const float (*v)[4], float colour[4]) {
    float texel[4];
    in.sample(5, 0, v[0][0], v[0][1], texel);
    colourAAFinish(in, v, texel, colour);
    return true;
}
bool batcherColourAAPixel(const ShadingInputs& in, const float (*v)[4], float colour[4]) {
    float texel[4];
    // The filter is chosen by slot: above 0.5 gMagFilter picks the linear sampler in slot 6,
    // otherwise the point sampler in slot 7. One of the two is read per pixel.
    in.sample(in.parameter(5)[0] > 0.5f ? 6 : 7, 0, v[0][0], v[0][1], texel);
    colourAAFinish(in, v, texel, colour);
    return true;
}

// Slots: ModelViewProjectionMatrix, BoundMinPos, BoundMaxPos, DiffuseColor.
void scaledBoxVertex(const ShadingInputs& in, const float (*a)[4], ShadingVertexOut& out) {
    const float* low = in.parameter(1);
    const float* high = in.parameter(2);
    float p[3];
    // Position is a fraction of the way between the bounds on each axis: with low 2 and high 6, a
    // position of 0.25 lands on 3.
    for (int c = 0; c < 3; ++c) p[c] = low[c] + (high[c] - low[c]) * a[kPosition][c];
    transform(in.parameter(0), p[0], p[1], p[2], 1.f, out.position);
}
// The colour is the same over the whole box, which is why this entry is registered with no
// varyings.
bool scaledBoxPixel(const ShadingInputs& in, const float (*)[4], float colour[4]) {
    copy4(colour, in.parameter(3));
    return true;
}

// Slots: ModelViewProjectionMatrix, PlaneCenter, PlaneSize, tex0Sampler.
void plainTexturedVertex(const ShadingInputs& in, const float (*a)[4], ShadingVertexOut& out) {
    out.varyings[0][0] = a[kTexcoord][0];
    out.varyings[0][1] = a[kTexcoord][1];
    const float* centre = in.parameter(1);
    const float* size = in.parameter(2);
    // The position is scaled by the size about the centre: centre 10, size 4 and position 0.5 give
    // 12. Depth is the centre's alone, so the vertex's own z has no effect.
    transform(in.parameter(0), centre[0] + a[kPosition][0] * size[0], centre[1] + a[kPosition][1] * size[1], centre[2],
              1.f, out.position);
}
bool plainTexturedPixel(const ShadingInputs& in, const float (*v)[4], float colour[4]) {
    in.sample(3, 0, v[0][0], v[0][1], colour);
    return true;
}

// ---- Full-screen blits. Slots: ViewportRegion, the sampler, HALF_PIXEL_OFFSET ----

void quadVertex(const ShadingInputs& in, const float (*a)[4], ShadingVertexOut& out) {
    const float* region = in.parameter(0);
    const float* half = in.parameter(2);
    // The region is an origin in its first two components and an extent in the last two. An origin
    // of 0.25 and extent of 0.5 map coordinates 0 to 1 onto 0.25 to 0.75, before the half-pixel
    // shift.
    out.varyings[0][0] = region[0] + a[kTexcoord][0] * region[2] + half[0];
    out.varyings[0][1] = region[1] + a[kTexcoord][1] * region[3] + half[1];
    // The position is passed through without a matrix and with w = 1, so the vertices must already
    // be in clip space.
    out.position[0] = a[kPosition][0];
    out.position[1] = a[kPosition][1];
    out.position[2] = 0.f;
    out.position[3] = 1.f;
}
bool quadPixel(const ShadingInputs& in, const float (*v)[4], float colour[4]) {
    in.sample(1, 0, v[0][0], v[0][1], colour);
    return true;
}
bool quadMaskedPixel(const ShadingInputs& in, const float (*v)[4], float colour[4]) {
    in.sample(1, 0, v[0][0], v[0][1], colour);
    // Returns false where the sampled alpha is zero, the one pixel routine here that can do so.
    // The colour has been written by then, so the caller has to look at the result.
    return colour[3] > 0.f;
}
bool quadDepthPixel(const ShadingInputs& in, const float (*v)[4], float colour[4]) {
    float texel[4];
    in.sample(1, 0, v[0][0], v[0][1], texel);
    // Only the red channel of the depth texture is used; it is spread over the colour as an opaque
    // grey.
    colour[0] = colour[1] = colour[2] = texel[0];
    colour[3] = 1.f;
    return true;
}

// ---- The batcher's blit. Slots: ModelViewProjectionMatrix, gColorMul, gColorAdd, gMagFilter, gTex0Linear,
// gTex0Point ----

void blitVertex(const ShadingInputs& in, const float (*a)[4], ShadingVertexOut& out) {
    out.varyings[0][0] = a[kTexcoord][0];
    out.varyings[0][1] = a[kTexcoord][1];
    transform(in.parameter(0), a[kPosition][0], a[kPosition][1], a[kPosition][2], 1.f, out.position);
}
bool blitPixel(const ShadingInputs& in, const float (*v)[4], float colour[4]) {
    float texel[4];
    // The same choice as in batcherColourAAPixel, but this list has no gZ or gTexTrans, so the
    // filter and samplers sit two slots lower.
    in.sample(in.parameter(3)[0] > 0.5f ? 4 : 5, 0, v[0][0], v[0][1], texel);
    const float* mul = in.parameter(1);
    const float* add = in.parameter(2);
    // The result is left unclamped here, unlike in guiQuadPixel.
    for (int c = 0; c < 4; ++c) colour[c] = texel[c] * mul[c] + add[c];
    return true;
}

// The GUI's quads. Slots: ModelViewProjectionMatrix, gZ, gTexTrans,
// gColorMul, gColorAdd, gMagFilter, gTex0Linear, gTex0Point.
void guiQuadVertex(const ShadingInputs& in, const float (*a)[4], ShadingVertexOut& out) {
    float uv[4];
    // With z = 1 and w = 0 the third row of gTexTrans supplies the offset, so u becomes u * m[0] +
    // v * m[4] + m[8]. colourAAVertex passes 0 and 1 instead and takes its offset from the fourth
    // row.
    transform(in.parameter(2), a[kTexcoord][0], a[kTexcoord][1], 1.f, 0.f, uv);
    out.varyings[0][0] = uv[0];
    out.varyings[0][1] = uv[1];
    float p[4];
    transform(in.parameter(0), a[kPosition][0], a[kPosition][1], a[kPosition][2], 1.f, p);
    out.position[0] = p[0];
    out.position[1] = p[1];
    // Depth is set from gZ as in colourAAVertex; the vertex's z still affects x, y and w through
    // the matrix.
    out.position[2] = std::clamp(in.parameter(1)[0], 0.f, 1.f) * p[3];
    out.position[3] = p[3];
}
bool guiQuadPixel(const ShadingInputs& in, const float (*v)[4], float colour[4]) {
    float texel[4];
    in.sample(in.parameter(5)[0] > 0.5f ? 6 : 7, 0, v[0][0], v[0][1], texel);
    const float* mul = in.parameter(3);
    const float* add = in.parameter(4);
    for (int c = 0; c < 4; ++c) colour[c] = std::clamp(texel[c] * mul[c] + add[c], 0.f, 1.f);
    return true;
}

}  // namespace

void addInternalShading(std::map<std::string, std::shared_ptr<const ShadingRoutines>>& registry) {
    // The position of a name in the list is the slot number that the routines pass to parameter
    // and sample, so a list and its routines have to be changed together. The varying count must
    // cover the highest varying that the vertex routine writes.
    auto add = [&registry](const char* name, ShadingVertexRoutine vertex, ShadingPixelRoutine pixel, int varyings,
                           std::vector<std::string> parameters) {
        auto routines = std::make_shared<ShadingRoutines>();
        routines->vertex = vertex;
        routines->pixel = pixel;
        routines->varyingCount = varyings;
        routines->parameters = std::move(parameters);
        // Assignment, not insertion: a name that is already in the map is overwritten.
        registry[name] = std::move(routines);
    };
    add("PrimitivesTintedColour", tintedColourVertex, firstVaryingPixel, 1,
        {"ModelViewProjectionMatrix", "DiffuseColor"});
    add("PrimitivesVertexColour", vertexColourVertex, firstVaryingPixel, 1, {"ModelViewProjectionMatrix"});
    add("PrimitivesSprite", spriteVertex, spritePixel, 2, {"ModelViewProjectionMatrix", "gColorMul", "tex0Sampler"});
    add("PrimitivesColourAA", colourAAVertex, primitivesColourAAPixel, 2,
        {"ModelViewProjectionMatrix", "gZ", "gTexTrans", "gColorMul", "gColorAdd", "tex0Sampler"});
    add("PrimitivesScaledUnitBox", scaledBoxVertex, scaledBoxPixel, 0,
        {"ModelViewProjectionMatrix", "BoundMinPos", "BoundMaxPos", "DiffuseColor"});
    add("PrimitivesPlainTextured", plainTexturedVertex, plainTexturedPixel, 1,
        {"ModelViewProjectionMatrix", "PlaneCenter", "PlaneSize", "tex0Sampler"});
    // The point and linear variants run the same routines and differ only in the sampler named in
    // slot 1.
    add("QuadBlitPoint", quadVertex, quadPixel, 1, {"ViewportRegion", "screenPoint", "HALF_PIXEL_OFFSET"});
    add("QuadBlitLinear", quadVertex, quadPixel, 1, {"ViewportRegion", "screenLinear", "HALF_PIXEL_OFFSET"});
    add("QuadBlitPointMasked", quadVertex, quadMaskedPixel, 1, {"ViewportRegion", "screenPoint", "HALF_PIXEL_OFFSET"});
    add("QuadBlitLinearMasked", quadVertex, quadMaskedPixel, 1,
        {"ViewportRegion", "screenLinear", "HALF_PIXEL_OFFSET"});
    add("QuadBlitDepth", quadVertex, quadDepthPixel, 1, {"ViewportRegion", "depthPoint", "HALF_PIXEL_OFFSET"});
    // The first five names must match those of PrimitivesColourAA, because colourAAVertex and
    // colourAAFinish serve both entries and read slots 0 to 4.
    add("BatcherColourAA", colourAAVertex, batcherColourAAPixel, 2,
        {"ModelViewProjectionMatrix", "gZ", "gTexTrans", "gColorMul", "gColorAdd", "gMagFilter", "gTex0Linear",
         "gTex0Point"});
    add("GuiQuad", guiQuadVertex, guiQuadPixel, 1,
        {"ModelViewProjectionMatrix", "gZ", "gTexTrans", "gColorMul", "gColorAdd", "gMagFilter", "gTex0Linear",
         "gTex0Point"});
    add("BatcherBlit", blitVertex, blitPixel, 1,
        {"ModelViewProjectionMatrix", "gColorMul", "gColorAdd", "gMagFilter", "gTex0Linear", "gTex0Point"});
}

}  // namespace d3d9
}  // namespace platform
