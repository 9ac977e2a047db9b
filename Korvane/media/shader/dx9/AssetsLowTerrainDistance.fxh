// The terrain-material distance techniques of AssetsLow.hlsl_fx.
