// The avatar-asset and avatar dull techniques of Assets.hlsl_fx.
