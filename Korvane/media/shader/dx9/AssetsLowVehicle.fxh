// The low-quality vehicle techniques: the painted body (AssetsVehicleCommon)
// under the sun and the ambient light, morphing and shaken as the forward
// ones, without reflection, dirt or damage.
#include "AssetsVehicleCommon.fxh"

float VibrationAmount = 0;
float FadeAmount = 1;
float4x4 AnimationMatrix;

#define LOW_VEHICLE_VERTEX \
    layout(location = ATTR_POSITION) in vec3 aPosition; \
    layout(location = ATTR_NORMAL) in vec3 aNormal; \
    layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord; \
    layout(location = ATTR_POSITION1) in vec3 aTargetPosition; \
    layout(location = ATTR_NORMAL1) in vec3 aTargetNormal; \
    out vec3 vWorld; \
    out vec3 vNormal; \
    out vec2 vTexcoord; \
    VEHICLE_SHAKE \
    void main() { \
        float morph = clamp(MorphValue, 0.0, 1.0); \
        vec4 world = ModelMatrix * vec4(mix(aPosition, aTargetPosition, morph), 1.0); \
        world.xyz += vehicleShake(); \
        vWorld = world.xyz; \
        vNormal = (ModelMatrix * vec4(mix(aNormal, aTargetNormal, morph), 0.0)).xyz; \
        vTexcoord = aTexcoord; \
        gl_Position = ModelViewProjectionMatrix * world; \
    }

technique VehicleLowEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { LOW_VEHICLE_VERTEX }
        fragment {
            ASSET_LOW_LIGHT
            VEHICLE_PAINT
            in vec3 vWorld;
            in vec3 vNormal;
            in vec2 vTexcoord;
            out vec4 colour;
            void main() {
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                colour = vec4(vehiclePaint(albedo.rgb, vTexcoord) * assetLowLight(assetNormal(vNormal)), albedo.a * FadeAmount);
            }
        }
    }
}

technique VehicleLowTransparentEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex { LOW_VEHICLE_VERTEX }
        fragment {
            ASSET_LOW_LIGHT
            VEHICLE_PAINT
            in vec3 vWorld;
            in vec3 vNormal;
            in vec2 vTexcoord;
            out vec4 colour;
            void main() {
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                colour = vec4(vehiclePaint(albedo.rgb, vTexcoord) * assetLowLight(assetNormal(vNormal)), albedo.a * FadeAmount);
            }
        }
    }
}
