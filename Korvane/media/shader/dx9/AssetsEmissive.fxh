// The emissive techniques of Assets.hlsl_fx. Emissive light is the texture
// itself: no sun, ambient or local light reaches it.

texture particles;
texture noise_3d_tex;
float2 ScreenSize = {0, 0};
float3 DirtOffset = {0, 0, 0};
sampler2D ParticlesSampler { Texture = <particles>; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };
sampler3D NoiseVolumeSampler { Texture = <noise_3d_tex>; AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; };

// The world scale of the volume noise of the volume variant.
#define EMISSIVE_VOLUME_SCALE 0.05

// Transparent glow adds its light over what is already drawn and hides nothing.

technique EmissiveEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = true; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = false;
        vertex {
            ASSET_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() { colour = texture(DiffuseSampler, vTexcoord); }
        }
    }
}

technique EmissiveTransparentEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One;
        vertex {
            ASSET_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() { colour = texture(DiffuseSampler, vTexcoord); }
        }
    }
}

technique EmissiveTransparentCustomColorEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One;
        vertex {
            ASSET_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() {
                vec4 glow = texture(DiffuseSampler, vTexcoord);
                colour = vec4(glow.rgb * TintColor, glow.a);
            }
        }
    }
}

// Glowing volumes: a drifting volume noise breaks the tinted glow up.
technique EmissiveTransparentCustomColorVolumeEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One;
        vertex {
            ASSET_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() {
                vec4 glow = texture(DiffuseSampler, vTexcoord);
                float noise = texture(NoiseVolumeSampler, vWorld * EMISSIVE_VOLUME_SCALE + DirtOffset).r;
                colour = vec4(glow.rgb * TintColor * noise, glow.a);
            }
        }
    }
}

// The glow texture scrolls along u by DirtOffset.x.
technique EmissiveTransparentMotionEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One;
        vertex {
            ASSET_VERTEX_TRANSFORM
            void main() { assetTransform(); }
        }
        fragment {
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() { colour = texture(DiffuseSampler, vTexcoord + vec2(DirtOffset.x, 0.0)); }
        }
    }
}

// A tinted sprite that always faces the camera: the mesh's x and y span a
// plane through the model's origin turned toward the camera.
technique EmissiveTransparentCameraAlignedEffect {
    pass P0 {
        ZEnable = true; ZWriteEnable = false; ZFunc = LessEqual; CullMode = None;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One;
        vertex {
            layout(location = ATTR_POSITION) in vec3 aPosition;
            layout(location = ATTR_NORMAL) in vec3 aNormal;
            layout(location = ATTR_TEXCOORD0) in vec2 aTexcoord;
            out vec3 vWorld;
            out vec3 vNormal;
            out vec2 vTexcoord;
            void main() {
                vec3 centre = (ModelMatrix * vec4(0.0, 0.0, 0.0, 1.0)).xyz;
                vec3 toCamera = CameraPosition - centre;
                toCamera = length(toCamera) > 0.0 ? normalize(toCamera) : vec3(0.0, 0.0, -1.0);
                vec3 up = abs(toCamera.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(0.0, 0.0, 1.0);
                vec3 side = normalize(cross(up, toCamera));
                up = cross(toCamera, side);
                float sx = length((ModelMatrix * vec4(1.0, 0.0, 0.0, 0.0)).xyz);
                float sy = length((ModelMatrix * vec4(0.0, 1.0, 0.0, 0.0)).xyz);
                vWorld = centre + side * aPosition.x * sx + up * aPosition.y * sy;
                vNormal = toCamera;
                vTexcoord = aTexcoord;
                gl_Position = ModelViewProjectionMatrix * vec4(vWorld, 1.0);
            }
        }
        fragment {
            ASSET_FRAGMENT_INPUTS
            out vec4 colour;
            void main() {
                vec4 glow = texture(DiffuseSampler, vTexcoord);
                colour = vec4(glow.rgb * TintColor, glow.a);
            }
        }
    }
}
