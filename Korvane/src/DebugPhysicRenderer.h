// Draws the physics scene's debug lines near the camera as one coloured line
// list. One may exist at a time; it draws only while the scene's
// visualisation scale is not 0.
#pragma once

#include <cstdint>

#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Scene/AbstractEntity.h"

namespace physx {
class PxRenderBuffer;
}
class Shader;
class VertexBuffer;
template <typename T>
class ShaderVariable;

class DebugPhysicRenderer : public AbstractEntity {
public:
    static constexpr unsigned kMaxLines = 500000;
    static constexpr int kRenderStage = 15;
    // Half the edge of the box around the camera that is visualised.
    static constexpr float kCullingHalfExtent = 60.0f;
    static constexpr const char* kShaderFolder = "korvanemedia:/shader/";
    static constexpr const char* kShaderFile = "Lines";
    static constexpr const char* kTechnique = "Lines";
    static constexpr const char* kTechniqueNoZ = "LinesNoZ";

    // A line's two vertices: position and colour.
    struct Vertex {
        float x, y, z;
        float r, g, b, a;
    };
    static_assert(sizeof(Vertex) == 28, "the line vertex is 28 bytes");

    DebugPhysicRenderer();
    ENTITY_TYPE_OPERATIONS(DebugPhysicRenderer)

    static DebugPhysicRenderer* getInstance() { return instance_; }
    static bool isInitialized() { return instance_ != nullptr; }
    // False for every renderer but the one instance: a second is refused at Init.
    bool isTheInstance() const { return instance_ == this; }

    void Init(const char* argument) override;
    void Render() override { renderData(); }
    void FrameMove(const FrameContext& frame) override;

    bool initShader();
    void buildRenderData(const physx::PxRenderBuffer& buffer);
    void renderData();

    unsigned getLineCount() const { return line_count_; }
    const ref_ptr<VertexBuffer>& getVertexBuffer() const { return vertices_; }
    const ref_ptr<Shader>& getShader() const { return shader_; }
    unsigned getDrawnFrames() const { return drawn_frames_; }
    // The colour a line's colour word is drawn with.
    static void lineColour(uint32_t word, float& r, float& g, float& b, float& a);

protected:
    ~DebugPhysicRenderer() override;

private:
    static DebugPhysicRenderer* instance_;

    ref_ptr<VertexBuffer> vertices_;
    unsigned line_count_ = 0;
    ref_ptr<Shader> shader_;
    matrix_t view_projection_;
    ShaderVariable<matrix_t>* view_projection_variable_ = nullptr;
    unsigned drawn_frames_ = 0;
    bool shader_tried_ = false;
};
