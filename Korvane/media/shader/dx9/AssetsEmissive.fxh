// The emissive techniques of Assets.hlsl_fx.
