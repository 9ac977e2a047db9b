// The simple-colour, two-sided and metal-decal techniques of AssetsLow.hlsl_fx.
