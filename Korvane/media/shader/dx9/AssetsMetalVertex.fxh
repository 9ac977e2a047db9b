// The vertex stage of every metal technique, chosen by the METAL_* switches
// its technique defines: morph target on the second stream, skinning from
// BoneMatrices or the bone-matrix texture, vertex colour or baked light
// (vColour). Writes vWorld, vNormal, vTexcoord and the clip position.
layout(location = ATTR_POSITION) in vec3 aPosition;
layout(location = ATTR_NORMAL) in vec3 aNormal;
layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord;
#ifdef METAL_MORPH
layout(location = ATTR_POSITION1) in vec3 aTargetPosition;
layout(location = ATTR_NORMAL1) in vec3 aTargetNormal;
#endif
#if defined(METAL_SKIN_TEX) || defined(METAL_SKIN_REG)
layout(location = ATTR_BLENDWEIGHT) in vec4 aWeights;
layout(location = ATTR_BLENDINDICES) in vec4 aIndices;
#endif
#if defined(METAL_STATIC_LIGHT) || defined(METAL_VCL) || defined(METAL_TWO_MATERIALS)
layout(location = ATTR_COLOR0) in vec4 aColour;
out vec4 vColour;
#endif
out vec3 vWorld;
out vec3 vNormal;
out vec2 vTexcoord;
#ifdef METAL_SKIN_TEX
AVATAR_ITEM_SKINNING
#endif
#ifdef METAL_SKIN_REG
// Bones past the uploaded ones read as identity: the weights of a vertex are normalised over the rest.
mat4 metalBone(int bone) { return bone >= 0 && bone < METAL_REGISTER_BONES ? BoneMatrices(bone) : mat4(1.0); }
mat4 metalSkin() {
    float total = aWeights.x + aWeights.y + aWeights.z + aWeights.w;
    if (total <= 0.0) return mat4(1.0);
    mat4 sum = mat4(0.0);
    for (int k = 0; k < 4; ++k) sum += aWeights[k] * metalBone(int(aIndices[k]));
    return sum * (1.0 / total);
}
#endif
void main() {
    vec3 position = aPosition;
    vec3 normal = aNormal;
#ifdef METAL_MORPH
    float morph = clamp(MorphValue, 0.0, 1.0);
    position = mix(aPosition, aTargetPosition, morph);
    normal = mix(aNormal, aTargetNormal, morph);
#endif
    mat4 skin = mat4(1.0);
#ifdef METAL_SKIN_TEX
    skin = AVATAR_ITEM_SKIN_MATRIX;
#endif
#ifdef METAL_SKIN_REG
    skin = metalSkin();
#endif
    vec4 world = ModelMatrix * (skin * vec4(position, 1.0));
    vWorld = world.xyz;
    vNormal = (ModelMatrix * (skin * vec4(normal, 0.0))).xyz;
    vTexcoord = aTexcoord;
#if defined(METAL_STATIC_LIGHT) || defined(METAL_VCL) || defined(METAL_TWO_MATERIALS)
    vColour = aColour;
#endif
    gl_Position = ModelViewProjectionMatrix * world;
}
