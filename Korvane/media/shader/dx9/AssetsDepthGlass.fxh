// The glass and transparent techniques of AssetsDepth.hlsl_fx.
