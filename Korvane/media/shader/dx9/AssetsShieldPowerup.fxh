// The shield and power-up techniques of Assets.hlsl_fx.
