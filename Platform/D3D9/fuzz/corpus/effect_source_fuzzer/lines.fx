// The physics debug lines: position-colour line lists, drawn with the depth
// test (Lines) or over everything (LinesNoZ). Each pass sets every state it
// depends on.
float4x4 ModelViewProjectionMatrix;

technique Lines {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex {
            layout(location = ATTR_POSITION) in vec3 aPosition;
            layout(location = ATTR_COLOR0) in vec4 aColor;
            out vec4 vColor;
            void main() { vColor = aColor; gl_Position = ModelViewProjectionMatrix * vec4(aPosition, 1.0); }
        }
        fragment {
            in vec4 vColor;
            out vec4 colour;
            void main() { colour = vColor; }
        }
    }
}

technique LinesNoZ {
    pass P0 {
        ZEnable = false; ZWriteEnable = false; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex {
            layout(location = ATTR_POSITION) in vec3 aPosition;
            layout(location = ATTR_COLOR0) in vec4 aColor;
            out vec4 vColor;
            void main() { vColor = aColor; gl_Position = ModelViewProjectionMatrix * vec4(aPosition, 1.0); }
        }
        fragment {
            in vec4 vColor;
            out vec4 colour;
            void main() { colour = vColor; }
        }
    }
}
