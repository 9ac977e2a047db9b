/*
 * Runs the particle engine from the scene's frame phases and draws the quads that no installed
 * shader effect takes. Init makes an engine if none exists and prepares a vertex buffer, the two
 * move phases pass the clock's time step on, and Render gathers the leftover quads as triangles
 * for drawFlat. The engine is reached through the static instance_, which may be one this entity
 * does not own. quads_ and triangles_ are scratch lists refilled while rendering, and the shader
 * is loaded only when there is first something to draw.
 */
#include "ParticleModule/src/ParticleEngineEntity.h"

#include "Core/Kernel/Log.h"
#include "Core/Renderer/AbstractPrimitives.h"
#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/Shader.h"
#include "Core/Renderer/ShaderCompilation.h"
#include "Core/Renderer/VertexBuffer.h"
#include "Core/Renderer/VertexDescription.h"
#include "Core/Renderer/VertexElement.h"
#include "Engine/GameEngine.h"
#include "ParticleModule/src/AbstractParticleUpdaterOld.h"
#include "ParticleModule/src/ParticleSystemEngine.h"
#include "Scene/src/EntityFactory.h"
#include "Scene/src/FrameClock.h"

// The game engine makes the particle engine by this name at start-up.
ENTITY_FACTORY_REGISTER_NAMED(ParticleEngineEntity, ParticleSystemEngine)

namespace {
constexpr int kDynamicUsage = 1;
constexpr int kMemoryMode = 2;
constexpr unsigned kTrianglePrimitive = 4;

// Exact float comparison is enough here, since a billboard's four vertices carry the same written
// position; a NaN coordinate compares unequal and makes the quad count as no billboard.
bool samePosition(const ParticleVertex& a, const ParticleVertex& b) {
    return a.position[0] == b.position[0] && a.position[1] == b.position[1] && a.position[2] == b.position[2];
}
}  // namespace

ParticleEngineEntity::ParticleEngineEntity() : AbstractEntity(kEntityName, kRenderStage) {}

// Defined here because the header only forward-declares ParticleSystemEngine, and the unique_ptr
// needs the full type to delete it.
ParticleEngineEntity::~ParticleEngineEntity() = default;

void ParticleEngineEntity::Init(const char*) {
    // An engine that exists already is used as it is and owned_ stays empty, so the end of this
    // entity does not destroy it.
    if (!ParticleSystemEngine::instance_) {
        owned_ = std::make_unique<ParticleSystemEngine>();
        owned_->Init();
    }
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;  // nothing is drawn, the particles still run
    vertices_ = renderer->createVertexBuffer(static_cast<VertexBuffer::EUsage>(kDynamicUsage), "LegacyParticles", false,
                                             kMemoryMode);
    if (!vertices_) return;
    vertices_->SetPrimitive(kTrianglePrimitive);
    vertices_->setVertexDescription(AbstractPrimitives::positionColour4fLayout());
}

// The step comes from the installed frame clock, not from the context argument; without a clock or
// an engine the phase does nothing.
void ParticleEngineEntity::FrameMove(const FrameContext&) {
    if (ParticleSystemEngine::instance_ && FrameClock::installed()) {
        ParticleSystemEngine::instance_->FrameMovePhysic(FrameClock::frame().time_step_ms);
    }
}

void ParticleEngineEntity::FrameMoveNoPhysic(const FrameContext&) {
    if (ParticleSystemEngine::instance_ && FrameClock::installed()) {
        ParticleSystemEngine::instance_->FrameMoveParticles(FrameClock::frame().time_step_ms);
    }
}

// Appends to out without clearing it, so Render can collect several groups into one list and draw
// them with a single call.
void ParticleEngineEntity::flatTriangles(const std::vector<ParticleVertex>& quads, std::vector<ColourVertex>& out) {
    const Point3D side = AbstractParticleUpdaterOld::camera_side_, up = AbstractParticleUpdaterOld::camera_up_;
    // Testing q + 3 keeps the reads inside the list: 8 vertices give two quads, while of 6 the
    // last two are left out.
    for (size_t q = 0; q + 3 < quads.size(); q += 4) {
        const ParticleVertex* v = &quads[q];
        // A billboard writes one position and the corners as offsets; the others write the corners themselves.
        const bool billboard = samePosition(v[0], v[1]) && samePosition(v[0], v[2]) && samePosition(v[0], v[3]);
        ColourVertex c[4];
        for (int i = 0; i < 4; ++i) {
            Point3D p(v[i].position[0], v[i].position[1], v[i].position[2]);
            // With side (1,0,0), up (0,0,1), position (10,0,0) and corner (-1,2) the vertex lands
            // at (9,0,2).
            if (billboard) p += side * v[i].corner[0] + up * v[i].corner[1];
            c[i] = ColourVertex{p.x, p.y, p.z, v[i].color[0], v[i].color[1], v[i].color[2], v[i].color[3]};
        }
        // Both triangles share the diagonal from corner 0 to corner 2, so four corners become six
        // vertices, in the order the triangle primitive needs without an index buffer.
        for (int i : {0, 1, 2, 0, 2, 3}) out.push_back(c[i]);
    }
}

