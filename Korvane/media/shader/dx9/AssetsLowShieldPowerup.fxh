// The shield and power-up techniques of AssetsLow.hlsl_fx.
