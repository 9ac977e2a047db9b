// The G-buffer trees: the diffuse map cut out below half opacity.
technique AssetTreeDeferredEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { ASSET_DEFERRED_VERTEX }
        fragment {
            ASSET_DEFERRED_FRAGMENT_INPUTS
            void main() {
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                if (albedo.a < 0.5) discard;
                writeGBuffer(albedo.rgb, MaterialId, assetNormal(vNormal), assetSpecular(), assetGloss(), 1.0, 0.0);
                accumulation = vec4(0.0, 0.0, 0.0, 1.0);
            }
        }
    }
}
