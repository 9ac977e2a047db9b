// The custom-colour and static-light techniques of AssetsDeferred.hlsl_fx.
