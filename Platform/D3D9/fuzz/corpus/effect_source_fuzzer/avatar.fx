// The avatars in the depth pass: the biased post-projection depth (z / w)
// into the depth buffer and, as grey, into the colour target, as the asset
// depth techniques write it. Avatar vertices arrive posed in the world, so
// the renderer's model view projection places them.
float4x4 ModelViewProjectionMatrix;
float DepthBiasOffset = 0.0032;
float DepthBiasWMult = 0.0005;

#define AVATAR_DEPTH_VERTEX \
    layout(location = ATTR_POSITION) in vec3 aPosition; \
    out float vDepth; \
    void main() { \
        vec4 clip = ModelViewProjectionMatrix * vec4(aPosition, 1.0); \
        clip.z += (DepthBiasOffset + DepthBiasWMult * clip.w) * clip.w; \
        vDepth = clip.w != 0.0 ? clip.z / clip.w : 0.0; \
        gl_Position = clip; \
    }

#define AVATAR_DEPTH_FRAGMENT \
    in float vDepth; \
    out vec4 colour; \
    void main() { colour = vec4(vec3(vDepth), 1.0); }

technique AvatarBodyDepth {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_DEPTH_VERTEX }
        fragment { AVATAR_DEPTH_FRAGMENT }
    }
}

technique AvatarShinyBodyDepth {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_DEPTH_VERTEX }
        fragment { AVATAR_DEPTH_FRAGMENT }
    }
}

technique AvatarHeadDepth {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { AVATAR_DEPTH_VERTEX }
        fragment { AVATAR_DEPTH_FRAGMENT }
    }
}
