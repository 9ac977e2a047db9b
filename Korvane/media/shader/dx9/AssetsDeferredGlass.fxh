// The glass and transparent techniques of AssetsDeferred.hlsl_fx.
