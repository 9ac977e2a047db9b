// The out-of-bounds and glow techniques of AssetsLow.hlsl_fx.
