// What the terrain tests draw and look with: a camera that stays where it is
// put, aimed along a direction, and an effect standing in for the terrain's
// material blending, whose techniques draw nothing so the tests read the
// chunks' draws from their parameters.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Effect.h"
#include "Renderer/Technique.h"
#include "Graphics/cameras/AbstractCamera.h"

namespace terrain_test {

class StillCamera : public AbstractCamera {
public:
    StillCamera() : AbstractCamera("terrain_test_camera") {}
    void FrameMove(const FrameContext&) override {}
};

// A camera at `eye` looking along `dir` (not straight up or down), 60° wide at 16:9, near plane 1.
inline ref_ptr<StillCamera> aimedCamera(const Point3D& eye, Point3D dir, float farPlane) {
    ref_ptr<StillCamera> camera = new StillCamera();
    dir.normalize();
    Point3D right = Point3D(0, 1, 0).cross(dir);
    right.normalize();
    matrix_t m;
    m.setForward(-dir);
    m.setSideways(-right);
    m.setUpward(dir.cross(right));
    m.setTrans(eye);
    camera->SetCameraMatrix(m);
    camera->setPerspective(60.0f, 1280.0f / 720.0f, 1.0f, farPlane);
    return camera;
}

// Half-way down toward +z, as the terrain tests look over their grids.
inline ref_ptr<StillCamera> lookingDownFrom(const Point3D& eye) {
    return aimedCamera(eye, Point3D(0.0f, -0.7071f, 0.7071f), 5000.0f);
}

class SilentTechnique : public Technique {
public:
    SilentTechnique() : Technique(QS_MEDIUM, 1, TS_STAGE_6) {}
    void Init() override {}
    void Begin() override {}
    void FillBuffer(const GeoChunk*, const EffectParams&) override {}
    void End() override {}
    bool IsSupportedByHardware() override { return true; }
};

// Named as the terrain's material-blending effect, with a silent technique for each type given.
class StandInBlendingEffect : public Effect {
public:
    explicit StandInBlendingEffect(std::initializer_list<TechniqueType> types) : Effect(1u), types_(types) {}
    Effect* Clone() override { return new StandInBlendingEffect(*this); }
    const char* GetName() const override { return "TerrainMaterialBlendingEffect"; }
    void DefineTechniques() override {
        for (TechniqueType type : types_)
            AddTechnique(new SilentTechnique(), "TerrainStandIn" + std::to_string(type), type);
    }

private:
    StandInBlendingEffect(const StandInBlendingEffect& other) : Effect(1u), types_(other.types_) {}
    std::vector<TechniqueType> types_;
};

}  // namespace terrain_test
