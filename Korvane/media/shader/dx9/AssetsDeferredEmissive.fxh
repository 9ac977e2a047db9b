// The emissive techniques of AssetsDeferred.hlsl_fx.
