// The avatar-asset and avatar dull techniques of AssetsDepth.hlsl_fx.
