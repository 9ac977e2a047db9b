// The glass and transparent techniques of AssetsLow.hlsl_fx.
