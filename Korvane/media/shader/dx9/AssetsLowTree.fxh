// The trees: leaves and trunks swaying by the wind matrices, cut out where
// the diffuse map is less than half opaque; the falloff trees fade their
// foliage out by LodFading.
float4x4 WindParamsSlow;
float4x4 WindParamsMid;
float4x4 WindParamsFast;
float LodFading = 1;

// The sway of a tree point: the three wind matrices' rows summed with falling
// weights, growing with the height above the tree's foot; mostly sideways.
#define TREE_SWAY \
    vec3 treeSway(vec3 p) { \
        float h = max(p.y, 0.0); \
        vec3 s = mat3(WindParamsSlow) * vec3(0.04) + mat3(WindParamsMid) * vec3(0.015) + \
                 mat3(WindParamsFast) * vec3(0.005); \
        return vec3(s.x, 0.2 * s.y, s.z) * h; \
    }

#define TREE_VERTEX \
    layout(location = ATTR_POSITION) in vec3 aPosition; \
    layout(location = ATTR_NORMAL) in vec3 aNormal; \
    layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord; \
    out vec3 vWorld; \
    out vec3 vNormal; \
    out vec2 vTexcoord; \
    TREE_SWAY \
    void main() { \
        vec4 world = ModelMatrix * vec4(aPosition, 1.0); \
        world.xyz += treeSway(aPosition); \
        vWorld = world.xyz; \
        vNormal = (ModelMatrix * vec4(aNormal, 0.0)).xyz; \
        vTexcoord = aTexcoord; \
        gl_Position = ModelViewProjectionMatrix * world; \
    }

technique TreeLowEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { TREE_VERTEX }
        fragment {
            ASSET_LOW_LIGHT
            in vec3 vWorld;
            in vec3 vNormal;
            in vec2 vTexcoord;
            out vec4 colour;
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                float alpha = albedo.a;
                if (alpha < 0.5) discard;
                colour = vec4(albedo.rgb * (assetLowLight(n)), 1.0);
            }
        }
    }
}

technique TreeFalloffLowEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { TREE_VERTEX }
        fragment {
            ASSET_LOW_LIGHT
            in vec3 vWorld;
            in vec3 vNormal;
            in vec2 vTexcoord;
            out vec4 colour;
            void main() {
                vec3 n = assetNormal(vNormal);
                vec4 albedo = texture(DiffuseSampler, vTexcoord);
                float alpha = albedo.a * clamp(LodFading, 0.0, 1.0);
                if (alpha < 0.5) discard;
                colour = vec4(albedo.rgb * (assetLowLight(n)), 1.0);
            }
        }
    }
}
