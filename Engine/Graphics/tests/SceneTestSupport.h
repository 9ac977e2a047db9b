// Stand-ins the scene and graphics-engine tests share: a render target that
// logs what is done to it, an entity that logs its passes with the technique
// type current at the time, a technique that logs its draws, and a fixture
// that owns a graphics engine (never initialised) with its camera engine.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/Technique.h"
#include "Scene/AbstractEntity.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/PerformanceSettings.h"

namespace scenetest {

// One log shared by every source file that includes this header, since an inline function has a
// single static, built on first use. The fake target, entities, techniques, jobs and pass observer
// all append to it through note(), so its order is the order of events across them. SceneFixture
// empties it before and after each test.
inline std::vector<std::string>& calls() {
    static std::vector<std::string> log;
    return log;
}
inline void note(const std::string& call) { calls().push_back(call); }
// Whole entries must match: "draw1" does not count "draw10". Each comparison adds 0 or 1.
inline size_t countCalls(const std::string& call) {
    size_t n = 0;
    for (const std::string& c : calls()) n += c == call;
    return n;
}
// Gives the first match only, or -1 when the call was not logged. A test that compares two
// positions must also check for -1, because a missing call would otherwise sort before every
// logged one.
inline long indexOf(const std::string& call) {
    for (size_t i = 0; i < calls().size(); ++i) {
        if (calls()[i] == call) return static_cast<long>(i);
    }
    return -1;
}

// %g drops trailing zeros, so FakeTarget's initial viewport reads "0,0,1,1"; its last two values
// are left out.
inline std::string describe(const ViewportDesc& v) {
    char text[64];
    std::snprintf(text, sizeof(text), "%g,%g,%g,%g", v.x, v.y, v.width, v.height);
    return text;
}

class FakeTarget : public AbstractRenderTarget {
public:
    FakeTarget() : AbstractRenderTarget(nullptr) {
        desc_.width = 64;
        desc_.height = 64;
        created_ = true;
    }
    // setViewport() logs nothing, so the viewport shows up here, as it stands at the time of the
    // clear. The colour is not logged.
    void clear(float, float, float, float) override { note("clear " + describe(viewport_)); }
    void clearDepth() override {}
    void clearColor(float, float, float, float) override {}
    void bind(bool) override {
        bound_ = true;
        note("bind");
    }
    void setViewport(const ViewportDesc& v) override { viewport_ = v; }
    const ViewportDesc& getViewport() const override { return viewport_; }
    void unbind(bool resolve) override {
        bound_ = false;
        note(resolve ? "unbind resolve" : "unbind");
    }
    // Reports success but ignores the description, so the size stays the 64 by 64 set in the
    // constructor.
    bool create(const RenderTargetDesc&) override { return true; }
    bool copyFromTexture(Texture2*, int) override { return false; }
    bool beginMRT() override {
        note("beginMRT");
        return true;
    }
    bool endMRT() override {
        note("endMRT");
        return true;
    }

private:
    ViewportDesc viewport_{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
};

// Logs "<name>.<pass>:<technique type>".
class ProbeEntity : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(ProbeEntity)
    ProbeEntity() : AbstractEntity("probe", 4) {}
    ProbeEntity(const std::string& name, int renderStage, int updateStage = 4) : AbstractEntity(name, renderStage) {
        SetUpdateStage(updateStage);
    }
    void Init(const char*) override {}
    void Render() override { log("Render"); }
    void RenderPrepass() override { log("Prepass"); }
    void RenderDepth() override { log("Depth"); }
    void FrameMove(const FrameContext&) override { log("FrameMove"); }
    void Shutdown() override { log("Shutdown"); }
    void UpdateFromCamera(const AbstractCamera*) override { log("Camera"); }

private:
    // The type is read at the moment of the call, and FrameMove and Shutdown entries carry it too,
    // so an expected string needs the suffix for them as well.
    void log(const char* pass) { note(getName() + "." + pass + ":" + std::to_string(Effect::getEffectType())); }
};

// A technique at one stage whose draws are logged as "draw<stage>".
class StageTechnique : public Technique {
public:
    explicit StageTechnique(int stage) : Technique(QS_MEDIUM, 10, static_cast<TechniqueStage>(stage)), stage_(stage) {
        num_passes_ = 1;
    }
    void Init() override {}
    void ReInit() override { note("reinit" + std::to_string(stage_)); }
    void Begin() override {}
    // Neither argument is touched, which is what lets fakeChunk() hand out a pointer to no object.
    void FillBuffer(const GeoChunk*, const EffectParams&) override { note("draw" + std::to_string(stage_)); }
    void End() override {}
    bool IsSupportedByHardware() override { return true; }

private:
    int stage_;
};

// One effect with a technique of every technique type at the given stage.
class StageEffect : public Effect {
public:
    StageEffect(const std::string& name, int stage) : Effect(1u), name_(name), stage_(stage) {}
    Effect* Clone() override { return new StageEffect(name_, stage_); }
    const char* GetName() const override { return name_.c_str(); }
    void DefineTechniques() override {
        // Covers each type, so a draw finds a technique whichever type is current. An effect named
        // "fx" gets "fx_0", "fx_1" and so on.
        for (int type = 0; type < kNumTechniqueTypes; ++type) {
            AddTechnique(new StageTechnique(stage_), name_ + "_" + std::to_string(type),
                         static_cast<TechniqueType>(type));
        }
    }

private:
    std::string name_;
    int stage_;
};

// Not null, but no chunk lives at this address: it may be passed along and compared, never
// dereferenced.
inline const GeoChunk* fakeChunk() { return reinterpret_cast<const GeoChunk*>(uintptr_t{16}); }

// An entity that queues one draw command on each of the named effects when it renders.
class DrawingEntity : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(DrawingEntity)
    DrawingEntity() : AbstractEntity("drawing", 4) {}
    DrawingEntity(const std::string& name, int renderStage, std::vector<std::string> effects)
        : AbstractEntity(name, renderStage), effects_(std::move(effects)) {}
    void Init(const char*) override {}
    void Render() override { queue(); }
    void RenderDepth() override { queue(); }

private:
    // Only queues: "draw" entries appear later, when a technique's FillBuffer() runs. A name with
    // no registered effect is skipped silently, and a name listed twice queues two commands.
    void queue() {
        for (const std::string& name : effects_) {
            if (Effect* effect = gfx::GetEffect(name)) effect->addDrawCommand(fakeChunk(), EffectParams());
        }
    }
    std::vector<std::string> effects_;
};

