// The effect demonstration's quads: positions in clip space, a tint per draw.
float4 Tint = {1, 1, 1, 1};

technique TintLow {
    pass P0 {
        ZEnable = false; CullMode = None;
        vertex { layout(location = ATTR_POSITION) in vec3 aPosition; void main() { gl_Position = vec4(aPosition, 1.0); } }
        fragment { out vec4 colour; void main() { colour = vec4(Tint.rgb * 0.5, 1.0); } }
    }
}

technique TintMedium {
    pass P0 {
        ZEnable = false; CullMode = None;
        vertex { layout(location = ATTR_POSITION) in vec3 aPosition; void main() { gl_Position = vec4(aPosition, 1.0); } }
        fragment { out vec4 colour; void main() { colour = vec4(Tint.rgb, 1.0); } }
    }
}
