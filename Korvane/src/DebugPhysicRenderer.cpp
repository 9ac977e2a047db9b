/*
 * Copies the debug lines that PhysX gathers into a vertex buffer and draws them with a line
 * shader. Init creates the buffer, FrameMove refills it and sets line_count_, and renderData draws
 * that many lines, so Init has to run first and FrameMove before any draw that should show new
 * lines. The shader is loaded on the first buildRenderData call. The static instance_ gates Init,
 * FrameMove and renderData, so an object that did not get the claim in its constructor does
 * nothing in them.
 */
#include "Korvane/DebugPhysicRenderer.h"

#include <PxPhysicsAPI.h>

#include <algorithm>

#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Shader.h"
#include "Renderer/ShaderCompilation.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "Scene/EntityFactory.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"

ENTITY_FACTORY_REGISTER(DebugPhysicRenderer)

namespace {
constexpr const char* kVertexBufferName = "DebugRenderer";
constexpr int kDynamicUsage = 1;
constexpr int kMemoryMode = 2;
constexpr unsigned kLinePrimitive = 1;
constexpr float kByteScale = 1.0f / 255.0f;

}  // namespace

DebugPhysicRenderer* DebugPhysicRenderer::instance_ = nullptr;

DebugPhysicRenderer::DebugPhysicRenderer() : AbstractEntity("DebugPhysicRenderer", kRenderStage) {
    if (instance_) {
        LOG_ERROR(Log::PHYSX, "a second debug physics renderer is refused; the first one keeps drawing");
        return;
    }
    instance_ = this;
}

DebugPhysicRenderer::~DebugPhysicRenderer() {
    // A refused second object also ends up here; the test stops it from clearing the claim of the
    // one that draws.
    if (instance_ == this) instance_ = nullptr;
}

void DebugPhysicRenderer::Init(const char*) {
    if (!isTheInstance()) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) {
        LOG_ERROR(Log::PHYSX, "the debug physics renderer has no renderer to draw with");
        return;
    }
    vertices_ = renderer->createVertexBuffer(static_cast<VertexBuffer::EUsage>(kDynamicUsage), kVertexBufferName, false,
                                             kMemoryMode);
    if (!vertices_) return;
    vertices_->SetPrimitive(kLinePrimitive);
    vertices_->setVertexDescription(AbstractPrimitives::positionColour4fLayout());
    vertices_->SetComponentMask(VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_COLOR);
}

bool DebugPhysicRenderer::initShader() {
    // Set before the load, so after a failure buildRenderData does not try again and log the same
    // error each frame.
    shader_tried_ = true;
    shader_ = createShaderFromFile(AbstractRenderer::getCurrentRenderer(), kShaderFolder, kShaderFile, kTechnique, {},
                                   false, AbstractPrimitives::positionColour4fLayout());
    if (!shader_) {
        LOG_ERROR(Log::PHYSX, std::string("the debug line effect ") + kShaderFolder + kShaderFile +
                                  " cannot be loaded; physics lines are not drawn");
        return false;
    }
    view_projection_variable_ = shader_->createVariable("ModelViewProjectionMatrix", view_projection_);
    return true;
}

void DebugPhysicRenderer::FrameMove(const FrameContext&) {
    if (!isTheInstance() || !vertices_) return;
    physx::PxScene* scene = PhysicEngine::getScene();
    if (scene && scene->getVisualizationParameter(physx::PxVisualizationParameter::eSCALE) != 0.0f) {
        Point3D centre;
        if (CameraEngine* cameras = cameraAccess()) {
            if (ref_ptr<AbstractCamera>& camera = cameras->GetViewportCamera(0)) centre = camera->getPosition();
        }
        scene->setVisualizationParameter(physx::PxVisualizationParameter::eCULLING_BOX, 1.0f);
        const physx::PxVec3 c(centre.x, centre.y, centre.z);
        // The extent applies to each axis in both directions: a camera at x = 100 gives a box from
        // x = 40 to x = 160.
        const physx::PxVec3 half(kCullingHalfExtent);
        scene->setVisualizationCullingBox(physx::PxBounds3(c - half, c + half));
        buildRenderData(scene->getRenderBuffer());
    } else {
        // Drops the last lines, which would otherwise stay on screen after the visualisation is
        // switched off.
        vertices_->Allocate(0);
        line_count_ = 0;
    }
}

void DebugPhysicRenderer::lineColour(uint32_t word, float& r, float& g, float& b, float& a) {
    // The bytes in memory order, the first three inverted.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&word);
    // On a little-endian machine the word 0xFF0000FF has the bytes 255, 0, 0, 255 and gives r 0, g
    // 1, b 1, a 1. The fourth byte is not inverted.
    r = 1.0f - bytes[0] * kByteScale;
    g = 1.0f - bytes[1] * kByteScale;
    b = 1.0f - bytes[2] * kByteScale;
    a = bytes[3] * kByteScale;
}

void DebugPhysicRenderer::buildRenderData(const physx::PxRenderBuffer& buffer) {
    if (!vertices_) return;
    if (!shader_ && !shader_tried_) initShader();
    // Lines beyond kMaxLines are dropped, which bounds the buffer at 1,000,000 vertices.
    line_count_ = std::min<unsigned>(buffer.getNbLines(), kMaxLines);
    const int needed = static_cast<int>(2 * line_count_);
    // The buffer only grows here. After a frame of 100 lines, one of 10 lines keeps the 200
    // vertices and fills 20, so the draw range must come from line_count_ and not from the
    // buffer's size.
    if (vertices_->GetNumVertices() < needed) vertices_->Allocate(static_cast<unsigned>(needed));
    if (line_count_ == 0) return;
    auto* out = static_cast<Vertex*>(vertices_->LockVertices("DebugPhysicRenderer::buildRenderData"));
    if (!out) {
        vertices_->UnlockVertices();
        line_count_ = 0;
        return;
    }
    const physx::PxDebugLine* lines = buffer.getLines();
    for (unsigned i = 0; i < line_count_; ++i) {
        float r, g, b, a;
        // Both ends take color1, so each line has one flat colour; color0 is not read.
        lineColour(lines[i].color1, r, g, b, a);
        out[2 * i] = Vertex{lines[i].pos0.x, lines[i].pos0.y, lines[i].pos0.z, r, g, b, a};
        out[2 * i + 1] = Vertex{lines[i].pos1.x, lines[i].pos1.y, lines[i].pos1.z, r, g, b, a};
    }
    vertices_->UnlockVertices();
    vertices_->Upload(false);
}

void DebugPhysicRenderer::renderData() {
    if (!isTheInstance() || !vertices_ || vertices_->GetNumVertices() == 0 || line_count_ == 0 || !shader_) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    const matrix_t* viewProjection = renderer->getViewProjectionMatrix();
    if (viewProjection) {
        view_projection_ = *viewProjection;
    } else {
        for (float& value : view_projection_.m) value = 0.0f;
    }
    if (view_projection_variable_) view_projection_variable_->set(view_projection_);
    shader_->begin(false, 0);
    shader_->commitChanges();
    vertices_->drawRange(0, 2 * line_count_);
    shader_->end();
    ++drawn_frames_;
}
