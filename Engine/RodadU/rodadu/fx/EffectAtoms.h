// The atoms of window effects. Static atoms apply a fixed change and never
// finish; dynamic atoms run over a duration by their progress.
#pragma once

#include <cstdint>

#include "rodadu/fx/Effect.h"

namespace Rodad {
namespace FX {

// Rotation by degrees about a centre, axis 0 x, 1 y, any other z.
matrix_t rotationAbout(float cx, float cy, float cz, int32_t axis, float degrees);
// Rows of the identity scaled by f: axes 0 x, 1 y, 2 z, 3 xy, 4 xz, 5 yz, other all.
matrix_t scaleAbout(float cx, float cy, float cz, float f, int32_t axes);

class StaticEffectAtom : public EffectCombinable {
public:
    explicit StaticEffectAtom(const char* name) : EffectCombinable(name, false) {}
};

class DynamicEffectAtom : public EffectCombinable {
public:
    DynamicEffectAtom(const char* name, float durationMs) : EffectCombinable(name, false), duration_(durationMs) {}
    void update(float time, EffectParams& params) override;
    virtual void apply(float progress, EffectParams& params) = 0;
    float duration() const { return duration_; }

protected:
    float duration_;
    float startTime_ = -1.0f;
};

class StaticRotationAtom : public StaticEffectAtom {
public:
    StaticRotationAtom(float cx, float cy, float cz, int32_t axis, float degrees);
    EffectInterface* clone() const override { return new StaticRotationAtom(*this); }
    void update(float time, EffectParams& params) override;
    const matrix_t& matrix() const { return matrix_; }

private:
    matrix_t matrix_;
};

// The angle is drawn from the C runtime's generator, at construction and for every copy.
class RandomStaticRotationAtom : public StaticEffectAtom {
public:
    RandomStaticRotationAtom(float cx, float cy, float cz, int32_t axis, float minDegrees, float maxDegrees);
    RandomStaticRotationAtom(const RandomStaticRotationAtom& other);
    EffectInterface* clone() const override { return new RandomStaticRotationAtom(*this); }
    void update(float time, EffectParams& params) override;
    float angle() const { return angle_; }
    float minAngle() const { return minAngle_; }
    float maxAngle() const { return maxAngle_; }
    const matrix_t& matrix() const { return matrix_; }

private:
    void draw();
    float cx_, cy_, cz_;
    int32_t axis_;
    float minAngle_, maxAngle_;
    float angle_ = 0.0f;
    matrix_t matrix_;
};

class ScaleAtom : public DynamicEffectAtom {
public:
    // grow: from scale to 1, otherwise from 1 to scale.
    ScaleAtom(float cx, float cy, float cz, float scale, bool grow, float durationMs, int32_t axes);
    EffectInterface* clone() const override { return new ScaleAtom(*this); }
    void apply(float progress, EffectParams& params) override;
    float lastFactor() const { return lastFactor_; }
    float lastProgress() const { return lastProgress_; }

private:
    float cx_, cy_, cz_;
    float fromScale_, toScale_;
    int32_t axes_;
    float lastFactor_ = 0.0f;
    float lastProgress_ = -1.0f;
};

class TranslationAtom : public DynamicEffectAtom {
public:
    // towards: the offset from the first point to the second, otherwise back.
    TranslationAtom(float x1, float y1, float z1, float x2, float y2, float z2, bool towards, float durationMs);
    EffectInterface* clone() const override { return new TranslationAtom(*this); }
    void apply(float progress, EffectParams& params) override;

private:
    float x_, y_, z_;
};

class RotationAtom : public DynamicEffectAtom {
public:
    // direction 0 turns towards the angle, 1 back from it, other values not at all.
    RotationAtom(float cx, float cy, float cz, int32_t direction, int32_t axis, float degrees, float durationMs);
    EffectInterface* clone() const override { return new RotationAtom(*this); }
    void apply(float progress, EffectParams& params) override;

private:
    float cx_, cy_, cz_;
    int32_t direction_, axis_;
    float angle_;
};

// direction 1 fades out (alpha times 1 - p), other values fade in (alpha times p).
class AlphaFadeAtom : public DynamicEffectAtom {
public:
    AlphaFadeAtom(int32_t direction, float durationMs)
        : DynamicEffectAtom("AlphaFadeAtom", durationMs), direction_(direction) {}
    EffectInterface* clone() const override { return new AlphaFadeAtom(*this); }
    void apply(float progress, EffectParams& params) override {
        params.alpha *= direction_ == 1 ? 1.0f - progress : progress;
    }

private:
    int32_t direction_;
};

class StaticScaleAtom : public StaticEffectAtom {
public:
    StaticScaleAtom(float cx, float cy, float cz, float factor, int32_t axes);
    EffectInterface* clone() const override { return new StaticScaleAtom(*this); }
    void update(float time, EffectParams& params) override;

private:
    matrix_t matrix_;
};

class StaticTranslationAtom : public StaticEffectAtom {
public:
    StaticTranslationAtom(float x, float y, float z);
    EffectInterface* clone() const override { return new StaticTranslationAtom(*this); }
    void update(float time, EffectParams& params) override;

private:
    matrix_t matrix_;
};

class HideAtom : public StaticEffectAtom {
public:
    HideAtom() : StaticEffectAtom("HideAtom") {}
    EffectInterface* clone() const override { return new HideAtom(*this); }
    void update(float, EffectParams& params) override { params.alpha = 0.0f; }
};

}  // namespace FX
}  // namespace Rodad
