// The per-draw values of the decal, shield and power-up submissions that
// travel as typed records inside the draw command's parameter block: a
// recorded job may play after the submitter has moved or freed its own
// copies, so the command carries the values, never a pointer to them.
#pragma once

#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Renderer/EffectParams.h"

namespace AssetTechniqueRecords {

// Up to four impacts on a shield: position and strength (w, 0 for none).
constexpr int kImpactPositions = 4;
struct ImpactPositions {
    Point4D positions[kImpactPositions];
};

// The region of the viewport being drawn, as fractions of the target.
struct ViewportRegion {
    Point4D region;
};

// The width and height in metres of the area an impostor's atlas cell shows.
struct ImpostorExtent {
    float width = 0.0f;
    float height = 0.0f;
};

// World point to decal texture coordinates.
struct DecalProjection {
    matrix_t matrix;
};

inline void setImpactPositions(EffectParams& params, const Point4D (&positions)[kImpactPositions]) {
    ImpactPositions record;
    for (int i = 0; i < kImpactPositions; ++i) record.positions[i] = positions[i];
    params.setRecord(record);
}
inline const ImpactPositions* impactPositions(const EffectParams& params) {
    return params.getRecord<ImpactPositions>();
}

inline void setViewportRegion(EffectParams& params, const Point4D& region) { params.setRecord(ViewportRegion{region}); }
inline const Point4D* viewportRegion(const EffectParams& params) {
    const ViewportRegion* r = params.getRecord<ViewportRegion>();
    return r ? &r->region : nullptr;
}

inline void setImpostorExtent(EffectParams& params, float width, float height) {
    params.setRecord(ImpostorExtent{width, height});
}
inline const ImpostorExtent* impostorExtent(const EffectParams& params) { return params.getRecord<ImpostorExtent>(); }

inline void setDecalProjection(EffectParams& params, const matrix_t& matrix) {
    params.setRecord(DecalProjection{matrix});
}
inline const matrix_t* decalProjection(const EffectParams& params) {
    const DecalProjection* r = params.getRecord<DecalProjection>();
    return r ? &r->matrix : nullptr;
}

}  // namespace AssetTechniqueRecords
