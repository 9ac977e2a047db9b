// The simple-colour, two-sided and metal-decal techniques of Assets.hlsl_fx.
