// The ice, icon and LOD techniques of AssetsDepth.hlsl_fx.
