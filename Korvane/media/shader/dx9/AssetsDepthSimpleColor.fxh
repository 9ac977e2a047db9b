// The simple-colour, two-sided and metal-decal techniques of AssetsDepth.hlsl_fx.
