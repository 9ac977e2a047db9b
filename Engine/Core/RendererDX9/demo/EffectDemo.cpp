// Registers an effect with a low and a medium technique, queues two quads on
// it, draws one by executing its stage range and the other by playing a
// recorded job, and writes the frame as an image. The compiled effect is
// cached under the cache folder, so a second run compiles nothing.
//
// usage: EffectDemo <cache folder> <frames folder>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <d3d9_platform.h>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/ShaderAccessXBox.h"
#include "Renderer/VertexDescription.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// The description is filled on the first call and shared afterwards. The technique's shader and
// the quads' buffers therefore name the same layout, and the pointer stays valid until the program
// ends.
const VertexDescription* positions() {
    static VertexDescription d;
    if (d.getElements().empty()) d.addElement(positionVertexElement());
    return &d;
}

// Draws each chunk with its tint from the parameter block's first vector.
class TintTechnique : public AbstractShaderTechnique {
public:
    // The technique name is kept as a bare pointer, so the string must outlive this object. The
    // callers here pass literals.
    TintTechnique(ETechniqueQualityType quality, const char* technique)
        : AbstractShaderTechnique(quality, 10, TS_STAGE_6), technique_(technique) {}
    // If the shader can't be set up, tint_ stays null and FillBuffer returns without drawing.
    void Init() override {
        if (initShader(AbstractRenderer::getCurrentRenderer(), "EffectDemo", technique_, positions())) {
            tint_ = shader_->createVariable<Point4D>("Tint", Point4D{1, 1, 1, 1});
        }
    }
    bool IsSupportedByHardware() override { return true; }
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override {
        if (!shader_ || !tint_) return;
        const Point3D& c = params.Get(EffectParams::POINT3D_PARAM_0);
        // The tint is set and committed before the base class gets the chunk, so that each chunk
        // is drawn with its own colour and not the one before it.
        tint_->set(Point4D{c.x, c.y, c.z, 1.0f});
        shader_->commitChanges();
        AbstractShaderTechnique::FillBuffer(chunk, params);
    }

private:
    const char* technique_;
    ShaderVariable<Point4D>* tint_ = nullptr;
};

class TintEffect : public Effect {
public:
    TintEffect() : Effect(VertexElement::COMPONENT_POSITION) {}
    Effect* Clone() override { return new TintEffect(); }
    const char* GetName() const override { return "TintEffect"; }
    // Both techniques are filed under TT_FORWARD and differ in quality level and shader technique.
    // That leaves the quality set in main to matter when it asks for the supported one.
    void DefineTechniques() override {
        AddTechnique(new TintTechnique(QS_LOW, "TintLow"), "TintTechnique(QS_LOW)", TT_FORWARD);
        AddTechnique(new TintTechnique(QS_MEDIUM, "TintMedium"), "TintTechnique(QS_MEDIUM)", TT_FORWARD);
    }
};

// Builds a quad from two triangles that share the diagonal from (left, -0.8) to (right, 0.8). The
// buffer is also handed back through keep, so the caller holds its own reference and has to drop
// it along with the chunk.
ref_ptr<GeoChunk> quad(AbstractRenderer* r, float left, float right, ref_ptr<VertexBuffer>& keep) {
    const float v[6][3] = {{left, -0.8f, 0.5f}, {left, 0.8f, 0.5f},  {right, 0.8f, 0.5f},
                           {left, -0.8f, 0.5f}, {right, 0.8f, 0.5f}, {right, -0.8f, 0.5f}};
    keep = r->createVertexBuffer(VertexBuffer::USAGE_STATIC, "quad", false, 0);
    keep->setVertexDescription(positions());
    keep->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLES);
    keep->Allocate(6);
    // Copies 6 vertices of 3 floats, 72 bytes, straight over the buffer's memory. Allocate has to
    // run first, and the layout must stay a bare position or the strides no longer match.
    std::memcpy(keep->getCpuVertices(), v, sizeof v);
    ref_ptr<GeoChunk> chunk(new GeoChunk());
    chunk->setVertices(keep.get(), 0);
    return chunk;
}

