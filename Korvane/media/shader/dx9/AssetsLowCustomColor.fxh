// The custom-colour and static-light techniques of AssetsLow.hlsl_fx.
