/*
 * Turns the particle quads left over by the installed shader effects into one list of coloured
 * triangles and draws it in a single call. Render looks up the serving engine and passes it to
 * draw, which ends the particle loop before it reads the shared vertices, then has flatTriangles
 * convert each leftover group and drawFlat upload the result. The vertex buffer comes from
 * createBuffer and must exist before anything shows, whereas the shader waits for the first frame
 * with triangles.
 */
#include "ParticleModule/ParticleFlatDrawer.h"

#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Shader.h"
#include "Renderer/ShaderCompilation.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"
#include "ParticleModule/ParticleSystemEngine.h"

namespace {
constexpr int kDynamicUsage = 1;
constexpr int kMemoryMode = 2;
constexpr unsigned kTrianglePrimitive = 4;

// No tolerance is used: corners that differ even slightly mark a quad whose vertices already hold
// their final places.
bool samePosition(const ParticleVertex& a, const ParticleVertex& b) {
    return a.position[0] == b.position[0] && a.position[1] == b.position[1] && a.position[2] == b.position[2];
}
}  // namespace

ParticleFlatDrawer::ParticleFlatDrawer() : AbstractEntity(kEntityName, kRenderStage) {
    // Nothing of it advances with the frame.
    SetUpdateStage(0);
}

ParticleFlatDrawer::~ParticleFlatDrawer() = default;

void ParticleFlatDrawer::Init(const char*) { createBuffer(); }

void ParticleFlatDrawer::Render() {
    if (ParticleSystemEngine* engine = ParticleSystemEngine::getInstance()) draw(*engine);
}

// With no renderer or no buffer vertices_ stays null, which drawFlat checks, so a failure here
// costs only the flat quads.
void ParticleFlatDrawer::createBuffer() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;  // nothing is drawn, the particles still run
    vertices_ = renderer->createVertexBuffer(static_cast<VertexBuffer::EUsage>(kDynamicUsage), "LegacyParticles", false,
                                             kMemoryMode);
    if (!vertices_) return;
    vertices_->SetPrimitive(kTrianglePrimitive);
    vertices_->setVertexDescription(AbstractPrimitives::positionColour4fLayout());
}

// The side and up axes are copied once, so all quads of a call are turned by the same camera axes;
// the results are added behind what out already holds.
void ParticleFlatDrawer::flatTriangles(const std::vector<ParticleVertex>& quads, std::vector<ColourVertex>& out) {
    const Point3D side = AbstractParticleUpdaterOld::camera_side_, up = AbstractParticleUpdaterOld::camera_up_;
    // An incomplete quad at the end is skipped: 10 vertices give two quads and the last two
    // vertices are ignored.
    for (size_t q = 0; q + 3 < quads.size(); q += 4) {
        const ParticleVertex* v = &quads[q];
        // A billboard writes one position and the corners as offsets; the others write the corners themselves.
        const bool billboard = samePosition(v[0], v[1]) && samePosition(v[0], v[2]) && samePosition(v[0], v[3]);
        ColourVertex c[4];
        for (int i = 0; i < 4; ++i) {
            Point3D p(v[i].position[0], v[i].position[1], v[i].position[2]);
            // Corner (0.5,-0.5) moves the shared position half a side axis along and half an up
            // axis back; quads that are no billboard keep their position untouched.
            if (billboard) p += side * v[i].corner[0] + up * v[i].corner[1];
            c[i] = ColourVertex{p.x, p.y, p.z, v[i].color[0], v[i].color[1], v[i].color[2], v[i].color[3]};
        }
        for (int i : {0, 1, 2, 0, 2, 3}) out.push_back(c[i]);
    }
}

void ParticleFlatDrawer::draw(ParticleSystemEngine& engine) {
    if (!engine.isEngineEnabled()) return;
    // The loop started in this frame's no-physics phase ends here at the latest, before anything reads its output.
    engine.ThreadFinish();
    // Emptied before the groups are gathered, because flatTriangles only appends and the triangles
    // of the last frame would otherwise be drawn again.
    triangles_.clear();
    const ParticleVertex* written = engine.getSharedVertices();
    if (!written) return;
    // The groups whose shader effect is installed were drawn in the particle stages; the others are drawn here.
    for (int32_t s = 0; s < ParticleSystemEngine::kNumParticleStages; ++s) {
        for (int32_t e = 0; e < ParticleSystemEngine::kNumParticleEffects; ++e) {
            const int32_t count = engine.getStageEffectCount(s, e);
            if (count < 1 || engine.getParticleEffect(e)) continue;
            const ParticleVertex* first = written + 4 * engine.getStageEffectFirstSlot(s, e);
            // Both ends are counted in vertices, four to a particle, so slot 5 with count 2 takes
            // vertices 20 to 27.
            quads_.assign(first, first + 4 * count);
            flatTriangles(quads_, triangles_);
        }
    }
    drawFlat();
}

void ParticleFlatDrawer::drawFlat() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!vertices_ || triangles_.empty() || !renderer) return;
    // Set before the load, the flag makes a failure final for this drawer: later frames return at
    // the null check without loading or logging again.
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
    // Allocates only when the frame needs more vertices than the buffer has; if that fails, this
    // frame's quads are not drawn.
    if (vertices_->GetNumVertices() < static_cast<int>(count) && !vertices_->Allocate(count)) return;
    auto* out = static_cast<ColourVertex*>(vertices_->LockVertices("ParticleFlatDrawer::drawFlat"));
    if (!out) {
        vertices_->UnlockVertices();
        return;
    }
    std::copy(triangles_.begin(), triangles_.end(), out);
    vertices_->UnlockVertices();
    vertices_->Upload(false);
    const matrix_t* viewProjection = renderer->getViewProjectionMatrix();
    if (viewProjection) {
        // Copied into the member whose value the shader variable was created with, then set on
        // that variable before the pass begins.
        view_projection_ = *viewProjection;
    } else {
        for (float& value : view_projection_.m) value = 0.0f;
    }
    if (view_projection_variable_) view_projection_variable_->set(view_projection_);
    shader_->begin(false, 0);
    shader_->commitChanges();
    vertices_->drawRange(0, count);
    shader_->end();
    ++drawn_frames_;
}
