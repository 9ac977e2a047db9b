// The terrain-material distance techniques of Assets.hlsl_fx.
