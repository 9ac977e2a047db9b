// The G-buffer crowd technique: a spectator posed from its animation atlas
// writes its albedo and material into the deferred targets.
#include "AssetsCrowdCommon.fxh"

technique AssetSkinningAtlasDeferredEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { CROWD_VERTEX }
        fragment {
            ASSET_DEFERRED_FRAGMENT_INPUTS
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                writeGBuffer(albedo.rgb, MaterialId, n, assetSpecular(), assetGloss(), 1.0, 0.0);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}
