// The ice, icon and LOD techniques of Assets.hlsl_fx (the ice techniques are
// special assets; the icon effect draws nothing).

float ClipValue = 0;

// A distant asset: the plain lit albedo without local lights.
technique LODEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex {
            ASSET_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_FORWARD_LIGHT
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                colour = vec4(albedo.rgb * (assetSun(n) + AmbientLightColor.rgb), albedo.a);
            }
        }
    }
}

// The same for the reflection pass: nothing below the mirror height (ClipValue) is drawn.
technique LODClipEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex {
            ASSET_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_FORWARD_LIGHT
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() {
                if (vWorld.y < ClipValue) discard;
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                colour = vec4(albedo.rgb * (assetSun(n) + AmbientLightColor.rgb), albedo.a);
            }
        }
    }
}
