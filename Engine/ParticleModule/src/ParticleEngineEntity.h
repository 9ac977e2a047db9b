// The particle engine as an engine entity, registered under the name
// "ParticleSystemEngine": each frame it runs the legacy particle frame, whose
// particles the post-particle pass draws through their shader effects. Those
// of a stage and effect whose effect is not installed are drawn by the entity
// itself, after the post chain, as flat, vertex-coloured quads (billboards
// turned to the camera), so they still show where the particle effects are
// not registered. It owns the particle engine it made when none existed.
#pragma once

#include <memory>
#include <vector>

#include "Core/Kernel/matrix_t.h"
#include "Core/Kernel/ref_ptr.h"
#include "Scene/src/AbstractEntity.h"
#include "ParticleModule/src/Particle.h"

class ParticleSystemEngine;
class Shader;
template <class T>
class ShaderVariable;
class VertexBuffer;

class ParticleEngineEntity : public AbstractEntity {
public:
    static constexpr const char* kEntityName = "ParticleSystemEngine";
    static constexpr int kRenderStage = 14;
    static constexpr const char* kShaderFolder = "korvanemedia:/shader/";
    static constexpr const char* kShaderFile = "Particles";
    static constexpr const char* kTechnique = "ParticlesColour";

    // A flat particle vertex: position and colour.
    struct ColourVertex {
        float x, y, z;
        float r, g, b, a;
    };

    ParticleEngineEntity();
    ENTITY_TYPE_OPERATIONS(ParticleEngineEntity)

    // Makes and initialises a particle engine when there is none.
    void Init(const char* argument) override;
    void FrameMove(const FrameContext& frame) override;
    // The main-thread particle frame: advances the registered effects and drops those whose life is over.
    void FrameMoveNoPhysic(const FrameContext& frame) override;
    void Render() override;

    // The particle engine, made and registered with the game engine under kEntityName when missing; null when no
    // game engine exists to hold it.
    static ParticleSystemEngine* ensureParticleEngine();
    // The triangles of the written particle quads, billboards turned by the camera's side and up axes.
    static void flatTriangles(const std::vector<ParticleVertex>& quads, std::vector<ColourVertex>& out);
    int getDrawnFrames() const { return drawn_frames_; }

protected:
    ~ParticleEngineEntity() override;

private:
    void drawFlat();

    std::unique_ptr<ParticleSystemEngine> owned_;
    ref_ptr<VertexBuffer> vertices_;
    ref_ptr<Shader> shader_;
    bool shader_tried_ = false;
    ShaderVariable<matrix_t>* view_projection_variable_ = nullptr;
    matrix_t view_projection_;
    std::vector<ParticleVertex> quads_;
    std::vector<ColourVertex> triangles_;
    int drawn_frames_ = 0;
};
