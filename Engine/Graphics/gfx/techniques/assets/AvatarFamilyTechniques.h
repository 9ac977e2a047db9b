// The avatar body, shiny body and head families and their dirty variants:
// G-buffer and reflection techniques that tell the avatar shader which of the
// three they draw ("MeshType" 0, 1 or 2); the dirty ones add terrain dirt, a
// noise volume and a glow that pulses with the dirt amount. Their forward
// techniques are never supported.
#pragma once

#include <cstdint>

#include "Kernel/ref_ptr.h"
#include "Renderer/Effect.h"
#include "Graphics/gfx/techniques/assets/AvatarDeferredReflectionTechnique.h"
#include "Graphics/gfx/techniques/assets/AvatarDeferredTechnique.h"
#include "Graphics/gfx/techniques/assets/AvatarTechnique.h"

class ManagedTexture2;
class Texture;
class VertexBuffer;

// ---- effects ----

class AvatarFamilyEffectBase : public Effect {
public:
    // Position, TexCoord set 0, Normal, BLENDWEIGHT and MatrixIndex.
    static constexpr uint32_t kComponentMask = 0xA13;
    AvatarFamilyEffectBase() : Effect(kComponentMask) {}
};

#define TARVISK_AVATAR_EFFECT(Class)                           \
    class Class : public AvatarFamilyEffectBase {              \
    public:                                                    \
        static constexpr const char* kName = #Class;           \
        Effect* Clone() override { return new Class(); }       \
        const char* GetName() const override { return kName; } \
        void DefineTechniques() override;                      \
    };

TARVISK_AVATAR_EFFECT(AvatarBodyEffect)
TARVISK_AVATAR_EFFECT(AvatarBodyTransparentEffect)
TARVISK_AVATAR_EFFECT(AvatarShinyBodyEffect)
TARVISK_AVATAR_EFFECT(AvatarShinyBodyTransparentEffect)
TARVISK_AVATAR_EFFECT(AvatarHeadEffect)
TARVISK_AVATAR_EFFECT(AvatarDirtyBodyEffect)
TARVISK_AVATAR_EFFECT(AvatarDirtyBodyTransparentEffect)
TARVISK_AVATAR_EFFECT(AvatarDirtyShinyBodyEffect)
TARVISK_AVATAR_EFFECT(AvatarDirtyShinyBodyTransparentEffect)
TARVISK_AVATAR_EFFECT(AvatarDirtyHeadEffect)

// ---- forward (never supported) ----

class AvatarFamilyForwardTechnique : public AvatarTechnique {
public:
    explicit AvatarFamilyForwardTechnique(bool transparent = false)
        : AvatarTechnique(transparent ? TS_STAGE_10 : TS_STAGE_7), transparent_(transparent) {}
    bool isTransparent() const { return transparent_; }

private:
    bool transparent_;
};

#define TARVISK_AVATAR_FORWARD(Class)                                     \
    class Class : public AvatarFamilyForwardTechnique {                   \
    public:                                                               \
        static constexpr const char* kName = #Class;                      \
        using AvatarFamilyForwardTechnique::AvatarFamilyForwardTechnique; \
    };

TARVISK_AVATAR_FORWARD(AvatarBodyTechnique)
TARVISK_AVATAR_FORWARD(AvatarShinyBodyTechnique)
TARVISK_AVATAR_FORWARD(AvatarHeadTechnique)
TARVISK_AVATAR_FORWARD(AvatarDirtyBodyTechnique)
TARVISK_AVATAR_FORWARD(AvatarDirtyShinyBodyTechnique)
TARVISK_AVATAR_FORWARD(AvatarDirtyHeadTechnique)

// ---- G-buffer and reflection ----

// The draw of every family technique over either base: mesh type, material block, tones, joint stream.
namespace avatar_family {
// A draw without a material block: white custom colours, no transparency or reflectivity.
constexpr float kDefaultCustomColour = 1.0f;
}  // namespace avatar_family

template <typename Base>
class AvatarFamilyTechnique : public Base {
public:
    AvatarFamilyTechnique(const char* technique, const char* transparentTechnique, int meshType, bool transparent,
                          bool tones);

    void Init() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    bool isTransparent() const { return transparent_; }
    const char* shaderTechnique() const { return transparent_ ? transparent_technique_ : technique_; }

protected:
    // The family's steps before the commit.
    void prepareDraw(const GeoChunk* chunk, const EffectParams& params);

    const char* technique_;
    const char* transparent_technique_;
    bool transparent_;
    bool tones_;
};

class AvatarBodyDeferredTechnique : public AvatarFamilyTechnique<AvatarDeferredTechnique> {
public:
    explicit AvatarBodyDeferredTechnique(bool transparent);

protected:
    AvatarBodyDeferredTechnique(const char* technique, const char* transparentTechnique, bool transparent);
};

class AvatarBodyDeferredReflectionTechnique : public AvatarFamilyTechnique<AvatarDeferredReflectionTechnique> {
public:
    explicit AvatarBodyDeferredReflectionTechnique(bool transparent);
};

