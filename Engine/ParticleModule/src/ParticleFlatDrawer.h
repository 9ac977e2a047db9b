// The particle engine's own drawing of the quads no shader effect takes: the groups of a stage and effect whose
// effect is not installed are drawn after the post chain as flat, vertex-coloured quads (billboards turned to the
// camera), so they still show where the particle effects are not registered. It is a scene entity of its own, of a
// stage above the scene's (1 to 12): drawn inside the scene's colour pass, the quads would go into the picture the
// deferred lighting is laid over, and come out lit, fogged or hidden.
#pragma once

#include <vector>

#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "ParticleModule/Particle.h"
#include "Scene/AbstractEntity.h"

class ParticleSystemEngine;
class Shader;
template <class T>
class ShaderVariable;
class VertexBuffer;

class ParticleFlatDrawer : public AbstractEntity {
public:
    static constexpr const char* kEntityName = "ParticleFlatDrawer";
    // Drawn by the scene after the post chain, where the particle engine drew its flat quads itself before.
    static constexpr int kRenderStage = 14;
    static constexpr const char* kShaderFolder = "korvanemedia:/shader/";
    static constexpr const char* kShaderFile = "Particles";
    static constexpr const char* kTechnique = "ParticlesColour";

    // A flat particle vertex: position and colour.
    struct ColourVertex {
        float x, y, z;
        float r, g, b, a;
    };

    ParticleFlatDrawer();
    ParticleFlatDrawer(const ParticleFlatDrawer&) = delete;
    ParticleFlatDrawer& operator=(const ParticleFlatDrawer&) = delete;
    ENTITY_TYPE_OPERATIONS(ParticleFlatDrawer)

    // The entity's start: the vertex buffer.
    void Init(const char* argument) override;
    // Draws the groups of the serving particle engine (none without one).
    void Render() override;
    // Makes the vertex buffer on the current renderer; without one nothing is drawn.
    void createBuffer();
    // Waits for the engine's particle loop, then draws its groups that no installed effect drew.
    void draw(ParticleSystemEngine& engine);
    // The triangles of the written particle quads, billboards turned by the camera's side and up axes.
    static void flatTriangles(const std::vector<ParticleVertex>& quads, std::vector<ColourVertex>& out);
    int getDrawnFrames() const { return drawn_frames_; }

protected:
    ~ParticleFlatDrawer() override;

private:
    void drawFlat();

    ref_ptr<VertexBuffer> vertices_;
    ref_ptr<Shader> shader_;
    bool shader_tried_ = false;
    ShaderVariable<matrix_t>* view_projection_variable_ = nullptr;
    matrix_t view_projection_;
    std::vector<ParticleVertex> quads_;
    std::vector<ColourVertex> triangles_;
    int drawn_frames_ = 0;
};
