// The trees' depth: swayed as the forward trees, cut out by the diffuse map.
float4x4 WindParamsSlow;
float4x4 WindParamsMid;
float4x4 WindParamsFast;

#define TREE_SWAY \
    vec3 treeSway(vec3 p) { \
        float h = max(p.y, 0.0); \
        vec3 s = mat3(WindParamsSlow) * vec3(0.04) + mat3(WindParamsMid) * vec3(0.015) + \
                 mat3(WindParamsFast) * vec3(0.005); \
        return vec3(s.x, 0.2 * s.y, s.z) * h; \
    }

technique AssetTreeDepth {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex {
            layout(location = ATTR_POSITION) in vec3 aPosition;
            layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord;
            out vec2 vTexcoord;
            ASSET_DEPTH_PROJECT
            TREE_SWAY
            void main() {
                vTexcoord = aTexcoord;
                vec4 world = ModelMatrix * vec4(aPosition, 1.0);
                world.xyz += treeSway(aPosition);
                assetProject(world);
            }
        }
        fragment {
            in vec2 vTexcoord;
            in float vDepth;
            out vec4 colour;
            void main() {
                if (texture(AlphaSampler, vTexcoord).a < 0.5) discard;
                colour = vec4(vec3(vDepth), 1.0);
            }
        }
    }
}
