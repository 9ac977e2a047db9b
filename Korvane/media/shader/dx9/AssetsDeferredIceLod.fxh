// The ice, icon and LOD techniques of AssetsDeferred.hlsl_fx.