void ParticleEngineEntity::Render() {
    ParticleSystemEngine* engine = ParticleSystemEngine::instance_;
    if (!engine || !engine->isEngineEnabled()) return;
    // The loop started in this frame's no-physics phase ends here at the latest, before anything reads its output.
    engine->ThreadFinish();
    triangles_.clear();
    const ParticleVertex* written = engine->getSharedVertices();
    if (!written) return;
    // The groups whose shader effect is installed were drawn in the particle stages; the others are drawn here.
    for (int32_t s = 0; s < ParticleSystemEngine::kNumParticleStages; ++s) {
        for (int32_t e = 0; e < ParticleSystemEngine::kNumParticleEffects; ++e) {
            const int32_t count = engine->getStageEffectCount(s, e);
            if (count < 1 || engine->getParticleEffect(e)) continue;
            // Slots count particles and each has four vertices: first slot 10 with count 3 copies
            // vertices 40 to 51, which become 18 triangle vertices.
            const ParticleVertex* first = written + 4 * engine->getStageEffectFirstSlot(s, e);
            quads_.assign(first, first + 4 * count);
            flatTriangles(quads_, triangles_);
        }
    }
    drawFlat();
}

void ParticleEngineEntity::drawFlat() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!vertices_ || triangles_.empty() || !renderer) return;
    // The flag allows one load attempt only, so a missing shader is logged once and not again in
    // each frame.
    if (!shader_ && !shader_tried_) {
        shader_tried_ = true;
        shader_ = createShaderFromFile(renderer, kShaderFolder, kShaderFile, kTechnique, {}, false,
                                       AbstractPrimitives::positionColour4fLayout());
        if (!shader_) {
            LOG_ERROR(Log::GFX, std::string("the particle effect ") + kShaderFolder + kShaderFile +
                                    " cannot be loaded; weapon particles are not drawn");
            return;
        }
        view_projection_variable_ = shader_->createVariable("ModelViewProjectionMatrix", view_projection_);
    }
    if (!shader_) return;
    const unsigned count = static_cast<unsigned>(triangles_.size());
    // The buffer only grows: a smaller frame reuses the larger buffer, and drawRange below limits
    // the draw to the vertices written now.
    if (vertices_->GetNumVertices() < static_cast<int>(count) && !vertices_->Allocate(count)) return;
    auto* out = static_cast<ColourVertex*>(vertices_->LockVertices("ParticleEngineEntity::drawFlat"));
    if (!out) {
        vertices_->UnlockVertices();
        return;
    }
    std::copy(triangles_.begin(), triangles_.end(), out);
    vertices_->UnlockVertices();
    vertices_->Upload(false);
    const matrix_t* viewProjection = renderer->getViewProjectionMatrix();
    if (viewProjection) {
        view_projection_ = *viewProjection;
    } else {
        // Zeros replace the matrix left from an earlier frame, so a stale view is not used.
        for (float& value : view_projection_.m) value = 0.0f;
    }
    if (view_projection_variable_) view_projection_variable_->set(view_projection_);
    shader_->begin(false, 0);
    shader_->commitChanges();
    vertices_->drawRange(0, count);
    shader_->end();
    // Counts only the frames that got as far as a draw call; every early return above leaves it
    // unchanged.
    ++drawn_frames_;
}

ParticleSystemEngine* ParticleEngineEntity::ensureParticleEngine() {
    if (ParticleSystemEngine::instance_) return ParticleSystemEngine::instance_;
    GameEngine* engine = GameEngine::getGameEngine();
    if (!engine) {
        LOG_ERROR(Log::NO_NAME, "no game engine to hold a particle engine; weapon particles are not made");
        return nullptr;
    }
    if (!engine->addEntityIfMissing<ParticleEngineEntity>(kEntityName)) {
        LOG_ERROR(Log::NO_NAME, "an entity named \"ParticleSystemEngine\" exists without a particle engine");
        return nullptr;
    }
    // Read again because it was null on entry and the added entity's Init sets up the engine;
    // callers must still be ready for null.
    return ParticleSystemEngine::instance_;
}
