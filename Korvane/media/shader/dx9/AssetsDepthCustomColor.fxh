// The custom-colour and static-light techniques of AssetsDepth.hlsl_fx.
