// The shield and power-up techniques of AssetsDepth.hlsl_fx.
