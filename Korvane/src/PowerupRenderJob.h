// Redraws one impostor power-up model into its cell of the power-up atlas:
// the animated mesh under an orthographic camera looking along x. Recorded on
// the main thread, played on the render side; it only reads the model.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/EffectRegistry.h"
#include "Graphics/gfx/SceneRenderJob.h"
#include "Korvane/PowerupRenderModel.h"

class PowerupRenderJob : public SceneRenderJob {
public:
    static constexpr float kFar = 10000.0f;
    // The forward colour stages the mesh's techniques draw in.
    static constexpr int kFirstStage = 1;
    static constexpr int kLastStage = 19;

    // The orthographic window that frames a model of the given size on a target of height / width = aspect:
    // half its width, its height, and the camera position for a mesh standing at p.
    struct Framing {
        float halfWidth = 0.0f;
        float height = 0.0f;
        Point3D camera;
    };
    static Framing frame(const Point3D& size, const Point3D& p, float aspect);
    // Forward (1, 0, 0), upward (0, 1, 0), sideways their cross product, at the framing's camera position.
    static matrix_t cameraMatrix(const Framing& framing);

    PowerupRenderJob();
    void setModel(const ref_ptr<PowerupRenderModel>& model) { model_ = model; }
    const ref_ptr<PowerupRenderModel>& getModel() const { return model_; }

    // Records the mesh's draw commands (main thread).
    void prepare(AbstractRenderer* renderer) override;
    // Draws them into the model's cell and puts the renderer's matrices and the scene target's viewport back.
    void execute(AbstractRenderer* renderer) override;

private:
    ref_ptr<PowerupRenderModel> model_;
    RecordedRenderJob recorded_;
};
