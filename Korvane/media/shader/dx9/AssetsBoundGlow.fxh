// The out-of-bounds and glow techniques of Assets.hlsl_fx.