class TestCamera : public AbstractCamera {
public:
    TestCamera() : AbstractCamera("scene_test_camera") {}
    void FrameMove(const FrameContext&) override {}
};

struct PassLog : ProfilerPassObserver {
    void passBegun(int pass) override { note("begin pass " + std::to_string(pass)); }
    void passEnded(int pass) override { note("end pass " + std::to_string(pass)); }
};

// A job that logs its life and, as a custom pass, what it finds when it runs.
class LoggedJob : public SceneRenderJob {
public:
    explicit LoggedJob(const std::string& name, int kind) : name_(name) { kind_ = kind; }
    // Shows when the job's owner lets go of it.
    ~LoggedJob() override { note(name_ + ".deleted"); }
    void prepare(AbstractRenderer*) override { note(name_ + ".prepare"); }
    void execute(AbstractRenderer*) override {
        note(name_ + ".execute" + (Effect::Tools()->getRecordedRenderJob() ? " recorded" : " live"));
        // Optional: calling an empty std::function would throw.
        if (on_execute_) on_execute_();
    }
    std::function<void()> on_execute_;

private:
    std::string name_;
};

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        calls().clear();
        Effect::setEffectType(Effect::TT_FORWARD);
        gfx_ = std::make_unique<GraphicsEngine>();
        cameras_ = std::make_unique<CameraEngine>(GraphicsEngine::kMaxViewports);
        scene().setCameraEngine(cameras_.get());
        scene().setPassObserver(&passes_);
        target_ = new FakeTarget();
        // Must come before the Effect::Tools() call below, which uses that shared state.
        gfx::GetNumEffects();  // makes the registry and its shared render state
        Effect::Tools()->setMainRenderTarget(target_);
    }
    void TearDown() override {
        // The scene holds plain pointers to the camera engine and to passes_, so the engine goes
        // first. Left to member destruction, which runs in reverse order, both would die before
        // it.
        gfx_.reset();
        cameras_.reset();
        target_ = nullptr;
        gfx::Shutdown();
        Effect::setEffectType(Effect::TT_FORWARD);
        // Also drops whatever the teardown itself logged, so a test that expects a ".deleted"
        // entry must cause the deletion in its own body.
        calls().clear();
    }
    Scene3D& scene() { return *gfx_->getScene3D(); }
    ref_ptr<AbstractCamera> camera() {
        ref_ptr<TestCamera> c = new TestCamera();
        c->setPerspective(60.0f, 1.0f, 1.0f, 100.0f);
        // The returned reference is taken while c still holds the camera, so the camera survives c
        // going out of scope.
        return ref_ptr<AbstractCamera>(c.get());
    }
    // The fixture keeps no pointer to the new job; the test must pass it to an owner or delete it.
    SceneRenderJob* job(int kind, int viewportIndex = 0) {
        SceneRenderJob* j = new SceneRenderJob();
        j->kind_ = kind;
        j->target_ = target_;
        j->viewport_index_ = viewportIndex;
        return j;
    }

    std::unique_ptr<GraphicsEngine> gfx_;
    std::unique_ptr<CameraEngine> cameras_;
    ref_ptr<FakeTarget> target_;
    PassLog passes_;
};

}  // namespace scenetest
