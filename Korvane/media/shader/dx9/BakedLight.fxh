// The baked light of a static vertex. The lighting cooker stores four bytes a
// vertex, (0, ambient occlusion, sun visibility, 1); the colour attribute hands
// a D3D colour over swizzled, as (sun visibility, ambient occlusion, 0, 1).
// The two terms scale the sun and the ambient light: they are no colour of
// their own. `amount` goes from unbaked (0: both terms 1) to baked (1).
#define BAKED_LIGHT_TERMS \
    vec2 bakedLightTerms(vec4 baked, float amount) { \
        return mix(vec2(1.0), baked.rg, clamp(amount, 0.0, 1.0)); \
    }