class AvatarShinyBodyDeferredTechnique : public AvatarFamilyTechnique<AvatarDeferredTechnique> {
public:
    explicit AvatarShinyBodyDeferredTechnique(bool transparent);

protected:
    AvatarShinyBodyDeferredTechnique(const char* technique, const char* transparentTechnique, bool transparent);
};

class AvatarShinyBodyDeferredReflectionTechnique : public AvatarFamilyTechnique<AvatarDeferredReflectionTechnique> {
public:
    explicit AvatarShinyBodyDeferredReflectionTechnique(bool transparent);
};

class AvatarHeadDeferredTechnique : public AvatarFamilyTechnique<AvatarDeferredTechnique> {
public:
    static constexpr const char* kName = "AvatarHeadDeferredTechnique";
    AvatarHeadDeferredTechnique();

protected:
    explicit AvatarHeadDeferredTechnique(const char* technique);
};

class AvatarHeadDeferredReflectionTechnique : public AvatarFamilyTechnique<AvatarDeferredReflectionTechnique> {
public:
    static constexpr const char* kName = "AvatarHeadDeferredReflectionTechnique";
    AvatarHeadDeferredReflectionTechnique();
};

// ---- dirty ----

// The glow of one dirty class: a phase that swings between -10 and 10 while dirty avatars are drawn. It moves
// once a frame, on the first draw with a positive amount, so the pulse keeps its speed however many dirty avatars
// and passes a frame has.
class AvatarGlowSwing {
public:
    static constexpr float kTurn = 10.0f;
    // Phase units per millisecond of frame time.
    static constexpr float kRate = 0.03125f * 0.025f;

    // The glow value of a draw with dirt amount g in the frame; the first draw of a frame with a positive amount
    // advances the phase by the frame time.
    float glow(float amount, uint32_t frame, float frameTimeMs);
    float phase() const { return phase_; }
    bool fallingBack() const { return direction_; }
    void reset() {
        phase_ = 0.0f;
        direction_ = false;
        has_frame_ = false;
        frame_ = 0;
    }

private:
    float phase_ = 0.0f;
    bool direction_ = false;
    bool has_frame_ = false;
    uint32_t frame_ = 0;
};

// The dirt and glow a dirty technique adds to its clean base.
struct AvatarDirtBindings {
    static constexpr const char* kNoiseVolume = "terrain/perlinnoise3d.dds";

    ref_ptr<Texture> noise;
    ShaderTextureStage* noise_stage = nullptr;
    ShaderVariable<float>* dirt_amount = nullptr;
    ShaderTextureStage* dirt_map = nullptr;
    ShaderVariable<Point4D>* dirt_colour = nullptr;
    ShaderVariable<Point3D>* dirt_offset = nullptr;
    ShaderVariable<Point3D>* camera_position = nullptr;
    ShaderVariable<float>* glow_factor = nullptr;
    ShaderVariable<Point3D>* glow_fade_in = nullptr;

    void bind(Shader& shader);
    void clear();
    // The current terrain's dirt (material 1 scaled by material 0), or none without one.
    void setFrame(AbstractRenderer* renderer);
    void setDraw(const EffectParams& params, AvatarGlowSwing& swing, const DrawnFrame& frame);
    void end();
};

template <typename Base>
class AvatarDirtyTechnique : public Base {
public:
    template <typename... Args>
    explicit AvatarDirtyTechnique(Args... args) : Base(args...) {}

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;

protected:
    virtual AvatarGlowSwing& swing() = 0;
    AvatarDirtBindings dirt_;
};

class AvatarDirtyBodyDeferredTechnique : public AvatarDirtyTechnique<AvatarBodyDeferredTechnique> {
public:
    static inline AvatarGlowSwing swing_;
    explicit AvatarDirtyBodyDeferredTechnique(bool transparent);

protected:
    AvatarGlowSwing& swing() override { return swing_; }
};

class AvatarDirtyShinyBodyDeferredTechnique : public AvatarDirtyTechnique<AvatarShinyBodyDeferredTechnique> {
public:
    static inline AvatarGlowSwing swing_;
    explicit AvatarDirtyShinyBodyDeferredTechnique(bool transparent);

protected:
    AvatarGlowSwing& swing() override { return swing_; }
};

class AvatarDirtyHeadDeferredTechnique : public AvatarDirtyTechnique<AvatarHeadDeferredTechnique> {
public:
    static constexpr const char* kName = "AvatarDirtyHeadDeferredTechnique";
    static inline AvatarGlowSwing swing_;
    AvatarDirtyHeadDeferredTechnique();

protected:
    AvatarGlowSwing& swing() override { return swing_; }
};

// The avatar's joint buffer and bone texture, handed to every chunk it draws: the buffer (with its count) in
// the matrix-array slot, which the avatar techniques make the chunk's second vertex stream, and the texture in
// texture parameter 7.
class AvatarJointBufferM3D {
public:
    AvatarJointBufferM3D(ref_ptr<VertexBuffer> joints, uint32_t count, ManagedTexture2* texture);
    ~AvatarJointBufferM3D();

    void applyTo(EffectParams& params) const;
    VertexBuffer* getJointBuffer() const { return joints_.get(); }
    uint32_t getCount() const { return count_; }

private:
    ref_ptr<VertexBuffer> joints_;
    uint32_t count_;
    ManagedTexture2* texture_;
};
