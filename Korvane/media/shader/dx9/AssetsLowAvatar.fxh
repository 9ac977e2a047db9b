// The avatar-asset and avatar dull techniques of AssetsLow.hlsl_fx.
