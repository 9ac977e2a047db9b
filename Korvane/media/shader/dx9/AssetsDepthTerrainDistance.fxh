// The terrain-material distance techniques of AssetsDepth.hlsl_fx.
