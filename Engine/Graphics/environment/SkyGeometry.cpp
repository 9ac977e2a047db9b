/*
 * Creates the strip buffers and vertex layouts for both skies and draws whichever sun the
 * environment's sky mode selects. renderSkySun asks the current dome or box to draw; that object
 * passes its position, size and colour to drawSun. There the values go to the sun technique
 * through its static members before the effect begins, and the camera's translation is removed for
 * the draw and then put back.
 */
#include "Graphics/environment/SkyGeometry.h"

#include <cmath>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectParams.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "Renderer/EffectRegistry.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyBox.h"
#include "Graphics/environment/SkyDome.h"
#include "Graphics/gfx/techniques/environment/SunTechnique.h"

namespace sky_geometry {
namespace {
constexpr int kSunQuadFloats = 7;
// Corner offset in the first two, texture coordinate in the last two.
const float kSunCorners[4][4] = {{1, 1, 1, 1}, {-1, 1, 0, 1}, {1, -1, 1, 0}, {-1, -1, 0, 0}};

// Both layouts share this element. Function statics are built on first use and live until the
// program ends, so the addresses given to addElement, and the layout pointers returned below, do
// not dangle.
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

// Every failure gives an empty pointer, so callers must test the result before locking. The layout
// is set before Allocate, which is told only the number of vertices.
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
        // Skips the three position floats of each vertex: vertex 2 begins at float 14, so its
        // corner data fills floats 17 to 20. Five vertices are allocated, but only these four are
        // filled and drawn.
        for (int c = 0; c < 4; ++c) out[v * kSunQuadFloats + 3 + c] = kSunCorners[v][c];
    }
    quad->UnlockVertices();
    quad->Upload(false);
    return quad;
}

constexpr float kHalfPi = 1.57079633f;

// Checks the sky object of the active mode only: in dome mode an existing sky box does not count.
bool sunWillShow() {
    const Environment* environment = Environment::InstancePtr();
    if (!environment || !environment->RenderSun() || !gfx::GetEffect(SunEffect::kName)) return false;
    return environment->GetSkyRenderMode() == Environment::SKY_DOME ? Sky::SkyDome::current() != nullptr
                                                                    : Sky::SkyBox::current() != nullptr;
}

bool renderSkySun() {
    // The calls below use the environment and the current sky without testing them again; this
    // check is what makes those pointers non-null.
    if (!sunWillShow()) return false;
    if (Environment::InstancePtr()->GetSkyRenderMode() == Environment::SKY_DOME)
        Sky::SkyDome::current()->RenderSun();
    else
        Sky::SkyBox::current()->RenderSun();
    return true;
}

void drawSun(Effect* sunEffect, VertexBuffer* quad, const Point3D& position, float size, Point3D& sunColour) {
    Environment* environment = Environment::InstancePtr();
    // Leaves before any shared state is touched, so the technique's values and the camera remain
    // as they were.
    if (!sunEffect || !quad || !environment) return;
    const float night = environment->getAtmosphere()->getNightFactor();
    SunTechnique::sun_position_ = position;
    SunTechnique::sun_size_ = size;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const matrix_t* camera = renderer ? renderer->getCameraMatrix() : nullptr;
    matrix_t saved;
    if (camera) {
        // The matrix is copied, not just pointed to, because setCameraMatrix is about to replace
        // it and the old values are needed at the end.
        saved = *camera;
        matrix_t centred = saved;
        // With the translation gone, a sun 1000 units from the origin keeps its direction however
        // far the camera travels.
        centred.setTrans(0.0f, 0.0f, 0.0f);
        renderer->setCameraMatrix(&centred);
    }
    float theta = 0.0f, phi = 0.0f;
    environment->GetSunAngles(theta, phi);
    // Theta counts from straight up, so at half pi or more the sun is down and its colour is
    // black.
    SunTechnique::sun_color_ =
        theta < kHalfPi ? environment->GetSunFlareColor() * environment->GetDiffuseColor() : Point3D(0.0f, 0.0f, 0.0f);
    if (sunEffect->Begin(0)) {
        sunEffect->FillBuffer(nullptr, EffectParams());
        // A black sun, or one off the view, adds nothing to its mask: the technique clears the mask instead.
        if (!SunTechnique::sunIsBlack() && !SunTechnique::mask_empty_) {
            quad->SetComponentMask(VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0);
            quad->drawRange(0, 4);
        }
        // Writes into the caller's own member: a night factor of 0.25 gives 0.75 in each channel.
        // From 0.99 upwards the previous colour stays.
        if (night < 0.99f) sunColour = Point3D(1.0f - night, 1.0f - night, 1.0f - night);
        sunEffect->End();
    }
    // Outside the Begin branch, so the camera is restored even when the effect did not start.
    if (camera) renderer->setCameraMatrix(&saved);
}

}  // namespace sky_geometry
