// The out-of-bounds and glow techniques of AssetsDepth.hlsl_fx.
