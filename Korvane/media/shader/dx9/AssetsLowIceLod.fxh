// The ice, icon and LOD techniques of AssetsLow.hlsl_fx.
