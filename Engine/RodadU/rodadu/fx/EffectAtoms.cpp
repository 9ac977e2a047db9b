/*
 * Turns rotations, scalings and translations into matrices and multiplies them onto the drawing
 * parameters. Static atoms build their matrix ahead and apply it unchanged at each update, while
 * timed atoms convert the time into a progress from 0 to 1 and rebuild the matrix from it in
 * apply(). Both end in applyOnto(), so atoms updated on the same parameters add to each other's
 * transformation instead of replacing it.
 */
#include "rodadu/fx/EffectAtoms.h"

#include "Kernel/Quaternion.h"
#include "win32/win32_crt.h"

namespace Rodad {
namespace FX {
namespace {

const float kDegree = 0.017453292f;

matrix_t translation(float x, float y, float z) {
    matrix_t t;
    t.setTrans(x, y, z);
    return t;
}

// inverse(T) * M * T, T translating by the negated centre.
matrix_t aboutCentre(const matrix_t& m, float cx, float cy, float cz) {
    matrix_t t = translation(-cx, -cy, -cz);
    matrix_t result = t;
    result.invert();
    MatrixMultiply(result, m);
    MatrixMultiply(result, t);
    return result;
}

void applyOnto(const matrix_t& m, EffectParams& params) {
    // The new matrix is the left operand and the accumulated one the right; swapping them would
    // change the result, since matrix products depend on order.
    matrix_t product = m;
    MatrixMultiply(product, params.matrix);
    params.matrix = product;
    params.mode = 2;
}

}  // namespace

matrix_t rotationAbout(float cx, float cy, float cz, int32_t axis, float degrees) {
    // The axis picks which of the three Euler angles gets the value: 0 the first, 1 the second,
    // any other number the third. 180 degrees becomes about 3.14159.
    const double radians = static_cast<double>(degrees * kDegree);
    matrix_t r;
    if (axis == 0) {
        EulerToMatrix(r, radians, 0.0, 0.0);
    } else if (axis == 1) {
        EulerToMatrix(r, 0.0, radians, 0.0);
    } else {
        EulerToMatrix(r, 0.0, 0.0, radians);
    }
    return aboutCentre(r, cx, cy, cz);
}

// Values 0 to 2 scale a single axis, 3 to 5 a pair, and any other value all three. With axes 4 and
// f 2, rows 0 and 2 are doubled and row 1 stays as it is.
matrix_t scaleAbout(float cx, float cy, float cz, float f, int32_t axes) {
    bool rows[3];
    switch (axes) {
    case 0: rows[0] = true, rows[1] = false, rows[2] = false; break;
    case 1: rows[0] = false, rows[1] = true, rows[2] = false; break;
    case 2: rows[0] = false, rows[1] = false, rows[2] = true; break;
    case 3: rows[0] = true, rows[1] = true, rows[2] = false; break;
    case 4: rows[0] = true, rows[1] = false, rows[2] = true; break;
    case 5: rows[0] = false, rows[1] = true, rows[2] = true; break;
    default: rows[0] = true, rows[1] = true, rows[2] = true; break;
    }
    matrix_t s;
    // The rows are multiplied in place, so the result is a scaling only because s starts out as
    // the identity.
    for (int r = 0; r < 3; ++r) {
        if (!rows[r]) continue;
        for (int c = 0; c < 3; ++c) s(r, c) *= f;
    }
    return aboutCentre(s, cx, cy, cz);
}

void DynamicEffectAtom::update(float time, EffectParams& params) {
    // Without a positive duration there is no division by it: the atom stays at progress 0 and is
    // not marked finished here.
    if (duration_ <= 0.0f) {
        apply(0.0f, params);
        return;
    }
    // A negative start time means not started. The clock begins at the first update, so an atom
    // queued in a timeline loses no time while it waits.
    if (startTime_ < 0.0f) {
        startTime_ = time;
        apply(0.0f, params);
        return;
    }
    // Time is in seconds and the duration in milliseconds: started at 2.0 with a duration of 500,
    // an update at 2.25 gives 0.25 / 0.5 = 0.5.
    float progress = (time - startTime_) / (duration_ / 1000.0f);
    if (progress >= 1.0f) {
        // Clamping makes the last apply() land exactly on the end value, however late the update
        // comes.
        progress = 1.0f;
        finished_ = true;
    }
    apply(progress, params);
}

StaticRotationAtom::StaticRotationAtom(float cx, float cy, float cz, int32_t axis, float degrees)
    : StaticEffectAtom("StaticRotationAtom"), matrix_(rotationAbout(cx, cy, cz, axis, degrees)) {}

void StaticRotationAtom::update(float, EffectParams& params) { applyOnto(matrix_, params); }

// Bounds given in the wrong order are swapped, so minAngle_ never exceeds maxAngle_.
RandomStaticRotationAtom::RandomStaticRotationAtom(float cx, float cy, float cz, int32_t axis, float minDegrees,
                                                   float maxDegrees)
    : StaticEffectAtom("RandomStaticRotationAtom"),
      cx_(cx),
      cy_(cy),
      cz_(cz),
      axis_(axis),
      minAngle_(minDegrees > maxDegrees ? maxDegrees : minDegrees),
      maxAngle_(minDegrees > maxDegrees ? minDegrees : maxDegrees) {
    draw();
}

RandomStaticRotationAtom::RandomStaticRotationAtom(const RandomStaticRotationAtom& other)
    : StaticEffectAtom(other),
      cx_(other.cx_),
      cy_(other.cy_),
      cz_(other.cz_),
      axis_(other.axis_),
      minAngle_(other.minAngle_),
      maxAngle_(other.maxAngle_) {
    // A copy draws its own angle instead of taking the other's, so clones of one prototype turn
    // differently.
    draw();
}

void RandomStaticRotationAtom::draw() {
    const float r = static_cast<float>(crt_rand());
    // A random value of 0 gives minAngle_ and 32767 gives maxAngle_.
    angle_ = r / 32767.0f * (maxAngle_ - minAngle_) + minAngle_;
    matrix_ = rotationAbout(cx_, cy_, cz_, axis_, angle_);
}

void RandomStaticRotationAtom::update(float, EffectParams& params) { applyOnto(matrix_, params); }

// With scale 0.5, growing runs from 0.5 to 1 and shrinking from 1 to 0.5.
ScaleAtom::ScaleAtom(float cx, float cy, float cz, float scale, bool grow, float durationMs, int32_t axes)
    : DynamicEffectAtom("ScaleAtom", durationMs),
      cx_(cx),
      cy_(cy),
      cz_(cz),
      fromScale_(grow ? scale : 1.0f),
      toScale_(grow ? 1.0f : scale),
      axes_(axes) {}

void ScaleAtom::apply(float progress, EffectParams& params) {
    lastProgress_ = progress;
    lastFactor_ = fromScale_ + (toScale_ - fromScale_) * progress;
    applyOnto(scaleAbout(cx_, cy_, cz_, lastFactor_, axes_), params);
}

// Only the offset between the points is kept: x1 = 10 and x2 = 30 give 20 when towards is set and
// -20 otherwise.
TranslationAtom::TranslationAtom(float x1, float y1, float z1, float x2, float y2, float z2, bool towards,
                                 float durationMs)
    : DynamicEffectAtom("TranslationAtom", durationMs),
      x_(towards ? x2 - x1 : x1 - x2),
      y_(towards ? y2 - y1 : y1 - y2),
      z_(towards ? z2 - z1 : z1 - z2) {}

void TranslationAtom::apply(float progress, EffectParams& params) {
    applyOnto(translation(x_ * progress, y_ * progress, z_ * progress), params);
}

RotationAtom::RotationAtom(float cx, float cy, float cz, int32_t direction, int32_t axis, float degrees,
                           float durationMs)
    : DynamicEffectAtom("RotationAtom", durationMs),
      cx_(cx),
      cy_(cy),
      cz_(cz),
      direction_(direction),
      axis_(axis),
      angle_(degrees) {}

void RotationAtom::apply(float progress, EffectParams& params) {
    // Direction 0 turns from 0 up to the angle, 1 from the angle back to 0, and any other value
    // not at all. For 90 degrees at progress 0.25 that is 22.5, 67.5 or 0.
    const float angle = direction_ == 0 ? angle_ * progress : direction_ == 1 ? angle_ * (1.0f - progress) : 0.0f;
    applyOnto(rotationAbout(cx_, cy_, cz_, axis_, angle), params);
}

StaticScaleAtom::StaticScaleAtom(float cx, float cy, float cz, float factor, int32_t axes)
    : StaticEffectAtom("StaticScaleAtom"), matrix_(scaleAbout(cx, cy, cz, factor, axes)) {}

void StaticScaleAtom::update(float, EffectParams& params) { applyOnto(matrix_, params); }

StaticTranslationAtom::StaticTranslationAtom(float x, float y, float z)
    : StaticEffectAtom("StaticTranslationAtom"), matrix_(translation(x, y, z)) {}

void StaticTranslationAtom::update(float, EffectParams& params) { applyOnto(matrix_, params); }

}  // namespace FX
}  // namespace Rodad
