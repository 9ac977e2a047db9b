// The out-of-bounds and glow techniques of AssetsDeferred.hlsl_fx.