// Fills the same slot that TintTechnique::FillBuffer reads; the alpha of 1 is added there.
EffectParams tinted(float r, float g, float b) {
    EffectParams p;
    p.Set(EffectParams::POINT3D_PARAM_0, Point3D(r, g, b));
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage; 1 means that the renderer did not start or no technique was
    // selected.
    if (argc != 3) {
        std::fprintf(stderr, "usage: EffectDemo <cache folder> <frames folder>\n");
        return 2;
    }
    setenv("PLATFORM_D3D9_FRAMES_DIR", argv[2], 1);
    IOEngine io;
    IOEngine::instance_ = &io;
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(&io, 3));
    io.addInterfaceMapping(IOInterfaceMappingDesc("korvanemedia:/", std::string(EFFECT_DEMO_MEDIA) + "/", plain, '/'));
    // The second prefix leads to the cache folder from the command line.
    io.addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", std::string(argv[1]) + "/", plain, '/'));

    int status = 0;
    {
        // The renderer lives in this inner block so that it is destroyed while the IO engine is
        // still installed.
        RendererXBox renderer;
        if (!renderer.initialize(kWidth, kHeight, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false,
                                 false, false)) {
            std::fprintf(stderr, "the renderer did not start\n");
            return 1;
        }
        const bool gl = platform::d3d9::deviceKind(renderer.getDevice()) == platform::d3d9::DeviceKind::Gl;
        std::printf("device: %s\n", gl ? "gl" : "reference");
        gfx::SetEffectTechniqueQualityType(QS_MEDIUM);
        gfx::Register(new TintEffect());
        gfx::Init();
        Effect* effect = gfx::GetEffect("TintEffect");
        Technique* selected = effect->getSupportedTechnique(Effect::TT_FORWARD);
        // A missing technique is only reported here. The frame is still drawn, and the exit status
        // is set further down.
        std::printf("selected technique: %s\n", selected ? selected->getRegisteredName().c_str() : "none");

        ref_ptr<VertexBuffer> leftVertices, rightVertices;
        ref_ptr<GeoChunk> left = quad(&renderer, -0.9f, -0.1f, leftVertices);
        ref_ptr<GeoChunk> right = quad(&renderer, 0.1f, 0.9f, rightVertices);

        renderer.beginScene();
        // Live: queued and executed by its stage range.
        effect->addDrawCommand(left.get(), tinted(1, 0, 0));
        // The range begins and ends at the stage that TintTechnique gives its base class, so one
        // stage is enough for the live quad.
        gfx::ExecuteDrawCommands(TS_STAGE_6, TS_STAGE_6, false);
        // Recorded: pulled into a job and played back, as the render thread would.
        effect->addDrawCommand(right.get(), tinted(0, 0, 1));
        // The job takes the queued commands by stage, and playback needs it installed in the
        // effect tools before the execute call with true.
        RecordedRenderJob job;
        gfx::PullDrawCommands(1, 19, job.getStages());
        Effect::Tools()->setRecordedRenderJob(&job);
        gfx::ExecuteDrawCommands(1, 19, true);
        // The job is a local of this block, so the shared tools must not keep its address.
        Effect::Tools()->setRecordedRenderJob(nullptr);
        renderer.endScene(true);

        auto* access = static_cast<ShaderAccessXBox*>(renderer.getShaderAccess());
        // Zero means that this run compiled no effect from source, as expected once the cache
        // folder is filled.
        const int compiled = access->getEffects().compiledFromSource();
        std::printf("effects compiled from source: %d%s\n", compiled, compiled == 0 ? " (all from the cache)" : "");
        if (!selected) status = 1;
        // Chunks and buffers are let go before the shutdown, and the deferred deletes run last,
        // while the renderer still exists to carry them out.
        left = right = nullptr;
        leftVertices = rightVertices = nullptr;
        gfx::Shutdown();
        renderer.processDeferredDeletes();
    }
    // The engine is a local of main, so the global pointer is cleared before it goes out of scope.
    IOEngine::instance_ = nullptr;
    return status;
}
