// The batcher's own effect, driven directly by its back end: anti-aliased
// 2-D colour and a plain blit, both in pixel coordinates through the
// model-view-projection matrix.
float4x4 ModelViewProjectionMatrix;
float gZ = 1;
float4x4 gTexTrans;
float4 gColorMul = {1, 1, 1, 1};
float4 gColorAdd = {0, 0, 0, 0};
float gMagFilter = 1;
texture gTex0;
sampler2D gTex0Linear { Texture = <gTex0>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler2D gTex0Point { Texture = <gTex0>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };

technique colTechAA {
    pass P0 {
        ReferenceShading = BatcherColourAA;
        ZEnable = false; ZWriteEnable = false; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex {
            layout(location = ATTR_POSITION) in vec3 aPosition;
            layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord;
            out vec2 vTexcoord;
            out vec2 vEdge;
            void main() {
                vTexcoord = aTexcoord;
                vEdge = (gTexTrans * vec4(aTexcoord, 0.0, 1.0)).xy;
                vec4 p = ModelViewProjectionMatrix * vec4(aPosition.xy, 0.0, 1.0);
                gl_Position = vec4(p.xy, clamp(gZ, 0.0, 1.0) * p.w, p.w);
            }
        }
        fragment {
            in vec2 vTexcoord;
            in vec2 vEdge;
            out vec4 colour;
            void main() {
                float coverage = 1.0 - smoothstep(0.5, 1.0, abs(vEdge.y - 0.5) * 2.0);
                vec4 texel = gMagFilter > 0.5 ? texture(gTex0Linear, vTexcoord) : texture(gTex0Point, vTexcoord);
                vec4 c = clamp(gColorAdd + gColorMul * texel, 0.0, 1.0);
                colour = vec4(c.rgb, c.a * coverage);
            }
        }
    }
}

technique blitTech {
    pass P0 {
        ReferenceShading = BatcherBlit;
        ZEnable = false; ZWriteEnable = false; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex {
            layout(location = ATTR_POSITION) in vec3 aPosition;
            layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord;
            out vec2 vTexcoord;
            void main() { vTexcoord = aTexcoord; gl_Position = ModelViewProjectionMatrix * vec4(aPosition, 1.0); }
        }
        fragment {
            in vec2 vTexcoord;
            out vec4 colour;
            void main() {
                vec4 texel = gMagFilter > 0.5 ? texture(gTex0Linear, vTexcoord) : texture(gTex0Point, vTexcoord);
                colour = texel * gColorMul + gColorAdd;
            }
        }
    }
}
