// The avatar-asset and avatar dull techniques of AssetsDeferred.hlsl_fx.
