// The GUI's effect: every widget quad and image is the unit quad scaled and
// moved into screen pixels by the world-view-projection, its texture read
// through the texture-coordinate matrix, then multiplied and added to:
// colour = texel * gColorMul + gColorAdd. Rectangles pass a zero multiplier
// and their colour as the addend.
float4x4 ModelViewProjectionMatrix;
float gZ = 0;
float4x4 gTexTrans;
float4 gColorMul = {1, 1, 1, 1};
float4 gColorAdd = {0, 0, 0, 0};
// The magnification filter, as Direct3D numbers it: 0 none, 1 point, 2
// linear; as the reference device's blit reads it, anything but none filters.
float gMagFilter = 2;
texture gTex0;
sampler2D gTex0Linear { Texture = <gTex0>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler2D gTex0Point { Texture = <gTex0>; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; };

technique texTech {
    pass P0 {
        ReferenceShading = GuiQuad;
        ZEnable = false; ZWriteEnable = false; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex {
            layout(location = ATTR_POSITION) in vec4 aPosition;
            layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord;
            out vec2 vTexcoord;
            void main() {
                vTexcoord = (gTexTrans * vec4(aTexcoord, 1.0, 0.0)).xy;
                vec4 p = ModelViewProjectionMatrix * vec4(aPosition.xyz, 1.0);
                gl_Position = vec4(p.xy, clamp(gZ, 0.0, 1.0) * p.w, p.w);
            }
        }
        fragment {
            in vec2 vTexcoord;
            out vec4 colour;
            void main() {
                vec4 texel = gMagFilter > 0.5 ? texture(gTex0Linear, vTexcoord) : texture(gTex0Point, vTexcoord);
                colour = clamp(texel * gColorMul + gColorAdd, 0.0, 1.0);
            }
        }
    }
}
