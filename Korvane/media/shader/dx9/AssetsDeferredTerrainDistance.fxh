// The terrain-material distance techniques of AssetsDeferred.hlsl_fx.
