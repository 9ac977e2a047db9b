// The emissive techniques of AssetsLow.hlsl_fx.
