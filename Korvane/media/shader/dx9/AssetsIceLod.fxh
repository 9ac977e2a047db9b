// The ice, icon and LOD techniques of Assets.hlsl_fx.
