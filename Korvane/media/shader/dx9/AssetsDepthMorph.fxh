// The depth of a morphing shape: ModelMatrix holds the model matrix already
// times the view-projection, and the second stream's target is blended in by
// MorphValue. "tex" is bound for the alpha of the alpha-tested variant.
//
// The solid parts are closed shells: the faces turned from the light are
// always behind the ones turned to it, so they are culled before the
// rasteriser sets them up, which halves the triangles. The transparent parts
// (glass, thin panes) may be open and are drawn two-sided.
float MorphValue = 0;

#define ASSET_MORPH_DEPTH_VERTEX \
    layout(location = ATTR_POSITION) in vec3 aPosition; \
    layout(location = ATTR_POSITION1) in vec3 aTargetPosition; \
    out float vDepth; \
    void main() { \
        vec3 p = mix(aPosition, aTargetPosition, clamp(MorphValue, 0.0, 1.0)); \
        vec4 clip = ModelMatrix * vec4(p, 1.0); \
        clip.z += (DepthBiasOffset + DepthBiasWMult * clip.w) * clip.w; \
        vDepth = clip.w != 0.0 ? clip.z / clip.w : 0.0; \
        gl_Position = clip; \
    }

technique AssetMorphDepth {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = CCW;
        AlphaBlendEnable = false;
        vertex { ASSET_MORPH_DEPTH_VERTEX }
        fragment { ASSET_DEPTH_FRAGMENT }
    }
}

technique AssetMorphAlphaDepth {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex { ASSET_MORPH_DEPTH_VERTEX }
        fragment { ASSET_DEPTH_FRAGMENT }
    }
}
