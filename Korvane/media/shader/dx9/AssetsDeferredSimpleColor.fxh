// The simple-colour, two-sided and metal-decal techniques of AssetsDeferred.hlsl_fx.
