// The shield and power-up techniques of AssetsDeferred.hlsl_fx.
