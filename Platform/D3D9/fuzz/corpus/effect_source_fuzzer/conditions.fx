#define LEVEL 2
#if defined(FUZZ) && !(LEVEL || 0)
float Never;
#elif LEVEL
float4 Tint = {1, 0.5, 0, 1};
#endif
texture Map;
sampler2D S { Texture = <Map>; AddressU = Clamp; };
technique T { pass P { ZEnable = false; vertex { void main() { gl_Position = vec4(0.0); } } fragment { out vec4 c; void main() { c = Tint; } } } }
