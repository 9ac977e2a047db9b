// The emissive techniques of AssetsDepth.hlsl_fx.
