// What the vehicle paint techniques share: three body colours placed by the
// colour mask (red, green and blue say how much of Color0, Color1 and Color2
// a texel takes; each zone multiplies the albedo by its colour), the body's
// vibration along the rows of AnimationMatrix by VibrationAmount. A draw
// without a bound mask (the morph family shares these techniques) is neither
// painted nor shaken.
float3 Color0 = {1, 1, 1};
float3 Color1 = {1, 1, 1};
float3 Color2 = {1, 1, 1};
texture color_mask;
sampler2D ColorMaskSampler { Texture = <color_mask>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; MipFilter = Linear; };

// The livery is read half a level sharper than its footprint asks: its smaller levels keep a far car from breaking
// into scattered texels, and the bias keeps the stripes and the door number crisp at a middle distance.
#define VEHICLE_LIVERY_LOD_BIAS -0.5

// Units of body movement per unit of VibrationAmount.
#define VEHICLE_VIBRATION_SCALE 0.002

#define VEHICLE_PAINT \
    bool vehiclePainted() { return textureSize(ColorMaskSampler, 0).x > 0; } \
    vec3 vehiclePaint(vec3 albedo, vec2 uv) { \
        if (!vehiclePainted()) return albedo; \
        vec3 m = clamp(texture(ColorMaskSampler, uv).rgb, 0.0, 1.0); \
        return albedo * mix(vec3(1.0), Color0, m.r) * mix(vec3(1.0), Color1, m.g) * mix(vec3(1.0), Color2, m.b); \
    }

#define VEHICLE_SHAKE \
    vec3 vehicleShake() { \
        if (textureSize(ColorMaskSampler, 0).x == 0) return vec3(0.0); \
        return mat3(AnimationMatrix) * vec3(1.0) * (VibrationAmount * VEHICLE_VIBRATION_SCALE); \
    }
